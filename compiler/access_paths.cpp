// Access paths: a variable with the elements and members selected after
// it. Every step becomes a descriptor register, a register of its own whose
// start value the link step makes a reference descriptor naming the step
// before it; the virtual machine follows the chain when the register is
// read or written. Selectors known only at run time (an index, a computed
// member name) are bound into the descriptor by an instruction emitted
// right before the access.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

// Flag words of the descriptors: an element is read (non-zero) or written
// (0, copy on write first); a member is read (bit 0) or written (0:
// created when missing).
constexpr intptr_t kReadElement = 1;
constexpr intptr_t kReadMember = 1;

} // namespace

TToken TCompData::NewTempSymbol() {
  TToken t;
  t.Code = tcSimpleVar;
  t.SymbolClass = scGlobal;
  t.Owner = TopTable;
  t.Index = -1;
  t.Register = NewRegister();
  t.Line = Scan.Line;
  return t;
}

void TCompData::CompileAccessPath(TAccessPath& path, TAccessMode mode) {
  const TToken base = Scan.Token;
  path.Operand = base;
  path.BaseOwner = base.Owner;
  path.BaseIndex = base.Index;
  const bool read = mode == amRead;
  if (read && base.Code == tcSimpleVar && base.SymbolClass == scUndeclared)
    Error("Variable used before initialization(" + base.Name.str() + ")");
  NextToken();
  if (base.Code == tcFile) {
    CompileFileRecordAccess(path);
    return;
  }
  if (base.Code == tcBuffer) {
    CompileBufferFieldAccess(path);
    return;
  }
  if (base.Code == tcAutoObject) {
    CompileAutomationAccess(path);
    return;
  }
  if (base.Code == tcForm) {
    CompileFormMemberAccess(path, mode);
    return;
  }
  if (base.Code != tcSimpleVar && base.Code != tcArray) return;

  // A new step: a descriptor register naming `target`. The run time
  // resolves a descriptor through the one before it, recursively, so a path
  // is held to the depth the expression compiler allows.
  int32_t steps = 0;
  auto step = [&](uint32_t kind, const TToken& target, intptr_t word2, intptr_t flag) {
    if (++steps > kMaxNesting) Error("Nesting too deep");
    TToken reg = NewTempSymbol();
    reg.Name = base.Name;
    Emitter.LinkRecords.push_back(
        {kind, reg.Register, target.Register, TopTable, word2, flag, FixedAddress(target)});
    path.LastRecord = static_cast<int32_t>(Emitter.LinkRecords.size()) - 1;
    path.Steps = true;
    return reg;
  };

  for (;;) {
    if (Scan.Token.Code == tkLParen) {
      // array "(" index {"," index} ")": each index selects within the
      // element before it; "()" appends.
      NextToken();
      std::vector<TToken> indexes;
      if (Scan.Token.Code == tkRParen) {
        TToken append = ConstToken;
        append.Value = TVar::FromInt(0);
        indexes.push_back(append);
      } else {
        for (;;) {
          CompileExpression(false);
          indexes.push_back(PopToken(false));
          if (Scan.Token.Code != tkComma) break;
          NextToken();
        }
      }
      Expect(tkRParen);
      for (const TToken& index : indexes) {
        TToken array = path.Operand;
        // Only a declared ARRAY variable surely holds an array; any other
        // value becomes one when written through it.
        if (!(array.Code == tcArray && !path.Steps) && !read)
          array = step(okMadeArray, array, 0, 0);
        TToken element = step(okElement, array, 0, read ? kReadElement : 0);
        path.Binds.push_back({opSETREFINDEX, element, index});
        path.Operand = element;
      }
      continue;
    }
    if (Scan.Token.Code == tkDot) {
      NextToken(true);
      if (Scan.Token.Code == tkLParen) {
        // A member named at run time: "." "(" expression ")".
        NextToken();
        CompileExpression(false);
        TToken name = PopToken(false);
        Expect(tkRParen);
        TToken member = step(okStructMember, path.Operand, 0, read ? kReadMember : 0);
        path.Binds.push_back({opSETREFFIELD, member, name});
        path.Operand = member;
        continue;
      }
      if (Scan.Token.Code != tkMemberName) Error("Syntax error");
      const int32_t field = FindOrAddVarField(Scan.Token.Name.view())->Number;
      path.Operand = step(okStructMember, path.Operand, field, read ? kReadMember : 0);
      NextToken();
      continue;
    }
    break;
  }
}

void TCompData::BindAccessPath(TAccessPath& path) {
  for (TPathBind& bind : path.Binds) {
    if (bind.HasThird)
      Emit(bind.Opcode, {&bind.Descriptor, &bind.Selector, &bind.Second, &bind.Third});
    else if (bind.HasSecond)
      Emit(bind.Opcode, {&bind.Descriptor, &bind.Selector, &bind.Second});
    else
      Emit(bind.Opcode, {&bind.Descriptor, &bind.Selector});
    FreeTempRegister(bind.Selector);
    if (bind.HasSecond) FreeTempRegister(bind.Second);
  }
  path.Binds.clear();
}

void TCompData::CompileVariableAccess(bool& indexed, bool& member, bool byReference, bool push) {
  switch (Scan.Token.Code) {
  case tcSimpleVar:
  case tcArray:
  case tcAutoObject:
  case tcFile:
  case tcForm:
  case tcBuffer: break;
  default: Error("Syntax error");
  }
  TAccessPath path;
  CompileAccessPath(path, byReference ? amWrite : amRead);
  BindAccessPath(path);
  member = Scan.Token.Code == tkHash;
  indexed = Scan.Token.Code == tkLBracket;
  if (push) PushToken(path.Operand);
}

void TCompData::CompileVariableAccessAny() {
  bool indexed, member;
  CompileVariableAccess(indexed, member, false, true);
}

void TCompData::CompileByRefArgument(bool emit) {
  if (Scan.Token.Code == tcBuffer || Scan.Token.Code == tcAutoObject) {
    CompileObjectByRefArgument(emit);
    return;
  }
  if (Scan.Token.Code != tcSimpleVar && Scan.Token.Code != tcArray)
    Error("Cannot be passed as IN/OUT (by reference) parameter");
  const bool array = Scan.Token.Code == tcArray;
  TAccessPath path;
  CompileAccessPath(path, amWrite);
  // The variable itself, one element of an array or one member of a
  // structure: parts of texts have no place of their own to refer to.
  // An element keeps its array pinned while the reference lives; a member
  // has no such hold on its structure, which the callee may replace.
  const uint32_t last =
      path.Steps ? Emitter.LinkRecords[static_cast<size_t>(path.LastRecord)].Kind : 0;
  const bool place = last == okElement;
  if ((path.Steps && !place) || (array && !path.Steps) || Scan.Token.Code == tkHash ||
      Scan.Token.Code == tkLBracket)
    Error("Cannot be passed as IN/OUT (by reference) parameter");
  if (!path.Steps) {
    // Passing a variable out makes it assigned.
    TToken& symbol = SymbolOfToken(path.Operand);
    if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
    path.Operand.SymbolClass = symbol.SymbolClass;
  }
  BindAccessPath(path);
  if (emit)
    Emit(opPUSHREF, {&path.Operand});
  else
    PushToken(path.Operand);
}

} // namespace torvan
