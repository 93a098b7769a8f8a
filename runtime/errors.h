// Errors of the script run-time. TError is the one exception for compile and
// run-time errors; its number is a character position in the source (each
// line break one character), 0 outside a run, and kUnknownPosition inside a
// run when the failing statement is not known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace torvan {

// A position that is not known is -2, the same number the compile-and-run
// entry points answer for an error that is not a TError: either way the
// caller has no place in the source to show.
constexpr int32_t kUnknownPosition = -2;

class TError : public Exception {
 public:
  TError(std::string message, int32_t number) : Exception(std::move(message)), Number(number) {}
  int32_t Number;
};

// Raises a run-time error. Outside a run the message stands alone; inside a
// run it reads "(RT) " + message + " - Line " + line and carries the failing
// statement's position, and the running code records it. Raw: the message
// is kept as it is (an error passing up from a nested run) with the
// position the code recorded.
[[noreturn]] void RaiseRuntimeError(std::string_view message, bool raw = false);
[[noreturn]] void RaiseRuntimeErrorFmt(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// Raises the running code's recorded error again (after a modal form).
[[noreturn]] void ReraiseRuntimeError();
// A plain error, not a TError: the value stack raises these, and a run turns
// them into run-time errors with the line.
[[noreturn]] void RaiseError(std::string_view message);

// The index when low <= index <= high; else the run-time error
// "Invalid %sindex %d (valid range %d-%d)", the name followed by a blank.
int32_t CheckIndex(int32_t index, int32_t low, int32_t high, std::string_view name);

} // namespace torvan
