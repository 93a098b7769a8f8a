// Exceptions of the platform layer. Every failure the system reports carries
// an English message; the classes only tell the kinds apart where a caller
// needs to (a conversion error, an input/output error).
#pragma once

#include <cstdarg>
#include <exception>
#include <string>
#include <string_view>

namespace torvan {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Text that does not read as a number, an integer or a date.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Files: cannot be opened, read or written; reads past the end.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A growing buffer that cannot be allocated.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// printf-style formatting into a std::string; the run-time's messages use
// "%d" and "%s" exactly as they are written.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);

[[noreturn]] void RaiseConvertError(std::string message);

} // namespace torvan
