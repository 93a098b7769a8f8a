// Numbers to text and back without the C locale.
//
// Float texts are rounded by one rule of our own: to nearest, halves away
// from zero, as the platform's formatter rounded its digit strings. The
// digits are rounded once, from the exact binary value, never from digits
// that were already rounded to some other length. Everyday magnitudes are
// scaled and rounded in 128-bit integer arithmetic; the rest go through a
// correctly rounded text with guard digits, which settles the same question
// (and the exact decimal expansion when the guard digits cannot).
#include "platform/floattext.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

#include "platform/exceptions.h"

namespace torvan {

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

namespace {

// A finite value as decimal digits: value = 0.D1D2D3... x 10^Point, no
// leading or trailing zeros in Digits; an empty Digits is zero.
struct DecimalDigits {
  std::string Digits;
  int Point = 0;
  bool Negative = false;
};

DecimalDigits ExactDigits(long double value) {
  DecimalDigits d;
  d.Negative = std::signbit(value);
  if (value == 0) return d;
  long double magnitude = std::fabs(value);
  int exp2 = 0;
  std::frexp(magnitude, &exp2);
  // magnitude = m * 2^(exp2 - 64) with a 64-bit integer m, so 64 - exp2
  // decimals hold the binary fraction exactly.
  int decimals = exp2 < 64 ? 64 - exp2 : 0;
  int intDigits = exp2 > 0 ? exp2 * 30103 / 100000 + 2 : 1;
  std::string buffer(static_cast<size_t>(intDigits + decimals + 8), '\0');
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                              std::chars_format::fixed, decimals);
  while (result.ec != std::errc()) {
    buffer.resize(buffer.size() * 2);
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                           std::chars_format::fixed, decimals);
  }
  const char* p = buffer.data();
  const char* end = result.ptr;
  int point = 0;
  bool seenPoint = false;
  bool leading = true;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    if (leading && c == '0') {
      if (seenPoint) --point;
      continue;
    }
    leading = false;
    d.Digits += c;
    if (!seenPoint) ++point;
  }
  while (!d.Digits.empty() && d.Digits.back() == '0')
    d.Digits.pop_back();
  d.Point = point;
  return d;
}

// Keeps at most `count` significant digits, halves away from zero. A count
// of 0 keeps nothing: the value becomes 0 or one unit of the next place up.
void RoundDigits(DecimalDigits& d, int count) {
  if (count < 0) {
    d.Digits.clear();
    return;
  }
  if (static_cast<int>(d.Digits.size()) <= count) return;
  bool up = d.Digits[static_cast<size_t>(count)] >= '5';
  d.Digits.resize(static_cast<size_t>(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') {
      d.Digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.Digits[static_cast<size_t>(i)];
    } else {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Point;
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0')
    d.Digits.pop_back();
}

// The value rounded to `count` (1 or more) significant digits, for any
// magnitude. The exact expansion can run to thousands of digits, so the
// digits come from a correctly rounded scientific text with three guard
// digits; only when the guard digits read exactly 500, so that the text
// cannot tell a true half from a near one, is the exact expansion
// consulted. Rounding to nearest is monotonic and every boundary between
// two `count`-digit results is itself a text with three guard digits, so
// guard digits other than 500 lie on the same side of it as the value.
DecimalDigits RoundedDigitsAnyMagnitude(long double value, int count) {
  DecimalDigits d;
  d.Negative = std::signbit(value);
  if (value == 0) return d;
  constexpr int kGuard = 3;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, count + kGuard - 1);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  size_t e = text.find('e');
  if (result.ec != std::errc() || e == std::string_view::npos) {
    d = ExactDigits(value);
    RoundDigits(d, count);
    return d;
  }
  std::string mantissa;
  for (char c : text.substr(0, e))
    if (c != '.') mantissa += c;
  std::string_view guard = std::string_view(mantissa).substr(static_cast<size_t>(count));
  if (guard == "500") {
    d = ExactDigits(value);
    RoundDigits(d, count);
    return d;
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  bool negativeExponent = !exponentText.empty() && exponentText.front() == '-';
  if (!exponentText.empty() && (exponentText.front() == '-' || exponentText.front() == '+'))
    exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  d.Digits = mantissa;
  d.Point = (negativeExponent ? -exponent : exponent) + 1;
  // The guard digits are not 500, so they alone tell below or above half.
  d.Digits.resize(static_cast<size_t>(count + 1));
  d.Digits.back() = guard > "500" ? '9' : '0';
  RoundDigits(d, count);
  return d;
}

// ---- exact rounding in integer arithmetic ----

using UInt128 = unsigned __int128;

static_assert(std::numeric_limits<long double>::digits == 64 && LDBL_MAX_EXP == 16384,
              "floats are x87 extended precision");

// A finite non-zero magnitude as Mantissa x 2^Exponent. The extended format
// stores its integer bit, so the 64 bits are the mantissa as they stand;
// denormals have the exponent of the smallest normal.
struct BinaryFloat {
  uint64_t Mantissa;
  int Exponent;
};

BinaryFloat Decompose(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  uint64_t mantissa = 0;
  uint16_t signAndExponent = 0;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  std::memcpy(&signAndExponent, bytes + sizeof mantissa, sizeof signAndExponent);
  const int biased = signAndExponent & 0x7FFF;
  return {mantissa, (biased == 0 ? 1 : biased) - 16383 - 63};
}

constexpr UInt128 PowerOf10(int n) {
  UInt128 p = 1;
  for (int i = 0; i < n; ++i)
    p *= 10;
  return p;
}

// 10^0 to 10^38: every power below 2^128.
struct PowerTable {
  UInt128 Values[39];
  constexpr PowerTable() : Values() {
    for (int i = 0; i < 39; ++i)
      Values[i] = PowerOf10(i);
  }
};
constexpr PowerTable kPowers128;

constexpr uint64_t PowerOf5(int n) {
  uint64_t p = 1;
  for (int i = 0; i < n; ++i)
    p *= 5;
  return p;
}
constexpr int kMaxPower5 = 27; // the largest power of 5 below 2^64

// floor(m x 2^e x 10^t), when 128-bit arithmetic holds it exactly: false
// for magnitudes far from 1 (or a scale beyond the tables). The callers
// ask only for results below 10^20.
bool ScaledFloor(uint64_t m, int e, int t, UInt128& result) {
  if (t >= 0) {
    // m x 5^t x 2^(e + t)
    if (t > kMaxPower5) return false;
    const UInt128 x = static_cast<UInt128>(m) * PowerOf5(t);
    const int shift = e + t;
    if (shift >= 0) {
      if (shift >= 64 || (shift > 0 && (x >> (128 - shift)) != 0)) return false;
      result = x << shift;
    } else {
      result = shift <= -128 ? 0 : x >> -shift;
    }
    return true;
  }
  // floor(floor(m x 2^e) / 10^-t): flooring twice is flooring once here.
  const int u = -t;
  UInt128 whole;
  if (e >= 0) {
    if (e > 64) return false;
    whole = static_cast<UInt128>(m) << e;
  } else {
    whole = e <= -64 ? 0 : m >> -e;
  }
  if (u > 38) return false;
  result = whole / kPowers128.Values[u];
  return true;
}

// floor(b x log10(2)) for the binary exponents of extended floats.
int FloorLog10Pow2(int b) {
  return static_cast<int>((static_cast<int64_t>(b) * 661971961083LL) >> 41);
}

// The magnitude m x 2^e rounded once to `count` (1 to 18) significant
// digits, halves away from zero: Digits x 10^Exponent10 with Digits of
// exactly `count` digits. False when the magnitude is out of the range of
// the integer arithmetic (below 10^(count - 27), or from 2^128 up).
//
// Halves away from zero need no sticky bits: with F = floor(x x 10), the
// rounding of x is floor((F + 5) / 10), since F's last digit alone says
// whether the fraction of x is at least one half.
bool RoundMagnitude(uint64_t m, int e, int count, uint64_t& digits, int& exponent10) {
  const int bits = e + 63 - __builtin_clzll(m); // 2^bits <= x < 2^(bits + 1)
  int k = FloorLog10Pow2(bits);                 // 10^k <= x < 10^(k + 2)
  UInt128 f;
  if (!ScaledFloor(m, e, count - k, f)) return false;
  if (f < kPowers128.Values[count]) {
    // Guard against an estimate one too high (the formula is exact over
    // the extended range, so this is a safety net).
    --k;
    if (!ScaledFloor(m, e, count - k, f)) return false;
  }
  if (f >= kPowers128.Values[count + 1]) {
    f /= 10;
    ++k;
  }
  uint64_t q = static_cast<uint64_t>((f + 5) / 10);
  if (q == kPowers128.Values[count]) {
    q = static_cast<uint64_t>(kPowers128.Values[count - 1]);
    ++k;
  }
  digits = q;
  exponent10 = k - count + 1;
  return true;
}

const char* SpecialText(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

void AppendDigitsRange(std::string& out, const DecimalDigits& d, int from, int to) {
  // Digits at positions [from, to), counted from the first significant one;
  // positions outside the digit string are zeros.
  for (int i = from; i < to; ++i)
    out +=
        (i >= 0 && i < static_cast<int>(d.Digits.size())) ? d.Digits[static_cast<size_t>(i)] : '0';
}

int ClampInt(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return s;
}

// Magnitude of an integer text (decimal or "$" hexadecimal, no sign) with
// `limit` as the largest allowed magnitude.
bool ReadMagnitude(std::string_view s, uint64_t limit, bool& hex, uint64_t& magnitude) {
  hex = !s.empty() && s.front() == '$';
  if (hex) s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t radix = hex ? 16 : 10;
  uint64_t v = 0;
  for (char c : s) {
    uint64_t digit;
    if (IsDigit(c))
      digit = static_cast<uint64_t>(c - '0');
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<uint64_t>(c - 'A' + 10);
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<uint64_t>(c - 'a' + 10);
    else
      return false;
    if (v > (limit - digit) / radix) return false;
    v = v * radix + digit;
  }
  magnitude = v;
  return true;
}

// Signed integer text within `bits` bits. Decimal texts must fit the signed
// range; a "$" text may give the full unsigned bit pattern ($FFFFFFFF is -1
// as a 32-bit integer), as the platform's reader allowed.
bool ReadInteger(std::string_view text, int bits, int64_t& value) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint64_t signedMax = (uint64_t{1} << (bits - 1)) - 1;
  uint64_t patternMax = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  bool hex = !s.empty() && s.front() == '$';
  uint64_t limit = hex ? patternMax : signedMax + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  if (!ReadMagnitude(s, limit, hex, magnitude)) return false;
  if (hex && bits < 64) {
    // Take the pattern as a signed value of `bits` bits.
    if (magnitude > signedMax) magnitude |= ~patternMax;
  }
  uint64_t pattern = negative ? uint64_t{0} - magnitude : magnitude;
  value = static_cast<int64_t>(pattern);
  return true;
}

// A message quotes the text it refused, cut to its first 60 characters
// and "..." when longer: a field of a hostile file can be megabytes long.
std::string Quoted(std::string_view text) {
  std::string s = "'";
  if (text.size() > 60) {
    s += text.substr(0, 60);
    s += "...";
  } else {
    s += text;
  }
  s += "'";
  return s;
}

} // namespace

namespace {

// Writes the general format of a rounded value, 0.D1D2... x 10^point, into
// `out` (room for 32 characters); returns the end.
char* WriteGeneral(char* out, bool negative, const char* digits, int count, int point,
                   int maxDigits) {
  if (negative) *out++ = '-';
  const int exponent = point - 1;
  if (exponent >= -5 && exponent < maxDigits) {
    if (point <= 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = point; i < 0; ++i)
        *out++ = '0';
      std::memcpy(out, digits, static_cast<size_t>(count));
      return out + count;
    }
    for (int i = 0; i < point; ++i)
      *out++ = i < count ? digits[i] : '0';
    if (count > point) {
      *out++ = '.';
      std::memcpy(out, digits + point, static_cast<size_t>(count - point));
      out += count - point;
    }
    return out;
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, static_cast<size_t>(count - 1));
    out += count - 1;
  }
  *out++ = 'E';
  if (exponent < 0) *out++ = '-';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

} // namespace

AnsiString FloatToText(long double value, int digits) {
  if (const char* special = SpecialText(value)) return special;
  if (value == 0) return "0";
  digits = ClampInt(digits, 1, 18);
  const bool negative = std::signbit(value);
  const BinaryFloat b = Decompose(value);
  char text[40];
  char* p = text;

  // Whole numbers that fit the digits (counters, indexes, most sums) need
  // no rounding.
  if (b.Exponent <= 0 && b.Exponent > -64) {
    const int shift = -b.Exponent;
    if ((b.Mantissa & ((uint64_t{1} << shift) - 1)) == 0) {
      const uint64_t whole = b.Mantissa >> shift;
      if (whole < kPowers128.Values[digits]) {
        if (negative) *p++ = '-';
        p = std::to_chars(p, text + sizeof text, whole).ptr;
        return AnsiString(text, static_cast<size_t>(p - text));
      }
    }
  }

  char digitText[24];
  int count = 0;
  int point = 0;
  uint64_t rounded = 0;
  int exponent10 = 0;
  if (RoundMagnitude(b.Mantissa, b.Exponent, digits, rounded, exponent10)) {
    count = static_cast<int>(std::to_chars(digitText, digitText + sizeof digitText, rounded).ptr -
                             digitText);
    point = exponent10 + count;
    while (count > 1 && digitText[count - 1] == '0')
      --count;
  } else {
    const DecimalDigits d = RoundedDigitsAnyMagnitude(value, digits);
    count = static_cast<int>(d.Digits.size());
    std::memcpy(digitText, d.Digits.data(), static_cast<size_t>(count));
    point = d.Point;
  }
  p = WriteGeneral(p, negative, digitText, count, point, digits);
  return AnsiString(text, static_cast<size_t>(p - text));
}

AnsiString FloatToFixed(long double value, int precision, int decimals, bool thousands) {
  if (const char* special = SpecialText(value)) return special;
  precision = ClampInt(precision, 1, 18);
  decimals = ClampInt(decimals, 0, 18);
  DecimalDigits exact = ExactDigits(value);
  DecimalDigits d = exact;
  RoundDigits(d, precision);
  if (!d.Digits.empty() && d.Point > precision) return FloatToText(value, precision);
  // One rounding from the exact digits to whichever limit bites first.
  d = exact;
  if (!d.Digits.empty()) RoundDigits(d, std::min(precision, d.Point + decimals));
  if (!d.Digits.empty() && d.Point > precision) return FloatToText(value, precision);

  const TFormatSettings& fs = FormatSettings();
  std::string out;
  // A value that rounds to zero is written without a sign.
  if (d.Negative && !d.Digits.empty()) out += '-';
  if (d.Digits.empty() || d.Point <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < d.Point; ++i) {
      if (thousands && i > 0 && (d.Point - i) % 3 == 0) out += fs.ThousandSeparator;
      AppendDigitsRange(out, d, i, i + 1);
    }
  }
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    if (d.Digits.empty())
      out.append(static_cast<size_t>(decimals), '0');
    else
      AppendDigitsRange(out, d, d.Point, d.Point + decimals);
  }
  return AnsiString(out);
}

namespace {

// Whether the text is a decimal float of our notation (trimmed): the C
// reader would also take hexadecimal floats, "inf", "nan" and a bare
// exponent marker.
bool IsDecimalFloatText(std::string_view s) noexcept {
  size_t i = 0;
  size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < n && IsDigit(s[i]))
    ++i, ++mantissaDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i]))
      ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < n && IsDigit(s[i]))
      ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == n;
}

// The powers of ten a long double holds exactly: 5^27 still fits in its
// 64-bit mantissa.
constexpr long double kExactTens[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                        1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                        1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Whether the x87 unit rounds to nearest at full precision (its start-up
// state), the mode in which one multiplication or division of exact
// operands is what the C reader gives.
bool RoundsToNearestExtended() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return (control & 0x0F00) == 0x0300;
#else
  return false;
#endif
}

// The common short decimal (at most 18 significant digits, a power of ten
// within the exact ones) without the C reader: its digits and the power of
// ten are exact long doubles, so one multiplication or division rounds
// once, to the nearest value, which is what the correctly rounded reader
// gives. Anything else is left to the reader (false). `s` has passed
// IsDecimalFloatText.
bool ReadShortDecimal(std::string_view s, long double& value) noexcept {
  size_t i = 0;
  const size_t n = s.size();
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0, scale = 0; // value = mantissa * 10^scale
  bool fraction = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c == '.') {
      fraction = true;
      continue;
    }
    if (!IsDigit(c)) break;
    if (fraction) --scale;
    if (mantissa == 0 && c == '0') continue; // leading zeros
    if (++digits > 18) return false;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
  }
  if (i < n) { // the exponent
    ++i;
    bool negativeExponent = false;
    if (s[i] == '+' || s[i] == '-') negativeExponent = s[i++] == '-';
    int exponent = 0;
    for (; i < n; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    scale += negativeExponent ? -exponent : exponent;
  }
  if (mantissa == 0) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  if (scale < -27 || scale > 27 + 18 || !RoundsToNearestExtended()) return false;
  if (scale > 27) {
    // Digits short enough to take the rest of the power exactly.
    for (; scale > 27; --scale) {
      if (mantissa > UINT64_MAX / 10 / 2) return false;
      mantissa *= 10;
    }
  }
  const auto exact = static_cast<long double>(static_cast<int64_t>(mantissa));
  const long double magnitude = scale < 0 ? exact / kExactTens[-scale] : exact * kExactTens[scale];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The C reader in the C locale; false on what it does not take whole and
// on overflow.
bool ReadWithCReader(std::string_view s, long double& value) noexcept {
  try {
    std::string copy(s);
    locale_t loc = CLocale();
    if (loc == static_cast<locale_t>(nullptr)) return false;
    char* end = nullptr;
    long double v = strtold_l(copy.c_str(), &end, loc);
    if (end != copy.c_str() + copy.size()) return false;
    // Overflow fails; underflow gives the nearest tiny value or 0, as the
    // processor's masked underflow did.
    if (std::isinf(v)) return false;
    value = v;
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace

bool TryTextToFloat(std::string_view text, long double& value) noexcept {
  const std::string_view s = TrimBlanks(text);
  if (!IsDecimalFloatText(s)) return false;
  return ReadShortDecimal(s, value) || ReadWithCReader(s, value);
}

bool TryTextToFloatGeneral(std::string_view text, long double& value) noexcept {
  const std::string_view s = TrimBlanks(text);
  return IsDecimalFloatText(s) && ReadWithCReader(s, value);
}

long double TextToFloat(std::string_view text) {
  long double value = 0;
  if (!TryTextToFloat(text, value))
    RaiseConvertError(Quoted(text) + " is not a valid floating point value");
  return value;
}

bool TryTextToInt(std::string_view text, int32_t& value) noexcept {
  int64_t v = 0;
  if (!ReadInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t TextToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryTextToInt(text, value)) RaiseConvertError(Quoted(text) + " is not a valid integer value");
  return value;
}

bool TryTextToInt64(std::string_view text, int64_t& value) noexcept {
  return ReadInteger(text, 64, value);
}

int64_t TextToInt64(std::string_view text) {
  int64_t value = 0;
  if (!TryTextToInt64(text, value))
    RaiseConvertError(Quoted(text) + " is not a valid integer value");
  return value;
}

AnsiString IntToText(int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AnsiString(buffer, static_cast<size_t>(result.ptr - buffer));
}

namespace {

// Nearest integer, halves to even; exact because the difference between an
// extended value and its truncation is always representable.
long double RoundHalfEven(long double value) {
  long double t = std::trunc(value);
  long double diff = std::fabs(value - t);
  if (diff > 0.5L || (diff == 0.5L && std::fmod(t, 2.0L) != 0)) t += value < 0 ? -1.0L : 1.0L;
  return t;
}

// The range checks compare against powers of two, which are exact.
int32_t ToInt32OrIndefinite(long double whole) {
  if (std::isnan(whole) || whole < -2147483648.0L || whole > 2147483647.0L) return kIntIndefinite;
  return static_cast<int32_t>(whole);
}

int64_t ToInt64OrIndefinite(long double whole) {
  if (std::isnan(whole) || whole < -9223372036854775808.0L || whole >= 9223372036854775808.0L)
    return kInt64Indefinite;
  return static_cast<int64_t>(whole);
}

} // namespace

int32_t RoundToInt32Slow(long double value) noexcept {
  if (!std::isfinite(value)) return kIntIndefinite;
  return ToInt32OrIndefinite(RoundHalfEven(value));
}

int64_t RoundToInt64(long double value) noexcept {
  if (!std::isfinite(value)) return kInt64Indefinite;
  return ToInt64OrIndefinite(RoundHalfEven(value));
}

int64_t TruncToInt64(long double value) noexcept {
  if (!std::isfinite(value)) return kInt64Indefinite;
  return ToInt64OrIndefinite(std::trunc(value));
}

} // namespace torvan
