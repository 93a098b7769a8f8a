// The loops: WHILE, REPEAT, and FOR over a counter or over the elements of
// an array. They share one frame of jump lists; their state lives in a
// pair of frame slots per loop depth, so a loop step allocates nothing.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/debuginfo.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"

namespace torvan {

namespace {

// The jump lists of one loop: entering starts new BREAK and CONTINUE lists
// (and the BREAKALL list at the outermost loop) and notes the TRY levels
// open around the loop; leaving patches the lists.
class TLoopScope {
 public:
  explicit TLoopScope(TCompData& c) : c_(c), outermost_(c.Statement.LoopDepth == 0) {
    savedBreak_.swap(c.Statement.BreakList);
    savedContinue_.swap(c.Statement.ContinueList);
    if (outermost_) savedBreakAll_.swap(c.Statement.BreakAllList);
    c.Statement.LoopTryBases.push_back(c.Statement.TryLevels.size());
    ++c.Statement.LoopDepth;
  }
  // The loop ends here; CONTINUE goes to `continuePoint`.
  void Leave(int32_t continuePoint) {
    --c_.Statement.LoopDepth;
    c_.Statement.LoopTryBases.pop_back();
    const int32_t after = c_.CodeSize();
    c_.PatchJumps(c_.Statement.BreakList, after);
    c_.PatchJumps(c_.Statement.ContinueList, continuePoint);
    c_.Statement.BreakList.swap(savedBreak_);
    c_.Statement.ContinueList.swap(savedContinue_);
    if (outermost_) {
      c_.PatchJumps(c_.Statement.BreakAllList, after);
      c_.Statement.BreakAllList.swap(savedBreakAll_);
    }
  }
  // The byte offset of this loop's pair of frame slots; the largest pair
  // seen sets how many loop slots the frame needs.
  int32_t SlotOffset() const {
    const int32_t slot = 2 * c_.Statement.LoopDepth;
    int32_t& need = c_.CurrentFunction ? c_.CurrentFunction->LoopSlots : c_.Statement.TopLoopSlots;
    if (slot > need) need = slot;
    return slot * static_cast<int32_t>(sizeof(TVar));
  }

 private:
  TCompData& c_;
  bool outermost_;
  std::vector<int32_t> savedBreak_, savedContinue_, savedBreakAll_;
};

} // namespace

void TCompData::CompileWhile() {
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
}

void TCompData::CompileRepeat() {
  TLoopScope loop(*this);
  const int32_t top = CodeSize();
  if (Scan.Token.Code == tkSemicolon) NextToken();
  CompileBlock();
  Expect(tkUNTIL);
  Expect(tkLParen);
  const int32_t check = CodeSize();
  CompileExpression(false);
  TToken value = PopToken(true);
  Expect(tkRParen);
  Emit(opJUMPF, {&Word(top), &value});
  loop.Leave(check);
}

bool TCompData::IsArrayForHead() {
  return Scan.Token.Code == tcArray || Scan.Token.Code == tkAt;
}

void TCompData::CompileFor() {
  Expect(tkLParen);
  if (IsArrayForHead()) {
    CompileForArray();
    return;
  }
  if (Scan.Token.Code != tcSimpleVar) Error("Syntax error");
  TToken& symbol = SymbolOfToken(Scan.Token);
  // The counter stays declared after the loop.
  if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
  TToken counter = symbol;
  NextToken();
  CompileForCounter(counter);
}

void TCompData::CompileForCounter(const TToken& counterSymbol) {
  TToken counter = counterSymbol;
  TLoopScope loop(*this);
  const int32_t offset = loop.SlotOffset();
  Expect(tkComma);
  CompileExpression(false);
  Expect(tkComma);
  CompileExpression(false);
  const bool stepped = Scan.Token.Code == tkComma;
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
    next =
        Emit(opFORNEXT, {&counter, &Word(top), &Word(offset + static_cast<int32_t>(sizeof(TVar)))});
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
}

void TCompData::CompileForArray() {
  // FOR (array, element [, index variable] [, number]); block END
  TToken array;
  if (Scan.Token.Code == tkAt) {
    // An array expression must leave its array in a variable, which is
    // then made an array.
    NextToken();
    CompileExpression(false);
    array = PopToken(false);
    if (array.Code != tcSimpleVar && array.Code != tcArray) Error("Syntax error");
    Emit(opNEEDARRAY, {&array, &Word(0)});
  } else {
    array = Scan.Token;
    NextToken();
  }
  const int32_t line = Scan.Line;
  TLoopScope loop(*this);
  const int32_t offset = loop.SlotOffset();
  ++Statement.ArrayForDepth;

  // The element variable: a register whose start value is a descriptor of
  // the element at the index kept in the loop state. It lives only for the
  // loop: a named one becomes undeclared again afterwards (so a later loop
  // may use the name again), a hidden one leaves the extra table.
  // The named element's symbol, by table and index: compiling the rest of
  // the head may add symbols, which moves the table's records.
  TTokens* namedOwner = nullptr;
  int32_t namedIndex = 0;
  // The named symbol's own register, given back after the loop: the name
  // is then a variable like any other (a local of a function gets its
  // frame slot through that register, not the loop's descriptor).
  int32_t namedRegister = -1;
  bool hidden = true;
  AnsiString elementName;
  if (Scan.Token.Code == tkComma) {
    NextToken();
    if (Scan.Token.Code != tkComma && Scan.Token.Code != tkRParen) {
      if (Scan.Token.Code != tcSimpleVar)
        Error("FOR array variable already used for other purpose");
      TToken& symbol = SymbolOfToken(Scan.Token);
      if (symbol.SymbolClass != scUndeclared || !Scan.Token.Owner)
        Error("FOR array variable already used for other purpose");
      namedOwner = Scan.Token.Owner;
      namedIndex = Scan.Token.Index;
      hidden = false;
    }
  }
  int32_t element;
  if (hidden) {
    elementName = array.Name + AnsiString("ce");
    const TToken current = Scan.Token;
    const bool taken = ResolveSymbol(rsGlobal, elementName.view());
    Scan.Token = current;
    if (taken)
      Error("FOR array variable already used for other purpose (" + elementName.str() + ")");
    DeclareVariable(ExtraTable, elementName.view());
    element = Scan.Token.Register;
    ExtraTable->Item(ExtraTable->Count()).SymbolClass = scGlobal;
    Scan.Token = current;
  } else {
    TToken& symbol = namedOwner->Item(namedIndex);
    elementName = symbol.Name;
    namedRegister = symbol.Register;
    element = NewRegister();
    symbol.Register = element;
    symbol.SymbolClass = scGlobal;
    NextToken();
  }
  // Write access: an element assigned in the body is written into an
  // array of its own, not into one shared with another value.
  Emitter.LinkRecords.push_back(
      {okLoopElement, element, array.Register, array.Owner, offset, 0, FixedAddress(array)});

  TToken index;
  bool indexed = false;
  TToken number = ConstToken;
  number.Value = TVar::FromInt(1);
  if (Scan.Token.Code == tkComma) {
    NextToken();
    if (Scan.Token.Code == tcSimpleVar) {
      TToken& symbol = SymbolOfToken(Scan.Token);
      if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
      index = symbol;
      indexed = true;
      NextToken();
      if (Scan.Token.Code == tkComma) {
        NextToken();
        CompileExpression(false);
        number = PopToken(false);
      }
    } else {
      CompileExpression(false);
      number = PopToken(false);
    }
  }
  Expect(tkRParen);
  Expect(tkSemicolon);
  const int32_t init = indexed
                           ? Emit(opFORARRINITX, {&array, &number, &Word(0), &Word(offset), &index})
                           : Emit(opFORARRINIT, {&array, &number, &Word(0), &Word(offset)});
  FreeTempRegister(number);
  const int32_t body = CodeSize();
  CompileBlock();
  const int32_t next = indexed ? Emit(opFORARRNEXTX, {&array, &Word(body), &Word(offset), &index})
                               : Emit(opFORARRNEXT, {&array, &Word(body), &Word(offset)});
  PatchOperand(init, 3, CodeSize());
  Codes->DebugInfo->AddArrFor(elementName, offset, line, CodeSize(), body);
  loop.Leave(next);
  --Statement.ArrayForDepth;
  Expect(tkEND);
  if (hidden)
    ExtraTable->SetCount(ExtraTable->Count() - 1);
  else {
    TToken& symbol = namedOwner->Item(namedIndex);
    symbol.SymbolClass = scUndeclared;
    symbol.Register = namedRegister;
  }
  FreeTempRegister(array);
}

} // namespace torvan
