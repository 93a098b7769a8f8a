// Declarations that shape what a code shows to others: symbolic constants
// (CONST) and the PUBLIC members of a Class's code, which other code reaches
// through an instance and which INHERITS copies.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"

namespace torvan {

void TCompData::CompileConstDeclaration(bool isPublic) {
  if (CurrentFunction) Error("Definition of symbolic constants inside Local Functions not allowed");
  if (Token.Code != tcSimpleVar || Token.Owner != GlobalTable || Token.SymbolClass != scUndeclared)
    Error("Already defined (" + Token.Name.str() + ")");
  const int32_t index = Token.Index;
  NextToken();
  Expect(tkEqual);
  bool negative = false;
  if (Token.Code == tkMinus) {
    negative = true;
    NextToken();
  }
  if (Token.Code != tcConstant) Error("Syntax error");
  TVar value = Token.Value;
  if (negative) {
    if (value.Kind == vkInt)
      value = TVar::FromInt(-value.IntValue());
    else if (value.Kind == vkInt64)
      value = TVar::FromInt64(-value.Int64Value());
    else if (value.Kind == vkFloat)
      value = TVar::FromFloat(-value.FloatValue());
    else
      Error("Syntax error");
  }
  TToken& symbol = GlobalTable->Item(index);
  symbol.Code = tcConstant;
  symbol.SymbolClass = scGlobal;
  symbol.Register = -1; // a constant is its value: it takes no register
  symbol.Value = value;
  SetMark(symbol, smPublic, isPublic);
  NextToken();
}

void TCompData::CompilePublic() {
  if (CurrentFunction) Error("PUBLIC cannot be used inside local functions");
  if (!(Flags & 4)) Error("PUBLIC constants/variables can be declared only in Classes");
  if (Token.Code == tkCONST) {
    NextToken();
    CompileConstDeclaration(true);
    return;
  }
  Expect(tkLParen);
  for (;;) {
    switch (Token.Code) {
    case tcSimpleVar:
    case tcArray:
    case tcFile:
    case tcForm:
    case tcBuffer:
    case tcClass: {
      if (Token.Owner != GlobalTable) Error("Syntax error");
      TToken& symbol = GlobalTable->Item(Token.Index);
      if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
      SetMark(symbol, smPublic);
      break;
    }
    default: Error("Syntax error");
    }
    NextToken();
    if (Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

} // namespace torvan
