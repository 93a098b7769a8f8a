// Value formatting for scripts: the compact format texts of
// FORMAT and of the placeholders of formatted printing, padding, the
// coloured-text (V/C/S) structures, and small text services shared by the
// opcodes, the array and file objects and the script controls (XML
// escaping, joining list items, colours, text to float).
//
// A format text, read left to right, every part optional:
//   width        decimal digits                          default 0 (no padding)
//   decimals     "." and decimal digits                  default none
//   alignment    C centre, L left, R right               default L
//   kind         B binary, D date and time, E engineering,
//                H hexadecimal                           default a plain number
//   fill         any one character other than ","       default blank
//   grouping     ","                                     default off
// The letters count in upper case only; any other letter after the width
// and decimals is the fill character.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ansistring.h"
#include "runtime/codes.h"
#include "runtime/tvar.h"

namespace torvan {

// The value of the decimal digits at `position` (0-based) of `spec`, the
// position moved past them; 0 when there are none. Saturates at the
// largest 32-bit value.
int32_t ParseSpecNumber(std::string_view spec, size_t& position);

// `text` placed in `width` fill characters: at the left ('L' and any
// letter but 'C' and 'R'), at the right ('R'), or (width - length) / 2
// from the left ('C'). A text as long as the width or longer stays whole.
AnsiString PadAligned(std::string_view text, int32_t width, char fill, char alignment);

// `text` formatted by `spec`. With decimals, grouping or a kind letter the
// text is read as a number first (a text that is not a number raises the
// conversion error "'%s' is not a valid floating point value"): B "#"
// binary and H "$" hexadecimal as the display modes write them, E
// engineering with the decimals, D the date and time, otherwise fixed
// point with the decimals (18 significant digits), grouped when asked.
// Then the result is padded to the width. An empty spec gives the text.
AnsiString FormatValueBySpec(std::string_view text, std::string_view spec);

// The date and time text of a date value: the short date format, then,
// when the time of day is not 00:00:00, a blank and "hh:mm:ss".
AnsiString DateTimeText(long double value);

// Whether `value` (one reference followed) is a structure with the fields
// V, C and S: a text with its colour and style.
bool IsVCSStruct(const TVar& value);
// The parts of a V/C/S structure: V's text, C as an integer, S's text.
// False (nothing set) for any other value.
bool GetVCSParts(const TVar& value, AnsiString& text, int32_t& colour, AnsiString& style);

// Writes a value to the code's output target as PRINT does: a V/C/S
// structure as its text in its colour and style, anything else as its text
// in the pane's font colour without style.
void PrintValue(TCodes& code, const TVar& value, bool newLine);

// Formatted text with an array of values: each "%" of the format text
// (`format`'s text) is a placeholder filled with the next element of
// `values`, formatted by the format text in "[...]" right after it; "%%"
// is one "%". Too few values raise "Not enough supplied values by array
// expression"; "[" without "]" raises "Clossing ] is missing from
// formating string". With `print`, the text also goes to the output
// target piece by piece: a V/C/S element in its own colour and style, the
// rest in the default colour and style (a V/C/S format's C and S, else the
// pane's font colour and no style), with a line end at the end. Returns
// the whole formatted text.
AnsiString FormatWithArray(TCodes& code, const TVar& format, const TVar& values, bool print);

// The colour value of an RGB triple: r + g * 256 + b * 65536.
constexpr int32_t RGBColor(int32_t r, int32_t g, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u +
                              static_cast<uint32_t>(b) * 65536u);
}

// The text with "&", "<", ">", blank, carriage return and line feed
// written as "&amp;", "&lt;", "&gt;", "&#32;", "&#13;" and "&#10;", so
// that a value file never holds a raw blank or line break inside an
// element. Double quotes stay as they are, except in a `fieldName`, which
// stands in a quoted attribute: "&#34;".
AnsiString XMLEscape(std::string_view text, bool fieldName = false);

// Items low..high fetched through `getter`, joined by `separator`; empty
// when low > high.
AnsiString JoinListItems(int32_t low, int32_t high, char separator,
                         const std::function<AnsiString(int32_t)>& getter);

// The text as a float value in `value` (whatever it held released first);
// false, `value` untouched, when the text is not a number.
bool TryStrToFloatValue(std::string_view text, TVar& value);

} // namespace torvan
