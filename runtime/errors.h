// Errors of the script run-time. TError is the one exception for compile and
// run-time errors: its number is a character position in the source (each
// line break one character), -2 when no position is known, 0 outside a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace torvan {

class TError : public Exception {
public:
  TError(std::string message, int32_t number) : Exception(std::move(message)), Number(number) {}
  int32_t Number;
};

// Raises a run-time error. Outside a run the message stands alone; inside a
// run it reads "(RT) " + message + " - Line " + line and carries the failing
// statement's position (the executor supplies the current code).
[[noreturn]] void RaiseRuntimeError(std::string_view message, bool raw = false);
[[noreturn]] void RaiseRuntimeErrorFmt(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// A plain error, not a TError: the value stack raises these, and a run turns
// them into run-time errors with the line.
[[noreturn]] void RaiseError(std::string_view message);

} // namespace torvan
