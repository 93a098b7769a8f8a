// Hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised on this thread
// while native code of unknown quality runs: a library function a script
// calls, the native caller of a script callback, a mapped file view that
// another process or a full disk cut from under us. The fault ends the
// guarded work at once (siglongjmp out of the handler, back into the
// guarding frame) and is reported to the caller, which turns it into a
// run-time error on its own side: no C++ exception ever leaves a handler
// or crosses the native frames.
//
// The guarded work must own nothing that needs destroying: a fault skips
// every frame between the handler and the guard.
//
// Our handlers chain to the previous ones (a sanitizer's, or the default
// action) for a fault no guard on the faulting thread catches. Those of
// the full guard stay installed from the first guarded call on; the light
// guard's while a mapped view needs it.
#pragma once

#include <cstdint>

namespace torvan {

struct TFault {
  int Signal = 0;
  // The address the processor could not use (si_addr).
  uintptr_t Address = 0;
  // A write access (SIGSEGV on x86-64 tells reads from writes).
  bool Write = false;
};

// Runs `work(context)` with all four signals caught on an alternate
// signal stack; false (and `fault` filled) when a fault ended it.
bool RunFaultGuarded(void (*work)(void*), void* context, TFault& fault) noexcept;

template <typename Fn> bool FaultGuarded(Fn& work, TFault& fault) noexcept {
  return RunFaultGuarded([](void* c) { (*static_cast<Fn*>(c))(); }, &work, fault);
}

// The light guard of mapped file views: SIGBUS only, on the normal stack.
// The handler is installed from the first `AcquireBusHandler` to the last
// `ReleaseBusHandler` (one pair per mapped view), so that a guarded access
// costs no system call.
void AcquireBusHandler() noexcept;
void ReleaseBusHandler() noexcept;
bool RunBusGuarded(void (*work)(void*), void* context, TFault& fault) noexcept;

template <typename Fn> bool BusGuarded(Fn& work, TFault& fault) noexcept {
  return RunBusGuarded([](void* c) { (*static_cast<Fn*>(c))(); }, &work, fault);
}

// While one lives, an enclosing guard on this thread catches nothing: our
// own code running inside a guarded native call (a script callback) must
// never be cut off in the middle.
class TFaultGuardPause {
 public:
  TFaultGuardPause() noexcept;
  ~TFaultGuardPause();
  TFaultGuardPause(const TFaultGuardPause&) = delete;
  TFaultGuardPause& operator=(const TFaultGuardPause&) = delete;

 private:
  void* outer_;
};

} // namespace torvan
