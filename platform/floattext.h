// Numbers to text and back, independent of the C locale: a Qt application
// sets the user's locale at start-up, and a German desktop would otherwise
// write 2.5 as "2,5". Floats are x87 extended precision (long double).
#pragma once

#include <cstdint>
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
int32_t RoundToInt32(long double value) noexcept;
int64_t RoundToInt64(long double value) noexcept;
// Truncation toward zero with the same out-of-range rule.
int32_t TruncToInt32(long double value) noexcept;
int64_t TruncToInt64(long double value) noexcept;

} // namespace torvan
