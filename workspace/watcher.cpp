/*
 * Runs a timed thread whose ticks post requests to a running script. Terminate sets a flag under
 * the mutex and signals the condition variable, so a waiting thread ends at once instead of
 * sitting out its period.
 */
#include "workspace/watcher.h"

#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "workspace/debug_run.h"

namespace torvan {

std::atomic<bool>& StopAllowed() {
  static std::atomic<bool> allowed{false};
  return allowed;
}

TBackProccess::TBackProccess(const IShiftKeys& keys, std::chrono::milliseconds period)
    : keys_(keys), period_(period) {
  thread_ = std::thread([this] { Execute(); });
}

TBackProccess::~TBackProccess() {
  Terminate();
}

void TBackProccess::Terminate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
  // After the first join the thread is no longer joinable, so the destructor may follow an
  // explicit Terminate.
  if (thread_.joinable()) thread_.join();
}

void TBackProccess::Execute() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return terminated_; })) {
    // Tick runs without the lock, so Terminate can set its flag meanwhile.
    lock.unlock();
    Tick();
    lock.lock();
  }
}

void TBackProccess::Tick() {
  if (RunState().Nesting.load(std::memory_order_relaxed) == 0) return;
  // Termination also applies in a debug session; only the pump request is held back there.
  if (keys_.LeftShiftDown() && keys_.RightShiftDown() &&
      StopAllowed().load(std::memory_order_relaxed)) {
    StopRequest.Post(smTerminate);
  } else if (!TDebug::SessionActive()) {
    // The virtual machine processes the GUI's pending messages at its next
    // loop head; a debug session has its own message loop.
    StopRequest.Post(smPumpMessages);
  }
}

} // namespace torvan
