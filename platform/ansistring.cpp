#include "platform/ansistring.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>

namespace torvan {

namespace {

std::atomic<uint64_t> valueMemoryInUse{0};
std::atomic<uint64_t> valueMemoryBudget{0};

uint64_t DefaultValueMemoryBudget() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

} // namespace

void SetValueMemoryBudget(uint64_t bytes) noexcept {
  valueMemoryBudget.store(bytes ? bytes : DefaultValueMemoryBudget(), std::memory_order_relaxed);
}

uint64_t ValueMemoryBudget() noexcept {
  uint64_t budget = valueMemoryBudget.load(std::memory_order_relaxed);
  if (budget == 0) {
    budget = DefaultValueMemoryBudget();
    valueMemoryBudget.store(budget, std::memory_order_relaxed);
  }
  return budget;
}

uint64_t ValueMemoryInUse() noexcept {
  return valueMemoryInUse.load(std::memory_order_relaxed);
}

// Once the budget has refused a value, the error that follows still needs
// texts of its own (the message, the line) while the values that filled
// the budget are still held: a margin more is allowed until the use falls
// that margin below the budget, so that values freed and made again while
// the error unwinds cannot refuse the error its message.
std::atomic<bool> valueMemoryRefused{false};

uint64_t ValueMemoryMargin(uint64_t budget) noexcept {
  return std::min<uint64_t>(std::max<uint64_t>(budget / 8, 1u << 20), budget / 2);
}

namespace {

// Takes `bytes` from the shared count when they fit under the limit.
bool TakeShared(uint64_t bytes) {
  const uint64_t budget = ValueMemoryBudget();
  const uint64_t limit = valueMemoryRefused.load(std::memory_order_relaxed)
                             ? budget + ValueMemoryMargin(budget)
                             : budget;
  const uint64_t before = valueMemoryInUse.fetch_add(bytes, std::memory_order_relaxed);
  if (before + bytes <= limit) return true;
  valueMemoryInUse.fetch_sub(bytes, std::memory_order_relaxed);
  return false;
}

} // namespace

namespace value_memory {

// The thread's credit does not cover `bytes`: what is missing is taken
// with a batch more, or without when only that fits.
void Take(size_t bytes) {
  const uint64_t missing = bytes - static_cast<uint64_t>(credit);
  if (TakeShared(missing + kBatch)) {
    credit += static_cast<int64_t>(missing + kBatch) - static_cast<int64_t>(bytes);
  } else if (TakeShared(missing)) {
    credit = 0;
  } else {
    valueMemoryRefused.store(true, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
}

// Keeps a batch and gives the rest of the thread's credit back.
void GiveBack() noexcept {
  const auto surplus = static_cast<uint64_t>(credit - kBatch);
  credit = kBatch;
  const uint64_t after = valueMemoryInUse.fetch_sub(surplus, std::memory_order_relaxed) - surplus;
  const uint64_t budget = ValueMemoryBudget();
  if (after + ValueMemoryMargin(budget) < budget)
    valueMemoryRefused.store(false, std::memory_order_relaxed);
}

} // namespace value_memory

bool TryChargeValueMemory(size_t bytes) noexcept {
  int64_t& credit = value_memory::credit;
  if (static_cast<int64_t>(bytes) <= credit) {
    credit -= static_cast<int64_t>(bytes);
    return true;
  }
  const uint64_t missing = bytes - static_cast<uint64_t>(credit);
  const uint64_t before = valueMemoryInUse.fetch_add(missing, std::memory_order_relaxed);
  if (before + missing <= ValueMemoryBudget()) {
    credit = 0;
    return true;
  }
  valueMemoryInUse.fetch_sub(missing, std::memory_order_relaxed);
  return false;
}

AnsiString::Rep* AnsiString::Allocate(size_t n, size_t capacity) {
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - sizeof(Rep);
  if (n > kMax) throw std::bad_alloc();
  if (capacity < n) capacity = n;
  if (capacity > kMax) capacity = kMax;
  ChargeValueMemory(HeapCost(sizeof(Rep) + capacity));
  auto* rep = static_cast<Rep*>(std::malloc(sizeof(Rep) + capacity));
  if (!rep) {
    RefundValueMemory(HeapCost(sizeof(Rep) + capacity));
    throw std::bad_alloc();
  }
  rep->Refs = 1;
  rep->Length = static_cast<int32_t>(n);
  rep->Capacity = static_cast<int32_t>(capacity);
  rep->Data[n] = 0;
  return rep;
}

void AnsiString::Free(Rep* rep) noexcept {
  RefundValueMemory(HeapCost(sizeof(Rep) + static_cast<size_t>(rep->Capacity)));
  std::free(rep);
}

// Texts of one character (a script walking a text by its characters makes
// one per step) share one record per character, made once and never freed:
// its count starts so high that no number of releases brings it to zero,
// and a writer copies it first as it copies any shared text.
AnsiString::Rep* AnsiString::OneCharacter(char c) {
  static Rep* const* const table = [] {
    static Rep* reps[256];
    for (int i = 0; i < 256; ++i) {
      reps[i] = Allocate(1);
      reps[i]->Data[0] = static_cast<char>(i);
      reps[i]->Refs = 1 << 30;
    }
    return reps;
  }();
  Rep* rep = table[static_cast<unsigned char>(c)];
  ++rep->Refs;
  return rep;
}

AnsiString::AnsiString(std::string_view s) {
  if (s.empty()) return;
  if (s.size() == 1) {
    rep_ = OneCharacter(s[0]);
    return;
  }
  rep_ = Allocate(s.size());
  std::memcpy(rep_->Data, s.data(), s.size());
}

AnsiString::AnsiString(size_t n, char c) {
  if (n == 0) return;
  rep_ = Allocate(n);
  std::memset(rep_->Data, c, n);
}

char* AnsiString::MutableData() {
  if (!rep_) return nullptr;
  if (rep_->Refs > 1) {
    Rep* copy = Allocate(size());
    std::memcpy(copy->Data, rep_->Data, size());
    --rep_->Refs;
    rep_ = copy;
  }
  return rep_->Data;
}

void AnsiString::SetLength(size_t n) {
  if (n == 0) {
    clear();
    return;
  }
  size_t old = size();
  if (rep_ && rep_->Refs == 1 && n <= static_cast<size_t>(rep_->Capacity)) {
    if (n > old) std::memset(rep_->Data + old, 0, n - old);
    rep_->Length = static_cast<int32_t>(n);
    rep_->Data[n] = 0;
    return;
  }
  // A text that grows gets room to grow on, so that appending one piece
  // after another (a script building its output) stays linear.
  size_t capacity = n > old ? n + n / 2 : n;
  Rep* fresh = Allocate(n, capacity);
  size_t keep = old < n ? old : n;
  if (keep) std::memcpy(fresh->Data, rep_->Data, keep);
  if (n > keep) std::memset(fresh->Data + keep, 0, n - keep);
  Release();
  rep_ = fresh;
}

AnsiString& AnsiString::operator+=(std::string_view s) {
  if (s.empty()) return *this;
  size_t old = size();
  // The appended text may live inside this string's own buffer, which
  // growing can free: then it is held until the copy is done.
  AnsiString keep;
  if (rep_ && s.data() >= rep_->Data && s.data() <= rep_->Data + old) keep = *this;
  SetLength(old + s.size());
  std::memcpy(rep_->Data + old, s.data(), s.size());
  return *this;
}

AnsiString operator+(const AnsiString& a, std::string_view b) {
  AnsiString r(a);
  r += b;
  return r;
}
AnsiString operator+(std::string_view a, const AnsiString& b) {
  AnsiString r(a);
  r += b;
  return r;
}
AnsiString operator+(const AnsiString& a, const AnsiString& b) {
  return a + b.view();
}
AnsiString operator+(const AnsiString& a, const char* b) {
  return a + std::string_view(b);
}
AnsiString operator+(const char* a, const AnsiString& b) {
  return std::string_view(a) + b;
}

} // namespace torvan
