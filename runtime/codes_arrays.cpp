// Array operands of a code: element descriptors and new arrays in frames.
#include "runtime/codes.h"
#include "runtime/errors.h"

namespace torvan {

TVar* TCodes::ResolveArrayDescriptor(TVar*) { RaiseRuntimeError("Operation not supported"); }

TVar* TCodes::ResolveArrayElement(TVar*, intptr_t&, bool) {
  RaiseRuntimeError("Operation not supported");
}

bool TCodes::CreateFrameObject(uint16_t, TVar&) { return false; }

} // namespace torvan
