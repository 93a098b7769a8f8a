// Process-wide state of script runs: the running code, the nesting of runs,
// the error a run leaves pending for its end, and the debugger's state
// while a debug run is active. Used on the GUI thread; the background
// watcher only reads the nesting.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace torvan {

class TCodes;

// The state of one debug run; exists only while a debug run is active.
struct TDBGState {
  TCodes* Code = nullptr; // the code of the debug run
  int32_t State = 1;      // 1 running to the next breakpoint, 2 stepping
  uint8_t SuppressBreak = 0;
  int32_t StateWord = 0;
  bool Compiling = false; // a text is being compiled against the stopped program
};

struct TRunState {
  TCodes* CurrentCode = nullptr;
  // Written on the GUI thread only; the background watcher reads it.
  std::atomic<int32_t> Nesting{0};
  TDBGState* Debug = nullptr;

  // An error that could not be raised where it happened (a failing DESTROY
  // during clean-up); raised when the outermost run ends.
  bool HasPendingError = false;
  std::string PendingError;
};

// The process's one record (an inline function's static: one instance, and
// no call on the paths that read it per instruction or per callback).
inline TRunState& RunState() {
  static TRunState state;
  return state;
}

// Records `message` as the pending error of the runs in progress (unless one
// is already pending); with no run active, reports it at once.
void PostRunError(const std::string& message) noexcept;
// At the start of an outermost run: forget an old pending error.
void ClearPendingRunError() noexcept;
// At the end of an outermost run: raises the pending error, if any, as a
// run-time error, and forgets it.
void RaisePendingRunError();

} // namespace torvan
