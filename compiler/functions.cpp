// Local functions and properties: FUNCTION and PROPERTY definitions with
// their parameter lists, FORWARD declarations, and the function references
// that callbacks pass. A function's parameters and locals live in its own
// symbol table and in frame slots of the value stack, so every call, also a
// recursive one, has its own; their registers only hold the descriptors
// that point at the current frame.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"

namespace torvan {

namespace {

// A parameter list is read with the function's own table as the place new
// names go and nothing but the standard symbols and that table to resolve
// against: a parameter may share its name with a variable outside.
class THeaderScope {
 public:
  THeaderScope(TCompData& c, TTokens* table) : c_(c), table_(c.CurrentTable) {
    std::memcpy(sources_, c.Sources, sizeof(sources_));
    c.CurrentTable = table;
    c.SetResolutionSources({rsStandard, rsCurrent});
  }
  ~THeaderScope() { Restore(); }
  void Restore() {
    if (!active_) return;
    active_ = false;
    c_.CurrentTable = table_;
    std::memcpy(c_.Sources, sources_, sizeof(sources_));
  }
  THeaderScope(const THeaderScope&) = delete;
  THeaderScope& operator=(const THeaderScope&) = delete;

 private:
  TCompData& c_;
  TTokens* table_;
  int32_t sources_[kResolutionSourceCount];
  bool active_ = true;
};

// Kinds of variables that own a register of the program.
bool HoldsRegister(uint16_t code) {
  switch (code) {
  case tcSimpleVar:
  case tcArray:
  case tcAutoObject:
  case tcFile:
  case tcForm:
  case tcBuffer:
  case tcClass:
  case tcCallback: return true;
  default: return false;
  }
}

std::vector<const TToken*> ParameterSymbols(const TLFunction& f) {
  std::vector<const TToken*> parameters;
  for (int32_t i = 1; i <= f.Table->Count() && i <= f.ParamCount; ++i)
    parameters.push_back(&f.Table->Item(i));
  return parameters;
}

// Same count, and parameter by parameter the same kind and passing.
bool SameInterface(const TLFunction& a, const TLFunction& b) {
  const auto pa = ParameterSymbols(a), pb = ParameterSymbols(b);
  if (pa.size() != pb.size()) return false;
  for (size_t i = 0; i < pa.size(); ++i)
    if (pa[i]->Code != pb[i]->Code || pa[i]->State != pb[i]->State) return false;
  return true;
}

std::string InterfaceText(const TLFunction& f) {
  std::string text;
  for (const TToken* p : ParameterSymbols(f)) {
    if (!text.empty()) text += ",";
    if (p->Code == tcArray)
      text += "arr ";
    else if (p->Code == tcAutoObject)
      text += "obj ";
    else if (p->Code == tcBuffer)
      text += "buf ";
    if (p->State == 1) text += "&";
    text += p->Name.str();
  }
  return text;
}

} // namespace

void TCompData::ParseParameterList(TLFunction& f) {
  TCompData& c = *this;
  THeaderScope scope(c, f.Table);
  c.NextToken();
  while (c.Scan.Token.Code != tkRParen) {
    uint16_t kind = tcSimpleVar;
    AnsiString requiredClass;
    switch (c.Scan.Token.Code) {
    case tkARR: kind = tcArray; break;
    case tkOBJ: kind = tcAutoObject; break;
    case tkBUF: kind = tcBuffer; break;
    case tkFILE: kind = tcFile; break;
    case tkFORM: kind = tcForm; break;
    case tkCLASS: {
      kind = tcClass;
      // The required Class is a library Class, found where functions are.
      // Its name is only looked up: a reference to it in the function's
      // table would stand among the parameters and shift their slots.
      c.ScanToken(true);
      ILibraryFunctions* functions = NameSources().Functions;
      const int32_t library = functions ? functions->IndexOfFunction(c.Scan.Token.Name.view()) : 0;
      if (library == 0 || !functions->IsClass(library)) c.Error("CLASS definition expected");
      requiredClass = c.Scan.Token.Name;
      break;
    }
    default: break;
    }
    if (kind != tcSimpleVar) c.NextToken();
    bool byReference = false;
    if (c.Scan.Token.Code == tkAmpersand) {
      byReference = true;
      c.NextToken();
    }
    if (c.Scan.Token.Owner == f.Table && c.Scan.Token.SymbolClass != scUndeclared)
      c.Error("Already defined (" + c.Scan.Token.Name.str() + ")");
    if (c.Scan.Token.Code != tcSimpleVar || c.Scan.Token.Owner != f.Table) c.Error("Syntax error");
    const int32_t index = c.Scan.Token.Index;
    {
      TToken& symbol = f.Table->Item(index);
      symbol.Code = kind;
      symbol.SymbolClass = scParameter;
      // Objects that one value owns are never copied into a call.
      symbol.State = byReference || kind == tcFile || kind == tcForm || kind == tcClass ? 1 : 0;
      symbol.Operand.Text = requiredClass;
    }
    c.NextToken();
    if (kind == tcSimpleVar && !byReference && c.Scan.Token.Code == tkLParen) {
      // A callback parameter: the nested list is the interface it needs.
      auto* callback = new TLFunction();
      f.Table->Item(index).Code = tcCallback;
      f.Table->Item(index).Function = callback;
      callback->Code = c.Codes;
      c.ParseParameterList(*callback);
    } else if (kind == tcSimpleVar && c.Scan.Token.Code == tkEqual) {
      // A default: a constant or an inline array of constants; a
      // by-reference parameter left out gets a place of its own holding it.
      c.NextToken();
      const TVar value = c.ReadDefaultValue();
      c.SetDefaultValue(f.Table->Item(index), value);
    }
    if (c.Scan.Token.Code != tkComma) {
      if (c.Scan.Token.Code != tkRParen) c.Expect(tkRParen);
      break;
    }
    c.NextToken();
  }
  f.ParamCount = f.Table->Count();
  scope.Restore();
  c.NextToken();
}

int32_t TCompData::FunctionNumber(int32_t index) const {
  // Every global symbol is a record of the code's symbol table, in order.
  return index;
}

void TCompData::CompileFunctionDefinition(bool isFunction) {
  if (CurrentFunction) Error("Nested local functions\\properties not allowed");
  const AnsiString name = Scan.Token.Name;
  TLFunction* f = nullptr;
  int32_t index = 0;
  bool wasForward = false;
  // A function taken from a base Class may be defined anew: from here on
  // the name means the new one, in this code and through its instances.
  if (Scan.Token.Code == tcLocalFunction && HasMark(Scan.Token, smInherited) &&
      Scan.Token.Owner == GlobalTable)
    DeclareVariable(GlobalTable, name.view());
  if (Scan.Token.Code == tcLocalFunction && Scan.Token.SymbolClass == scGlobal &&
      Scan.Token.Owner == GlobalTable && Scan.Token.Function && Scan.Token.Function->IsForward) {
    index = Scan.Token.Index;
    f = GlobalTable->Item(index).Function;
    wasForward = true;
  } else if (Scan.Token.Code == tcSimpleVar && Scan.Token.Owner == GlobalTable &&
             Scan.Token.SymbolClass == scUndeclared) {
    // A new name: the variable its mention declared becomes the function.
    index = Scan.Token.Index;
    TToken& symbol = GlobalTable->Item(index);
    symbol.Code = tcLocalFunction;
    symbol.SymbolClass = scGlobal;
    symbol.Register = -1; // a function takes no register of its own
    symbol.Function = new TLFunction();
    f = symbol.Function;
  } else if ((Scan.Token.Code >= tcSimpleVar && Scan.Token.Code <= tcCallback &&
              Scan.Token.Owner) ||
             Scan.Token.Code == tcLocalFunction) {
    Error("Already defined (" + name.str() + ")");
  } else {
    Error("Expected Local Function's Name");
  }
  f->Code = Codes;
  NextToken();

  if (wasForward) {
    // The definition repeats the interface it was declared with.
    TLFunction repeated;
    repeated.Code = Codes;
    if (Scan.Token.Code == tkLParen) ParseParameterList(repeated);
    if (!SameInterface(repeated, *f)) Error("Interface different than in forward declaration");
    std::swap(f->Table, repeated.Table);
    f->ParamCount = repeated.ParamCount;
  } else if (Scan.Token.Code == tkLParen) {
    ParseParameterList(*f);
  }
  if (Scan.Token.Code != tkSemicolon) Expect(tkSemicolon);
  // From here on new names belong to the function.
  CurrentTable = f->Table;
  CurrentFunction = f;
  NextToken();

  if (Scan.Token.Code == tkFORWARD) {
    f->IsForward = 1;
    f->Entry = -index;
    CurrentTable = GlobalTable;
    CurrentFunction = nullptr;
    NextToken();
    return;
  }
  if (Scan.Token.Code == tkPUBLIC) {
    NextToken();
    // PUBLIC with a list or a constant is a declaration, which a function
    // body may not hold.
    if (Scan.Token.Code != tkSemicolon) Error("PUBLIC cannot be used inside local functions");
    if (!(Flags & 4)) Error("Only function in a Class can be Public");
    SetMark(GlobalTable->Item(index), smPublic);
    NextToken();
    if (Scan.Token.Code == tkDEFAULT) {
      if (isFunction) Error("Only properties can be Default");
      for (int32_t i = 1; i <= GlobalTable->Count(); ++i) {
        const TToken& other = GlobalTable->Item(i);
        if (other.Code == tcLocalFunction && other.SymbolClass == scGlobal && other.Function &&
            other.Function->IsDefault && !HasMark(other, smInherited))
          Error("Only one property can be Default");
      }
      f->IsDefault = 1;
      NextToken();
      Expect(tkSemicolon);
    }
  }

  f->IsForward = 0;
  f->IsProperty = isFunction ? 0 : 1;
  f->StartLine = GlobalTable->Item(index).Line;
  f->LoopSlots = 0;
  // The code around the definition runs past it.
  const int32_t over = Emit(opJUMP, {&Word(0)});
  f->Entry = CodeSize();
  const int32_t enter = Emit(opENTER, {&Word(0)});
  const int32_t parameters = f->ParamCount;
  {
    TFunctionBodyScope scope(*this);
    CompileBlock();
    if (!isFunction && !f->HasGetValue) Error("Property without GETVALUE section");
    if (!isFunction && !f->HasSetValue) Error("Property without SETVALUE section");
    const int32_t locals = f->Table->Count() - parameters;
    const int32_t need = f->LoopSlots;
    // The frame closes and the call returns in one instruction.
    const int32_t leave = Emit(opLEAVERET, {&Word(parameters + 1), &Word(need + 2),
                                            &Word(need + 1 + locals), &Word(parameters)});
    PatchJumps(Statement.ExitList, leave);
    Statement.ExitList.clear();
  }
  const int32_t locals = f->Table->Count() - parameters;
  const int32_t need = f->LoopSlots;
  // Parameters lie below the call record, the last one at -2; locals above
  // the result slot and the loop slots.
  for (int32_t i = 1; i <= f->Table->Count(); ++i) {
    const TToken& symbol = f->Table->Item(i);
    if (symbol.Index != i) Error("COMPILER UNEXPECTED. LOCAL FUNCTIONS");
    const int32_t slot = i <= parameters ? -(parameters - i + 2) : i - parameters + 1 + need;
    if (HoldsRegister(symbol.Code) && symbol.Register >= 0)
      Emitter.LinkRecords.push_back(
          {okFrameSlot, symbol.Register, slot * static_cast<int32_t>(sizeof(TVar)), nullptr});
  }
  PatchOperand(over, 1, CodeSize());
  PatchOperand(enter, 1, locals > 0 ? FunctionNumber(index) : -need);
  f->EndLine = Scan.Line;
  f->FrameSize = locals + need;
  f->FirstLocalOffset = need;
  if (Scan.Token.Code != tkEND) Expect(tkEND);
  CurrentTable = GlobalTable;
  CurrentFunction = nullptr;
  NextToken();
}

int32_t TCompData::CompileCallbackArg(std::initializer_list<bool> byReference) {
  TLFunction required;
  int32_t n = 0;
  for (bool reference : byReference) {
    TToken parameter;
    parameter.Name = AnsiString("p" + std::to_string(++n));
    parameter.Code = tcSimpleVar;
    parameter.State = reference ? 1 : 0;
    parameter.SymbolClass = scParameter;
    parameter.Register = -1;
    required.Table->Add(parameter);
  }
  required.ParamCount = n;
  return CompileFunctionReference(required);
}

int32_t TCompData::CompileFunctionReference(const TLFunction& required) {
  const AnsiString name = Scan.Token.Name;
  auto interfaceNeeded = [&] {
    Error("Local function with the following interface is needed: AnyName(" +
          InterfaceText(required) + ")");
  };
  // A function taken from a base Class runs in the base's code: no
  // callback of this code can be it.
  if (Scan.Token.Code == tcLocalFunction && Scan.Token.SymbolClass == scGlobal &&
      Scan.Token.Function && Scan.Token.Owner == GlobalTable && !HasMark(Scan.Token, smInherited)) {
    if (!SameInterface(required, *Scan.Token.Function)) interfaceNeeded();
    const int32_t number = FunctionNumber(Scan.Token.Index);
    NextToken();
    return number;
  }
  if (Scan.Token.Code != tcSimpleVar || Scan.Token.SymbolClass != scUndeclared) interfaceNeeded();
  if (CurrentFunction) Error("Nested local functions not allowed (" + name.str() + ")");
  // Not defined yet: a forward declaration with the interface needed, which
  // the definition must repeat.
  // The name was declared in the table it lives in, which is not the
  // global one while a definition's field names stand in for it.
  const int32_t index = Scan.Token.Index;
  TTokens* table = Scan.Token.Owner ? Scan.Token.Owner : GlobalTable;
  if (index < 1 || index > table->Count()) interfaceNeeded();
  TToken& symbol = table->Item(index);
  symbol.Code = tcLocalFunction;
  symbol.SymbolClass = scGlobal;
  symbol.Register = -1;
  auto* f = new TLFunction();
  symbol.Function = f;
  f->Code = Codes;
  f->IsForward = 1;
  f->Entry = -index;
  for (const TToken* p : ParameterSymbols(required)) {
    TToken parameter;
    parameter.Name = AnsiString("frw");
    parameter.Code = p->Code;
    parameter.State = p->State;
    parameter.SymbolClass = scParameter;
    parameter.Register = -1;
    f->Table->Add(parameter);
  }
  f->ParamCount = f->Table->Count();
  NextToken();
  return FunctionNumber(index);
}

} // namespace torvan
