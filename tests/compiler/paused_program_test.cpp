// Texts evaluated at a breakpoint (the debugger's watches) see the stopped
// program: the locals and parameters of the function it stopped in, live,
// then the program's variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "compiler/paused_program.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

struct TStop {
  int32_t Line;
  std::vector<std::string> Values;
};

std::vector<std::string> watches;
std::vector<TStop> stops;

void EvaluateWatches(TCodes& code) {
  int32_t line = 0, position = 0;
  code.GetSourcePos(line, position);
  // The debugger stands at the line: its state says so while it evaluates.
  TDBGState& debug = *RunState().Debug;
  const int32_t state = debug.State;
  debug.State = 2;
  TStop stop{line, {}};
  {
    TPausedProgramScope paused;
    for (const std::string& watch : watches) {
      const TRunOutcome outcome = EvaluateExpressionText(watch, nullptr, 0);
      stop.Values.push_back(outcome.Text.str());
    }
  }
  debug.State = state;
  stops.push_back(stop);
}

std::string RunWithBreaks(const char* source, std::initializer_list<int32_t> lines) {
  stops.clear();
  TDBGState state;
  RunState().Debug = &state;
  TCodes* code = CompileCode(source, "P", 0, true, false, {}, 0, nullptr);
  for (int32_t line : lines)
    code->DebugInfo->SetBreakpoint(line, false, true);
  HostHooks().EnterBreak = EvaluateWatches;
  const std::string result = code->RunToText(nullptr, 0, 0).str();
  HostHooks().EnterBreak = nullptr;
  RunState().Debug = nullptr;
  TCodes::Dispose(code);
  VMStack.Reset();
  return result;
}

TEST(PausedProgram, WatchesSeeTheStoppedFunctionsLocalsParametersAndTheProgramsVariables) {
  watches = {"l + p", "p", "g * 10", "SIZE(nums)", "nothing_here"};
  const std::string result = RunWithBreaks("g := 7;\n"
                                           "SET nums := [1, 2, 3];\n"
                                           "function f(p);\n"
                                           "l := p * 2;\n"
                                           "l + 1;\n"
                                           "end;\n"
                                           "f(5) + f(1)",
                                           {5, 7});
  EXPECT_EQ(result, "14");
  ASSERT_EQ(stops.size(), 3u);
  // The top-level stop comes first: no function's names there.
  EXPECT_EQ(stops[0].Line, 7);
  EXPECT_NE(stops[0].Values[0].find('l'), std::string::npos) << stops[0].Values[0];
  EXPECT_EQ(stops[0].Values[2], "70");
  EXPECT_EQ(stops[0].Values[3], "3");
  // In f, each call its own live values.
  EXPECT_EQ(stops[1].Line, 5);
  EXPECT_EQ(stops[1].Values[0], "15");
  EXPECT_EQ(stops[1].Values[1], "5");
  EXPECT_EQ(stops[1].Values[2], "70");
  EXPECT_EQ(stops[2].Values[0], "3");
  EXPECT_EQ(stops[2].Values[1], "1");
  // An unknown name is the compiler's message.
  EXPECT_FALSE(stops[1].Values[4].empty());
  EXPECT_EQ(NameSources().PausedProgram, nullptr) << "the scope took the lookup away";
}

// A watch that writes a local writes the live variable: the run goes on
// with it.
TEST(PausedProgram, AWatchThatAssignsChangesTheStoppedRun) {
  watches = {"l := 100"};
  EXPECT_EQ(RunWithBreaks("function f(p);\nl := p;\nl + 1;\nend;\nf(2)", {3}), "101");
}

} // namespace
