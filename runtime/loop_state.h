// The loop state of a FOR loop: two value-stack entries of the current
// frame at a byte offset from the frame pointer. A counter loop keeps its
// limit (with the direction in the first entry's kind word) and its step;
// an array loop keeps the current 0-based element index in the first
// entry and its direction in the second.
#pragma once

#include "runtime/arrays.h"
#include "runtime/tvar.h"
#include "runtime/vmstack.h"

namespace torvan {

inline TVar* LoopState(intptr_t offset) noexcept {
  return reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + offset);
}

// The element count of an array loop's array, read anew at every step so
// that a body which adds elements extends the loop. A value that holds no
// array has nothing to visit.
inline int32_t ArrayLoopCount(const TVar* array) noexcept {
  const TMemArr* a = TMemArr::Of(*array);
  return a ? a->Count() : 0;
}

// One step of an array loop: whether another pass follows.
inline bool StepArrayLoop(TVar* state, int32_t count) noexcept {
  if (state[1].V1 == 1) return ++state[0].V1 < count;
  return --state[0].V1 >= 0;
}

} // namespace torvan
