// The debug-run bracket: a run under the debugger arms the breakpoints of
// its code and of every library function's code, and afterwards puts every
// line's own handler back, so a later normal run never stops at a stale
// break. One process-wide instance.
#pragma once

#include <atomic>
#include <functional>

namespace torvan {

class TCodes;

class TDebug {
 public:
  // What the windows do around a debug run; all may be absent.
  struct THooks {
    std::function<void(bool enabled)> EnableRunActions;
    // The debugger window shows its code as inactive.
    std::function<void()> ShowInactive;
  };

  TDebug();
  ~TDebug();
  TDebug(const TDebug&) = delete;
  TDebug& operator=(const TDebug&) = delete;

  // Runs `routine` as a debug run of `code`. Nothing happens while a debug
  // run exists (a nested one is refused). An error of the routine passes
  // on after the session is gone and the actions are enabled again.
  void RunDebugged(TCodes* code, const std::function<void()>& routine);

  // The break handler on every line carrying a breakpoint, the own handler
  // elsewhere, in Code and every library function's code.
  void ArmBreakpoints();
  // The break handler on every line of Code and of every function's code.
  void BreakEverywhere();
  // Every line's own handler, in `code` and every function's code.
  static void DisarmBreakpoints(TCodes& code);

  // Whether a debug session exists; read by the background watcher.
  static bool SessionActive() noexcept { return session_.load(std::memory_order_relaxed); }

  TCodes* Code = nullptr;
  THooks Hooks;

 private:
  static std::atomic<bool> session_;
};

// The instance made at start-up; null before and after.
TDebug* Debugger();

} // namespace torvan
