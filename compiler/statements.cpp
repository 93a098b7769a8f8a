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

} // namespace

void TCompData::PatchJumps(const std::vector<int32_t>& jumps, int32_t target) {
  for (int32_t j : jumps)
    PatchOperand(j, 1, target);
}

TCompData::TFunctionBodyScope::TFunctionBodyScope(TCompData& c)
    : c_(c), saved_(std::move(c.Statement)) {
  // The main code's loop slots are counted across function bodies.
  c.Statement = TStatementState();
  c.Statement.TopLoopSlots = saved_.TopLoopSlots;
}

TCompData::TFunctionBodyScope::~TFunctionBodyScope() {
  saved_.TopLoopSlots = c_.Statement.TopLoopSlots;
  c_.Statement = std::move(saved_);
}

int32_t TCompData::CompileBlock() {
  TNestingGuard nesting(*this);
  const int32_t start = CodeSize();
  while (!EndsBlock(Scan.Token.Code)) {
    Scan.StatementPos = Scan.TokenPos;
    Scan.StatementLine = Scan.Line;
    switch (Scan.Token.Code) {
    case tkBREAK:
    case tkBREAKALL:
    case tkCONTINUE:
    case tkEXIT: CompileJump(); break;
    case tkBEEP:
      NextToken();
      Emit(opBEEP);
      break;
    case tkTRY: CompileTry(); break;
    case tkGETVALUE:
    case tkSETVALUE:
      // A section mark, not a statement: no ";" follows its ":".
      CompilePropertySection();
      continue;
    default:
      if (Scan.Token.Code >= tkWHILE && Scan.Token.Code <= 139)
        CompileStatement();
      else if (Scan.Token.Code == tcLocalFunction && Scan.Token.SymbolClass == scGlobal &&
               Scan.Token.Function && Scan.Token.Function->IsProperty && StatementHasAssignment())
        CompileLocalFunctionCall(true); // a property given a value
      else
        CompileExpressionStatement();
      break;
    }
    if (Scan.Token.Code == tkEndOfText) break;
    if (!EndsBlock(Scan.Token.Code)) Expect(tkSemicolon);
  }
  // What closes the block (a loop's step, a function's return) is on the
  // line of the word that ends it.
  if (Scan.Token.Code != tkEndOfText && Scan.BreakBeforeToken && Scan.LookaheadDepth == 0)
    TokenConsumed();
  return start;
}

void TCompData::EmitPendingFinally(size_t firstLevel) {
  for (size_t i = Statement.TryLevels.size(); i-- > firstLevel;) {
    if (Statement.TryLevels[i].InFinally) {
      // The FINALLY block being left was entered as a subroutine: its
      // return entry must not stay behind on the value stack.
      TToken scratch;
      AllocTempRegister(scratch, false);
      Emit(opRESTORE, {&scratch});
      FreeTempRegister(scratch);
    } else {
      Statement.TryLevels[i].Gosubs.push_back(Emit(opGOSUB, {&Word(0)}));
    }
  }
}

void TCompData::CompileJump() {
  const uint16_t word = Scan.Token.Code;
  if (word != tkEXIT && Statement.LoopDepth == 0)
    Error("BREAK/BREAKALL/CONTINUE can be used only inside loops");
  NextToken();
  if (word == tkEXIT) {
    if (Scan.Token.Code == tkLParen) {
      NextToken();
      CompileExpression(false);
      TToken value = PopToken(true);
      if (!RetargetLastResultToFrame(value)) Emit(opRESULT, {&value});
      Expect(tkRParen);
    }
    // A function body starts with no TRY level of its own surroundings, so
    // every open level lies inside what EXIT leaves.
    EmitPendingFinally(0);
    Statement.ExitList.push_back(Emit(opJUMP, {&Word(0)}));
    return;
  }
  // Only the TRY levels opened inside the loops being left: a TRY around
  // the whole loop is not left, and its FINALLY block runs once, at its end.
  EmitPendingFinally(word == tkBREAKALL ? Statement.LoopTryBases.front()
                                        : Statement.LoopTryBases.back());
  const int32_t jump = Emit(opJUMP, {&Word(0)});
  (word == tkBREAK      ? Statement.BreakList
   : word == tkBREAKALL ? Statement.BreakAllList
                        : Statement.ContinueList)
      .push_back(jump);
}

void TCompData::CompileStatement() {
  const uint16_t keyword = Scan.Token.Code;
  // SET names the variable itself, a CLASS variable too (which it may only
  // refuse to declare again), not a member of it.
  const bool savedClassFirst = ClassFirstParam;
  ClassFirstParam = keyword == tkSET;
  NextToken();
  ClassFirstParam = savedClassFirst;
  switch (keyword) {
  case tkIF: CompileIf(); return;
  case tkWHILE: CompileWhile(); return;
  case tkREPEAT: CompileRepeat(); return;
  case tkFOR: CompileFor(); return;
  case tkSELECT: CompileSelect(); return;
  case tkERROR:
    // ERROR (values): the values joined into one text, raised.
    CompileValueList();
    Emit(opRAISE);
    return;
  case tkPRINT: CompilePrint(); return;
  case tkCLEAR: Emit(opCLEAROUTPUT); return;
  case tkSHOW:
  case tkHIDE: {
    // The keyword's own code is the mode: SHOW's is the character code of
    // "u", which shows the main window; any other hides it.
    TToken mode = ConstToken;
    mode.Value = TVar::FromInt(keyword);
    Emit(opPUSH, {&mode});
    Emit(opSHOWMAIN);
    return;
  }
  case tkWAIT: Emit(opWAIT); return;
  case tkWAITQUIT: Emit(opENDWAIT); return;
  case tkTOPRINTER: Emit(opPRINTOUT); return;
  case tkSHOWMESSAGE:
    CompileValueList();
    Emit(opMESSAGE);
    return;
  case tkPRINTF: CompilePrintf(); return;
  case tkDELETE:
  case tkINSERT:
  case tkREPLACE: CompileTextEdit(keyword); return;
  case tkREREPLACE: CompileRegexReplace(); return;
  case tkCLIPWRITE:
  case tkPRINTARR: CompileArrayOutput(keyword); return;
  case tkEXTERN: CompileExtern(); return;
  case tkINTERN: CompileIntern(); return;
  case tkSET: CompileAssignOrDeclare(false); return;
  case tkSORT: {
    // SORT(array): the whole texts in order; SORT(array, function): the
    // function tells for two elements whether the first goes before the
    // second; SORT(count, function): the items 1 to count are the
    // function's own, which it compares (i, j, 0) and exchanges (i, j, 1).
    Expect(tkLParen);
    if (Scan.Token.Code != tcArray) {
      CompileExpression(false);
      TToken count = PopToken(false);
      Expect(tkComma);
      const int32_t function = CompileCallbackArg({false, false, false});
      Expect(tkRParen);
      Emit(opSORTCALLBACK, {&count, &Word(function)});
      FreeTempRegister(count);
      return;
    }
    const TToken array = Scan.Token;
    NextToken();
    if (Scan.Token.Code == tkComma) {
      NextToken();
      const int32_t function = CompileCallbackArg({false, false});
      Emit(opSORTFUNC, {&array, &Word(function)});
    } else {
      TToken zero = ConstToken;
      zero.Value = TVar::FromInt(0);
      Emit(opPUSH, {&zero}); // start
      Emit(opPUSH, {&zero}); // length
      Emit(opSORTRANGE, {&array});
    }
    Expect(tkRParen);
    return;
  }
  case tkFUNCTION: CompileFunctionDefinition(true); return;
  case tkPROPERTY: CompileFunctionDefinition(false); return;
  case tkCONST: CompileConstDeclaration(false); return;
  case tkPUBLIC: CompilePublic(); return;
  case tkMSG: CompileMsg(); return;
  case tkSORTN: CompileSortN(); return;
  case tkARRDEL: CompileArrDel(); return;
  case tkARRINS: CompileArrInsOrAdd(keyword); return;
  case tkARRADD: CompileArrInsOrAdd(keyword); return;
  case tkNORET: CompileNoRet(); return;
  case tkRANDOMIZE: CompileRandomize(); return;
  case tkSETARRFIELD: CompileSetArrField(); return;
  case tkFIELDDEL: CompileFieldDel(); return;
  default:
    if (CompileFileStatement(keyword)) return;
    if (CompileObjectStatement(keyword)) return;
    Error("Syntax error");
  }
}

void TCompData::CompileIf() {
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
  while (Scan.Token.Code == tkELSEIF) {
    if (++elseifs > 1000) Error("Too many elseif");
    NextToken();
    toEnd.push_back(Emit(opJUMP, {&Word(0)}));
    PatchOperand(pending, 1, CodeSize());
    pending = condition();
  }
  if (Scan.Token.Code == tkELSE) {
    NextToken();
    toEnd.push_back(Emit(opJUMP, {&Word(0)}));
    PatchOperand(pending, 1, CodeSize());
    CompileBlock();
  } else {
    PatchOperand(pending, 1, CodeSize());
  }
  Expect(tkEND);
  PatchJumps(toEnd, CodeSize());
}

void TCompData::CompileSelect() {
  // SELECT CASE (c); block {CASE (c); block} [ELSE block] END
  if (Scan.Token.Code == tkSemicolon) NextToken();
  std::vector<int32_t> toEnd;
  int32_t pending = -1;
  auto nextCase = [&] {
    if (pending >= 0) {
      toEnd.push_back(Emit(opJUMP, {&Word(0)}));
      PatchOperand(pending, 1, CodeSize());
    }
  };
  do {
    Expect(tkCASE);
    nextCase();
    Expect(tkLParen);
    CompileExpression(false);
    TToken value = PopToken(true);
    Expect(tkRParen);
    pending = Emit(opJUMPF, {&Word(0), &value});
    Expect(tkSemicolon);
    CompileBlock();
  } while (Scan.Token.Code == tkCASE);
  if (Scan.Token.Code == tkELSE) {
    NextToken();
    nextCase();
    pending = -1;
    CompileBlock();
  }
  if (pending >= 0) PatchOperand(pending, 1, CodeSize());
  Expect(tkEND);
  PatchJumps(toEnd, CodeSize());
}

void TCompData::CompileTry() {
  // TRY block FINALLY block END: the FINALLY block is a subroutine, entered
  // after the TRY block (returning behind the statement) and from every
  // jump that leaves the TRY block (returning to that jump).
  NextToken();
  if (Scan.Token.Code == tkSemicolon) NextToken();
  Statement.TryLevels.emplace_back();
  CompileBlock();
  const int32_t pushAddress = Emit(opPUSHADDR, {&Word(0)});
  const size_t level = Statement.TryLevels.size() - 1;
  PatchJumps(Statement.TryLevels[level].Gosubs, CodeSize());
  Statement.TryLevels[level].Gosubs.clear();
  Statement.TryLevels[level].InFinally = true;
  Expect(tkFINALLY);
  if (Scan.Token.Code == tkSemicolon) NextToken();
  CompileBlock();
  Statement.TryLevels.pop_back();
  Emit(opRET, {&Word(0)});
  Expect(tkEND);
  PatchOperand(pushAddress, 1, CodeSize());
}

void TCompData::CompilePropertySection() {
  const uint16_t word = Scan.Token.Code;
  TLFunction* property = CurrentFunction;
  if (!property || !property->IsProperty) Error("GETVALUE/SETVALUE can be used only in properties");
  if (!property->HasGetValue && !property->HasSetValue)
    property->DispatchPos = Emit(opJUMPMODE, {&Word(0)});
  if (word == tkGETVALUE) {
    property->HasGetValue = 1;
  } else {
    if (!property->HasGetValue) Error("GETVALUE section has to be defined first");
    property->HasSetValue = 1;
    // The GETVALUE section ends here and leaves the property.
    Statement.ExitList.push_back(Emit(opJUMP, {&Word(0)}));
    PatchOperand(property->DispatchPos, 1, CodeSize());
  }
  NextToken();
  Expect(tkColon);
}

} // namespace torvan
