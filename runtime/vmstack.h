// The value stack all script runs share: operands of the stack opcodes,
// arguments, return slots and the locals of every active frame. A fixed
// array allocated once; pushes and pops are index arithmetic.
#pragma once

#include <cstdint>

#include "runtime/tvar.h"

namespace torvan {

constexpr int32_t kStackSize = 5000;

// A call record (pushed by a call, below the callee's frame): word 1 the
// return address, word 2 the call's mode, word 3 where the value goes. The
// modes: 0 a plain call, whose value goes to the register in word 3; 1 a
// property assignment, word 3 the assigned value; kCallPushes a call whose
// value stays on the stack when it returns, in the entry of its first
// argument (word 3).
constexpr intptr_t kCallPushes = 2;

class TVMStack {
 public:
  // Entries 1..kStackSize; entry 0 is never used.
  TVar Entries[kStackSize + 1];
  int32_t Top = 0;       // topmost entry in use; 0 when empty
  int32_t FrameBase = 0; // the entry below the current frame's first slot
  TVar* FramePtr = Entries;

  void PushString(const AnsiString& text);
  void PushValue(const TVar& value);
  // A kind-2 entry whose other words are left as they were, for the caller
  // to fill (return slots, arguments). Inline: every call pushes several.
  TVar* PushSlot() {
    if (__builtin_expect(Top >= kStackSize, 0)) CheckRoom(1);
    TVar& e = Entries[++Top];
    e.Kind = vkInt;
    return &e;
  }
  void PushFloat(long double x);
  void PushInt(int32_t i);

  AnsiString PopString();
  TVar PopValue();
  TVar* PopSlot() {
    if (__builtin_expect(Top <= 0, 0)) CheckNotEmpty();
    return &Entries[Top--];
  }
  long double PopFloat();
  int32_t PopInt();

  // Frame slot n (n >= 1) of the current frame, following a by-reference
  // slot to its target.
  TVar* GetFrameSlot(int32_t n) noexcept;
  // Reserves `count` entries above the top, each an empty integer value;
  // refuses ("Stack overflow (PUSH)") before changing anything when the
  // reserved entries would reach entry kStackSize.
  TVar* Reserve(int32_t count);
  // Clears entries from the top down to `newTop` + 1 (releasing what they
  // hold) and lowers the top to `newTop`.
  void DropTo(int32_t newTop);
  // An empty stack and frame, every entry released.
  void Reset();

 private:
  void CheckRoom(int32_t count) const;
  void CheckNotEmpty() const;
};

extern TVMStack VMStack;

// After an application run: warns when the stack is not balanced.
// Returns false (and shows the warning through the host) when the top or
// the frame base is not 0.
bool CheckStackBalance();

} // namespace torvan
