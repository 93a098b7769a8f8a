#include "runtime/stop.h"

#include "runtime/errors.h"
#include "runtime/host_hooks.h"

namespace torvan {

TStopRequest StopRequest;

void TStopRequest::Post(uint32_t mode) noexcept {
  uint32_t current = mode_.load(std::memory_order_acquire);
  do {
    if (mode == smPumpMessages && (current == smTerminate || current == smDebuggerTerminate))
      return;
  } while (!mode_.compare_exchange_weak(current, mode, std::memory_order_acq_rel));
  flag_.store(1, std::memory_order_release);
}

uint32_t TStopRequest::Take() noexcept {
  // The flag first: a request posted between the two steps keeps its flag
  // and is seen at the next instruction.
  flag_.store(0, std::memory_order_relaxed);
  return mode_.exchange(smNone, std::memory_order_acq_rel);
}

void TStopRequest::Reset() noexcept {
  flag_.store(0, std::memory_order_relaxed);
  mode_.store(smNone, std::memory_order_relaxed);
}

void CheckStopRequest() {
  uint32_t mode = StopRequest.Take();
  switch (mode) {
  case smTerminate:
  case smDebuggerTerminate: RaiseRuntimeError("Terminated by user");
  case smPumpMessages:
    if (HostHooks().PumpMessages) HostHooks().PumpMessages();
    return;
  case smNone: return; // taken by someone else meanwhile
  default:
    // Not ours to act on (a single-step request): leave it standing.
    StopRequest.Post(mode);
    return;
  }
}

} // namespace torvan
