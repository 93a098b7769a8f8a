// A name upper-cased for a look-up without a heap block when it is short:
// the compiler and the calculation sheet upper-case every name they read.
#pragma once

#include <string_view>

#include "platform/ansistring.h"
#include "platform/codepage.h"

namespace torvan {

// Upper-cased through the code page's table, or with `asciiOnly` as
// AsciiUpperCase does. The view lives as long as the object.
class TUpperName {
 public:
  explicit TUpperName(std::string_view s, bool asciiOnly = false) {
    if (s.size() > sizeof local_) {
      long_ = asciiOnly ? AsciiUpperCase(s) : AnsiUpperCase(s);
      view_ = long_.view();
      return;
    }
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      local_[i] = !asciiOnly             ? AnsiUpperChar(c)
                  : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                         : c;
    }
    view_ = std::string_view(local_, s.size());
  }
  TUpperName(const TUpperName&) = delete;
  TUpperName& operator=(const TUpperName&) = delete;
  std::string_view view() const noexcept { return view_; }

 private:
  char local_[64];
  AnsiString long_;
  std::string_view view_;
};

} // namespace torvan
