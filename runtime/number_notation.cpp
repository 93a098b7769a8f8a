// How the system reads a numeric literal and writes a value back. The same
// scanner serves the lexer (lenient: the literal ends where the text stops
// being a number) and every text-to-number conversion (strict: the whole
// text must be one literal), so both agree on what a number looks like.
#include <cmath>
#include <string>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"

namespace torvan {

const long double kSuffixFactors[11] = {1e-15L, 1e-12L, 1e-9L, 1e-6L, 1e-3L, 1.0L,
                                        1e3L,   1e6L,   1e9L,  1e12L, 1e-2L};
const char* const kSuffixExponents[11] = {"-15", "-12", "-9", "-6", "-3", "0",
                                          "3",   "6",   "9",  "12", "-2"};

namespace {

constexpr int kSuffixCount = 11;

// Whatever lies past the end of the text reads as this marker. It is not a
// character code, so a Ctrl-Z byte inside a text is just an invalid
// character and never ends the literal early.
constexpr int kEndMarker = -1;

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1-based suffix position of a letter, 0 when it is none of them.
int SuffixIndex(char letter) {
  for (int i = 0; i < kSuffixCount; ++i)
    if (kSuffixLetters[i] == letter) return i + 1;
  return 0;
}

class NumberScanner {
 public:
  NumberScanner(std::string_view text, int& position, bool strict)
      : text_(text), pos_(position), strict_(strict) {}

  void Scan(AnsiString& canonical, long double& value) {
    if (Char(pos_) == kEndMarker) {
      canonical.clear();
      value = 0;
      return;
    }
    int state = 10;
    bool done = false;
    while (!done) {
      int c = Char(pos_);
      switch (state) {
      case 10:
        if (c == '-') {
          canonical_ = "-";
          state = 1;
          ++pos_;
        } else if (IsDigit(c)) {
          state = 1;
        } else if (c == '$') {
          state = 8;
          ++pos_;
        } else if (c == '#') {
          state = 9;
          ++pos_;
        } else if (c == '!') {
          state = 11;
          ++pos_;
        } else {
          Fail();
        }
        break;
      case 1:
        if (c == '.') {
          if (IsDigit(Char(pos_ + 1))) {
            canonical_ += '.';
            state = 2;
            ++pos_;
          } else {
            ++pos_;
            Fail();
          }
        } else {
          done = SuffixStep(c, state);
        }
        break;
      case 2: done = SuffixStep(c, state); break;
      case 4:
        exponent_ = static_cast<char>(c);
        state = 3;
        ++pos_;
        break;
      case 3:
        if (IsDigit(c)) {
          exponent_ += static_cast<char>(c);
          ++pos_;
        } else {
          done = true;
        }
        break;
      case 8:
        if (c != kEndMarker && HexDigitValue(static_cast<char>(c)) >= 0) {
          collected_ += static_cast<char>(c);
          ++pos_;
        } else {
          canonical_ = RadixToDecimalText(collected_, 16).view();
          done = true;
        }
        break;
      case 9:
        if (c == '0' || c == '1') {
          collected_ += static_cast<char>(c);
          ++pos_;
        } else {
          canonical_ = RadixToDecimalText(collected_, 2).view();
          done = true;
        }
        break;
      case 11:
        if (c == '/' || IsDigit(c)) {
          collected_ += static_cast<char>(c);
          ++pos_;
        } else {
          canonical_ = FloatToText(TextToDate(collected_)).view();
          done = true;
        }
        break;
      }
    }

    if (strict_ && Char(pos_) != kEndMarker) Fail();
    long double result;
    if (!exponent_.empty()) {
      result = TextToFloat(canonical_) * TextToFloat("1e" + exponent_);
      // The product of two finite reads can leave the extended range; the
      // processor's overflow error is written out because it is masked here.
      if (std::isinf(result)) throw Exception("Floating point overflow");
      canonical_ = FloatToText(result).view();
    } else {
      result = TextToFloat(canonical_);
    }
    --pos_;
    canonical = AnsiString(canonical_);
    value = result;
  }

 private:
  int Char(int p) const {
    if (p < 1 || static_cast<size_t>(p) > text_.size()) return kEndMarker;
    return static_cast<unsigned char>(text_[static_cast<size_t>(p) - 1]);
  }

  [[noreturn]] void Fail() const {
    std::string message = "Invalid numeric format";
    if (strict_) {
      message += " (";
      message += text_;
      message += ")";
    }
    throw EConvertError(std::move(message));
  }

  // Digits, an exponent or a suffix after the integer part or the fraction.
  // Returns true when the literal ends.
  bool SuffixStep(int c, int& state) {
    if (IsDigit(c)) {
      canonical_ += static_cast<char>(c);
      ++pos_;
      return false;
    }
    if (c == 'e' || c == 'E') {
      int next = Char(pos_ + 1);
      if (next == '+' || next == '-')
        state = 4;
      else if (IsDigit(next))
        state = 3;
      else
        Fail();
      ++pos_;
      return false;
    }
    if (c == 'M') {
      if (Char(pos_ + 1) != 'E' || Char(pos_ + 2) != 'G') Fail();
      exponent_ = kSuffixExponents[SuffixIndex('M') - 1];
      pos_ += 3;
      return true;
    }
    if (c != ' ' && c != kEndMarker) {
      int index = SuffixIndex(static_cast<char>(c));
      if (index > 0) {
        exponent_ = kSuffixExponents[index - 1];
        ++pos_;
        return true;
      }
    }
    return true;
  }

  std::string_view text_;
  int& pos_;
  bool strict_;
  std::string canonical_;
  std::string exponent_;
  std::string collected_;
};

// A plain decimal literal: "-"? digits ("." digits)?, which the general
// scanner reads as its own text (that text is its canonical form and
// TextToFloat gives its value). True when the literal starting at the
// 1-based `position` is one and ends where the scanner would end it; `end`
// is then the position after its last character. Everything else (an
// empty rest, "$", "#", "!", a fraction without a digit before it, a point
// with no digit after it, an exponent, a suffix, text after a strict
// literal) is left to the general scanner.
bool PlainDecimalAt(std::string_view text, int position, bool strict, std::string_view& literal,
                    int& end) {
  const size_t size = text.size();
  if (position < 1 || static_cast<size_t>(position) > size) return false;
  const size_t first = static_cast<size_t>(position) - 1;
  size_t k = first;
  if (text[k] == '-') ++k;
  if (k >= size || !IsDigit(static_cast<unsigned char>(text[k]))) return false;
  while (k < size && IsDigit(static_cast<unsigned char>(text[k])))
    ++k;
  if (k < size && text[k] == '.') {
    if (k + 1 >= size || !IsDigit(static_cast<unsigned char>(text[k + 1]))) return false;
    ++k;
    while (k < size && IsDigit(static_cast<unsigned char>(text[k])))
      ++k;
  }
  if (k < size) {
    if (strict) return false;
    const char c = text[k];
    // An exponent or an engineering suffix continues the literal; a blank
    // (though in the suffix list) or a second point ends it.
    if (c == 'e' || c == 'E' || (c != ' ' && SuffixIndex(c) > 0)) return false;
  }
  literal = text.substr(first, k - first);
  end = static_cast<int>(k) + 1;
  return true;
}

// Strings of 1 to 15 blanks, built once: indentation asks for them often.
const AnsiString* BlankTable() {
  static const AnsiString* table = [] {
    static AnsiString blanks[15];
    for (int i = 0; i < 15; ++i)
      blanks[i] = AnsiString(static_cast<size_t>(i + 1), ' ');
    return blanks;
  }();
  return table;
}

// The engineering suffix for a value: the largest factor not above its size;
// below 1e-15 and from 1e12 up the tera factor is used.
int EngineeringIndex(long double value) {
  long double size = std::fabs(value);
  for (int i = 1; i <= 10; ++i)
    if (kSuffixFactors[i - 1] > size) return i - 1 == 0 ? 10 : i - 1;
  return 10;
}

void FormatDecimal(long double& value, int decimals, bool engineering, AnsiString& text,
                   bool keepZeros) {
  int k = 0;
  long double v = value;
  if (engineering) {
    k = EngineeringIndex(v);
    v /= kSuffixFactors[k - 1];
  }
  const TFormatSettings& fs = FormatSettings();
  // Rounding the value itself to the shown decimals: write it, read it back.
  std::string plain = FloatToFixed(v, 18, decimals, false).str();
  if (fs.DecimalSeparator != '.')
    for (char& c : plain)
      if (c == fs.DecimalSeparator) c = '.';
  v = TextToFloat(plain);
  std::string out = FloatToFixed(v, 18, decimals, true).str();
  if (decimals > 0 && !keepZeros && out.find('E') == std::string::npos) {
    while (!out.empty() && out.back() == '0')
      out.pop_back();
    if (!out.empty() && out.back() == fs.DecimalSeparator) out.pop_back();
  }
  if (engineering && k > 0) {
    if (v != 0) out += SuffixName(k).view();
    v *= kSuffixFactors[k - 1];
  }
  text = AnsiString(out);
  value = v;
}

} // namespace

bool IsIdentifierStart(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  return IsLetter(u) || c == '_' || u >= 128;
}

bool IsIdentifierChar(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  return IsIdentifierStart(c) || IsDigit(u) || c == '.';
}

void ScanNumberGeneral(std::string_view text, int& position, bool strict, AnsiString& canonical,
                       long double& value) {
  NumberScanner(text, position, strict).Scan(canonical, value);
}

void ScanNumber(std::string_view text, int& position, bool strict, AnsiString& canonical,
                long double& value) {
  std::string_view literal;
  int end = 0;
  if (!PlainDecimalAt(text, position, strict, literal, end)) {
    ScanNumberGeneral(text, position, strict, canonical, value);
    return;
  }
  // As the general scanner leaves it: on the character after the literal
  // while the text is read (and when that fails), on its last one after.
  position = end;
  value = TextToFloat(literal);
  --position;
  canonical = AnsiString(literal);
}

long double ScanNumberValue(std::string_view text, int& position, bool strict) {
  std::string_view literal;
  int end = 0;
  if (!PlainDecimalAt(text, position, strict, literal, end)) {
    AnsiString canonical;
    long double value = 0;
    ScanNumberGeneral(text, position, strict, canonical, value);
    return value;
  }
  position = end;
  const long double value = TextToFloat(literal);
  --position;
  return value;
}

long double StrToNumber(std::string_view text) {
  if (text.empty()) return 0;
  int position = 1;
  return ScanNumberValue(text, position, true);
}

void FormatNumberText(long double& value, int decimals, bool engineering, AnsiString& text,
                      int mode, bool keepZeros) {
  try {
    if (mode == 1 || mode == 2) {
      // The shown pattern is the low 32 bits of the value truncated toward
      // zero; a value with no 64-bit integer part cannot be shown.
      long double whole = std::trunc(value);
      if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L))
        throw Exception("Invalid floating point operation");
      auto low = static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(value)));
      text = FormatRadixLiteral(low, mode == 1 ? 16 : 2);
    } else if (mode <= 0) {
      FormatDecimal(value, decimals, engineering, text, keepZeros);
    }
  } catch (const std::exception&) {
    text = "Error";
  }
}

AnsiString RadixToDecimalText(std::string_view digits, int radix) {
  if (digits.size() > 1) {
    size_t first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
  }
  if (radix == 2 && digits.size() > 32) throw Exception("Binary number too big");
  if (radix == 16 && digits.size() > 8) throw Exception("Hexadecimal number too big");
  uint32_t sum = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0 || d >= radix) throw Exception("Wrong Hex Digit");
    sum = sum * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
  }
  return IntToText(sum);
}

AnsiString FormatRadixLiteral(uint32_t value, int radix) {
  return radix == 16 ? "$" + IntToHexText(value) : "#" + IntToBinText(value);
}

AnsiString IntToHexText(uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buffer[8];
  int n = 0;
  do {
    buffer[7 - n++] = kHex[value & 15];
    value >>= 4;
  } while (value != 0);
  return AnsiString(buffer + 8 - n, static_cast<size_t>(n));
}

AnsiString IntToBinText(uint32_t value) {
  char buffer[32];
  int n = 0;
  do {
    buffer[31 - n++] = static_cast<char>('0' + (value & 1));
    value >>= 1;
  } while (value != 0);
  return AnsiString(buffer + 32 - n, static_cast<size_t>(n));
}

AnsiString SuffixName(int index) {
  if (index < 1 || index > kSuffixCount) return AnsiString();
  char letter = kSuffixLetters[index - 1];
  if (letter == 'M') return "MEG";
  if (letter == ' ') return AnsiString();
  return AnsiString(std::string_view(&letter, 1));
}

AnsiString SuffixMultiplierText(char letter) {
  int index = SuffixIndex(letter);
  return index > 0 ? AnsiString(kSuffixExponents[index - 1]) : AnsiString();
}

long double IntPower(long double base, int exponent) noexcept {
  long double result = 1;
  for (int i = 0; i < exponent; ++i) {
    result *= base;
    // Once the product is 0, infinite or NaN, or the base is 1 in size,
    // further rounds can only flip the sign: finish by the parity of the
    // rounds left instead of looping up to two billion times.
    if (result == 0 || !std::isfinite(result) || std::fabs(base) == 1) {
      int left = exponent - i - 1;
      if (base < 0 && left % 2 != 0) result = -result;
      break;
    }
  }
  return result;
}

AnsiString QuoteNameIfNeeded(std::string_view name) {
  bool plain = !name.empty() && IsIdentifierStart(name.front());
  for (size_t i = 1; plain && i < name.size(); ++i)
    plain = IsIdentifierChar(name[i]);
  if (plain) return AnsiString(name);
  std::string quoted = "`";
  quoted += name;
  quoted += '`';
  return AnsiString(quoted);
}

AnsiString SpacesText(int n) {
  if (n <= 0) return AnsiString();
  if (n <= 15) return BlankTable()[n - 1];
  return AnsiString(static_cast<size_t>(n), ' ');
}

} // namespace torvan
