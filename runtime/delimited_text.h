// Delimited text: a string of parts separated by one delimiter character,
// by default the running code's separator ("|"). Part numbers are 1-based;
// a negative number counts from the end (-1 the last part). A text has as
// many parts as delimiters before its first zero byte plus one (an empty
// last part included); the empty text has none, yet its part 1 can be read
// and written as an empty part.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

class TCodes;
class TMemArr;

// The delimiter a text operand names: its first character, or the code's
// separator when the text is empty.
char DelimiterOf(const TCodes& code, std::string_view delimiterText);

// 0 for an empty text, else 1 + the delimiters before the first zero byte.
int32_t CountDelimitedParts(std::string_view text, char delimiter);

// Where part `n` lies: its 1-based start and its length. Raises "Part of
// Delimited text not found" for a part the text does not have.
void FindDelimitedPart(std::string_view text, int32_t n, char delimiter, int32_t& start,
                       int32_t& length);

// Part `n`, with the given delimiter or the code's separator.
AnsiString GetDelimitedPart(std::string_view text, int32_t n, char delimiter);
AnsiString GetDelimitedPart(const TCodes& code, std::string_view text, int32_t n);

// Replaces part `n` of `text` by `part`; the other parts and the
// delimiters stay as they are.
void SetDelimitedPart(AnsiString& text, std::string_view part, char delimiter, int32_t n);
void SetDelimitedPart(const TCodes& code, AnsiString& text, std::string_view part, int32_t n);

// Calls `visit` (part, part number from 1, 1-based start) for every part,
// the last one included; nothing for an empty text.
using TDelimitedPartVisitor =
    std::function<void(std::string_view part, int32_t number, int32_t start)>;
void ForEachDelimitedPart(std::string_view text, char delimiter,
                          const TDelimitedPartVisitor& visit);

// The visitor that splits a text into an array: appends the part as a
// string element.
void AddDelimitedPartToArray(TMemArr& array, std::string_view part);

} // namespace torvan
