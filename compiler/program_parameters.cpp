// What a program declares about its own variables: EXTERN lists its
// external parameters (the values an expression's row, a library
// function's caller or a parameter run supplies), INTERN its internal
// variables, and default values, which EXTERN items and the parameters of
// local functions share.
#include "compiler/compdata.h"
#include "compiler/compile.h"
#include "compiler/symbol_marks.h"
#include "runtime/arrays.h"

namespace torvan {

namespace {

constexpr const char* kArrayDefault =
    "Only an inline array with constant elements is permited as default value";

// The kind an EXTERN item's type word gives; 0 for any other token.
uint16_t TypeWordKind(uint16_t code) {
  switch (code) {
  case tkARR: return tcArray;
  case tkOBJ: return tcAutoObject;
  case tkBUF: return tcBuffer;
  case tkFILE: return tcFile;
  default: return 0;
  }
}

} // namespace

TVar TCompData::ReadDefaultValue() {
  if (Scan.Token.Code != tkLBracket) {
    TVar value = ReadSignedConstant(kArrayDefault);
    NextToken();
    return value;
  }
  // "[" constant {"," constant} "]": one array, built now, that every call
  // leaving the parameter out starts from.
  TVar array;
  TMemArr* elements = TMemArr::Create(array, false);
  try {
    NextToken();
    if (Scan.Token.Code != tkRBracket) {
      for (;;) {
        TVar element = ReadSignedConstant(kArrayDefault);
        if (element.Kind != vkString && element.Kind != vkFloat && element.Kind != vkInt &&
            element.Kind != vkInt64)
          Error(kArrayDefault);
        elements->AddCopy(element);
        NextToken();
        if (Scan.Token.Code != tkComma) break;
        NextToken();
      }
    }
    if (Scan.Token.Code != tkRBracket) Error(kArrayDefault);
    NextToken();
  } catch (...) {
    array.Clear();
    throw;
  }
  return array;
}

void TCompData::SetDefaultValue(TToken& symbol, const TVar& value) {
  // A parameter whose default is an array is an array parameter: it takes
  // arrays shared, and a fresh copy of the default when left out.
  if (value.Kind == vkArray) {
    if (IsByReference(symbol)) {
      TVar owned = value;
      owned.Clear();
      Error(kArrayDefault);
    }
    symbol.Code = tcArray;
  }
  symbol.Value.Clear();
  symbol.Value = value; // the symbol owns an array default from here on
  // The operand is a plain copy that nobody releases: it keeps scalars only.
  symbol.Operand = value.Kind == vkArray ? TVar() : value;
  SetMark(symbol, smHasDefault);
}

// The current token names an EXTERN or INTERN item of `kind`: a new name
// becomes a variable of that kind; a variable of that kind stays one.
TToken& TCompData::DeclareItemOfKind(uint16_t kind) {
  const bool fresh = Scan.Token.Code == tcSimpleVar && Scan.Token.SymbolClass == scUndeclared;
  if (Scan.Token.Owner != GlobalTable || (!fresh && Scan.Token.Code != kind)) {
    if (Scan.Token.Owner == GlobalTable || Scan.Token.Code == tcSimpleVar)
      Error("Variable Already of different kind (" + Scan.Token.Name.str() + ")");
    Error("Syntax error");
  }
  TToken& symbol = GlobalTable->Item(Scan.Token.Index);
  symbol.Code = kind;
  return symbol;
}

void TCompData::CompileExtern() {
  if (CurrentFunction) Error("EXTERN cannot be used inside local functions");
  if (!(Flags & (cfExternalInterface | cfParameterRun))) Error("External parameters not permited");
  // Arrays, buffers, files and automation objects come only from a caller
  // that can hand them over: a library function's caller or a parameter run.
  const bool objectsAllowed = (Flags & (cfLibraryFunction | cfParameterRun)) != 0;
  Expect(tkLParen);
  for (;;) {
    if (Scan.Token.Code == tkCLASS) Error("Class Type parameters not permited");
    if (const uint16_t kind = TypeWordKind(Scan.Token.Code)) {
      if (!objectsAllowed) Error("External parameters of this type not permited");
      NextToken();
      TToken& symbol = DeclareItemOfKind(kind);
      symbol.SymbolClass = scParameter;
      // A FILE belongs to one value: it is lent, never copied.
      symbol.State = kind == tcFile ? 1 : 0;
      NextToken();
    } else {
      switch (Scan.Token.Code) {
      case tcArray:
      case tcAutoObject:
      case tcBuffer: {
        if (!objectsAllowed)
          Error(Scan.Token.Code == tcArray ? "External array parameters not permited"
                : Scan.Token.Code == tcBuffer
                    ? "External Buffer parameters not permited"
                    : "External automation object parameters not permited");
        if (Scan.Token.Owner != GlobalTable) Error("Syntax error");
        TToken& symbol = GlobalTable->Item(Scan.Token.Index);
        symbol.SymbolClass = scParameter;
        symbol.State = 0;
        NextToken();
        break;
      }
      case tcFile:
      case tcClass: Error("It Cannot be an external variable");
      case tkAmpersand:
      case tcSimpleVar: CompileExternName(); break;
      default: Error("Syntax error");
      }
    }
    if (Scan.Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

// A plain EXTERN item: [&] name, then for a by-value one a callback's
// parameter list or "=" and a default value.
void TCompData::CompileExternName() {
  bool byReference = false;
  if (Scan.Token.Code == tkAmpersand) {
    byReference = true;
    NextToken();
  }
  if (Scan.Token.Code != tcSimpleVar || Scan.Token.Owner != GlobalTable) Error("Syntax error");
  const int32_t index = Scan.Token.Index;
  {
    TToken& symbol = GlobalTable->Item(index);
    symbol.SymbolClass = scParameter;
    symbol.State = byReference ? 1 : 0;
  }
  NextToken();
  if (byReference) return;
  if (Scan.Token.Code == tkLParen) {
    // A callback: the list is the interface the function passed must have.
    TToken& symbol = GlobalTable->Item(index);
    auto* callback = new TLFunction();
    symbol.Code = tcCallback;
    symbol.Function = callback;
    callback->Code = Codes;
    ParseParameterList(*callback);
  } else if (Scan.Token.Code == tkEqual) {
    NextToken();
    TVar value = ReadDefaultValue();
    if (value.Kind == vkArray && !(Flags & (cfLibraryFunction | cfParameterRun))) {
      value.Clear();
      Error("External parameters of this type not permited");
    }
    SetDefaultValue(GlobalTable->Item(index), value);
  }
}

void TCompData::CompileIntern() {
  if (CurrentFunction) Error("INTERN cannot be used inside local functions");
  Expect(tkLParen);
  for (;;) {
    if (Scan.Token.Code == tkARR) {
      NextToken();
      TToken& symbol = DeclareItemOfKind(tcArray);
      symbol.SymbolClass = scGlobal;
    } else {
      switch (Scan.Token.Code) {
      case tcSimpleVar:
      case tcArray:
        // Declared here: never an expression's parameter, never read
        // before its initialisation.
        if (Scan.Token.Owner != GlobalTable) Error("Syntax error");
        if (Scan.Token.SymbolClass != scParameter)
          GlobalTable->Item(Scan.Token.Index).SymbolClass = scGlobal;
        break;
      case tcAutoObject:
      case tcFile:
      case tcBuffer:
      case tcClass: break;
      default: Error("Syntax error");
      }
    }
    NextToken();
    if (Scan.Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

} // namespace torvan
