/*
 * Implements the value stack that carries operands and call frames. Entries are used from index 1,
 * so Top is both the number of values and the index of the last one. Pushes and pops check their
 * bounds before touching an entry, and frames address their slots relative to FrameBase.
 */
#include "runtime/vmstack.h"

#include "runtime/errors.h"
#include "runtime/host_hooks.h"

namespace torvan {

TVMStack VMStack;

void TVMStack::CheckRoom(int32_t count) const {
  // Subtracting on the right avoids overflow in Top + count. With count 1, Top = kStackSize - 1
  // still passes and fills the last entry.
  if (count < 0 || Top > kStackSize - count) RaiseError("Stack overflow (PUSH)");
}

void TVMStack::CheckNotEmpty() const {
  if (Top <= 0) RaiseError("Stack overflow (POP)");
}

void TVMStack::PushString(const AnsiString& text) {
  CheckRoom(1);
  TVar& e = Entries[++Top];
  e.SetString(text);
  e.V1 = 0;
}

void TVMStack::PushValue(const TVar& value) {
  CheckRoom(1);
  Entries[++Top] = value;
}

void TVMStack::PushFloat(long double x) {
  CheckRoom(1);
  Entries[++Top].SetFloat(x);
}

void TVMStack::PushInt(int32_t i) {
  CheckRoom(1);
  Entries[++Top].SetInt(i);
}

AnsiString TVMStack::PopString() {
  CheckNotEmpty();
  TVar& e = Entries[Top];
  AnsiString text = e.GetString();
  e.Text.clear();
  --Top;
  return text;
}

TVar TVMStack::PopValue() {
  CheckNotEmpty();
  TVar& e = Entries[Top--];
  TVar value(e);
  e.Text.clear();
  // The slot left behind becomes a plain integer, so it no longer names an object the returned
  // value may refer to.
  e.Kind = vkInt;
  return value;
}

long double TVMStack::PopFloat() {
  CheckNotEmpty();
  long double x = Entries[Top].GetFloat();
  --Top;
  return x;
}

int32_t TVMStack::PopInt() {
  CheckNotEmpty();
  int32_t i = Entries[Top].GetInt();
  --Top;
  return i;
}

TVar* TVMStack::GetFrameSlot(int32_t n) noexcept {
  // n is not checked against the frame; the caller must keep it in range.
  TVar* slot = &Entries[FrameBase + n];
  if (slot->Kind == vkRef && slot->Referred()) slot = slot->Referred();
  return slot;
}

TVar* TVMStack::Reserve(int32_t count) {
  // Stricter than a push: a frame whose reserved entries would reach the
  // last entry is already an overflow, checked before the top moves.
  if (count < 0 || Top >= kStackSize - count) RaiseError("Stack overflow (PUSH)");
  TVar* first = &Entries[Top + 1];
  // Reserved slots may hold what an earlier frame left (objects already
  // released): start them empty, so nothing is released twice later.
  for (int32_t i = 1; i <= count; ++i) {
    TVar& e = Entries[Top + i];
    e.Text.clear();
    e.Kind = vkInt;
    e.V1 = e.V2 = e.V3 = 0;
  }
  Top += count;
  return first;
}

void TVMStack::DropTo(int32_t newTop) {
  if (newTop < 0) newTop = 0;
  // Entries are released from the top down; a target at or above Top changes nothing.
  for (int32_t i = Top > kStackSize ? kStackSize : Top; i > newTop; --i) {
    Entries[i].Clear();
    Entries[i].Text.clear();
  }
  if (Top > newTop) Top = newTop;
}

void TVMStack::Reset() {
  DropTo(0);
  FrameBase = 0;
  FramePtr = Entries;
}

bool CheckStackBalance() {
  if (VMStack.Top == 0 && VMStack.FrameBase == 0) return true;
  // The imbalance is only reported; Reset is what empties the stack.
  if (HostHooks().ShowWarning) HostHooks().ShowWarning("WARNING: Stack Problem found!!!");
  return false;
}

} // namespace torvan
