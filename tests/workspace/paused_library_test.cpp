// Watches at a breakpoint of a program that calls a library function: the
// names of the library function's parameters and locals belong to its own
// frame, never to the program's stop.
#include "fixture.h"

#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/paused_program.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"

namespace torvan::test {
namespace {

std::vector<std::string> watches;
std::vector<std::vector<std::string>> stops;

void EvaluateWatches(TCodes&) {
  TDBGState& debug = *RunState().Debug;
  const int32_t state = debug.State;
  debug.State = 2;
  std::vector<std::string> values;
  {
    TPausedProgramScope paused;
    for (const std::string& watch : watches)
      values.push_back(EvaluateExpressionText(watch, nullptr, 0).Text.str());
  }
  debug.State = state;
  stops.push_back(values);
}

using PausedLibrary = WorkspaceTest;

TEST_F(PausedLibrary, ALibraryFunctionsNamesAreNotTheStoppedPrograms) {
  AddFunction("Lib", "extern(x);\ny := x + 1;\ny * 2");
  TCodes* code = CompileCode("a := 1;\nb := Lib(a);\nb + a", "P", 0, true, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(2, false, true);
  code->DebugInfo->SetBreakpoint(3, false, true);
  watches = {"a * 10", "x", "y"};
  stops.clear();
  TDBGState state;
  RunState().Debug = &state;
  HostHooks().EnterBreak = EvaluateWatches;
  const std::string result = code->RunToText(nullptr, 0, 0).str();
  HostHooks().EnterBreak = nullptr;
  RunState().Debug = nullptr;
  TCodes::Dispose(code);
  EXPECT_EQ(result, "5");
  ASSERT_EQ(stops.size(), 2u);
  for (const auto& values : stops) {
    EXPECT_EQ(values[0], "10");
    // Unknown in the program: the compiler's message, not a slot of
    // another frame.
    EXPECT_EQ(values[1], "Variable used before initialization(x)");
    EXPECT_EQ(values[2], "Variable used before initialization(y)");
  }
}

} // namespace
} // namespace torvan::test
