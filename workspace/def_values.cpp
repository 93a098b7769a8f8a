#include "workspace/def_values.h"

#include <algorithm>

#include "platform/codepage.h"
#include "runtime/errors.h"
#include "runtime/tokens.h"

namespace torvan {

namespace {

// A parameter's default text: its value's text (a number as its text; an
// array or other object value gives none here).
AnsiString DefaultTextOf(const TToken& token) {
  const TVar& v = token.Value;
  if (v.Kind == vkFloat || v.Kind == vkInt || v.Kind == vkInt64) return v.GetString();
  return TVar::IsObjectKind(v.Kind) ? AnsiString() : v.Text;
}

} // namespace

void TDefValues::SyncWithParameters(TTokens& tokens) {
  // Entries whose parameter is gone are dropped; the others read its
  // default. Parameters listed afresh from an edited text carry none: an
  // entry then keeps the default it knows (the editor keeps known defaults
  // across a new listing).
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TParElem& entry = entries_[static_cast<size_t>(i)];
    if (const int32_t t = tokens.IndexOf(entry.Name.view())) {
      const AnsiString text = DefaultTextOf(tokens.Item(t));
      if (!text.empty()) entry.Default = text;
    } else {
      Delete(i);
    }
  }
  // Every parameter has an entry, spelt as the parameter is.
  for (int32_t t = 1; t <= tokens.Count(); ++t) {
    const TToken& token = tokens.Item(t);
    if (const int32_t i = IndexOf(token.Name.view()); i >= 0)
      entries_[static_cast<size_t>(i)].Name = token.Name;
    else
      Add(token.Name.view(), DefaultTextOf(token).view(), token.Code == tcArray);
  }
  // The parameters follow the entries' order.
  for (int32_t i = 0; i < Count() && i < tokens.Count(); ++i) {
    const TParElem& entry = entries_[static_cast<size_t>(i)];
    if (AnsiSameText(tokens.Item(i + 1).Name.view(), entry.Name.view())) continue;
    // Only tokens from position i + 1 on can still move: the earlier ones
    // are in place.
    for (int32_t t = i + 2; t <= tokens.Count(); ++t)
      if (AnsiSameText(tokens.Item(t).Name.view(), entry.Name.view())) {
        tokens.Exchange(i + 1, t);
        break;
      }
  }
}

std::vector<std::string> TDefValues::Show(TTokens& tokens) {
  SyncWithParameters(tokens);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < Count(); ++i)
    lines.push_back(Line(i));
  return lines;
}

std::string TDefValues::Line(int32_t i) const {
  const TParElem& entry = Entry(i);
  std::string line = entry.Name.str().substr(0, 100);
  if (!entry.Default.empty()) line += "=" + entry.Default.str();
  return line;
}

int32_t TDefValues::MoveTo(int32_t from, int32_t to) {
  if (from < 0 || from >= Count()) return from;
  if (to < 0 || to >= Count()) to = Count() - 1;
  TParElem moved = entries_[static_cast<size_t>(from)];
  entries_.erase(entries_.begin() + from);
  entries_.insert(entries_.begin() + to, std::move(moved));
  return to;
}

void TDefValues::ApplyEdit(int32_t i, std::string_view text) {
  TParElem& entry = entries_.at(static_cast<size_t>(i));
  if (entry.NotNormal && !text.empty() && text != "&")
    throw Exception("Only normal parameters can have default values");
  entry.Default = AnsiString(text);
}

void TDefValues::StoreDefaults(TTokens& tokens) const {
  // An array parameter keeps its value as it is: it takes no default text.
  for (const TParElem& entry : entries_) {
    if (entry.NotNormal) continue;
    if (const int32_t t = tokens.IndexOf(entry.Name.view())) {
      TVar& value = tokens.Item(t).Value;
      value.Clear();
      value.SetString(entry.Default);
    }
  }
}

void TDefValues::Add(std::string_view name, std::string_view defaultText, bool notNormal) {
  entries_.push_back({AnsiString(name), AnsiString(defaultText), notNormal});
}

void TDefValues::Delete(int32_t i) {
  if (i >= 0 && i < Count()) entries_.erase(entries_.begin() + i);
}

int32_t TDefValues::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (AnsiSameText(entries_[static_cast<size_t>(i)].Name.view(), name)) return i;
  return -1;
}

} // namespace torvan
