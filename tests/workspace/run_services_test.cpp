// Around script runs: the background watcher turns both Shift keys into
// "Terminated by user" and otherwise asks the run to process messages, and
// the debug-run bracket arms and disarms breakpoints over all library code.
#include "fixture.h"

#include <atomic>

#include "runtime/debuginfo.h"
#include "runtime/handler_table.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"

using namespace torvan;
using namespace torvan::test;

namespace {

std::atomic<int> pumps{0};

// A run long enough for several watcher periods of 2 ms; the run stops
// itself once it has been asked to pump `enough` times.
constexpr const char* kLongRun = "i := 0;\nwhile(i < 100000000);\n  i := i + 1;\nend;\ni";

class Watcher : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    StopRequest.Reset();
    pumps = 0;
    HostHooks().PumpMessages = [] {
      // The watcher's pump request arrives; a few are enough to know.
      if (++pumps == 3) StopRequest.Post(smDebuggerTerminate);
    };
  }
  void TearDown() override {
    HostHooks().PumpMessages = nullptr;
    StopAllowed() = false;
    StopRequest.Reset();
    WorkspaceTest::TearDown();
  }
  TRunOutcome Run() {
    TCodes* code = nullptr;
    TRunOutcome outcome = CompileAndRun(kLongRun, "Scratchpad", nullptr, 0, nullptr, true, code);
    TCodes::Dispose(code);
    return outcome;
  }
  TShiftKeyState keys;
};

TEST_F(Watcher, BothShiftKeysTerminateTheRunWhenStoppingIsAllowed) {
  keys.SetLeft(true);
  keys.SetRight(true);
  StopAllowed() = true;
  TBackProccess watcher(keys, std::chrono::milliseconds(2));
  const TRunOutcome outcome = Run();
  EXPECT_EQ(outcome.Text.str().rfind("(RT) Terminated by user - Line ", 0), 0u)
      << outcome.Text.str();
  EXPECT_EQ(pumps, 0);
}

TEST_F(Watcher, OneShiftKeyOrNoPermissionOnlyPumpsMessages) {
  const struct {
    bool left, right, allowed;
  } cases[] = {{true, false, true}, {false, true, true}, {true, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    pumps = 0;
    StopRequest.Reset();
    keys.SetLeft(c.left);
    keys.SetRight(c.right);
    StopAllowed() = c.allowed;
    TBackProccess watcher(keys, std::chrono::milliseconds(2));
    const TRunOutcome outcome = Run();
    // The run ended through the third pump, not through the Shift keys.
    EXPECT_EQ(pumps, 3) << c.left << c.right << c.allowed;
    EXPECT_EQ(outcome.Text.str().rfind("(RT) Terminated by user - Line ", 0), 0u)
        << outcome.Text.str();
  }
}

TEST_F(Watcher, NothingIsAskedOutsideARunOrDuringADebugSession) {
  TBackProccess watcher(keys, std::chrono::hours(1)); // ticks are driven by hand here
  watcher.Tick();
  EXPECT_FALSE(StopRequest.Pending()) << "no run";
  TDebug debug;
  RunState().Nesting = 1;
  debug.RunDebugged(nullptr, [&] { watcher.Tick(); });
  EXPECT_FALSE(StopRequest.Pending()) << "a debug session pumps by itself";
  watcher.Tick();
  EXPECT_EQ(StopRequest.Take(), static_cast<uint32_t>(smPumpMessages));
  RunState().Nesting = 0;
}

TEST_F(Watcher, TerminatingJoinsAtOnceWithoutWaitingForAPeriod) {
  const auto start = std::chrono::steady_clock::now();
  { TBackProccess watcher(keys, std::chrono::hours(1)); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

using DebugBracket = WorkspaceTest;

// Whether line `line` of `code` holds the break handler now.
bool Armed(TCodes& code, int32_t line) {
  int32_t entry = 0;
  EXPECT_TRUE(code.DebugInfo->FindEntry(line, false, entry));
  const TLineRecord& r = code.DebugInfo->Item(entry);
  return *code.CodeAt(r.CodePos) == HandlerTable()[kOpBreak];
}

TEST_F(DebugBracket, ArmsBreakpointsForTheRunAndDisarmsEverythingAfter) {
  TFunction* f = AddFunction("Lib", "extern(x);\ny := x + 1;\ny * 2");
  ASSERT_EQ(w.Functions.GetCode("Lib"), 1);
  TCodes* code =
      CompileCode("a := 1;\nb := Lib(a);\nb", "Application A", 0, false, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(2, false, true);
  f->Code->DebugInfo->SetBreakpoint(3, false, true);

  TDebug debug;
  std::vector<std::string> events;
  debug.Hooks.EnableRunActions = [&](bool on) { events.push_back(on ? "enable" : "disable"); };
  debug.Hooks.ShowInactive = [&] { events.push_back("inactive"); };
  bool nestedRan = false;
  debug.RunDebugged(code, [&] {
    EXPECT_NE(RunState().Debug, nullptr);
    EXPECT_TRUE(Armed(*code, 2));
    EXPECT_FALSE(Armed(*code, 1));
    EXPECT_TRUE(Armed(*f->Code, 3)) << "library code is armed too";
    EXPECT_FALSE(Armed(*f->Code, 2));
    debug.BreakEverywhere();
    EXPECT_TRUE(Armed(*code, 1));
    EXPECT_TRUE(Armed(*f->Code, 2));
    debug.RunDebugged(code, [&] { nestedRan = true; });
  });
  EXPECT_FALSE(nestedRan) << "a nested debug run is refused";
  EXPECT_EQ(RunState().Debug, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"disable", "enable", "inactive"}));
  for (int32_t line : {1, 2, 3})
    EXPECT_FALSE(Armed(*code, line)) << line;
  for (int32_t line : {2, 3})
    EXPECT_FALSE(Armed(*f->Code, line)) << line;
  EXPECT_TRUE(code->DebugInfo->HasBreakpoint(2, false)) << "the breakpoints themselves stay";

  // An error of the routine passes on after the session is gone.
  EXPECT_EQ(MessageOf([&] { debug.RunDebugged(code, [] { throw Exception("boom"); }); }), "boom");
  EXPECT_EQ(RunState().Debug, nullptr);
  EXPECT_FALSE(TDebug::SessionActive());

  // A normal run disarms stale breaks through the entry points' hook.
  f->Code->DebugInfo->BreakEverywhere();
  TRunOutcome outcome =
      CompileAndRun("unused: the code is reused", "x", nullptr, 0, nullptr, true, code);
  EXPECT_FALSE(Armed(*f->Code, 2));
  EXPECT_EQ(outcome.Text, "4");
  TCodes::Dispose(code);
}

} // namespace
