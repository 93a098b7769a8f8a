#include "runtime/errors.h"

#include <cstdarg>

namespace torvan {

void RaiseRuntimeError(std::string_view message, bool /*raw*/) {
  // Without a running code there is no line to report: the bare message.
  throw TError(std::string(message), 0);
}

void RaiseRuntimeErrorFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  RaiseRuntimeError(text);
}

void RaiseError(std::string_view message) { throw Exception(std::string(message)); }

} // namespace torvan
