/*
 * Builds printf-style messages as strings and throws the conversion error.
 */
#include "platform/exceptions.h"

#include <cstdarg>
#include <cstdio>

namespace torvan {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormat(format, args);
  va_end(args);
  return out;
}

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up the list it is given, so it runs on a copy and args stays fresh for
  // the writing pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, args);
  }
  return out;
}

void RaiseConvertError(std::string message) {
  throw EConvertError(std::move(message));
}

} // namespace torvan
