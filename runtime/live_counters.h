// Live-instance counters of the run-time objects, read by the clean-up
// report after a run. Taking a counter reports the objects counted since
// the last take and starts a new count; an object released after the take
// it was counted in does not count again, so a report is never negative.
#pragma once

#include <cstdint>

namespace torvan {

enum TLiveKind : uint8_t { lkAutomation, lkArray, lkBuffer, lkClass, lkFile, lkStruc, lkKinds };

class TLiveCounters {
 public:
  // A new object of the kind; returns the count generation it belongs to.
  uint32_t Created(TLiveKind kind) noexcept {
    ++count_[kind];
    return generation_[kind];
  }
  void Destroyed(TLiveKind kind, uint32_t generation) noexcept {
    if (generation == generation_[kind]) --count_[kind];
  }
  int32_t Take(TLiveKind kind) noexcept {
    int32_t n = count_[kind];
    count_[kind] = 0;
    ++generation_[kind];
    return n;
  }
  int32_t Peek(TLiveKind kind) const noexcept { return count_[kind]; }

 private:
  int32_t count_[lkKinds] = {};
  uint32_t generation_[lkKinds] = {};
};

TLiveCounters& LiveCounters();

// Held by each counted object: counts it on construction and uncounts it
// (in its own generation) on destruction.
template <TLiveKind Kind> class TLiveCounted {
 public:
  TLiveCounted() noexcept : generation_(LiveCounters().Created(Kind)) {}
  TLiveCounted(const TLiveCounted&) noexcept : generation_(LiveCounters().Created(Kind)) {}
  TLiveCounted& operator=(const TLiveCounted&) noexcept { return *this; }
  ~TLiveCounted() { LiveCounters().Destroyed(Kind, generation_); }

 private:
  uint32_t generation_;
};

inline int32_t TakeAutomationObjectCount() {
  return LiveCounters().Take(lkAutomation);
}
inline int32_t TakeArrayCount() {
  return LiveCounters().Take(lkArray);
}
inline int32_t TakeBufferVarCount() {
  return LiveCounters().Take(lkBuffer);
}
inline int32_t TakeClassVarCount() {
  return LiveCounters().Take(lkClass);
}
inline int32_t TakeFileVarCount() {
  return LiveCounters().Take(lkFile);
}
inline int32_t TakeStrucVarCount() {
  return LiveCounters().Take(lkStruc);
}

} // namespace torvan
