// The background watcher: a thread that wakes every two seconds while the
// program runs. During a script run it asks the virtual machine to process
// pending window messages (so a long run keeps the window alive), or, when
// the user holds both Shift keys and may stop runs, to terminate the run
// with "Terminated by user". It never touches a window.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace torvan {

// The state of the two Shift keys; the windows keep it from key events.
class IShiftKeys {
 public:
  virtual ~IShiftKeys() = default;
  virtual bool LeftShiftDown() const = 0;
  virtual bool RightShiftDown() const = 0;
};

class TShiftKeyState : public IShiftKeys {
 public:
  void SetLeft(bool down) noexcept { left_.store(down, std::memory_order_relaxed); }
  void SetRight(bool down) noexcept { right_.store(down, std::memory_order_relaxed); }
  bool LeftShiftDown() const override { return left_.load(std::memory_order_relaxed); }
  bool RightShiftDown() const override { return right_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> left_{false}, right_{false};
};

// Set by the main window while the user may stop a run from the keyboard.
std::atomic<bool>& StopAllowed();

class TBackProccess {
 public:
  explicit TBackProccess(const IShiftKeys& keys,
                         std::chrono::milliseconds period = std::chrono::milliseconds(2000));
  // Stops and joins the thread.
  ~TBackProccess();
  TBackProccess(const TBackProccess&) = delete;
  TBackProccess& operator=(const TBackProccess&) = delete;

  // Tells the thread to end and waits for it.
  void Terminate();
  // One tick's decision (what the thread does each period).
  void Tick();

 private:
  void Execute();

  const IShiftKeys& keys_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

} // namespace torvan
