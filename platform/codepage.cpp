#include "platform/codepage.h"

#include <array>

namespace torvan {
namespace {

// 0x80..0x9F of Windows-1252; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined
// and map to the C1 control of the same number.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct CaseTables {
  std::array<unsigned char, 256> upper{}, lower{};
  constexpr CaseTables() {
    for (int i = 0; i < 256; ++i)
      upper[i] = lower[i] = static_cast<unsigned char>(i);
    auto pair = [this](int up, int low) {
      upper[low] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'A'; c <= 'Z'; ++c)
      pair(c, c + 32);
    pair(0x8A, 0x9A); // S caron
    pair(0x8C, 0x9C); // OE
    pair(0x8E, 0x9E); // Z caron
    pair(0x9F, 0xFF); // Y diaeresis
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) pair(c, c + 32); // the multiplication and division signs have no case
  }
};
constexpr CaseTables kCase;

} // namespace

char AnsiUpperChar(char c) noexcept {
  return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
}
char AnsiLowerChar(char c) noexcept {
  return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
}

AnsiString AnsiUpperCase(std::string_view s) {
  AnsiString r(s);
  char* p = r.MutableData();
  for (size_t i = 0; i < s.size(); ++i)
    p[i] = AnsiUpperChar(p[i]);
  return r;
}

bool IsAnsiUpperCase(std::string_view s) noexcept {
  for (char c : s)
    if (AnsiUpperChar(c) != c) return false;
  return true;
}

AnsiString AnsiLowerCase(std::string_view s) {
  AnsiString r(s);
  char* p = r.MutableData();
  for (size_t i = 0; i < s.size(); ++i)
    p[i] = AnsiLowerChar(p[i]);
  return r;
}

AnsiString AsciiUpperCase(std::string_view s) {
  AnsiString r(s);
  char* p = r.MutableData();
  for (size_t i = 0; i < s.size(); ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 32);
  return r;
}

int AnsiCompareText(std::string_view a, std::string_view b) noexcept {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = kCase.upper[static_cast<unsigned char>(a[i])];
    unsigned char y = kCase.upper[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

char32_t Cp1252CodePoint(unsigned char c) noexcept {
  return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c;
}

namespace {
// The Windows-1252 byte of a code point, or '?' when it has none.
char FromCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}
} // namespace

std::u16string Cp1252ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char c : s)
    out.push_back(static_cast<char16_t>(Cp1252CodePoint(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      ++i; // a surrogate pair is one character outside the code page
      out.push_back('?');
      continue;
    }
    out.push_back(FromCodePoint(cp));
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    char32_t cp = Cp1252CodePoint(c);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      // A stray or truncated byte: one unknown character, never an over-read.
      out.push_back('?');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    // An overlong form, a surrogate or a value past U+10FFFF is malformed
    // too: it must not sneak in a character (a NUL, an "A") that the
    // shortest form would have spelt otherwise.
    static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) {
      out.push_back('?');
      i += static_cast<size_t>(extra) + 1;
      continue;
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(FromCodePoint(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

} // namespace torvan
