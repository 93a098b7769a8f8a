// The line table a compile leaves: a run-time error names the line of the
// statement that failed, whatever follows the statement (a ";" or none, line
// breaks, the end of a block or of the text), and the debugger's stops and
// breakpoints read the same entries: a breakpoint on a line stops every
// time that line runs, and a stop there reports that line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

struct LineCase {
  const char* Source;
  const char* Message;
  int32_t Line; // the failing statement's line
};

// The same program with CR LF, CR and LF line ends.
std::string WithLineEnds(std::string text, const std::string& end) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n')
      out += end;
    else
      out += ch;
  }
  return out;
}

// Where the statement on `line` starts, each line break one character.
int32_t StatementPosition(const std::string& lfSource, int32_t line) {
  int32_t position = 0, current = 1;
  size_t i = 0;
  while (current < line && i < lfSource.size()) {
    if (lfSource[i] == '\n') ++current;
    ++position;
    ++i;
  }
  while (i < lfSource.size() && lfSource[i] == ' ') {
    ++position;
    ++i;
  }
  return position;
}

const LineCase kCases[] = {
    // No ";" before the line break, then empty lines.
    {"y := [1,2];\nz := y(5)\n\n", "(RT) Invalid array index (5). Valid range (1-2) - Line 2", 2},
    {"y := [1,2];\nz := y(5);\n\n", "(RT) Invalid array index (5). Valid range (1-2) - Line 2", 2},
    // The last statement of a function, before its END.
    {"function f(a);\n  b := [1];\n  c := b(a)\nend;\nf(3)",
     "(RT) Invalid array index (3). Valid range (1-1) - Line 3", 3},
    // The last statement of a loop's body.
    {"SET a := [1];\nfor(i, 1, 3);\n  b := a(i)\nend;\nb",
     "(RT) Invalid array index (2). Valid range (1-1) - Line 3", 3},
    // A statement over two lines: its own (first) line.
    {"y := [1,2];\nz :=\n  y(5)\n", "(RT) Invalid array index (5). Valid range (1-2) - Line 2", 2},
    // A fault inside a whole arithmetic expression (one opCALC, whose own
    // instructions then run and fail): the expression's line.
    {"a := 2; b := 0;\nx := 1;\ny := a * 3 / b + 1; y",
     "(RT) Floating point division by zero - Line 3", 3},
    {"a := 'abc';\ny := 2 * 3 + a * 2 - 1", "(RT) Invalid numeric format (abc) - Line 2", 2},
    // A statement after a declaration that writes no code.
    {"INTERN(q);\n\ny := [1]; y(4)\n", "(RT) Invalid array index (4). Valid range (1-1) - Line 3",
     3},
};

TEST(LineEntries, ARunTimeErrorNamesTheFailingStatementsLine) {
  for (const LineCase& c : kCases)
    for (const char* end : {"\r\n", "\r", "\n"}) {
      const std::string source = WithLineEnds(c.Source, end);
      TCodes* code = nullptr;
      const TRunOutcome outcome = CompileAndRun(source, "App", nullptr, 0, nullptr, true, code);
      EXPECT_EQ(outcome.Text, c.Message) << c.Source;
      EXPECT_EQ(outcome.ErrorPosition, StatementPosition(c.Source, c.Line)) << c.Source;
      TCodes::Dispose(code);
      VMStack.Reset();
    }
}

// Stops of a run with breakpoints on `lines`; each stop re-arms as the
// debugger's Run does (or, with `step`, breaks on every line as Step Over
// does at the top level).
struct TStops {
  std::vector<int32_t> Lines;
  std::string Result;
};

TStops RunWithBreaks(const std::string& source, std::initializer_list<int32_t> lines, bool step) {
  static TStops* current = nullptr;
  static bool stepping = false;
  TStops stops;
  current = &stops;
  stepping = step;
  TDBGState state;
  RunState().Debug = &state;
  state.Code = CompileCode(source, "P", 0, true, false, {}, 0, nullptr);
  TCodes& code = *state.Code;
  for (int32_t line : lines)
    code.DebugInfo->SetBreakpoint(line, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    RunState().Debug->State = 2;
    current->Lines.push_back(c.DebugInfo->CurrentLineEntry());
    int32_t line = 0, position = 0;
    c.GetSourcePos(line, position);
    EXPECT_EQ(line, current->Lines.back()) << "the stop and the error lines agree";
    c.DebugInfo->ApplyBreakpoints();
    if (stepping) c.DebugInfo->BreakInCurrentFunction(); // reads the stop's line
    RunState().Debug->State = 1;
  };
  stops.Result = code.RunToText(nullptr, 0, 0).str();
  HostHooks().EnterBreak = nullptr;
  RunState().Debug = nullptr;
  TCodes::Dispose(&code);
  VMStack.Reset();
  return stops;
}

TEST(LineEntries, ABreakpointInALoopStopsOnEveryPass) {
  for (const char* body : {"  s := s + i;\n", "  s := s + i\n", "  t := i * 2; s := s + i;\n"}) {
    const std::string source = std::string("s := 0;\nfor(i, 1, 3);\n") + body + "end;\ns";
    for (const char* end : {"\r\n", "\r"}) {
      const TStops run = RunWithBreaks(WithLineEnds(source, end), {3}, false);
      EXPECT_EQ(run.Result, "6") << body;
      EXPECT_EQ(run.Lines, (std::vector<int32_t>{3, 3, 3})) << body;
    }
  }
  // The same with a WHILE loop and inside a function.
  EXPECT_EQ(
      RunWithBreaks("i := 0;\r\nwhile (i < 3);\r\n  i := i + 1\r\nend;\r\ni", {3}, false).Lines,
      (std::vector<int32_t>{3, 3, 3}));
  EXPECT_EQ(RunWithBreaks("function f(n);\r\n  s := 0;\r\n  for(i, 1, n);\r\n    s := s + i\r\n"
                          "  end;\r\n  s\r\nend;\r\nf(2) + f(1)",
                          {4}, false)
                .Lines,
            (std::vector<int32_t>{4, 4, 4}));
}

TEST(LineEntries, StepOverStopsOnEveryLineThatRuns) {
  const TStops run =
      RunWithBreaks("s := 0;\r\nfor(i, 1, 2);\r\n  s := s + i;\r\nend;\r\ns", {3}, true);
  EXPECT_EQ(run.Result, "3");
  // From the first stop in the body: the loop's step on its END line, the
  // body again, the step, then the line after the loop.
  EXPECT_EQ(run.Lines, (std::vector<int32_t>{3, 4, 3, 4, 5}));
}

// A loop with a step of its own tests its counter as its step ends when
// nothing holds the loop's head: stepping and breakpoints still stop on
// every pass, on the body and on the END line.
TEST(LineEntries, AStepLoopStopsOnEveryPass) {
  const std::string source = "s := 0;\r\nfor(i, 1, 5, 2);\r\n  s := s + i;\r\nend;\r\ns";
  const TStops steps = RunWithBreaks(source, {3}, true);
  EXPECT_EQ(steps.Result, "9");
  EXPECT_EQ(steps.Lines, (std::vector<int32_t>{3, 4, 3, 4, 3, 4, 5}));
  const TStops ends = RunWithBreaks(source, {4}, false);
  EXPECT_EQ(ends.Result, "9");
  EXPECT_EQ(ends.Lines, (std::vector<int32_t>{4, 4, 4}));
  EXPECT_EQ(RunWithBreaks("function f(n);\r\n  s := 0;\r\n  for(i, n, 1, -3);\r\n    s := s + i\r\n"
                          "  end;\r\n  s\r\nend;\r\nf(10) + f(4)",
                          {4}, false)
                .Lines,
            (std::vector<int32_t>{4, 4, 4, 4, 4, 4}));
}

// A line that starts with a whole arithmetic expression (one opCALC)
// holds its breakpoint on that instruction: the run stops there on every
// pass and goes on with it, also when a leaf sends it to its own
// instructions; stepping passes it as one statement.
TEST(LineEntries, ABreakpointOnAWholeArithmeticExpressionStopsAndResumes) {
  for (const char* start : {"s := 0", "s := ''"}) {
    const std::string source =
        std::string(start) + ";\r\nfor(i, 1, 3);\r\n  s := s * 2 + i * 3 - 1;\r\nend;\r\ns";
    const TStops run = RunWithBreaks(source, {3}, false);
    EXPECT_EQ(run.Result, "26") << start;
    EXPECT_EQ(run.Lines, (std::vector<int32_t>{3, 3, 3})) << start;
    const TStops steps = RunWithBreaks(source, {3}, true);
    EXPECT_EQ(steps.Result, "26") << start;
    EXPECT_EQ(steps.Lines, (std::vector<int32_t>{3, 4, 3, 4, 3, 4, 5})) << start;
  }
}

// Only lines that start a statement hold a breakpoint: the empty lines
// after a statement without ";" hold none, and its own line does.
TEST(LineEntries, EveryStatementLineHoldsABreakAndEmptyLinesNone) {
  TCodes* code =
      CompileCode("y := [1,2];\r\nz := y(2)\r\n\r\n", "P", 0, false, false, {}, 0, nullptr);
  TDebugInfo& info = *code->DebugInfo;
  int32_t entry = 0;
  EXPECT_TRUE(info.FindEntry(1, false, entry));
  EXPECT_TRUE(info.FindEntry(2, false, entry));
  EXPECT_EQ(info.Item(entry).TextPos, 12);
  EXPECT_FALSE(info.FindEntry(3, false, entry));
  EXPECT_FALSE(info.FindEntry(4, false, entry));
  for (int32_t i = 1; i <= info.Count(); ++i)
    EXPECT_LE(info.Item(i).Line, 2) << i;
  TCodes::Dispose(code);
}

} // namespace
