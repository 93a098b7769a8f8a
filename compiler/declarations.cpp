// Expression statements, assignments through every access path, and the
// SET statement, which declares a variable by what is assigned to it.
#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

bool IsPlainVariable(uint16_t code) {
  return code == tcSimpleVar || code == tcAutoObject || code == tcFile || code == tcForm ||
         code == tcBuffer;
}

int CompoundOpcode(uint16_t token) {
  switch (token) {
  case tkAssign: return opCOPY;
  case tkIncrement: return opINC;
  case tkDecrement: return opDEC;
  case tkAddAssign: return opADDTO;
  case tkSubAssign: return opSUBFROM;
  case tkMulAssign: return opMULBY;
  case tkDivAssign: return opDIVBY;
  case tkAppendAssign: return opAPPENDSTR;
  default: return 0;
  }
}

} // namespace

void TCompData::CompileExpressionStatement() {
  const uint16_t code = Scan.Token.Code;
  if (IsPlainVariable(code)) {
    CompileAssignment(Scan.Token);
    return;
  }
  if (code == tcArray) {
    // a := array expression or a &= array expression (re)declares the whole
    // array; an element or a member is assigned like any other place.
    bool declare = false;
    const TToken array = Scan.Token;
    if (StatementHasAssignment()) {
      NextToken(true);
      declare = Scan.Token.Code == tkAssign || Scan.Token.Code == tkAppendAssign;
      SaveLookahead(array);
    }
    if (declare)
      CompileAssignOrDeclare(true);
    else
      CompileAssignment(Scan.Token);
    return;
  }
  if (code == tkAt) {
    NextToken();
    CompileAssignOrDeclare(true);
    return;
  }
  if (code == tcClass) Error("CLASType: Not to happen!!!");
  if (code == tcSystemVar && CompileSystemVariableAssignment()) return;
  CompileExpression(false);
  TToken value = PopToken(true);
  if (RetargetLastResultToFrame(value)) return;
  Emit(opRESULT, {&value});
}

// FORM, FILE, BUFFER, automation and CLASS variables are made only by SET:
// without it the right side would read as an expression and stop at a bare
// "Syntax error", so say what to write. BUFDEF is not among them: as an
// expression it gives its layout's text, which BUFFER (type) takes.
void TCompData::RefuseDeclarationWithoutSet(const AnsiString& name) const {
  const char* keyword = nullptr;
  switch (Scan.Token.Code) {
  case tkFORM: keyword = "FORM"; break;
  case tkFORMID: keyword = "FORMID"; break;
  case tkOBJC: keyword = "OBJC"; break;
  case tkOBJP: keyword = "OBJP"; break;
  case tkOBJV: keyword = "OBJV"; break;
  case tkFILE: keyword = "FILE"; break;
  case tkBUFFER: keyword = "BUFFER"; break;
  case tkCLASS: keyword = "CLASS"; break;
  default: return;
  }
  std::string text = "Declare it with SET: SET ";
  text += name.view();
  text += " := ";
  text += keyword;
  text += Scan.Token.Code == tkCLASS ? " ..." : "(...)";
  Error(text);
}

void TCompData::CompileAssignment(const TToken&, bool byReference) {
  if (!byReference && !StatementHasAssignment()) {
    FormProcedureEnd = -1;
    CompileExpression(false);
    TToken value = PopToken(true);
    // A FORM procedure member called as the statement has no value to give.
    if (FormProcedureEnd == CodeSize()) return;
    if (RetargetLastResultToFrame(value)) return;
    Emit(opRESULT, {&value});
    return;
  }
  const uint16_t targetCode = Scan.Token.Code;
  const bool wasUndeclared = targetCode == tcSimpleVar && Scan.Token.SymbolClass == scUndeclared;
  const AnsiString targetName = Scan.Token.Name;
  TAccessPath path;
  CompileAccessPath(path, amWrite);
  // The symbol is found again after the right side: compiling it may add
  // symbols to the table, which moves its records.
  TToken unbound = path.Operand;
  auto symbolOf = [&]() -> TToken& {
    return path.BaseOwner && path.BaseIndex >= 1 && path.BaseIndex <= path.BaseOwner->Count()
               ? path.BaseOwner->Item(path.BaseIndex)
               : unbound;
  };

  // A text's delimited part "#(p [, d])" and character "[i]": set through
  // their own instructions, by ":=" only.
  const bool member = Scan.Token.Code == tkHash;
  TToken part, delimiter, index;
  if (member) {
    NextToken();
    CompilePartSelector(part, delimiter);
  }
  const bool indexed = Scan.Token.Code == tkLBracket;
  if (indexed) {
    NextToken();
    CompileExpression(false);
    Expect(tkRBracket);
    index = PopToken(false);
  }

  const int opcode = CompoundOpcode(Scan.Token.Code);
  // An element or a member takes ":=" only, as a character or a part does.
  if (!opcode || ((indexed || member || path.Steps) && opcode != opCOPY)) Error("Syntax error");
  NextToken();
  if (opcode == opCOPY && !path.Steps && !indexed && !member)
    RefuseDeclarationWithoutSet(targetName);

  // A new name given an array expression is declared an ARRAY variable.
  if (opcode == opCOPY && wasUndeclared && !path.Steps && !indexed && !member &&
      StartsArrayExpression()) {
    TToken& symbol = symbolOf();
    symbol.Code = tcArray;
    symbol.SymbolClass = scGlobal;
    TToken target = symbol;
    CompileArrayExpression();
    TToken value = PopToken(false);
    Emit(opSHARE, {&target, &value});
    FreeTempRegister(value);
    return;
  }
  if (opcode != opINC && opcode != opDEC) {
    // An automation variable takes the object a member chain gives.
    KeepAutomationOperand = targetCode == tcAutoObject && !path.Steps;
    CompileExpression(false);
    KeepAutomationOperand = false;
  }

  // A variable read before its first assignment: in an expression it is
  // the expression's parameter; anywhere else an error. Writing an element
  // or a member of a new variable makes it an array or a structure.
  TToken& symbol = symbolOf();
  if (targetCode == tcSimpleVar && symbol.SymbolClass == scUndeclared) {
    if (opcode != opCOPY || indexed || member) {
      if ((Flags & 1) && !CurrentFunction)
        symbol.SymbolClass = scParameter;
      else
        Error("Variable used before initialization(" + symbol.Name.str() + ")");
    } else {
      symbol.SymbolClass = scGlobal;
    }
  }
  if (!path.Steps) path.Operand.SymbolClass = symbol.SymbolClass;
  TToken& target = path.Operand;

  if (opcode == opINC || opcode == opDEC) {
    BindAccessPath(path);
    Emit(opcode, {&target});
    return;
  }
  TToken value = PopToken(false);
  BindAccessPath(path);
  if (member && indexed) {
    Emit(opSETPARTCHAR, {&target, &value, &part, &delimiter, &index});
  } else if (indexed) {
    Emit(opSETCHAR, {&target, &value, &index});
  } else if (member) {
    Emit(opSETPART, {&target, &value, &part, &delimiter});
  } else if (opcode == opCOPY) {
    // A sum or a product into a plain variable is computed there directly,
    // and a text appended to the variable's own grows it in place.
    if (!path.Steps && RetargetLastResult(target, value)) {
      FreeTempRegister(value);
      return;
    }
    // A value read through a path is copied first: it may live inside what
    // the assignment replaces.
    const bool direct = !(value.Code == tcSimpleVar && value.Index < 0);
    Emit(opCOPY, {&target, &value, &Word(direct ? 1 : 0)});
  } else {
    Emit(opcode, {&target, &value});
  }
  FreeTempRegister(value);
  FreeTempRegister(part);
  FreeTempRegister(delimiter);
  FreeTempRegister(index);
}

void TCompData::ErrorAlreadyDefinedAs(uint16_t code) {
  Error("Already defined as " + TokenKindName(code).str());
}

void TCompData::CompileAssignOrDeclare(bool requireOperator) {
  switch (Scan.Token.Code) {
  case tcSimpleVar:
    if (Scan.Token.SymbolClass != scUndeclared) Error("Syntax error");
    break;
  case tcArray:
  case tcAutoObject:
  case tcFile:
  case tcForm:
  case tcClass:
  case tcBuffer: break;
  default: Error("Syntax error");
  }
  // A new name is an ARRAY variable until the right side says otherwise.
  TToken& symbol = SymbolOfToken(Scan.Token);
  const uint16_t previous = symbol.Code;
  if (previous == tcSimpleVar) {
    symbol.Code = tcArray;
    symbol.SymbolClass = scGlobal;
  }
  TTokens* const owner = Scan.Token.Owner;
  const int32_t symbolIndex = Scan.Token.Index;
  TToken target = symbol;
  auto declareArray = [&] {
    if (target.Code != tcArray) ErrorAlreadyDefinedAs(target.Code);
  };
  NextToken();
  if (requireOperator && Scan.Token.Code != tkAssign && Scan.Token.Code != tkAppendAssign)
    Error("Expected := or &=");
  switch (Scan.Token.Code) {
  case tkLParen: {
    // Dimensions: the count and the growth step, -1 each when left out.
    declareArray();
    NextToken();
    TToken dims[2];
    for (int i = 0; i < 2; ++i) {
      dims[i] = ConstToken;
      dims[i].Value = TVar::FromInt(-1);
      if (i == 1) {
        if (Scan.Token.Code != tkComma) break;
        NextToken();
      }
      if (Scan.Token.Code != tkComma && Scan.Token.Code != tkRParen) {
        CompileExpression(false);
        dims[i] = PopToken(false);
      }
    }
    Expect(tkRParen);
    Emit(opARRSIZE, {&target, &dims[0], &dims[1]});
    FreeTempRegister(dims[0]);
    FreeTempRegister(dims[1]);
    return;
  }
  case tkAppendAssign: {
    declareArray();
    NextToken();
    CompileArrayExpression();
    TToken value = PopToken(false);
    if (value.Code == tcArray && value.Owner == owner && value.Index == symbolIndex && owner)
      Error("Copy or insert of an array to itself is not permited");
    Emit(opADDARR, {&target, &value});
    FreeTempRegister(value);
    return;
  }
  case tkAssign:
  case tkEquals:
  case tkEqual: break;
  default: Error("Syntax error");
  }
  NextToken();
  switch (Scan.Token.Code) {
  case tkCLASS: CompileClassDeclaration(owner, symbolIndex, previous); return;
  case tkFILE: CompileFileDeclaration(owner, symbolIndex, previous); return;
  case tkBUFFER:
  case tkBUFDEF: CompileBufferDeclaration(owner, symbolIndex, previous); return;
  case tkOBJP:
  case tkOBJV:
  case tkOBJC: CompileAutomationDeclaration(owner, symbolIndex, previous); return;
  case tkFORM:
  case tkFORMID: CompileFormDeclaration(owner, symbolIndex, previous); return;
  default: break;
  }
  declareArray();
  CompileArrayExpression();
  TToken value = PopToken(false);
  Emit(opSHARE, {&target, &value});
  FreeTempRegister(value);
}

} // namespace torvan
