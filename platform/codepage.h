// The host's "ANSI code page" is Windows-1252 on every machine: every byte is
// one character, and upper- and lower-casing use one fixed table so that a
// workspace sorts and compares the same everywhere. Text crosses into the
// windows (UTF-16) and into UTF-8 through the conversions here only.
#pragma once

#include <string>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

char AnsiUpperChar(char c) noexcept;
char AnsiLowerChar(char c) noexcept;
AnsiString AnsiUpperCase(std::string_view s);
// Whether upper-casing would leave `s` as it is.
bool IsAnsiUpperCase(std::string_view s) noexcept;
AnsiString AnsiLowerCase(std::string_view s);
// Upper-cases ASCII letters only (the standard-symbol tables are searched so).
AnsiString AsciiUpperCase(std::string_view s);
// Case-insensitive comparison through the Windows-1252 table: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;

// Windows-1252 <-> Unicode. Characters with no Windows-1252 form become "?".
std::u16string Cp1252ToUtf16(std::string_view s);
std::string Utf16ToCp1252(std::u16string_view s);
std::string Cp1252ToUtf8(std::string_view s);
std::string Utf8ToCp1252(std::string_view s);
// The Unicode code point of one Windows-1252 byte (the five bytes the code
// page leaves undefined map to themselves, as the platform's converter does).
char32_t Cp1252CodePoint(unsigned char c) noexcept;

} // namespace torvan
