// The statement level: the statement block, expression statements and
// assignments, and the control structures with their jump lists. Every
// jump is emitted with a provisional target and patched once the target is
// known; the link step makes every target an address.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

bool EndsBlock(uint16_t code) {
  switch (code) {
  case tkEndOfText:
  case tkEND:
  case tkELSE:
  case tkELSEIF:
  case tkUNTIL:
  case tkCASE:
  case tkFINALLY: return true;
  default: return false;
  }
}

// The jump lists of one loop: entering starts new BREAK and CONTINUE lists
// (and the BREAKALL list at the outermost loop); leaving patches them.
class TLoopScope {
public:
  explicit TLoopScope(TCompData& c) : c_(c), outermost_(c.LoopDepth == 0) {
    savedBreak_.swap(c.BreakList);
    savedContinue_.swap(c.ContinueList);
    if (outermost_) savedBreakAll_.swap(c.BreakAllList);
    ++c.LoopDepth;
  }
  // The loop ends here; CONTINUE goes to `continuePoint`.
  void Leave(int32_t continuePoint) {
    --c_.LoopDepth;
    const int32_t after = c_.CodeSize();
    c_.PatchJumps(c_.BreakList, after);
    c_.PatchJumps(c_.ContinueList, continuePoint);
    c_.BreakList.swap(savedBreak_);
    c_.ContinueList.swap(savedContinue_);
    if (outermost_) {
      c_.PatchJumps(c_.BreakAllList, after);
      c_.BreakAllList.swap(savedBreakAll_);
    }
  }

private:
  TCompData& c_;
  bool outermost_;
  std::vector<int32_t> savedBreak_, savedContinue_, savedBreakAll_;
};

} // namespace

void TCompData::PatchJumps(const std::vector<int32_t>& jumps, int32_t target) {
  for (int32_t j : jumps) PatchOperand(j, 1, target);
}

int32_t TCompData::CompileBlock() {
  TNestingGuard nesting(*this);
  const int32_t start = CodeSize();
  while (!EndsBlock(Token.Code)) {
    StatementPos = TokenPos;
    StatementLine = Line;
    switch (Token.Code) {
    case tkBREAK:
    case tkBREAKALL:
    case tkCONTINUE: {
      if (LoopDepth == 0) Error("BREAK/BREAKALL/CONTINUE can be used only inside loops");
      uint16_t word = Token.Code;
      int32_t jump = Emit(opJUMP, {&Word(0)});
      (word == tkBREAK ? BreakList : word == tkBREAKALL ? BreakAllList : ContinueList)
          .push_back(jump);
      NextToken();
      break;
    }
    case tkBEEP:
      NextToken();
      Emit(opBEEP);
      break;
    case tkEXIT:
      NextToken();
      if (Token.Code == tkLParen) {
        NextToken();
        CompileExpression(false);
        TToken value = PopToken(true);
        Emit(opRESULT, {&value});
        Expect(tkRParen);
      }
      ExitList.push_back(Emit(opJUMP, {&Word(0)}));
      break;
    default:
      if (Token.Code >= tkWHILE && Token.Code <= 139) CompileStatement();
      else CompileExpressionStatement();
      break;
    }
    if (Token.Code == tkEndOfText) break;
    if (!EndsBlock(Token.Code)) Expect(tkSemicolon);
  }
  return start;
}

void TCompData::CompileStatement() {
  const uint16_t keyword = Token.Code;
  NextToken();
  switch (keyword) {
  case tkIF: {
    // IF (c); block {ELSEIF (c); block} [ELSE block] END
    std::vector<int32_t> toEnd;
    auto condition = [this] {
      Expect(tkLParen);
      CompileExpression(false);
      TToken value = PopToken(true);
      Expect(tkRParen);
      int32_t jump = Emit(opJUMPF, {&Word(0), &value});
      Expect(tkSemicolon);
      CompileBlock();
      return jump;
    };
    int32_t pending = condition();
    int elseifs = 0;
    while (Token.Code == tkELSEIF) {
      if (++elseifs > 1000) Error("Too many elseif");
      NextToken();
      toEnd.push_back(Emit(opJUMP, {&Word(0)}));
      PatchOperand(pending, 1, CodeSize());
      pending = condition();
    }
    if (Token.Code == tkELSE) {
      NextToken();
      toEnd.push_back(Emit(opJUMP, {&Word(0)}));
      PatchOperand(pending, 1, CodeSize());
      CompileBlock();
    } else {
      PatchOperand(pending, 1, CodeSize());
    }
    Expect(tkEND);
    PatchJumps(toEnd, CodeSize());
    return;
  }
  case tkWHILE: {
    TLoopScope loop(*this);
    const int32_t top = CodeSize();
    Expect(tkLParen);
    CompileExpression(false);
    TToken value = PopToken(true);
    int32_t exit = Emit(opJUMPF, {&Word(0), &value});
    Expect(tkRParen);
    Expect(tkSemicolon);
    CompileBlock();
    Emit(opJUMP, {&Word(top)});
    PatchOperand(exit, 1, CodeSize());
    loop.Leave(top);
    Expect(tkEND);
    return;
  }
  case tkREPEAT: {
    TLoopScope loop(*this);
    const int32_t top = CodeSize();
    if (Token.Code == tkSemicolon) NextToken();
    CompileBlock();
    Expect(tkUNTIL);
    Expect(tkLParen);
    const int32_t check = CodeSize();
    CompileExpression(false);
    TToken value = PopToken(true);
    Expect(tkRParen);
    Emit(opJUMPF, {&Word(top), &value});
    loop.Leave(check);
    return;
  }
  case tkFOR: {
    Expect(tkLParen);
    if (Token.Code != tcSimpleVar) Error("Syntax error");
    TToken& symbol = SymbolOfToken(Token);
    if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
    TToken counter = symbol;
    NextToken();
    TLoopScope loop(*this);
    const int32_t slot = 2 * LoopDepth;
    int32_t& need = CurrentFunction ? CurrentFunction->LoopSlots : TopLoopSlots;
    if (slot > need) need = slot;
    const int32_t offset = slot * static_cast<int32_t>(sizeof(TVar));
    Expect(tkComma);
    CompileExpression(false);
    Expect(tkComma);
    CompileExpression(false);
    bool stepped = Token.Code == tkComma;
    if (stepped) {
      NextToken();
      CompileExpression(false);
    }
    Expect(tkRParen);
    Expect(tkSemicolon);
    int32_t test, next;
    if (stepped) {
      TToken step = PopToken(false), limit = PopToken(false), start = PopToken(false);
      Emit(opFORINIT, {&counter, &Word(offset), &start, &limit, &step});
      FreeTempRegister(step);
      FreeTempRegister(limit);
      FreeTempRegister(start);
      const int32_t top = CodeSize();
      test = Emit(opFORTEST, {&counter, &Word(0), &Word(offset)});
      CompileBlock();
      next = Emit(opFORNEXT, {&counter, &Word(top),
                              &Word(offset + static_cast<int32_t>(sizeof(TVar)))});
    } else {
      TToken limit = PopToken(false), start = PopToken(false);
      Emit(opFORINIT1, {&counter, &Word(offset), &start, &limit});
      FreeTempRegister(limit);
      FreeTempRegister(start);
      const int32_t top = CodeSize();
      test = Emit(opFORTEST1, {&counter, &Word(0), &Word(offset)});
      CompileBlock();
      next = Emit(opFORNEXT1, {&counter, &Word(top)});
    }
    PatchOperand(test, 2, CodeSize());
    loop.Leave(next);
    Expect(tkEND);
    return;
  }
  case tkERROR: {
    // ERROR (values): the values joined into one text, raised.
    Expect(tkLParen);
    TToken empty = ConstToken;
    empty.Value = TVar::FromString("");
    Emit(opPUSH, {&empty});
    for (;;) {
      CompileExpression(false);
      TToken value = PopToken(true);
      Emit(opAPPENDTOP, {&value});
      if (Token.Code != tkComma) break;
      NextToken();
    }
    Expect(tkRParen);
    Emit(opRAISE);
    return;
  }
  case tkEXTERN: CompileExtern(); return;
  default: Error("Syntax error");
  }
}

void TCompData::CompileExtern() {
  if (CurrentFunction) Error("EXTERN cannot be used inside local functions");
  if (!(Flags & (1 | 16))) Error("External parameters not permited");
  Expect(tkLParen);
  for (;;) {
    bool byReference = false;
    if (Token.Code == tkAmpersand) {
      byReference = true;
      NextToken();
    }
    if (Token.Code != tcSimpleVar) Error("Syntax error");
    TToken& symbol = SymbolOfToken(Token);
    symbol.SymbolClass = scParameter;
    symbol.State = byReference ? 1 : 0;
    NextToken();
    if (!byReference && Token.Code == tkEqual) {
      NextToken();
      if (Token.Code != tcConstant) Error("Syntax error");
      symbol.Value = Token.Value;
      symbol.Operand = Token.Value;
      SetMark(symbol, smHasDefault);
      NextToken();
    }
    if (Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

void TCompData::CompileExpressionStatement() {
  if (Token.Code == tcSimpleVar && StatementHasAssignment()) {
    CompileAssignment(Token);
    return;
  }
  CompileExpression(false);
  TToken value = PopToken(true);
  Emit(opRESULT, {&value});
}

void TCompData::CompileAssignment(const TToken& target) {
  // The symbol is found again after the right side: compiling it may add
  // symbols to the table, which moves its records.
  TToken unbound = target;
  TTokens* const owner = target.Owner;
  const int32_t index = target.Index;
  auto symbolOf = [&]() -> TToken& {
    return owner && index >= 1 && index <= owner->Count() ? owner->Item(index) : unbound;
  };
  TToken destination = symbolOf();
  NextToken();
  const uint16_t op = Token.Code;
  int opcode;
  switch (op) {
  case tkAssign: opcode = opCOPY; break;
  case tkIncrement: opcode = opINC; break;
  case tkDecrement: opcode = opDEC; break;
  case tkAddAssign: opcode = opADDTO; break;
  case tkSubAssign: opcode = opSUBFROM; break;
  case tkMulAssign: opcode = opMULBY; break;
  case tkDivAssign: opcode = opDIVBY; break;
  case tkAppendAssign: opcode = opAPPENDSTR; break;
  default: Error("Syntax error");
  }
  NextToken();
  if (opcode != opINC && opcode != opDEC) CompileExpression(false);
  // A variable read before its first assignment: in an expression it is
  // the expression's parameter; anywhere else an error.
  TToken& symbol = symbolOf();
  if (symbol.SymbolClass == scUndeclared) {
    if (opcode != opCOPY) {
      if ((Flags & 1) && !CurrentFunction) symbol.SymbolClass = scParameter;
      else Error("Variable used before initialization(" + symbol.Name.str() + ")");
    } else {
      symbol.SymbolClass = scGlobal;
    }
  }
  destination.SymbolClass = symbol.SymbolClass;
  if (opcode == opINC || opcode == opDEC) {
    Emit(opcode, {&destination});
    return;
  }
  TToken value = PopToken(false);
  if (opcode == opCOPY) Emit(opCOPY, {&destination, &value, &Word(1)});
  else Emit(opcode, {&destination, &value});
  FreeTempRegister(value);
}

} // namespace torvan
