// BUFDEF: the memory layout of a buffer, as DLL functions and callbacks
// expect their records: named fields of fixed binary types at fixed byte
// offsets, nested groups, unions and arrays. The layout is settled at
// compile time into a TBufferType the program owns; the built-in's value is
// the "BUFFER:%d:%d" text that names it.
//
// Fields are packed: no field is aligned. A C structure with padding needs
// explicit filler fields where its compiler would pad.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "runtime/buffers.h"
#include "runtime/errors.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

constexpr int64_t kLargestBuffer = INT32_MAX;

// The element size of an access type; 0 for the kinds whose size the
// definition gives (characters, nested layouts).
int32_t CheckAccessType(int32_t code) {
  switch (code) {
  case atUInt8: return 1;
  case atUInt16:
  case atInt16: return 2;
  case atInt32:
  case atUInt32: return 4;
  case atDouble:
  case atInt64:
  case atPointer: return 8;
  default: return code > 0 ? code : 0;
  }
}

// While a definition parses, its own field names stand in for the global
// table and names resolve from the standard symbols, the code's tables and
// the library only; both are put back on every way out.
class TFieldScope {
 public:
  TFieldScope(TCompData& c, TTokens& fields) : c_(c), global_(c.GlobalTable) {
    std::copy(std::begin(c.Sources), std::end(c.Sources), std::begin(sources_));
    c.GlobalTable = &fields;
    c.SetResolutionSources({rsStandard, rsGlobal, rsDebugger, rsLibrary});
  }
  ~TFieldScope() {
    c_.GlobalTable = global_;
    std::copy(std::begin(sources_), std::end(sources_), std::begin(c_.Sources));
  }
  TFieldScope(const TFieldScope&) = delete;
  TFieldScope& operator=(const TFieldScope&) = delete;
  TTokens* ProgramGlobals() const noexcept { return global_; }

 private:
  TCompData& c_;
  TTokens* global_;
  int32_t sources_[kResolutionSourceCount];
};

// Marks a definition as being parsed for as long as it is.
class TOpenDefinition {
 public:
  TOpenDefinition(TCompData& c, const TBufferType* layout) : c_(c) {
    c.OpenBufferDefs.push_back(layout);
  }
  ~TOpenDefinition() { c_.OpenBufferDefs.pop_back(); }
  TOpenDefinition(const TOpenDefinition&) = delete;
  TOpenDefinition& operator=(const TOpenDefinition&) = delete;

 private:
  TCompData& c_;
};

// The index of the definition a "BUFFER:%d:%d" value names: one of this
// program's own whose parse has ended.
bool FindBufferDef(TCompData& c, const TVar& value, int32_t& index) {
  if (value.Kind != vkString || value.Text.view().substr(0, 7) != "BUFFER:") return false;
  int32_t program = 0, number = 0;
  try {
    if (!ParseBufferName(value.Text.view(), number, program)) return false;
  } catch (const Exception&) {
    return false;
  }
  const TCodes& definitions = c.Definitions();
  if (program != definitions.Identity || number < 0 ||
      static_cast<size_t>(number) >= definitions.BufferDefs.size())
    return false;
  const TBufferType* layout = definitions.BufferDefs[static_cast<size_t>(number)];
  if (std::find(c.OpenBufferDefs.begin(), c.OpenBufferDefs.end(), layout) != c.OpenBufferDefs.end())
    return false;
  index = number;
  return true;
}

struct TBufdefParser {
  TCompData& c;

  [[noreturn]] void Expected(uint16_t code) { c.Error("expected " + TokenKindName(code).str()); }

  // A count or a length: a constant of at least 1.
  int32_t Count() {
    const int32_t position = c.Scan.TokenPos;
    const TToken value = c.ParseConstantValue();
    int32_t count = 0;
    try {
      count = value.Value.GetInt();
    } catch (const Exception& e) {
      throw TError(e.Message(), position);
    }
    if (count < 1)
      throw TError("Valid Index size values can be only greater or equal of 1", position);
    return count;
  }

  // A field name must be new: a name of the code's own variables is
  // declared anew here, but a standard symbol, a library function or a
  // field of this definition is refused.
  void DeclareField(TTokens& fields, TTokens* programGlobals) {
    const AnsiString name = c.Scan.Token.Name;
    const std::string_view text = name.view();
    const bool own = c.ExtraTable->IndexOf(text) > 0 || c.CurrentTable->IndexOf(text) > 0 ||
                     programGlobals->IndexOf(text) > 0;
    if (fields.IndexOf(text) > 0 || StandardSymbols().FindSymbol(text) > 0 ||
        (!own && c.ResolveSymbol(rsLibrary, text)))
      c.ErrorFmt("Symbol already used (%s)", name.c_str());
    TToken field;
    field.Name = name;
    field.Code = tkMemberName;
    fields.Add(field);
  }

  // The end of a field's bytes must stay within what a 32-bit size holds.
  void CheckSize(int64_t end) {
    if (end > kLargestBuffer) c.Error("BUFDEF size too large");
  }

  // name {"," name} ":" ["&"] type ["(" count ")"]. Inside a union every
  // field starts at the union's offset and the union is as large as its
  // largest field; elsewhere each field follows the one before.
  void Group(TBufferType& layout, TTokens& fields, TTokens* programGlobals, int64_t& offset,
             int64_t* unionSize) {
    std::vector<AnsiString> names;
    for (;;) {
      if (c.Scan.Token.Code != tkMemberName) Expected(tcSimpleVar);
      DeclareField(fields, programGlobals);
      names.push_back(c.Scan.Token.Name);
      c.NextToken(true);
      if (c.Scan.Token.Code != tkComma) break;
      c.NextToken(true);
    }
    c.Expect(tkColon);
    bool pointer = false;
    if (c.Scan.Token.Code == tkAmpersand) {
      pointer = true;
      c.NextToken();
    }
    int32_t access = atBlock;
    int32_t elementSize = 0;
    TBufferType* nested = nullptr;
    if (c.Scan.Token.Code == tkLParen) {
      auto group = std::make_unique<TBufferType>();
      group->Size = Parse(*group);
      elementSize = group->Size;
      nested = layout.AddField(std::move(group));
    } else {
      access = c.ParseConstantValue(true).Value.GetInt();
      if (access == atZString) {
        if (c.Scan.Token.Code != tkLBracket) Expected(tkLBracket);
        c.NextToken();
        elementSize = Count();
        c.Expect(tkRBracket);
      } else if (access == atBlock) {
        if (c.Scan.Token.Code != tkLParen) Expected(tkLParen);
        c.NextToken();
        const int32_t position = c.Scan.TokenPos;
        const TToken reference = c.ParseConstantValue();
        int32_t index = 0;
        if (!FindBufferDef(c, reference.Value, index)) throw TError("Invalid BUFDEF ID", position);
        nested = c.Definitions().BufferDefs[static_cast<size_t>(index)];
        elementSize = nested->Size;
        c.Expect(tkRParen);
      } else {
        elementSize = CheckAccessType(access);
      }
    }
    int32_t count = 1;
    if (c.Scan.Token.Code == tkLParen) {
      c.NextToken();
      count = Count();
      c.Expect(tkRParen);
    }
    const int64_t bytes = static_cast<int64_t>(elementSize) * count;
    for (const AnsiString& name : names) {
      TBufferField field;
      field.Name = FindOrAddVarField(name.view());
      field.ElementSize = elementSize;
      field.Count = count;
      field.AccessType = access;
      field.Pointer = pointer ? 1 : 0;
      field.Nested = nested;
      CheckSize(offset + bytes);
      field.Offset = static_cast<int32_t>(offset);
      if (unionSize)
        *unionSize = std::max(*unionSize, bytes);
      else
        offset += bytes;
      layout.Fields.push_back(field);
    }
  }

  bool AtUnion() const {
    return c.Scan.Token.Code == tkMemberName && AnsiSameText(c.Scan.Token.Name, "UNION");
  }

  // UNION "(" group {"," group} ")": its fields share one place.
  void Union(TBufferType& layout, TTokens& fields, TTokens* programGlobals, int64_t& offset) {
    c.NextToken();
    if (c.Scan.Token.Code != tkLParen) Expected(tkLParen);
    c.NextToken(true);
    if (c.Scan.Token.Code == tkRParen) c.Error("Syntax error");
    int64_t size = 0;
    for (;;) {
      Group(layout, fields, programGlobals, offset, &size);
      if (c.Scan.Token.Code != tkComma) break;
      c.NextToken(true);
    }
    if (c.Scan.Token.Code != tkRParen) Expected(tkRParen);
    CheckSize(offset + size);
    offset += size;
    c.NextToken();
  }

  // "(" item {"," item} ")" into `layout`, the current token being the
  // "("; returns the total size. The names of a nested group are its own.
  int32_t Parse(TBufferType& layout) {
    TCompData::TNestingGuard nesting(c);
    int64_t offset = 0;
    {
      TTokens fields;
      TFieldScope scope(c, fields);
      if (c.Scan.Token.Code != tkLParen) Expected(tkLParen);
      c.NextToken(true);
      // An empty definition would be a buffer of no bytes.
      if (c.Scan.Token.Code == tkRParen) c.Error("Syntax error");
      for (;;) {
        if (AtUnion())
          Union(layout, fields, scope.ProgramGlobals(), offset);
        else
          Group(layout, fields, scope.ProgramGlobals(), offset, nullptr);
        if (c.Scan.Token.Code != tkComma) break;
        c.NextToken(true);
      }
      if (c.Scan.Token.Code != tkRParen) Expected(tkRParen);
    }
    // What follows the definition is read with the enclosing names.
    c.NextToken();
    return static_cast<int32_t>(offset);
  }
};

} // namespace

void TCompData::CompileBufferDefinition() {
  TCodes& program = Definitions();
  // The definition has its number from the start; definitions nested in
  // its values come after it.
  auto owned = std::make_unique<TBufferType>();
  TBufferType* layout = owned.get();
  program.BufferDefs.push_back(layout);
  owned.release();
  const size_t index = program.BufferDefs.size() - 1;
  {
    TOpenDefinition open(*this, layout);
    layout->Size = TBufdefParser{*this}.Parse(*layout);
  }
  PushStringConstant(Format("BUFFER:%d:%d", program.Identity, static_cast<int>(index)));
}

const TBufferType* TCompData::NamedBufferDef(const TToken& operand) {
  int32_t index = 0;
  if (operand.Code != tcConstant || !FindBufferDef(*this, operand.Value, index)) return nullptr;
  return Definitions().BufferDefs[static_cast<size_t>(index)];
}

} // namespace torvan
