// The parameter defaults the expression editor edits: one entry per
// parameter (name, default text, and whether it is not a normal parameter
// and so takes no default), in the order the user gives them. The
// defaults live in the expression's parameter tokens (their texts); this
// list edits them and the parameters' order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

class TTokens;

struct TParElem {
  AnsiString Name;
  AnsiString Default;
  bool NotNormal = false; // an array parameter
};

class TDefValues {
 public:
  // Brings the entries and the tokens together: entries whose parameter
  // went are dropped (the others take the tokens' defaults where the
  // tokens have one), new parameters are appended, each entry takes its
  // token's spelling, and the tokens are reordered to follow the entries.
  void SyncWithParameters(TTokens& tokens);
  // What the list shows after a sync: name, or name "=" default.
  std::vector<std::string> Show(TTokens& tokens);
  // The list line of entry i (0-based): the name (at most 100 characters),
  // then "=" and the default when there is one.
  std::string Line(int32_t i) const;
  // Moves entry `from` to position `to` (0-based; past the end: the last
  // position), as dragging it in the list does; gives its new position.
  int32_t MoveTo(int32_t from, int32_t to);
  // The default of entry i becomes `text`. An array parameter takes none:
  // anything but "" or "&" raises "Only normal parameters can have default
  // values" and changes nothing.
  void ApplyEdit(int32_t i, std::string_view text);
  // Writes the entries' defaults into the tokens of the same names.
  void StoreDefaults(TTokens& tokens) const;

  void Add(std::string_view name, std::string_view defaultText, bool notNormal);
  void Delete(int32_t i);
  // 0-based, letter case aside; -1 when absent.
  int32_t IndexOf(std::string_view name) const;
  int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
  const TParElem& Entry(int32_t i) const { return entries_.at(static_cast<size_t>(i)); }

 private:
  std::vector<TParElem> entries_;
};

} // namespace torvan
