// Stop requests: how the background watcher and the debugger window ask a
// running script to stop or to let the windows breathe. The requester writes
// the mode first and the flag second; the executor reads the flag (relaxed,
// once per instruction) and the mode only when the flag is set.
#pragma once

#include <atomic>
#include <cstdint>

namespace torvan {

enum TStopMode : uint32_t {
  smNone = 0,
  smTerminate = 1,         // the user held both Shift keys
  smPumpMessages = 2,      // process pending window messages, then go on
  smDebuggerTerminate = 3, // the debugger's stop command
  smSingleStep = 4,        // end the nested execution after one instruction
};

class TStopRequest {
 public:
  // Posts a request. A pending terminate is never replaced by the
  // watcher's periodic request to pump messages.
  void Post(uint32_t mode) noexcept;
  bool Pending() const noexcept { return flag_.load(std::memory_order_relaxed) != 0; }
  uint32_t Mode() const noexcept { return mode_.load(std::memory_order_acquire); }
  // Takes the pending request: clears the flag and returns the mode.
  uint32_t Take() noexcept;
  // The flag itself, for the executor's loop head.
  const std::atomic<uint8_t>& FlagWord() const noexcept { return flag_; }
  void Reset() noexcept;

 private:
  std::atomic<uint8_t> flag_{0};
  std::atomic<uint32_t> mode_{smNone};
};

extern TStopRequest StopRequest;

// Entered from the loop head while the stop flag is set: terminate requests
// raise "Terminated by user"; a pump request processes messages and goes
// on; anything else leaves the flag set.
void CheckStopRequest();

} // namespace torvan
