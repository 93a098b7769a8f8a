#include "runtime/run_state.h"

#include <cstdio>

#include "runtime/errors.h"
#include "runtime/host_hooks.h"
#include "runtime/live_counters.h"

namespace torvan {

void PostRunError(const std::string& message) noexcept {
  TRunState& s = RunState();
  if (s.Nesting > 0) {
    if (!s.HasPendingError) {
      try {
        s.PendingError = message;
        s.HasPendingError = true;
      } catch (...) {
      }
    }
    return;
  }
  // No run will end to raise it: it is reported where errors without a run
  // go (a message box in the program), never thrown from a clean-up path.
  try {
    if (HostHooks().ReportError)
      HostHooks().ReportError(message);
    else
      std::fprintf(stderr, "%s\n", message.c_str());
  } catch (...) {
  }
}

void ClearPendingRunError() noexcept {
  RunState().HasPendingError = false;
  RunState().PendingError.clear();
}

void RaisePendingRunError() {
  TRunState& s = RunState();
  if (!s.HasPendingError) return;
  std::string message = std::move(s.PendingError);
  ClearPendingRunError();
  RaiseRuntimeError(message, true);
}

TLiveCounters& LiveCounters() {
  static TLiveCounters counters;
  return counters;
}

} // namespace torvan
