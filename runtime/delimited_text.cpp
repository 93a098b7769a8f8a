/*
 * Finds, reads, replaces and walks the parts of a delimited string. Reading and replacing go
 * through the same search, which turns a part number into a 1-based start and a length, so both
 * agree on where a part lies and raise the same error. Counting, searching and walking look only
 * at the text before its first zero byte. The overloads that take the running code just supply its
 * separator.
 */
#include "runtime/delimited_text.h"

#include <algorithm>

#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

constexpr const char* kPartNotFound = "Part of Delimited text not found";

// Parts end at the first zero byte, as the counting does; what follows it
// belongs to no part (and is kept when a part is replaced).
std::string_view PartsArea(std::string_view text) noexcept {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

} // namespace

char DelimiterOf(const TCodes& code, std::string_view delimiterText) {
  return delimiterText.empty() ? code.GetSeparator() : delimiterText.front();
}

int32_t CountDelimitedParts(std::string_view text, char delimiter) {
  if (text.empty()) return 0;
  std::string_view area = PartsArea(text);
  return 1 + static_cast<int32_t>(std::count(area.begin(), area.end(), delimiter));
}

void FindDelimitedPart(std::string_view text, int32_t n, char delimiter, int32_t& start,
                       int32_t& length) {
  // With three parts, -1 becomes 3 - 1 + 1 = 3 and -4 becomes 0, which the next check refuses as
  // it does a plain 0. An empty text counts 0 parts, so no negative number reaches its part 1.
  if (n < 0) n = CountDelimitedParts(text, delimiter) + n + 1;
  if (n < 1 || (text.empty() && n >= 2)) RaiseRuntimeError(kPartNotFound);
  if (text.empty()) {
    start = 1;
    length = 0;
    return;
  }
  std::string_view area = PartsArea(text);
  size_t from = 0;
  for (int32_t k = 1; k < n; ++k) {
    size_t d = area.find(delimiter, from);
    if (d == std::string_view::npos) RaiseRuntimeError(kPartNotFound);
    // In "a|bc|d" part 2 starts at offset 2 and ends at 4, giving start 3 and length 2. After a
    // final delimiter this equals the area's size, and the last part comes out empty.
    from = d + 1;
  }
  size_t end = area.find(delimiter, from);
  if (end == std::string_view::npos) end = area.size();
  start = static_cast<int32_t>(from) + 1;
  length = static_cast<int32_t>(end - from);
}

AnsiString GetDelimitedPart(std::string_view text, int32_t n, char delimiter) {
  int32_t start, length;
  FindDelimitedPart(text, n, delimiter, start, length);
  return AnsiString(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

AnsiString GetDelimitedPart(const TCodes& code, std::string_view text, int32_t n) {
  return GetDelimitedPart(text, n, code.GetSeparator());
}

void SetDelimitedPart(AnsiString& text, std::string_view part, char delimiter, int32_t n) {
  int32_t start, length;
  FindDelimitedPart(text.view(), n, delimiter, start, length);
  // This view points into text, so the new string is built aside and text is assigned only once
  // nothing more is read from it.
  std::string_view whole = text.view();
  const size_t at = static_cast<size_t>(start - 1);
  std::string result;
  result.reserve(whole.size() - static_cast<size_t>(length) + part.size());
  result.append(whole.substr(0, at));
  result.append(part);
  result.append(whole.substr(at + static_cast<size_t>(length)));
  text = AnsiString(result);
}

void SetDelimitedPart(const TCodes& code, AnsiString& text, std::string_view part, int32_t n) {
  SetDelimitedPart(text, part, code.GetSeparator(), n);
}

void ForEachDelimitedPart(std::string_view text, char delimiter,
                          const TDelimitedPartVisitor& visit) {
  if (text.empty()) return;
  std::string_view area = PartsArea(text);
  size_t from = 0;
  for (int32_t number = 1;; ++number) {
    size_t end = area.find(delimiter, from);
    if (end == std::string_view::npos) {
      // No delimiter is left, so the rest is the last part, empty when the area ends in a
      // delimiter.
      visit(area.substr(from), number, static_cast<int32_t>(from) + 1);
      return;
    }
    visit(area.substr(from, end - from), number, static_cast<int32_t>(from) + 1);
    from = end + 1;
  }
}

void AddDelimitedPartToArray(TMemArr& array, std::string_view part) {
  array.AddString(part);
}

} // namespace torvan
