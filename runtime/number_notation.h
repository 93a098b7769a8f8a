// Number notation and small text services shared by the compiler, the value
// model, the workspace, the editor and the windows: the one definition of how
// the system reads a numeric literal (decimal with fraction and exponent,
// "$" hexadecimal, "#" binary, "!" date, engineering suffixes) and writes a
// value back by display mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

// The 11 suffix letters "fpnum KMGT%" (1-based positions; 6 is no suffix).
inline constexpr char kSuffixLetters[] = "fpnum KMGT%";
extern const long double kSuffixFactors[11];
extern const char* const kSuffixExponents[11];

// Characters that may continue a plain name besides letters, "_" and the
// characters 128 to 255 (which every test that uses the set adds).
bool IsIdentifierStart(char c) noexcept;
bool IsIdentifierChar(char c) noexcept;

// Reads one literal from the 1-based `position` of `text`. On return the
// position stands on the literal's last character. Strict: the whole rest
// must be the literal. An empty rest gives 0, an empty canonical text and
// the position unchanged. Raises EConvertError ("Invalid numeric format",
// in strict mode followed by " (" + text + ")") and plain errors
// ("Binary number too big", "Hexadecimal number too big", "Wrong Hex Digit").
void ScanNumber(std::string_view text, int& position, bool strict, AnsiString& canonical,
                long double& value);
// ScanNumber without the canonical text, for callers that want the value.
long double ScanNumberValue(std::string_view text, int& position, bool strict);
// The scanner's general state machine alone, without the short cut for
// plain decimals: what ScanNumber must agree with (tests).
void ScanNumberGeneral(std::string_view text, int& position, bool strict, AnsiString& canonical,
                       long double& value);
// 0 for an empty text, else ScanNumber from position 1 in strict mode.
long double StrToNumber(std::string_view text);

// Display form of a value: mode 0 decimal (with the engineering suffixes when
// `engineering`), 1 "$" hexadecimal, 2 "#" binary; 3 or more leaves `text`
// as it was. `value` ends holding the rounded value. Failures give "Error".
void FormatNumberText(long double& value, int decimals, bool engineering, AnsiString& text,
                      int mode, bool keepZeros);

AnsiString RadixToDecimalText(std::string_view digits, int radix);
AnsiString FormatRadixLiteral(uint32_t value, int radix);
AnsiString IntToHexText(uint32_t value);
AnsiString IntToBinText(uint32_t value);
AnsiString SuffixName(int index);
AnsiString SuffixMultiplierText(char letter);
long double IntPower(long double base, int exponent) noexcept;
AnsiString QuoteNameIfNeeded(std::string_view name);
AnsiString SpacesText(int n);

} // namespace torvan
