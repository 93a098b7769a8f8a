/*
 * Compiles a source text just to learn what it shows to its callers, then discards the code.
 * GetCodeInterface reads the finished symbol table twice: once to copy external variables into a
 * table for the caller, once to turn public symbols into list items through MakeItem. The items
 * are then sorted by a text key built from owner, kind and name.
 */
#include "compiler/code_interface.h"

#include <algorithm>
#include <memory>
#include <string>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/tokens.h"

namespace torvan {

namespace {

// The kind goes in as one raw byte, not as digits: as text, 11 would sort before 7.
std::string SortKey(const TMethodInfo& item) {
  std::string key = item.Owner.str();
  key += ' ';
  key += static_cast<char>(item.Kind);
  key += ' ';
  key += item.Name.view();
  return key;
}

// An inherited symbol carries its base Class's name in Extra, which becomes both the owner and the
// prefix: Total taken from Base shows as Base.Total.
TMethodInfo MakeItem(const TToken& symbol) {
  TMethodInfo item;
  item.Name = symbol.Name;
  item.Line = symbol.Line;
  const bool inherited = HasMark(symbol, smInherited);
  item.Owner = inherited ? symbol.Extra : AnsiString(std::string(1, '\xFF'));
  std::string text;
  if (symbol.Code == tcConstant) {
    item.Kind = mkMemberConstant;
    text = symbol.Name.str();
  } else if (symbol.Code == tcLocalFunction && symbol.Function) {
    const TLFunction& f = *symbol.Function;
    item.Kind = f.IsProperty ? mkMemberProperty : mkMemberFunction;
    item.Default = f.IsDefault != 0;
    text = GetSignatureText(symbol.Name.view(), *f.Table, false).str();
  } else {
    item.Kind = mkMemberVariable;
    text = symbol.Name.str();
  }
  item.DisplayText = AnsiString(inherited ? symbol.Extra.str() + "." + text : text);
  return item;
}

} // namespace

int CompareInterfaceItems(const TMethodInfo& a, const TMethodInfo& b) {
  // The result is cut down to its sign.
  const int c = AnsiCompareText(SortKey(a), SortKey(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Both outputs are reset before compiling, so after a compile error the caller finds a null table
// and an empty list.
void GetCodeInterface(std::string_view source, uint32_t flags, TTokens** externals,
                      std::string_view ownClassName, std::vector<TMethodInfo>* items,
                      THostProcedure host, IExternalNames* externalNames) {
  if (externals) *externals = nullptr;
  if (items) items->clear();
  // Only Class code may INHERIT: the Class bit of the flags decides it.
  std::unique_ptr<TCodes, void (*)(TCodes*)> code(CompileCode(source, {}, flags, false,
                                                              (flags & cfClassCode) != 0,
                                                              ownClassName, 0, host, externalNames),
                                                  TCodes::Dispose);
  const TTokens& symbols = *code->Tokens;
  if (externals) {
    // Held by a smart pointer until complete, so an exception while adding does not leak it.
    auto table = std::make_unique<TTokens>();
    for (int32_t i = 1; i <= symbols.Count(); ++i)
      if (symbols.Item(i).SymbolClass == scParameter && symbols.Item(i).Code != tcLocalFunction)
        table->Add(symbols.Item(i));
    *externals = table.release();
  }
  if (!items) return;
  for (int32_t i = 1; i <= symbols.Count(); ++i)
    if (HasMark(symbols.Item(i), smPublic)) items->push_back(MakeItem(symbols.Item(i)));
  // Stable, so items with equal keys keep their symbol table order.
  std::stable_sort(items->begin(), items->end(), [](const TMethodInfo& a, const TMethodInfo& b) {
    return CompareInterfaceItems(a, b) < 0;
  });
}

} // namespace torvan
