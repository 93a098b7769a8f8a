#include "platform/faultguard.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <memory>
#include <mutex>
#include <new>

#include "platform/sanitizers.h"

#ifdef TORVAN_ASAN
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#endif

namespace torvan {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = 4;
constexpr unsigned kAllSignals = 0xF;
constexpr unsigned kBusOnly = 1u << 1;

int SignalIndex(int signal) noexcept {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return i;
  return -1;
}

// One guarding frame on this thread's chain; the innermost one decides.
struct TGuardFrame {
  sigjmp_buf Env;
  TFault Fault;
  TGuardFrame* Outer = nullptr;
  unsigned Signals = 0; // bits by SignalIndex; 0 for a pause
};

thread_local TGuardFrame* tInnermost = nullptr;

struct THandlerUse {
  int Users = 0;
  struct sigaction Previous {};
};

std::mutex gHandlersLock;
THandlerUse gHandlers[kSignalCount];

void OnFault(int signal, siginfo_t* info, void* context) {
  const int index = SignalIndex(signal);
  TGuardFrame* frame = tInnermost;
  if (frame && index >= 0 && (frame->Signals & (1u << index)) && info->si_code > 0) {
    frame->Fault.Signal = signal;
    frame->Fault.Address = reinterpret_cast<uintptr_t>(info->si_addr);
#if defined(__x86_64__) && defined(REG_ERR)
    // Bit 1 of the page-fault error code: the access was a write.
    if (signal == SIGSEGV && context)
      frame->Fault.Write = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
    siglongjmp(frame->Env, 1);
  }
  // Not a fault of guarded work: whoever handled the signal before us.
  if (index < 0) return;
  const struct sigaction& previous = gHandlers[index].Previous;
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The default action: a fault happens again on return, a sent signal is
  // sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (info->si_code <= 0) raise(signal);
}

void Acquire(unsigned signals) noexcept {
  std::lock_guard<std::mutex> lock(gHandlersLock);
  for (int i = 0; i < kSignalCount; ++i) {
    if (!(signals & (1u << i)) || gHandlers[i].Users++ > 0) continue;
    struct sigaction ours {};
    ours.sa_sigaction = OnFault;
    // SA_NODEFER: a guard that does not restore the signal mask (the light
    // one) leaves the signal unblocked after jumping out of the handler.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    sigaction(kSignals[i], &ours, &gHandlers[i].Previous);
  }
}

void Release(unsigned signals) noexcept {
  std::lock_guard<std::mutex> lock(gHandlersLock);
  for (int i = 0; i < kSignalCount; ++i) {
    if (!(signals & (1u << i)) || gHandlers[i].Users == 0 || --gHandlers[i].Users > 0) continue;
    sigaction(kSignals[i], &gHandlers[i].Previous, nullptr);
  }
}

// The alternate stack of this thread's guarded calls: a fault may come
// from a library that ran out of stack. It is set up at the thread's first
// guarded call and kept until the thread ends: setting and restoring it
// around every call took three system calls. A stack already there that is
// as large as ours (a sanitizer's) is used as it is.
constexpr size_t kAltStackSize = 256 * 1024;

struct TThreadAltStack {
  std::unique_ptr<char[]> Memory;
  bool Checked = false;
  bool Ours = false;
  stack_t Previous{};
  TThreadAltStack() = default;
  TThreadAltStack(const TThreadAltStack&) = delete;
  TThreadAltStack& operator=(const TThreadAltStack&) = delete;
  ~TThreadAltStack() {
    // The memory goes with the thread: the stack it had before comes back.
    if (!Ours) return;
    if (Previous.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    } else {
      sigaltstack(&Previous, nullptr);
    }
  }
};

void EnsureAltStack() noexcept {
  thread_local TThreadAltStack alt;
  if (alt.Checked) return;
  alt.Checked = true;
  if (sigaltstack(nullptr, &alt.Previous) != 0) return;
  // Never while running on an alternate stack already.
  if (alt.Previous.ss_flags & SS_ONSTACK) return;
  if (!(alt.Previous.ss_flags & SS_DISABLE) && alt.Previous.ss_size >= kAltStackSize) return;
  alt.Memory.reset(new (std::nothrow) char[kAltStackSize]);
  if (!alt.Memory) return;
  stack_t ours{};
  ours.ss_sp = alt.Memory.get();
  ours.ss_size = kAltStackSize;
  alt.Ours = sigaltstack(&ours, nullptr) == 0;
}

// The full guard's handlers stay installed from the first guarded call
// on: installing and restoring four of them around every call took eight
// system calls, many times the cost of a short library function. A fault
// no guard catches goes on to the handler that was there before.
void KeepFullHandlers() noexcept {
  static std::once_flag once;
  std::call_once(once, [] { Acquire(kAllSignals); });
}

// Runs the work inside the jump target: nothing here changes between the
// jump's setting and its landing.
__attribute__((noinline)) bool RunInFrame(TGuardFrame& frame, void (*work)(void*), void* context,
                                          int saveMask) noexcept {
  if (sigsetjmp(frame.Env, saveMask) != 0) return false;
  work(context);
  return true;
}

// After a jump out of a handler: the frames it skipped may have left the
// address sanitizer's marks on the stack below us (the sanitizer cannot
// clear them itself when the jump starts on the alternate stack).
__attribute__((noinline)) void ForgetSkippedFrames() noexcept {
#ifdef TORVAN_ASAN
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
  pthread_attr_destroy(&attributes);
  const auto bottom = reinterpret_cast<uintptr_t>(low);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (known && here > bottom && here - bottom <= size)
    ASAN_UNPOISON_MEMORY_REGION(low, here - bottom);
#endif
}

} // namespace

bool RunFaultGuarded(void (*work)(void*), void* context, TFault& fault) noexcept {
  TGuardFrame frame;
  frame.Signals = kAllSignals;
  frame.Outer = tInnermost;
  EnsureAltStack();
  KeepFullHandlers();
  tInnermost = &frame;
  // The signal mask comes back on the jump: the handler ran with it.
  const bool completed = RunInFrame(frame, work, context, 1);
  tInnermost = frame.Outer;
  if (!completed) {
    ForgetSkippedFrames();
    fault = frame.Fault;
  }
  return completed;
}

void AcquireBusHandler() noexcept {
  Acquire(kBusOnly);
}
void ReleaseBusHandler() noexcept {
  Release(kBusOnly);
}

bool RunBusGuarded(void (*work)(void*), void* context, TFault& fault) noexcept {
  TGuardFrame frame;
  frame.Signals = kBusOnly;
  frame.Outer = tInnermost;
  tInnermost = &frame;
  const bool completed = RunInFrame(frame, work, context, 0);
  tInnermost = frame.Outer;
  if (!completed) {
    ForgetSkippedFrames();
    fault = frame.Fault;
  }
  return completed;
}

// A frame that catches nothing, shared by every pause: its fields are never
// written.
static TGuardFrame gPauseFrame;

TFaultGuardPause::TFaultGuardPause() noexcept : outer_(tInnermost) {
  tInnermost = &gPauseFrame;
}

TFaultGuardPause::~TFaultGuardPause() {
  tInnermost = static_cast<TGuardFrame*>(outer_);
}

} // namespace torvan
