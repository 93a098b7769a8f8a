// What the debugger costs when it does not stop: a 10^7-step loop run
// normally and as a debug run with a breakpoint on a line it never
// reaches; and the code view's line info (can hold, mark) for every line
// of a 10,000-line program, as one full repaint of the gutter asks it.
//
//   torvan-bench-debugger
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/debugger_model.h"
#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/vmstack.h"
#include "workspace/debug_run.h"
#include "workspace/workspace.h"

using namespace torvan;

namespace {

// Elapsed seconds on the steady clock, which does not jump when the system time is set.
double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A view that ignores what it is told and answers with row 0 and no open watch editor, so the
// model can be asked for line info without a window or its painting in the figure.
struct TNoView : IDebuggerWindowView {
  void SetCaption(std::string_view) override {}
  void EnableRunActions(bool) override {}
  void SetSourceText(std::string_view) override {}
  void GotoLine(int32_t) override {}
  void Rehighlight() override {}
  void ShowWatches() override {}
  void ShowWatchResult(int32_t) override {}
  int32_t CurrentWatchRow() const override { return 0; }
  void SetCurrentWatchRow(int32_t) override {}
  bool WatchEditorOpenOn(int32_t) const override { return false; }
  void SetWatchEditorCaret(int32_t) override {}
  void ShowWindow() override {}
  // Returns at once without calling the function it is given, so nothing waits for a user.
  void WaitForCommand(const std::function<bool()>&) override {}
  void GetGeometry(TDebuggerSection&) const override {}
  void SetGeometry(const TDebuggerSection&) override {}
};

} // namespace

int main() {
  InitStandardSymbols();
  TWorkspace workspace;
  TDebug debug;
  // The sum ends at 10000000 * 10000001 / 2 = 50000005000000, so s < 0 is false and the body of
  // the IF never runs.
  const char* loop = "s := 0;\r\n"
                     "for(i, 1, 10000000);\r\n"
                     "  s := s + i;\r\n"
                     "end;\r\n"
                     "if(s < 0);\r\n"
                     "  s := -1;\r\n"
                     "end;\r\n"
                     "s";
  TCodes* code = CompileCode(loop, "Loop", 0, true, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpointFlag(6, false, true);

  // Alternating, best of five each: the machine's noise hits both alike.
  std::string normal, debugged;
  // Larger than a real run takes, so the first round replaces both.
  double normalTime = 1e9, debugTime = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    normal = code->RunToText(nullptr, 0, 0).str();
    normalTime = std::min(normalTime, Seconds(start));
    start = std::chrono::steady_clock::now();
    // The lambda runs the same compiled code as the normal run and keeps its text, which the exit
    // code compares at the end.
    debug.RunDebugged(code, [&] { debugged = code->RunToText(nullptr, 0, 0).str(); });
    debugTime = std::min(debugTime, Seconds(start));
  }
  TCodes::Dispose(code);

  std::string big;
  for (int i = 1; i <= 10000; ++i)
    big += "x" + std::to_string(i % 50) + " := " + std::to_string(i) + ";\r\n";
  big += "0";
  TCodes* bigCode = CompileCode(big, "Big", 0, true, false, {}, 0, nullptr);
  for (int line = 1; line <= 10000; line += 7)
    bigCode->DebugInfo->SetBreakpointFlag(line, false, true);
  TNoView view;
  TDebuggerModel model(workspace, view);
  model.ShowCodeAndWindow(*bigCode);
  const int rounds = 20;
  // Summed and printed so that the results of the calls are used and the loop keeps its work.
  int64_t marks = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (int32_t line = 1; line <= 10001; ++line) {
      bool canHold = false;
      int32_t mode = 0;
      model.LineInfo(line, canHold, mode);
      marks += mode + (canHold ? 1 : 0);
    }
  // The mean over the 20 rounds, unlike the best-of-five times above.
  const double infoTime = Seconds(start) / rounds;
  TCodes::Dispose(bigCode);

  std::printf("loop of 10^7 steps, normal run: %.3f s (%s)\n", normalTime, normal.c_str());
  std::printf("same loop, debug run, breakpoint never reached: %.3f s (%s), %.2fx\n", debugTime,
              debugged.c_str(), debugTime / normalTime);
  // infoTime is in seconds for one pass over 10,001 lines: 0.001 would print as 1.000 ms and about
  // 100 ns a line.
  std::printf("line info for all lines of a 10,000-line program: %.3f ms (%.1f ns a line; %lld)\n",
              infoTime * 1e3, infoTime * 1e9 / 10001, static_cast<long long>(marks));
  // Fails when the debug run gives another result than the normal run.
  return normal == debugged ? 0 : 1;
}
