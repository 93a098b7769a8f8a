// Texts made of symbols: the readable names in "expected" messages, the
// highlighter's classification of a word, the signature the editor shows
// for a script function, and how names are written so the lexer reads them.
#include <string>

#include "compiler/compdata.h"
#include "compiler/resolution.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"

namespace torvan {

namespace {

struct TKindName {
  uint16_t Code;
  const char* Text;
};

// Readable names of the codes that no standard symbol names, or whose
// symbols would mislead (GLOBAL is a simple variable, yet code 20 reads as
// the kind, not as GLOBAL).
constexpr TKindName kKindNames[] = {
    {tkLParen, "("},
    {tkRParen, ")"},
    {tkLBracket, "["},
    {tkRBracket, "]"},
    {tkComma, ","},
    {tkDot, "."},
    {tkAssign, ":="},
    {tkSemicolon, ";"},
    {tkEquals, "="},
    {tkColon, ":"},
    {tkEndOfText, "end of expression"},
    {tcSimpleVar, "simple variable"},
    {tcConstant, "Constant value"},
    {tcArray, "ARRAY variable"},
    {tcAutoObject, "Automation object variable"},
    {tkMemberName, "Function/Property name or Field name, according to the type of the variable"},
    {tcFile, "FILE variable"},
    {tcForm, "FORM variable"},
    {tkPropertyId, "Property ID"},
    {tcBuffer, "BUFFER variable"},
    {tkAccessType, "Access Type"},
    {tcClass, "CLASS variable"},
    {tkEqual, "="},
    {tcLocalFunction, "Local function name"},
};

// Codes whose standard symbols are values, not words of the grammar.
bool NamedByKind(uint16_t code) {
  return code == tcSimpleVar || code == tcConstant || code == tcArray || code == tkPropertyId ||
         code == tkAccessType;
}

void AppendValueText(std::string& out, const TVar& value);

void AppendArrayText(std::string& out, const TVar& value) {
  const TMemArr* array = TMemArr::Of(value);
  out += '[';
  for (int32_t i = 1; array && i <= array->Count(); ++i) {
    if (i > 1) out += ',';
    AppendValueText(out, array->Element(i));
  }
  out += ']';
}

void AppendValueText(std::string& out, const TVar& value) {
  switch (value.Kind) {
  case vkString:
    out += '\'';
    out += value.Text.view();
    out += '\'';
    break;
  case vkFloat: out += FloatToText(value.FloatValue()).view(); break;
  case vkInt: out += IntToText(value.IntValue()).view(); break;
  case vkInt64: out += IntToText(value.Int64Value()).view(); break;
  case vkArray: AppendArrayText(out, value); break;
  default: break; // defaults are constants: nothing else is ever stored
  }
}

void AppendParameter(std::string& out, const TToken& p) {
  switch (p.Code) {
  case tcArray: out += "arr "; break;
  case tcAutoObject: out += "obj "; break;
  case tcFile: out += "file "; break;
  case tcForm: out += "form "; break;
  case tcBuffer: out += "buf "; break;
  case tcClass:
    if (!p.Operand.Text.empty()) {
      out += p.Operand.Text.view();
      out += ' ';
    }
    break;
  default: break;
  }
  // FILE, FORM and CLASS values are always shared: "&" would say nothing.
  if (IsByReference(p) && p.Code != tcFile && p.Code != tcForm && p.Code != tcClass) out += '&';
  if (p.Code == tcCallback && p.Function) {
    out += GetSignatureText(p.Name, *p.Function->Table, false).view();
    return;
  }
  out += p.Name.view();
  if (!HasMark(p, smHasDefault)) return;
  out += '=';
  if (!p.Extra.empty())
    out += p.Extra.view();
  else
    AppendValueText(out, p.Value);
}

} // namespace

AnsiString TokenKindName(uint16_t code) {
  std::string text = "( ";
  const char* fixed = nullptr;
  if (!NamedByKind(code) && StandardSymbolsBuilt()) {
    const TTokens& symbols = StandardSymbols().Symbols;
    for (int32_t i = 1; i <= symbols.Count(); ++i) {
      if (symbols.Item(i).Code == code) {
        text += symbols.Item(i).Name.view();
        return AnsiString(text + " )");
      }
    }
  }
  for (const TKindName& k : kKindNames)
    if (k.Code == code) fixed = k.Text;
  text += fixed ? fixed : "Unknown token";
  return AnsiString(text + " )");
}

bool ClassifyIdentifier(std::string_view name, bool standardOnly, uint16_t& code,
                        int32_t& classIndex) {
  classIndex = 0;
  const AnsiString plain = StripBackquotes(name);
  const TStandardSymbolTables& tables = StandardSymbols();
  if (int32_t i = tables.FindSymbol(plain.view())) {
    code = tables.Symbols.Item(i).Code;
    return true;
  }
  if (standardOnly) return false;
  const TNameSources& sources = NameSources();
  if (sources.Functions) {
    if (int32_t index = sources.Functions->IndexOfFunction(plain)) {
      code = tcLocalFunction;
      if (sources.Functions->IsClass(index)) classIndex = index;
      return true;
    }
  }
  TVar value;
  if (sources.Constants && sources.Constants->FindConstant(plain, value)) {
    code = tcConstant;
    return true;
  }
  if (sources.CalcSheet && sources.CalcSheet->FindCalcCommand(AnsiUpperCase(plain)) > 0) {
    code = tkCalcCommand;
    return true;
  }
  return false;
}

AnsiString GetSignatureText(std::string_view prefix, const TTokens& parameters, bool commasOnly) {
  std::string text(prefix);
  bool any = false;
  for (int32_t i = 1; i <= parameters.Count(); ++i) {
    const TToken& p = parameters.Item(i);
    if (p.SymbolClass != scParameter) continue;
    text += any ? "" : "(";
    any = true;
    if (!commasOnly) AppendParameter(text, p);
    text += ',';
  }
  if (any) text.back() = ')';
  return AnsiString(text);
}

AnsiString StripBackquotes(std::string_view name) {
  if (name.empty() || name.front() != '`') return AnsiString(name);
  name.remove_prefix(1);
  // A name cut off at a line end has no closing backquote: its last
  // character is part of it.
  if (!name.empty() && name.back() == '`') name.remove_suffix(1);
  return AnsiString(name);
}

bool IsPlainLexerName(std::string_view name) noexcept {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name.front());
  if (first >= '0' && first <= '9') return false;
  const TCharSet& set = LexerIdentifierSet();
  for (char c : name)
    if (!set[static_cast<unsigned char>(c)]) return false;
  return true;
}

AnsiString QuoteNameForLexer(std::string_view name) {
  if (IsPlainLexerName(name)) return AnsiString(name);
  std::string quoted = "`";
  quoted += name;
  quoted += '`';
  return AnsiString(quoted);
}

} // namespace torvan
