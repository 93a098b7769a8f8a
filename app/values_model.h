// The values window's rules that need no window: the name panel's text and
// the literal an in-place evaluation writes back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvan {

class TCalculation;

// What the name panel shows and whether it carries the whole text as its
// hint instead.
struct TNamePanel {
  std::string Hint; // name " = [ " text " ]"
  bool ShowHint = false;
  std::string Text;
};

// The panel of a calculation: its comment (at most 255 characters) when
// the comment is to be shown; else a short hint with its line breaks
// flattened; else, for a hint of 100 characters or more, the name alone.
TNamePanel NamePanelOf(std::string_view expressionName, std::string_view expressionText,
                       bool showComment, std::string_view comment);

// Source text that evaluates to exactly `text`: '...' when it holds no
// "'", else "..." when it holds no '"', else pieces joined by QUOT and
// CHR(34); carriage returns and line feeds as CHR(13) and CHR(10).
std::string TextLiteral(std::string_view text);

// The value an in-place evaluation leaves: a number stays as it is, any
// other result becomes a literal of its text.
std::string InPlaceValue(std::string_view result);

// One grid row: the parameter's name and its value text, "0" for an
// empty one.
struct TValueRow {
  std::string Name;
  std::string Value;
};
std::vector<TValueRow> ValueRowsOf(const TCalculation& calculation);

// The values "Reset values to default" puts into the rows: each
// parameter's default as the expression declares it, "0" when it has none.
std::vector<std::string> DefaultValuesOf(TCalculation& calculation);

// The value a dropped calculation leaves in the target row: with the
// operator "R" its name alone, else the old value, the operator (maybe
// none) and the name; a name that is no plain identifier in backquotes.
std::string DropValue(std::string_view oldValue, std::string_view op, std::string_view name);

// Whether Prev and Next can move from the calculation at `index`
// (1-based) of a list of `count`.
inline bool CanGoPrev(int index) {
  return index > 1;
}
inline bool CanGoNext(int index, int count) {
  return index >= 1 && index < count;
}

} // namespace torvan
