// The compiler's back end: the emitter, temporary registers, the operand
// stack, fix-ups and link records, and CompileCode, which drives one whole
// compilation and then links the result: register numbers, constant
// numbers and code positions in the emitted cells become absolute
// addresses, so the linked program runs without further preparation.
#include "compiler/compile.h"

#include <algorithm>
#include <cmath>

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/regexpr.h"
#include "runtime/arrays.h"
#include "runtime/automation.h"
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/debuginfo.h"
#include "runtime/handler_table.h"
#include "runtime/memfile.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"
#include "runtime/ops_math.h"

namespace torvan {

namespace {

// Which operand of a jump instruction holds its target.
int JumpOperand(int opcode) {
  switch (opcode) {
  case opJUMPF:
  case opJUMP:
  case opCALL:
  case opCALLPUSH:
  case opJUMPT:
  case opGOSUB:
  case opJUMPMODE:
  case opPUSHADDR: return 1;
  case opFORTEST:
  case opFORNEXT:
  case opFORARRNEXT:
  case opFORARRNEXTX:
  case opFORTEST1:
  case opFORNEXT1: return 2;
  case opFORARRINIT:
  case opFORARRINITX:
  case opIFEQ:
  case opIFLT:
  case opIFGT:
  case opIFLE:
  case opIFGE:
  case opIFNE:
  case opJUMPEQ:
  case opJUMPLT:
  case opJUMPGT:
  case opJUMPLE:
  case opJUMPGE:
  case opJUMPNE: return 3;
  default: return 0;
  }
}

bool IsRegisterCode(uint16_t code) {
  switch (code) {
  case tcSimpleVar:
  case tcArray:
  case tcAutoObject:
  case tcFile:
  case tcTempRegister:
  case tcForm:
  case tcBuffer:
  case tcClass:
  case tcCallback: return true;
  default: return false;
  }
}

// The arithmetic instructions whose result an assignment may take straight
// into its target (their handlers assign to a non-temporary result as
// opCOPY does).
bool IsArithmetic(int opcode) {
  return opcode == opADD || opcode == opSUB || opcode == opMUL || opcode == opDIV ||
         opcode == opMOD;
}

// The fused comparison-and-jump of a comparison opcode and the jump that
// tests it (opJUMPF: jump when it fails; opJUMPT: when it holds); 0 for
// others.
int FusedComparison(int opcode, int jump = opJUMPF) {
  const bool whenFails = jump == opJUMPF;
  switch (opcode) {
  case opEQ: return whenFails ? opIFEQ : opJUMPEQ;
  case opLT: return whenFails ? opIFLT : opJUMPLT;
  case opGT: return whenFails ? opIFGT : opJUMPGT;
  case opLE: return whenFails ? opIFLE : opJUMPLE;
  case opGE: return whenFails ? opIFGE : opJUMPGE;
  case opNE: return whenFails ? opIFNE : opJUMPNE;
  default: return 0;
  }
}

// Instructions that never carry a line entry: a line's entry goes to its
// first instruction that does something a user would stop at.
bool StartsNoLine(int opcode) {
  return opcode == opPUSH || opcode == opENTER || opcode == opJUMPF || opcode == opJUMP ||
         opcode == opJUMPT || opcode == opSAVE;
}

} // namespace

int32_t TCompData::CodeSize() const {
  return Codes->CodeSize();
}

void TCompData::WriteLineEntry(uint16_t opcode) {
  // An entry on the statement's own line points at the statement.
  Codes->DebugInfo->AddLine(
      Scan.EntryLine, Scan.EntryLine == Scan.StatementLine ? Scan.StatementPos : Scan.EntryPos,
      opcode);
  Scan.NewLine = false;
}

namespace {

// Instructions whose first two operands are read as numbers, a text being
// read as the number it holds or compared with the other operand's text
// (which is the same for a whole float and the integer of that value).
bool ReadsOperandsAsNumbers(int opcode) noexcept {
  switch (opcode) {
  case opADD:
  case opSUB:
  case opMUL:
  case opDIV:
  case opMOD:
  case opEQ:
  case opLT:
  case opGT:
  case opLE:
  case opGE:
  case opNE:
  case opADDTO:
  case opSUBFROM: return true;
  default: return false;
  }
}

// A whole float constant in the 32-bit range (not -0) such an instruction
// reads as the integer of the same value: the instructions' integer paths
// take it as it is, where a float's bits would have to be decoded each
// time it is read.
void WholeConstantAsInteger(TVar& value) noexcept {
  if (value.Kind != vkFloat) return;
  const long double x = value.FloatValue();
  if (!(x >= -2147483648.0L && x <= 2147483647.0L) || x != static_cast<int32_t>(x)) return;
  if (x == 0 && std::signbit(x)) return;
  value.SetInt(static_cast<int32_t>(x));
}

} // namespace

const TToken& TCompData::Word(int32_t word) {
  TToken& token = WordTokens[NextWordToken];
  NextWordToken = (NextWordToken + 1) % 8;
  token.Register = word;
  return token;
}

int32_t TCompData::Emit(int opcode, std::initializer_list<const TToken*> operands) {
  // An instruction this run-time cannot run is refused where it is written,
  // not met as a fault when the program runs.
  if (!ListingOnly && !OpcodeHasHandler(opcode))
    Error("Not supported yet (" + std::string(OpcodeInfo(opcode).Name) + ")");
  if (Scan.NewLine && !StartsNoLine(opcode)) WriteLineEntry(static_cast<uint16_t>(opcode));
  // Only the instruction just written can still push its call's value.
  Emitter.LastCallPosition = -1;
  if ((opcode == opJUMPF || opcode == opJUMPT) && operands.size() == 2) {
    if (int32_t fused = FuseComparisonAndJump(opcode, *operands.begin()[0], *operands.begin()[1]);
        fused >= 0)
      return fused;
    if (int32_t threaded = ThreadShortCircuit(opcode, *operands.begin()[0], *operands.begin()[1]);
        threaded >= 0)
      return threaded;
  }
  if (opcode == opPUSH && operands.size() == 1)
    if (int32_t fused = FuseArithmeticAndPush(*operands.begin()[0]); fused >= 0) return fused;
  const int32_t position = CodeSize();
  Emitter.LastResultPosition = -1;
  // Room for the most operands an instruction takes; EmitInstruction
  // checks the count against the opcode's.
  intptr_t words[16];
  size_t wordCount = 0;
  if (operands.size() > std::size(words)) Error("Syntax error");
  int32_t n = 1;
  for (const TToken* t : operands) {
    if (IsRegisterCode(t->Code)) {
      words[wordCount++] = RegisterOperand(position, n, *t);
    } else if (t->Code == tcConstant || t->Code == tkPropertyId || t->Code == tkAccessType) {
      if (t->Code == tcConstant) LetGoOfLiteral(t->Value);
      TVar value(t->Value);
      if (t->Code == tcConstant && n <= 2 && ReadsOperandsAsNumbers(opcode))
        WholeConstantAsInteger(value);
      words[wordCount++] = Codes->AddConstant(value);
      Emitter.ConstantFixups.push_back({position, n, false});
    } else if (t->Code == tkWordOperand) {
      words[wordCount++] = t->Register;
    } else if (t->Code == 42) {
      if (opcode == opRESULT) return position;
      Error("Syntax error");
    } else {
      Error("Syntax error");
    }
    ++n;
  }
  try {
    Codes->EmitInstruction(opcode, std::span<const intptr_t>(words, wordCount));
  } catch (const TError&) {
    throw;
  } catch (const Exception& e) {
    Error(e.Message());
  }
  if (int operand = JumpOperand(opcode)) AddJumpCell(position + operand);
  if (Emitter.ArithmeticScopes > 0 && IsArithmetic(opcode) && operands.size() == 3) {
    // Notes at or past this position were taken back with their code.
    while (!Emitter.ArithmeticNotes.empty() && Emitter.ArithmeticNotes.back().Code == Codes &&
           Emitter.ArithmeticNotes.back().Position >= position)
      Emitter.ArithmeticNotes.pop_back();
    auto temp = [](const TToken* t) { return t->Code == tcTempRegister ? t->Register : -1; };
    Emitter.ArithmeticNotes.push_back({Codes, position, opcode, temp(operands.begin()[0]),
                                       temp(operands.begin()[1]), temp(operands.begin()[2])});
  }
  if (opcode == opJUMPF || opcode == opJUMPT) {
    Emitter.LastJumpInstruction = position;
    Emitter.LastJumpOpcode = opcode;
  }
  if ((IsArithmetic(opcode) || FusedComparison(opcode) || opcode == opCONCAT) &&
      operands.size() == 3 && operands.end()[-1]->Code == tcTempRegister) {
    Emitter.LastResultPosition = position;
    Emitter.LastResultCode = Codes;
    Emitter.LastResultTemp = operands.end()[-1]->Register;
    Emitter.LastResultOpcode = opcode;
    const TToken& first = *operands.begin()[0];
    Emitter.LastResultFirst = {first.Code, first.Register, first.Owner, FixedAddress(first)};
  }
  return position;
}

bool TCompData::JumpLeadsHere() const {
  // Every listed cell of the program's code lies before its end.
  if (Codes == Emitter.JumpIndex.Code) return JumpsTo(CodeSize()) > 0;
  // The list holds the jumps of the program; while a definition's value
  // compiles aside, the code being written is another and shorter one.
  for (int32_t cell : Emitter.Relocations)
    if (cell < CodeSize() && *Codes->CodeAt(cell) == CodeSize()) return true;
  return false;
}

void TCompData::AddJumpCell(int32_t cell) {
  Emitter.Relocations.push_back(cell);
  if (!Emitter.JumpIndex.Code) Emitter.JumpIndex.Code = Codes;
  if (Codes != Emitter.JumpIndex.Code) return;
  if (static_cast<size_t>(cell) >= Emitter.JumpIndex.Listed.size())
    Emitter.JumpIndex.Listed.resize(
        std::max<size_t>(static_cast<size_t>(cell) + 1, Emitter.JumpIndex.Listed.size() * 2));
  ++Emitter.JumpIndex.Listed[static_cast<size_t>(cell)];
  ++Emitter.JumpIndex.Targets[*Codes->CodeAt(cell)];
}

namespace {

void Uncount(std::unordered_map<intptr_t, int32_t>& targets, intptr_t target, int32_t times) {
  auto at = targets.find(target);
  if (at == targets.end()) return;
  at->second -= times;
  if (at->second <= 0) targets.erase(at);
}

} // namespace

void TCompData::SetCell(int32_t cell, intptr_t word) {
  intptr_t& at = *Codes->CodeAt(cell);
  if (Codes == Emitter.JumpIndex.Code &&
      static_cast<size_t>(cell) < Emitter.JumpIndex.Listed.size()) {
    if (const int32_t times = Emitter.JumpIndex.Listed[static_cast<size_t>(cell)];
        times > 0 && at != word) {
      Uncount(Emitter.JumpIndex.Targets, at, times);
      Emitter.JumpIndex.Targets[word] += times;
    }
  }
  at = word;
}

void TCompData::DropJumpCellsFrom(int32_t start) {
  // Cells are listed in code order (each new instruction lies past every
  // listed cell), so those at or past a position are the last ones.
  while (!Emitter.Relocations.empty() && Emitter.Relocations.back() >= start) {
    const int32_t cell = Emitter.Relocations.back();
    Emitter.Relocations.pop_back();
    if (Codes != Emitter.JumpIndex.Code ||
        static_cast<size_t>(cell) >= Emitter.JumpIndex.Listed.size())
      continue;
    uint8_t& times = Emitter.JumpIndex.Listed[static_cast<size_t>(cell)];
    if (times == 0) continue;
    --times;
    Uncount(Emitter.JumpIndex.Targets, *Codes->CodeAt(cell), 1);
  }
}

int32_t TCompData::JumpsTo(intptr_t target) const {
  auto at = Emitter.JumpIndex.Targets.find(target);
  return at == Emitter.JumpIndex.Targets.end() ? 0 : at->second;
}

bool TCompData::DropResultFixup(int32_t instruction) {
  auto fixup =
      std::find_if(Emitter.RegisterFixups.rbegin(), Emitter.RegisterFixups.rend(),
                   [&](const TFixup& f) { return f.Instruction == instruction && f.Operand == 3; });
  if (fixup == Emitter.RegisterFixups.rend()) return false;
  Emitter.RegisterFixups.erase(std::next(fixup).base());
  return true;
}

int32_t TCompData::FuseComparisonAndJump(int jump, const TToken& target, const TToken& value) {
  const int32_t position = Emitter.LastResultPosition;
  if (position < 0 || Emitter.LastResultCode != Codes || value.Code != tcTempRegister ||
      value.Register != Emitter.LastResultTemp || position + 4 != CodeSize() ||
      target.Code != tkWordOperand)
    return -1;
  const int fused = FusedComparison(Emitter.LastResultOpcode, jump);
  // The jump is reached only from the comparison: nothing jumps to it,
  // and no line starts at it (a breakpoint there would be skipped).
  if (!fused || Codes->DebugInfo->StartsAt(CodeSize())) return -1;
  if (JumpLeadsHere()) return -1;
  if (!DropResultFixup(position)) return -1;
  *Codes->CodeAt(position) = HandlerTable()[fused];
  // A statement that starts with the comparison now starts with the fused
  // instruction: breakpoints restore and resume with its handler.
  Codes->DebugInfo->ReplaceOpcodeAt(position, static_cast<uint16_t>(fused));
  PatchOperand(position, 3, target.Register);
  AddJumpCell(position + 3);
  // A comparison of a whole arithmetic expression's value: its opCALC makes
  // the jump as well (it checks at run time that this instruction still
  // follows it and tests its value).
  if (Emitter.LastCalcCode == Codes && Emitter.LastCalcEnd == position &&
      !Codes->DebugInfo->StartsAt(position)) {
    uint64_t bits = CalcTestBits(fused);
    // The value compared is a temporary, which nothing reads after the
    // comparison. The fix-ups are listed in the order of their
    // instructions: the comparison's are the last ones.
    for (auto f = Emitter.RegisterFixups.rbegin();
         f != Emitter.RegisterFixups.rend() && f->Instruction >= position; ++f)
      if (f->Instruction == position && f->Operand == 1 && f->Temporary)
        bits |= kCalcValueOnlyTested;
    *Codes->CodeAt(Emitter.LastCalcStart + 1) |= static_cast<intptr_t>(bits);
  }
  Emitter.LastResultPosition = -1;
  Emitter.LastJumpInstruction = position;
  Emitter.LastJumpOpcode = fused;
  // Callers patch a jump's target as its operand 1: the target of the
  // fused instruction is its operand 3, two cells on.
  return position + 2;
}

int32_t TCompData::FuseArithmeticAndPush(const TToken& value) {
  const int32_t position = Emitter.LastResultPosition;
  if (position < 0 || Emitter.LastResultCode != Codes || value.Code != tcTempRegister ||
      value.Register != Emitter.LastResultTemp || position + 4 != CodeSize() ||
      (Emitter.LastResultOpcode != opADD && Emitter.LastResultOpcode != opSUB) ||
      (Emitter.LastCalcCode == Codes && Emitter.LastCalcEnd == CodeSize()))
    return -1;
  // The push is reached only from the arithmetic, and no line starts at it.
  if (Codes->DebugInfo->StartsAt(CodeSize()) || JumpLeadsHere()) return -1;
  const int fused = Emitter.LastResultOpcode == opADD ? opADDPUSH : opSUBPUSH;
  *Codes->CodeAt(position) = HandlerTable()[fused];
  Codes->DebugInfo->ReplaceOpcodeAt(position, static_cast<uint16_t>(fused));
  Emitter.LastResultPosition = -1;
  return position;
}

bool TCompData::PushValueOfLastCall(int32_t temp) {
  const int32_t position = Emitter.LastCallPosition;
  if (position < 0 || Emitter.LastCallCode != Codes || Emitter.LastCallTemp != temp ||
      Emitter.LastCallArguments < 1 || position + 4 != CodeSize())
    return false;
  // The push must be reached only from the call, and no line may start at
  // it.
  if (Codes->DebugInfo->StartsAt(CodeSize()) || JumpLeadsHere()) return false;
  if (!DropResultFixup(position)) return false;
  *Codes->CodeAt(position) = HandlerTable()[opCALLPUSH];
  Codes->DebugInfo->ReplaceOpcodeAt(position, opCALLPUSH);
  PatchOperand(position, 3, Emitter.LastCallArguments);
  Emitter.LastCallPosition = -1;
  return true;
}

bool& TCompData::ArithmeticFusion() {
  static bool on = true;
  return on;
}

bool TCompData::JumpLeadsTo(int32_t position) const {
  if (Codes == Emitter.JumpIndex.Code) return JumpsTo(position) > 0;
  for (int32_t cell : Emitter.Relocations)
    if (cell < CodeSize() && *Codes->CodeAt(cell) == position) return true;
  return false;
}

void TCompData::EndArithmetic() noexcept {
  if (--Emitter.ArithmeticScopes == 0) Emitter.ArithmeticNotes.clear();
}

namespace {

unsigned CalcOperation(int opcode) {
  switch (opcode) {
  case opADD: return kCalcAdd;
  case opSUB: return kCalcSub;
  case opMUL: return kCalcMul;
  case opDIV: return kCalcDiv;
  default: return kCalcMod;
  }
}

} // namespace

void TCompData::FuseArithmetic(int32_t start) {
  const int32_t end = CodeSize();
  // Only in the program's own code: a value compiled aside shares the
  // program's fix-up lists.
  if (!ArithmeticFusion() || !HandlerTable().Filled || end - start < 8 ||
      (ScratchCode && Codes == ScratchCode.get()))
    return;
  auto first = Emitter.ArithmeticNotes.end();
  while (first != Emitter.ArithmeticNotes.begin() && first[-1].Code == Codes &&
         first[-1].Position >= start)
    --first;
  const auto count = Emitter.ArithmeticNotes.end() - first;
  if (count < 2 || count > kCalcMaxSteps || (end - start) != 4 * count) return;
  // No jump cell lies among the instructions (every listed cell before
  // them), and a jump may lead only to the first.
  if (!Emitter.Relocations.empty() && Emitter.Relocations.back() >= start) return;
  // The values computed and not yet used, by their temporaries, and every
  // temporary the instructions write.
  std::vector<int32_t> pending, written;
  auto wrote = [&](int32_t t) {
    return t >= 0 && std::find(written.begin(), written.end(), t) != written.end();
  };
  uint64_t program = static_cast<uint64_t>(count) << 8;
  unsigned shape = 0;
  int32_t position = start;
  int k = 0;
  for (auto note = first; note != Emitter.ArithmeticNotes.end(); ++note, position += 4, ++k) {
    if (note->Position != position || *Codes->CodeAt(position) != HandlerTable()[note->Opcode])
      return;
    if (position > start && (Codes->DebugInfo->StartsAt(position) || JumpLeadsTo(position))) return;
    unsigned operands = 0;
    const bool right = wrote(note->B), left = wrote(note->A);
    if (right) {
      if (pending.empty() || pending.back() != note->B) return;
      pending.pop_back();
      operands |= kCalcRightComputed;
    }
    if (left) {
      if (pending.empty() || pending.back() != note->A) return;
      pending.pop_back();
      operands |= kCalcLeftComputed;
    }
    if (k == 0 && operands != 0) return;
    const bool last = note + 1 == Emitter.ArithmeticNotes.end();
    if (!last && note->R < 0) return;
    if (note->R >= 0) {
      if (std::find(pending.begin(), pending.end(), note->R) != pending.end()) return;
      pending.push_back(note->R);
      written.push_back(note->R);
    }
    if (k > 0) shape |= operands << (2 * (k - 1));
    program |= static_cast<uint64_t>(CalcOperation(note->Opcode)) << (12 + 3 * k);
  }
  if (!(pending.size() == 1 || (pending.empty() && first[count - 1].R < 0))) return;
  if (!CalcShapeValid(static_cast<int>(count), shape)) return;
  program |= static_cast<uint64_t>(shape);

  // The opCALC goes before the instructions: they move three cells on.
  const int32_t length = end - start;
  try {
    const intptr_t words[2] = {0, 0};
    Codes->EmitInstruction(opCALC, std::span<const intptr_t>(words, 2));
  } catch (const Exception& e) {
    Error(e.Message());
  }
  constexpr int32_t kSize = 3;
  std::copy_backward(Codes->CodeAt(start), Codes->CodeAt(end), Codes->CodeAt(end + kSize));
  *Codes->CodeAt(start) = HandlerTable()[opCALC];
  *Codes->CodeAt(start + 1) = static_cast<intptr_t>(program);
  *Codes->CodeAt(start + 2) = length;
  for (auto f = Emitter.RegisterFixups.rbegin();
       f != Emitter.RegisterFixups.rend() && f->Instruction >= start; ++f)
    f->Instruction += kSize;
  for (auto f = Emitter.ConstantFixups.rbegin();
       f != Emitter.ConstantFixups.rend() && f->Instruction >= start; ++f)
    f->Instruction += kSize;
  if (Codes->DebugInfo->StartsAt(start)) Codes->DebugInfo->ReplaceOpcodeAt(start, opCALC);
  for (auto note = first; note != Emitter.ArithmeticNotes.end(); ++note)
    note->Position += kSize;
  if (Emitter.LastResultCode == Codes && Emitter.LastResultPosition >= start)
    Emitter.LastResultPosition += kSize;
  Emitter.LastCalcCode = Codes;
  Emitter.LastCalcStart = start;
  Emitter.LastCalcEnd = CodeSize();
}

namespace {

// The conditional jump that jumps exactly when `opcode` falls through.
int InvertedJump(int opcode) {
  switch (opcode) {
  case opJUMPF: return opJUMPT;
  case opJUMPT: return opJUMPF;
  case opIFEQ: return opJUMPEQ;
  case opIFLT: return opJUMPLT;
  case opIFGT: return opJUMPGT;
  case opIFLE: return opJUMPLE;
  case opIFGE: return opJUMPGE;
  case opIFNE: return opJUMPNE;
  case opJUMPEQ: return opIFEQ;
  case opJUMPLT: return opIFLT;
  case opJUMPGT: return opIFGT;
  case opJUMPLE: return opIFLE;
  case opJUMPGE: return opIFGE;
  case opJUMPNE: return opIFNE;
  default: return 0;
  }
}

} // namespace

std::vector<int32_t> TCompData::TakeJumpCells(int32_t position) {
  std::vector<int32_t> cells{position + 1};
  for (auto joint = Emitter.JoinedJumps.begin(); joint != Emitter.JoinedJumps.end(); ++joint) {
    if (joint->Code != Codes || joint->Position != position) continue;
    cells.insert(cells.end(), joint->Cells.begin(), joint->Cells.end());
    Emitter.JoinedJumps.erase(joint);
    break;
  }
  return cells;
}

void TCompData::PatchJumpCells(int32_t position, intptr_t target) {
  SetCell(position + 1, target);
  for (const TJoinedJumps& joint : Emitter.JoinedJumps)
    if (joint.Code == Codes && joint.Position == position)
      for (int32_t cell : joint.Cells)
        SetCell(cell, target);
}

int32_t TCompData::ThreadShortCircuit(int jump, const TToken& target, const TToken& value) {
  TShortCircuit sc = std::move(Emitter.LastShortCircuit);
  Emitter.LastShortCircuit = {};
  if (sc.Code != Codes || sc.End != CodeSize() || value.Code != tcTempRegister ||
      value.Register != sc.Temp || target.Code != tkWordOperand || sc.Tests.empty())
    return -1;
  const TDebugInfo& info = *Codes->DebugInfo;
  if (info.StartsAt(sc.Start) || info.StartsAt(sc.FalseAt) || info.StartsAt(sc.End)) return -1;
  // Nothing but the tests leads into the copies (the copies' own jump lies
  // among them).
  std::vector<int32_t> testCells;
  for (const TShortCircuitTest& t : sc.Tests) {
    testCells.push_back(t.Returned + 1);
    for (const TJoinedJumps& joint : Emitter.JoinedJumps)
      if (joint.Code == Codes && joint.Position == t.Returned)
        testCells.insert(testCells.end(), joint.Cells.begin(), joint.Cells.end());
  }
  if (Codes == Emitter.JumpIndex.Code) {
    // Through the index: the listed cells before the copies that hold a
    // position are all that hold it less those from the copies on (the
    // last ones listed), and of those that hold FalseAt, the tests' own
    // cells do not count.
    auto before = [&](intptr_t target) {
      int32_t n = JumpsTo(target);
      for (auto cell = Emitter.Relocations.rbegin();
           cell != Emitter.Relocations.rend() && *cell >= sc.Start; ++cell)
        if (*Codes->CodeAt(*cell) == target) --n;
      return n;
    };
    std::sort(testCells.begin(), testCells.end());
    testCells.erase(std::unique(testCells.begin(), testCells.end()), testCells.end());
    int32_t others = before(sc.FalseAt);
    for (int32_t cell : testCells)
      if (cell < sc.Start && static_cast<size_t>(cell) < Emitter.JumpIndex.Listed.size() &&
          *Codes->CodeAt(cell) == sc.FalseAt)
        others -= Emitter.JumpIndex.Listed[static_cast<size_t>(cell)];
    if (before(sc.Start) > 0 || before(sc.End) > 0 || others > 0) return -1;
  } else {
    for (int32_t cell : Emitter.Relocations) {
      if (cell >= sc.Start) continue;
      const intptr_t to = *Codes->CodeAt(cell);
      const bool ours = std::find(testCells.begin(), testCells.end(), cell) != testCells.end();
      if (to == sc.Start || to == sc.End || (to == sc.FalseAt && !ours)) return -1;
    }
  }

  // The value when every test fell through, and whether the jump is taken
  // on that path (else it is taken when a test jumped).
  const int fellValue = sc.Jump == opJUMPT ? 0 : 1;
  const bool takenWhenFell = jump == opJUMPF ? fellValue == 0 : fellValue != 0;

  // Fix-ups, like jump cells, are listed in code order: those of the
  // copies are the last ones.
  DropJumpCellsFrom(sc.Start);
  Codes->TruncateCode(sc.Start);
  while (!Emitter.RegisterFixups.empty() && Emitter.RegisterFixups.back().Instruction >= sc.Start)
    Emitter.RegisterFixups.pop_back();
  while (!Emitter.ConstantFixups.empty() && Emitter.ConstantFixups.back().Instruction >= sc.Start)
    Emitter.ConstantFixups.pop_back();
  Emitter.LastResultPosition = -1;
  Emitter.LastJumpInstruction = -1;
  // A target of 0 is mostly one the caller patches later, but may be the
  // code's start: the cells take it now and the joint takes a later patch.
  const intptr_t to = target.Register;

  if (!takenWhenFell) {
    // Every test jumps where the jump goes; falling through all of them
    // passes it.
    std::vector<int32_t> cells;
    for (const TShortCircuitTest& t : sc.Tests) {
      std::vector<int32_t> more = TakeJumpCells(t.Returned);
      cells.insert(cells.end(), more.begin(), more.end());
    }
    for (int32_t cell : cells)
      SetCell(cell, to);
    const int32_t key = sc.Tests.back().Returned;
    Emitter.JoinedJumps.push_back({Codes, key, std::move(cells)});
    return key;
  }

  // The jump is taken when every test fell through: the tests jump past
  // it. The last test, when it is one instruction that ends where the
  // copies began, is turned round to jump where the jump goes instead.
  const TShortCircuitTest last = sc.Tests.back();
  const int inverted = last.Instruction >= 0 ? InvertedJump(last.Opcode) : 0;
  if (inverted && last.Instruction + 1 + OperandCount(last.Opcode) == sc.Start) {
    sc.Tests.pop_back();
    for (const TShortCircuitTest& t : sc.Tests)
      for (int32_t cell : TakeJumpCells(t.Returned))
        SetCell(cell, CodeSize());
    *Codes->CodeAt(last.Instruction) = HandlerTable()[inverted];
    Codes->DebugInfo->ReplaceOpcodeAt(last.Instruction, static_cast<uint16_t>(inverted));
    SetCell(last.Returned + 1, to);
    Emitter.LastJumpInstruction = last.Instruction;
    Emitter.LastJumpOpcode = inverted;
    return last.Returned;
  }
  const int32_t over = Emit(opJUMP, {&Word(static_cast<int32_t>(to))});
  for (const TShortCircuitTest& t : sc.Tests)
    for (int32_t cell : TakeJumpCells(t.Returned))
      SetCell(cell, CodeSize());
  return over;
}

intptr_t TCompData::RegisterOperand(int32_t position, int32_t n, const TToken& t) {
  if (intptr_t address = FixedAddress(t)) return address;
  if (t.Code == tcTempRegister)
    Emitter.RegisterFixups.push_back({position, n, true});
  else if (t.Owner)
    Emitter.RegisterFixups.push_back({position, n, false});
  return t.Register;
}

bool TCompData::RetargetLastResult(const TToken& target, const TToken& value) {
  const int32_t position = Emitter.LastResultPosition;
  if (position < 0 || Emitter.LastResultCode != Codes || value.Code != tcTempRegister ||
      value.Register != Emitter.LastResultTemp || target.Code != tcSimpleVar || Scan.NewLine ||
      position + 4 != CodeSize())
    return false;
  // `s := s & x`: appended in place. Operand 1 already names s.
  const bool append =
      Emitter.LastResultOpcode == opCONCAT &&
      Emitter.LastResultFirst ==
          TOperandIdentity{target.Code, target.Register, target.Owner, FixedAddress(target)};
  if (!IsArithmetic(Emitter.LastResultOpcode) && !append) return false;
  // A jump to here would bring another value into the temporary.
  if (JumpLeadsHere()) return false;
  if (!DropResultFixup(position)) return false;
  if (append) {
    *Codes->CodeAt(position) = HandlerTable()[opAPPENDTO];
    Codes->DebugInfo->ReplaceOpcodeAt(position, opAPPENDTO);
    PatchOperand(position, 3, 0);
  } else {
    PatchOperand(position, 3, RegisterOperand(position, 3, target));
  }
  Emitter.LastResultPosition = -1;
  return true;
}

bool TCompData::RetargetLastResultToFrame(const TToken& value) {
  const int32_t position = Emitter.LastResultPosition;
  if (!CurrentFunction || position < 0 || Emitter.LastResultCode != Codes ||
      value.Code != tcTempRegister || value.Register != Emitter.LastResultTemp ||
      !IsArithmetic(Emitter.LastResultOpcode) || Scan.NewLine || position + 4 != CodeSize())
    return false;
  // A jump to here would bring another value into the temporary.
  if (JumpLeadsHere()) return false;
  if (!DropResultFixup(position)) return false;
  PatchOperand(position, 3, RegisterOperand(position, 3, FunctionResultSlot()));
  Emitter.LastResultPosition = -1;
  return true;
}

TToken TCompData::FunctionResultSlot() {
  if (ResultSlotFunction != CurrentFunction || ResultSlot.Owner != TopTable) {
    ResultSlot = NewTempSymbol();
    // The result slot lies just above the frame's link.
    Emitter.LinkRecords.push_back(
        {okFrameSlot, ResultSlot.Register, static_cast<int32_t>(sizeof(TVar)), nullptr});
    ResultSlotFunction = CurrentFunction;
  }
  return ResultSlot;
}

void TCompData::PatchOperand(int32_t instruction, int32_t operand, intptr_t word) {
  SetCell(instruction + operand, word);
  if (operand != 1 || Emitter.JoinedJumps.empty()) return;
  for (auto joint = Emitter.JoinedJumps.begin(); joint != Emitter.JoinedJumps.end(); ++joint) {
    if (joint->Code != Codes || joint->Position != instruction) continue;
    for (int32_t cell : joint->Cells)
      SetCell(cell, word);
    Emitter.JoinedJumps.erase(joint);
    return;
  }
}

void TCompData::AllocTempRegister(TToken& token, bool push) {
  token = TempToken;
  int32_t index = -1;
  for (size_t i = 0; i < Emitter.Temps.size(); ++i) {
    if (Emitter.Temps[i].Free && Emitter.Temps[i].Owner == CurrentFunction) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  if (index < 0) {
    Emitter.Temps.push_back({false, false, CurrentFunction});
    index = static_cast<int32_t>(Emitter.Temps.size()) - 1;
  } else {
    Emitter.Temps[static_cast<size_t>(index)] = {false, false, CurrentFunction};
  }
  token.Register = index;
  if (push) PushToken(token);
}

void TCompData::FreeTempRegister(const TToken& token) {
  if (token.Code == tcTempRegister && token.Register >= 0 &&
      static_cast<size_t>(token.Register) < Emitter.Temps.size())
    Emitter.Temps[static_cast<size_t>(token.Register)].Free = true;
}

void TCompData::CheckRegistersFreed() {
  auto busy = std::count_if(Emitter.Temps.begin(), Emitter.Temps.end(),
                            [](const TTempEntry& e) { return !e.Free; });
  if (busy > 0) ErrorFmt("WARNING: Not free REGISTERS found (%d)", static_cast<int>(busy));
}

TToken TCompData::PopToken(bool freeTemporary) {
  if (OperandStack.empty()) Error("COMPILER ERROR: Token stack overflow");
  TToken top = OperandStack.back();
  OperandStack.pop_back();
  if (freeTemporary) FreeTempRegister(top);
  return top;
}

TToken& TCompData::SymbolOfToken(TToken& token) {
  if (!token.Owner || token.Index < 1 || token.Index > token.Owner->Count()) return token;
  return token.Owner->Item(token.Index);
}

// ---- CompileCode ---------------------------------------------------------------

namespace {

// Gives a global symbol's register its run-time object, or, in Class code,
// makes it the descriptor of the instance member it stands for.
void CreateVariableObject(TCompData& c, TToken& symbol) {
  if (symbol.Register < 0 || static_cast<size_t>(symbol.Register) >= c.Codes->Registers.size())
    return;
  TVar& reg = c.Codes->Registers[static_cast<size_t>(symbol.Register)];
  if (c.Codes->IsClassCode) {
    if (!IsRegisterCode(symbol.Code) || symbol.Code == tcTempRegister) return;
    reg = TVar();
    reg.Kind = okInstanceMember;
    reg.V1 = symbol.Register + 1;
    return;
  }
  if (symbol.SymbolClass == scParameter) return;
  switch (symbol.Code) {
  case tcArray: TMemArr::Create(reg, false); break;
  case tcBuffer: TBufferVar::Create(reg); break;
  case tcAutoObject: TAutoObj::Create(reg, true); break;
  case tcFile: TMemFile::Create(reg); break;
  case tcClass: TClassVar::Create(reg); break;
  default: break;
  }
}

// The functions the run-time calls by themselves: a FORM's event handler
// (only with the interface the form calls it with; another EVENTPROC is an
// ordinary function), a Class's DESTROY routine (which nobody outside may
// call, and which takes nothing) and its default property.
void NoteSpecialFunction(TCompData& c, const TToken& symbol, int32_t number) {
  const TLFunction& f = *symbol.Function;
  TCodes& code = *c.Codes;
  if (f.IsDefault) code.DefaultProperty = number;
  if (code.IsClassCode && !f.IsProperty && f.ParamCount == 0 && !HasMark(symbol, smPublic) &&
      AnsiSameText(symbol.Name, "DESTROY"))
    code.DestroyFunction = number;
  if (c.EventProcWanted && !f.IsProperty && f.ParamCount == 4 &&
      AnsiSameText(symbol.Name, "EVENTPROC")) {
    bool matches = true;
    for (int32_t i = 1; i <= 4; ++i) {
      const TToken& p = f.Table->Item(i);
      matches = matches && p.Code == tcSimpleVar && IsByReference(p) == (i == 4);
    }
    if (matches) code.EventProcFunction = number;
  }
}

} // namespace

// The link step: the code's tables get their sizes (and never move again),
// then every cell that names a register, a temporary, a constant or a code
// position gets its address.
void LinkCode(TCompData& c) {
  TCodes& code = *c.Codes;
  code.Registers.resize(static_cast<size_t>(c.TopTable->NextRegister()));
  code.Temporaries.resize(c.Emitter.Temps.size());
  code.TopFrameSize = c.Statement.TopLoopSlots;
  code.ControlValues.resize(static_cast<size_t>(c.ControlValueLists));
  for (int32_t i = 0; i < c.RegExprSlots; ++i)
    code.RegExprs.push_back(std::make_unique<TRegExpr>());

  for (const auto& r : c.Emitter.LinkRecords) {
    if (r.Register < 0 || static_cast<size_t>(r.Register) >= code.Registers.size()) continue;
    TVar& descriptor = code.Registers[static_cast<size_t>(r.Register)];
    descriptor = TVar();
    descriptor.Kind = r.Kind;
    descriptor.V1 =
        r.Address ? r.Address
        : r.Owner && r.Target >= 0 && static_cast<size_t>(r.Target) < code.Registers.size()
            ? reinterpret_cast<intptr_t>(&code.Registers[static_cast<size_t>(r.Target)])
            : r.Target;
    descriptor.V2 = r.Word2;
    descriptor.V3 = r.Word3;
  }
  for (const auto& f : c.Emitter.RegisterFixups) {
    intptr_t* cell = code.CodeAt(f.Instruction + f.Operand);
    auto& values = f.Temporary ? code.Temporaries : code.Registers;
    if (*cell < 0 || static_cast<size_t>(*cell) >= values.size())
      throw TError("COMPILER ERROR: register out of range", kUnknownPosition);
    *cell = reinterpret_cast<intptr_t>(&values[static_cast<size_t>(*cell)]);
  }
  for (const auto& f : c.Emitter.ConstantFixups) {
    intptr_t* cell = code.CodeAt(f.Instruction + f.Operand);
    *cell = reinterpret_cast<intptr_t>(&code.Constants[static_cast<size_t>(*cell)]);
  }
  for (int32_t position : c.Emitter.Relocations) {
    intptr_t* cell = code.CodeAt(position);
    if (*cell < 0) {
      // A call of a local function not yet known when it was emitted.
      const TToken& function = c.TopTable->Item(static_cast<int32_t>(-*cell));
      *cell = function.Function && function.Function->Entry > 0 ? function.Function->Entry : 0;
    }
    *cell = reinterpret_cast<intptr_t>(code.CodeAt(static_cast<int32_t>(*cell)));
  }
  code.DebugInfo->BuildLineIndex();
}

namespace {

// The debug information's function table: a copy of each function of the
// code's own (a local function, a callback, a Class) at its number in the
// code's table, every other record left empty. Functions are called and
// found by that number (ENTER, callbacks from native code, SORT, the
// debugger's function of a line), never a variable nor a library function
// the program refers to: copying their descriptors would cost a sheet's
// one-line texts a good part of each compile.
void CopyOwnFunctions(const TTokens& tokens, TTokens& functions) {
  functions.Reserve(functions.Count() + tokens.Count());
  for (int32_t i = 1; i <= tokens.Count(); ++i) {
    const TToken& symbol = tokens.Item(i);
    functions.Add(symbol.OwnsFunction() && symbol.SymbolClass != scStandard ? symbol : TToken());
  }
}

// Empties a list for the next compile; the room a large program grew is
// given back rather than held for one-line texts.
template <typename T> void Empty(std::vector<T>& list) noexcept {
  if (list.capacity() > 1024)
    std::vector<T>().swap(list);
  else
    list.clear();
}

// The emitter's lists of plain records, kept from one compile to the next
// on this thread with the room they grew to: a sheet compiles thousands of
// one-line texts, and making these lists anew was a good part of each. A
// compile that starts while another is under way (the room is out on loan)
// makes its own.
struct TEmitterRoom {
  std::vector<TToken> Operands;
  std::vector<TCompData::TFixup> RegisterFixups, ConstantFixups;
  std::vector<TCompData::TTempEntry> Temps;
  std::vector<TCompData::TArithmeticNote> ArithmeticNotes;
  std::vector<int32_t> Relocations;

  void Exchange(TCompData::TEmitterState& e) noexcept {
    RegisterFixups.swap(e.RegisterFixups);
    ConstantFixups.swap(e.ConstantFixups);
    Temps.swap(e.Temps);
    ArithmeticNotes.swap(e.ArithmeticNotes);
    Relocations.swap(e.Relocations);
  }
  void Clear() noexcept {
    Empty(RegisterFixups);
    Empty(ConstantFixups);
    Empty(Temps);
    Empty(ArithmeticNotes);
    Empty(Relocations);
  }
};

class TEmitterRoomLoan {
 public:
  explicit TEmitterRoomLoan(TCompData& c) : c_(c), room_(Available()) {
    if (!room_) return;
    Available() = nullptr;
    room_->Exchange(c_.Emitter);
    room_->Operands.swap(c_.OperandStack);
  }
  ~TEmitterRoomLoan() {
    if (!room_) return;
    room_->Exchange(c_.Emitter);
    room_->Clear();
    // Operands a failed compile left belong to the compiler's own clean-up,
    // and their stack with them.
    if (c_.OperandStack.empty()) {
      room_->Operands.swap(c_.OperandStack);
      Empty(room_->Operands);
    }
    Available() = room_;
  }
  TEmitterRoomLoan(const TEmitterRoomLoan&) = delete;
  TEmitterRoomLoan& operator=(const TEmitterRoomLoan&) = delete;

 private:
  // The thread's room while it is not on loan; none once the thread's
  // storage is being destroyed.
  static TEmitterRoom*& Available() {
    static thread_local TEmitterRoom* available = nullptr;
    static thread_local struct TOwner {
      TEmitterRoom Room;
      TOwner() { available = &Room; }
      ~TOwner() { available = nullptr; }
    } owner;
    return available;
  }
  TCompData& c_;
  TEmitterRoom* room_;
};

TCodes* Compile(std::string_view source, std::string_view programName, uint32_t flags, bool debug,
                bool isClass, std::string_view ownClassName, int32_t expectedParameters,
                THostProcedure host, IExternalNames* externalNames, bool listingOnly) {
  TCompData c;
  TEmitterRoomLoan room(c);
  // Room for a formula's operands and fixups from the start: growing these
  // one step at a time was a good part of a short compile.
  c.OperandStack.reserve(6);
  c.Emitter.RegisterFixups.reserve(8);
  c.Emitter.ConstantFixups.reserve(8);
  c.Emitter.Temps.reserve(4);
  c.ListingOnly = listingOnly;
  c.SetSource(source.empty() ? std::string_view("0") : source);
  auto* code = new TCodes(host);
  c.Codes = code;
  // The pool moves until the link step fixes it: a few constants fit.
  code->Constants.reserve(4);
  try {
    code->DebugInfo->Source = c.Scan.Source;
    code->DebugInfo->Title = AnsiString(programName);
    c.SetResolutionSources(
        {rsStandard, rsClassMembers, rsGlobal, rsDebugger, rsLibrary, rsConstants});
    c.Flags = flags | (isClass ? 4u : 0u);
    c.OwnName = AnsiUpperCase(ownClassName);
    code->IsClassCode = isClass ? 1 : 0;
    c.DebugLookup = debug;
    c.ExternalNames = externalNames;
    c.ClassMemberReader = [](TCompData& d) { d.ResolveClassMember(); };

    c.NextToken();
    if (isClass && c.Scan.Token.Code == tkINHERITS) c.CompileInherits();
    c.CompileBlock();
    if (c.Scan.Token.Code == tkEND) {
      c.NextToken();
      if (c.Scan.Token.Code != tkEndOfText) c.Error("Syntax error");
    } else if (c.Scan.Token.Code != tkEndOfText) {
      c.Error("Syntax error");
    }
    c.CheckRegistersFreed();
    if (!c.OperandStack.empty()) c.Error("COMPILER ERROR: EXPRESSION STACK NOT EMPTY!!!");
    int32_t end = c.Emit(opEND);
    c.PatchJumps(c.Statement.ExitList, end);
    c.Statement.ExitList.clear();

    LinkCode(c);

    // The code's symbol table: what callers see of its variables.
    int32_t externals = 0;
    for (int32_t i = 1; i <= c.TopTable->Count(); ++i) {
      TToken& symbol = c.TopTable->Item(i);
      // A member taken from a base Class stays the base's: its register
      // keeps the descriptor that leads into the base instance.
      const bool inherited = HasMark(symbol, smInherited);
      if (!inherited) CreateVariableObject(c, symbol);
      if (symbol.Code == tcLocalFunction && symbol.Function && symbol.Function->IsForward)
        throw TError("Forward function not implemented (" + symbol.Name.str() + ")",
                     c.TextPosition());
      if (symbol.SymbolClass == scParameter && symbol.Code != tcLocalFunction) ++externals;
      // A local function is called by its number: its record in both tables
      // carries where its code starts.
      if (symbol.Code == tcLocalFunction && symbol.SymbolClass == scGlobal && symbol.Function &&
          !inherited) {
        symbol.Function->CodeStart =
            reinterpret_cast<intptr_t>(code->CodeAt(symbol.Function->Entry));
        NoteSpecialFunction(c, symbol, c.FunctionNumber(i));
      }
    }
    // The compiler's table goes with it: its records move rather than being
    // copied, and the debug information copies its functions from there.
    // Both tables are done growing: each gets the room its records take.
    code->Tokens->Reserve(code->Tokens->Count() + c.TopTable->Count());
    code->Tokens->TakeOver(*c.TopTable);
    CopyOwnFunctions(*code->Tokens, code->DebugInfo->Functions);
    if (flags & 1) {
      if (!(flags & 8) && externals == 0)
        throw TError("Expression with no variables", c.TextPosition());
      if (expectedParameters > 0 && expectedParameters != externals)
        throw TError(std::string(programName) + " : Interface change. Must be refreshed",
                     c.TextPosition());
    }
  } catch (...) {
    TCodes::Dispose(code);
    throw;
  }
  return code;
}

} // namespace

TCodes* CompileCode(std::string_view source, std::string_view programName, uint32_t flags,
                    bool debug, bool isClass, std::string_view ownClassName,
                    int32_t expectedParameters, THostProcedure host,
                    IExternalNames* externalNames) {
  return Compile(source, programName, flags, debug, isClass, ownClassName, expectedParameters, host,
                 externalNames, false);
}

TCodes* CompileForListing(std::string_view source, std::string_view programName,
                          THostProcedure host, IExternalNames* externalNames) {
  return Compile(source, programName, 0, false, false, {}, 0, host, externalNames, true);
}

} // namespace torvan
