/*
 * Checks the table that ties source statements to compiled cells, and the breakpoints and stepping
 * built on it. The fixture lays out cells by hand and runs none of them; a breakpoint shows as a
 * statement's first cell holding the break handler in place of its own. Lookups go from a line or
 * a cell address to a 1-based entry. The handler table and RunState().Debug are global, so tests
 * that change them must put them back. Two smaller groups cover listeners for the end of a code
 * and the counting of text lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/handler_table.h"
#include "runtime/run_state.h"

using namespace torvan;

namespace {

// A program of five statements emitted as the compiler would: a record at
// each statement start, then its cells (handler word first). Lines:
// 1: top, 2: two statements, 4-5: the body of a local function, 7: top.
class LineTable : public ::testing::Test {
 protected:
  THandlerTable savedHandlers;
  TCodes code;
  std::vector<TCodeCell> compiled;
  TLFunction* function = nullptr;

  void SetUp() override {
    savedHandlers = HandlerTable();
    // Made-up but distinct words: cells are only compared, never executed, and each opcode must be
    // recognisable by its value.
    for (int op = 1; op <= kOpcodeCount; ++op)
      HandlerTable().Entries[op] = 0x1000 + op;
    code.DebugInfo->Source = "x := 1\ry := 2; z := 3\r\rFUNCTION f\r  f := 1\rEND\rf()";
    struct Statement {
      int line, position, opcode, cells;
    };
    // The cell counts 3, 3, 2, 3, 2 put the statement starts at cells 0, 3, 6, 8 and 11, with 13
    // cells in all. The tests below use these numbers directly.
    for (Statement s :
         {Statement{1, 0, 4, 3}, {2, 7, 4, 3}, {2, 15, 1, 2}, {5, 34, 4, 3}, {7, 47, 80, 2}}) {
      // Must come before the statement's first cell is added, since AddLine is given no cell
      // number and the record stands for the cell that follows.
      code.DebugInfo->AddLine(s.line, s.position, static_cast<uint16_t>(s.opcode));
      int first = code.AddEmpty() - 1;
      *code.CodeAt(first) = HandlerTable()[s.opcode];
      for (int k = 1; k < s.cells; ++k)
        *code.CodeAt(code.AddEmpty() - 1) = 0x5000 + k;
    }
    code.DebugInfo->BuildLineIndex();
    TToken f;
    f.Name = "f";
    f.Code = tcLocalFunction;
    TLFunction descriptor;
    descriptor.StartLine = 4;
    descriptor.EndLine = 6;
    f.Function = &descriptor;
    code.DebugInfo->Functions.Add(f); // the table keeps its own copy
    // The descriptor is a local of this function, so the token's pointer to it is dropped before
    // either goes out of scope.
    f.Function = nullptr;
    // A copy of the cells without breakpoints, against which a test can prove that every handler
    // came back.
    compiled.assign(code.CodeStart(), code.CodeStart() + code.CodeSize());
  }
  void TearDown() override { HandlerTable() = savedHandlers; }

  intptr_t Address(int cell) { return reinterpret_cast<intptr_t>(code.CodeAt(cell)); }
  bool Armed(int cell) { return *code.CodeAt(cell) == HandlerTable()[kOpBreak]; }
};

TEST_F(LineTable, FindsStatementsByLineAndByPosition) {
  int32_t entry = 0;
  EXPECT_TRUE(code.DebugInfo->FindEntry(2, false, entry));
  EXPECT_EQ(entry, 3) << "two statements on one line: the later one";
  EXPECT_FALSE(code.DebugInfo->FindEntry(3, false, entry)) << "an empty line";
  EXPECT_FALSE(code.DebugInfo->FindEntry(99, false, entry)) << "beyond the source";
  EXPECT_FALSE(code.DebugInfo->FindEntry(-1, false, entry));

  // An address succeeds only at a statement's first cell. Inside a statement the result is false,
  // yet entry is still set to the statement around it: cell 4 gives entry 2.
  EXPECT_TRUE(code.DebugInfo->FindEntry(Address(3), true, entry));
  EXPECT_EQ(entry, 2);
  EXPECT_FALSE(code.DebugInfo->FindEntry(Address(4), true, entry));
  EXPECT_EQ(entry, 2) << "the statement containing the cell";
  // Cell 13 is one past the last, and the last statement is reported.
  EXPECT_FALSE(code.DebugInfo->FindEntry(Address(13), true, entry));
  EXPECT_EQ(entry, 5);
}

TEST_F(LineTable, SourcePositionOfAnInstructionInsideAStatement) {
  int32_t line = -1, position = -1;
  EXPECT_FALSE(code.GetSourcePos(line, position)) << "not running";
  code.Running.IP = code.CodeAt(7);
  ASSERT_TRUE(code.GetSourcePos(line, position));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(position, 15);
}

TEST_F(LineTable, BreakpointsCostOnlyTheHandlerWordAndComeOffCleanly) {
  code.DebugInfo->SetBreakpoint(2, false, true);
  code.DebugInfo->SetBreakpoint(Address(11), true, true);
  code.DebugInfo->SetBreakpoint(Address(1), true, true); // not a statement start
  EXPECT_TRUE(Armed(6));
  EXPECT_TRUE(Armed(11));
  EXPECT_FALSE(Armed(0));
  EXPECT_FALSE(Armed(1));
  EXPECT_TRUE(code.DebugInfo->HasBreakpoint(2, false));
  EXPECT_FALSE(code.DebugInfo->HasBreakpoint(1, false));

  code.DebugInfo->ClearAllBreaks(); // run without stops: flags kept
  EXPECT_FALSE(Armed(6));
  code.DebugInfo->ApplyBreakpoints();
  EXPECT_TRUE(Armed(6));
  code.DebugInfo->BreakEverywhere();
  code.DebugInfo->SetBreakpoint(7, false, false);
  EXPECT_TRUE(Armed(0));
  EXPECT_FALSE(Armed(11)) << "switched off: its own handler again";

  code.DebugInfo->ClearAllBreaks();
  code.DebugInfo->RemoveBreakpoints();
  EXPECT_EQ(std::vector<TCodeCell>(code.CodeStart(), code.CodeStart() + code.CodeSize()), compiled);
  EXPECT_FALSE(code.DebugInfo->HasBreakpoint(2, false));
}

TEST_F(LineTable, StepOverStopsOnlyInTheCurrentFunctionAndTheTopLevel) {
  EXPECT_EQ(code.DebugInfo->FunctionAt(5), 1);
  EXPECT_EQ(code.DebugInfo->FunctionAt(2), 0);

  TDBGState debug;
  debug.State = 2;
  RunState().Debug = &debug;
  code.Running.RunDepth = 1;
  code.Running.IP = code.CodeAt(1); // stepping on line 1, at the top level
  EXPECT_EQ(code.DebugInfo->CurrentLineEntry(), 1);
  code.DebugInfo->BreakInCurrentFunction();
  EXPECT_TRUE(Armed(0));
  EXPECT_TRUE(Armed(3));
  EXPECT_FALSE(Armed(8)) << "the function's body runs through";
  EXPECT_TRUE(Armed(11));

  code.DebugInfo->ClearAllBreaks();
  code.Running.IP = code.CodeAt(9); // stepping inside the function
  code.DebugInfo->BreakInCurrentFunction();
  EXPECT_TRUE(Armed(8));
  // The top level is armed as well, so a step that leaves the function stops in the code after it.
  EXPECT_TRUE(Armed(0));

  debug.State = 1;
  EXPECT_EQ(code.DebugInfo->CurrentLineEntry(), 0) << "not stepping";
  // debug is a local, so the global pointer must not outlast this test.
  RunState().Debug = nullptr;
  code.Running.RunDepth = 0;
  code.Running.IP = nullptr;
  code.DebugInfo->ClearAllBreaks();
}

TEST_F(LineTable, DestroyingTheTablePutsEveryHandlerBack) {
  auto* other = new TCodes;
  other->DebugInfo->AddLine(1, 0, 4);
  *other->CodeAt(other->AddEmpty() - 1) = HandlerTable()[4];
  other->DebugInfo->BuildLineIndex();
  other->DebugInfo->SetBreakpoint(1, false, true);
  EXPECT_EQ(*other->CodeAt(0), HandlerTable()[kOpBreak]);
  delete other->DebugInfo;
  // A fresh table takes the place of the deleted one, so that other does not keep a dangling
  // pointer when it is deleted.
  other->DebugInfo = new TDebugInfo(other);
  EXPECT_EQ(*other->CodeAt(0), HandlerTable()[4]);
  delete other;
}

TEST_F(LineTable, ArrayLoopsAreFoundByNameAndPosition) {
  code.DebugInfo->AddArrFor("item", 1, 2, 20, 10);
  // Position 15 lies between the 10 and 20 given to AddArrFor, and 21 lies beyond them.
  ASSERT_NE(code.DebugInfo->FindArrFor("item", 15), nullptr);
  EXPECT_EQ(code.DebugInfo->FindArrFor("item", 15)->Value2, 2);
  EXPECT_EQ(code.DebugInfo->FindArrFor("ITEM", 15), nullptr) << "names compare exactly";
  EXPECT_EQ(code.DebugInfo->FindArrFor("item", 21), nullptr);
}

// Outside a debug session a gutter click marks the line only: a run in
// progress keeps its own handlers until the next session arms the marks.
TEST_F(LineTable, AMarkWithoutItsHandlerWaitsForTheNextArming) {
  TDebugInfo& info = *code.DebugInfo;
  info.SetBreakpointFlag(5, false, true);
  EXPECT_TRUE(info.HasBreakpoint(5, false));
  EXPECT_FALSE(Armed(8)) << "the handler stays";
  info.SetBreakpointFlag(3, false, true); // no statement there: nothing
  EXPECT_FALSE(info.HasBreakpoint(3, false));
  info.ApplyBreakpoints();
  EXPECT_TRUE(Armed(8));
  info.SetBreakpointFlag(5, false, false);
  EXPECT_FALSE(info.HasBreakpoint(5, false));
  EXPECT_TRUE(Armed(8)) << "taken off at the next arming";
  info.ApplyBreakpoints();
  EXPECT_FALSE(Armed(8));
}

// A window that shows a code it does not own hears of its end, also when
// the end waited for a run of the code to finish.
TEST(CodeDisposal, ListenersHearOfEveryCodesEndUntilTheyForget) {
  std::vector<const TCodes*> ended;
  const int32_t id = TCodes::ListenDisposal([&](const TCodes& c) { ended.push_back(&c); });
  auto* first = new TCodes;
  TCodes::Dispose(first);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], first);
  auto* running = new TCodes;
  running->Running.RunDepth = 1;
  TCodes::Dispose(running); // waits for its run
  EXPECT_EQ(ended.size(), 1u);
  running->Running.RunDepth = 0;
  delete running; // what the end of the run does
  EXPECT_EQ(ended.size(), 2u);
  // The listener writes to a local vector, so it has to be removed before the test returns.
  TCodes::ForgetDisposal(id);
  TCodes::Dispose(new TCodes);
  EXPECT_EQ(ended.size(), 2u);
}

// A line end opens a new line even when no text follows, so "a\nb\nc\n" counts 4 and an empty text
// 1. The pair \r\n counts once.
TEST(TextLines, CountAlikeForEveryLineEnd) {
  EXPECT_EQ(CountTextLines(""), 1);
  EXPECT_EQ(CountTextLines("a\rb\rc"), 3);
  EXPECT_EQ(CountTextLines("a\r\nb\r\nc"), 3);
  EXPECT_EQ(CountTextLines("a\nb\nc\n"), 4);
}

} // namespace
