/*
 * Turns a failure into an exception; inside a run, position and text are first stored in the
 * current code's Running state, from which ReraiseRuntimeError rebuilds the error.
 */
#include "runtime/errors.h"

#include <cstdarg>

#include "runtime/codes.h"
#include "runtime/run_state.h"

namespace torvan {

void RaiseRuntimeError(std::string_view message, bool raw) {
  TCodes* code = RunState().CurrentCode;
  if (!code) throw TError(std::string(message), 0);
  int32_t line = 0, number = kUnknownPosition;
  if (code->Running.IP && !code->GetSourcePos(line, number)) {
    line = 0;
    number = kUnknownPosition;
  }
  std::string text;
  if (raw) {
    // An earlier recorded position wins over the one just looked up, which stays only when nothing
    // was recorded.
    if (code->Running.ErrorRecorded) number = code->Running.ErrorNumber;
    text = message;
  } else {
    text = "(RT) ";
    text += message;
    if (line > 0) text += " - Line " + std::to_string(line);
  }
  code->Running.ErrorRecorded = true;
  code->Running.ErrorNumber = number;
  // Must precede the throw, which moves the text away.
  code->Running.ErrorText = AnsiString(text);
  throw TError(std::move(text), number);
}

void RaiseRuntimeErrorFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  RaiseRuntimeError(text);
}

void ReraiseRuntimeError() {
  TCodes* code = RunState().CurrentCode;
  if (!code) throw TError("", 0);
  throw TError(code->Running.ErrorText.str(), code->Running.ErrorNumber);
}

void RaiseError(std::string_view message) {
  throw Exception(std::string(message));
}

int32_t CheckIndex(int32_t index, int32_t low, int32_t high, std::string_view name) {
  if (index >= low && index <= high) return index;
  std::string prefix(name);
  // "Array", 0, 1, 5 gives "Invalid Array index 0 (valid range 1-5)"; an empty name adds no second
  // blank.
  if (!prefix.empty()) prefix += ' ';
  RaiseRuntimeErrorFmt("Invalid %sindex %d (valid range %d-%d)", prefix.c_str(), index, low, high);
}

} // namespace torvan
