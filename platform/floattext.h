// Numbers to text and back, independent of the C locale: a Qt application
// sets the user's locale at start-up, and a German desktop would otherwise
// write 2.5 as "2,5". Floats are x87 extended precision (long double).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

// The separators and the short date format that number and date texts use.
// One process-wide record; start-up sets "." "," "/" and the settings' date
// format ("dd/mm/yyyy" or "mm/dd/yyyy").
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  AnsiString ShortDateFormat = "dd/mm/yyyy";
};
TFormatSettings& FormatSettings();

// General format: at most `digits` significant digits (15 unless said), no
// trailing zeros, fixed notation for magnitudes from 1E-5 to below 1E15,
// otherwise a mantissa, "E" and a signed exponent without leading zeros
// ("1E20", "1.5E-7", "-1.23456789012346E17"). NaN and infinities are "NAN",
// "INF" and "-INF".
AnsiString FloatToText(long double value, int digits = 15);

// Fixed notation with `decimals` digits after the point, the value first
// rounded to `precision` significant digits; with thousands separators when
// `thousands` is set (the number format of the display). Magnitudes that
// need more than `precision` digits before the point fall back to the
// general format, as the platform's formatter did.
AnsiString FloatToFixed(long double value, int precision, int decimals, bool thousands);

// Text to float: optional blanks around, an optional sign, digits with an
// optional fraction, an optional exponent ("e" or "E", optional sign). Fails
// (false) on anything else, on an empty text and on overflow.
bool TryTextToFloat(std::string_view text, long double& value) noexcept;
// The same through the C reader alone, without the short cut for short
// decimals: the routine the short cut must agree with to the bit (tests).
bool TryTextToFloatGeneral(std::string_view text, long double& value) noexcept;
// As TryTextToFloat; raises EConvertError "'%s' is not a valid floating point value".
long double TextToFloat(std::string_view text);

// Decimal (or "$" hexadecimal) text to a 32-bit integer, blanks around
// allowed; raises EConvertError "'%s' is not a valid integer value".
bool TryTextToInt(std::string_view text, int32_t& value) noexcept;
int32_t TextToInt(std::string_view text);
bool TryTextToInt64(std::string_view text, int64_t& value) noexcept;
int64_t TextToInt64(std::string_view text);

// Decimal text of an integer.
AnsiString IntToText(int64_t value);

// The processor's answer to an out-of-range float-to-integer conversion
// ("integer indefinite"); written out because in C++ such a conversion is
// undefined behaviour. Rounding is to nearest with halves to even.
constexpr int32_t kIntIndefinite = INT32_MIN;
constexpr int64_t kInt64Indefinite = INT64_MIN;

// Whether the 80-bit image at `image` is a whole number below 2^63 in
// size, and which. Read from the bits with integer instructions: the x87
// conversions need the control word changed twice around each, which
// costs more than the whole test.
inline bool WholeInt64At(const void* image, int64_t& whole) noexcept {
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, image, sizeof mantissa);
  std::memcpy(&signAndExponent, static_cast<const char*>(image) + 8, sizeof signAndExponent);
  const int exponent = (signAndExponent & 0x7FFF) - 16383; // value = mantissa * 2^(exponent - 63)
  if (exponent < 0 || exponent > 62) {
    whole = 0;
    return mantissa == 0 && (signAndExponent & 0x7FFF) == 0; // zeros of either sign
  }
  // Rotated by exponent + 1, the whole part's bits come to the bottom and
  // the fraction's to the top: the value is whole when nothing is set
  // above the whole part, and then the rotated word is the magnitude.
  const uint64_t rotated = std::rotl(mantissa, exponent + 1);
  if (rotated >> exponent > 1) return false;
  const auto magnitude = static_cast<int64_t>(rotated);
  whole = (signAndExponent & 0x8000) ? -magnitude : magnitude;
  return true;
}
inline bool WholeInt64(long double value, int64_t& whole) noexcept {
  return WholeInt64At(&value, whole);
}

int32_t RoundToInt32Slow(long double value) noexcept;
// Whole numbers in range (loop counters, indexes) need no rounding. The
// 80-bit image at `image` is read from its bits: a value that is stored
// needs no round trip through the x87 for it.
inline int32_t RoundToInt32At(const void* image) noexcept {
  int64_t whole;
  if (WholeInt64At(image, whole) && whole >= INT32_MIN && whole <= INT32_MAX)
    return static_cast<int32_t>(whole);
  long double value = 0;
  std::memcpy(&value, image, 10);
  return RoundToInt32Slow(value);
}
inline int32_t RoundToInt32(long double value) noexcept {
  return RoundToInt32At(&value);
}
int64_t RoundToInt64(long double value) noexcept;
// Truncation toward zero with the same out-of-range rule.
int64_t TruncToInt64(long double value) noexcept;

} // namespace torvan
