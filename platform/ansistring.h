// AnsiString: the script's 8-bit string. One pointer wide, reference-counted
// and copied on the first write, as the counted strings of the original
// platform were. Values that hold one are moved as raw memory by the arrays
// and record stores, so the class must stay a single pointer with no
// self-reference. The count is not atomic: strings live on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvan {

class AnsiString {
 public:
  AnsiString() noexcept = default;
  AnsiString(const char* s) : AnsiString(std::string_view(s ? s : "")) {}
  AnsiString(std::string_view s);
  AnsiString(const std::string& s) : AnsiString(std::string_view(s)) {}
  AnsiString(const char* s, size_t n) : AnsiString(std::string_view(s, n)) {}
  AnsiString(size_t n, char c);

  AnsiString(const AnsiString& other) noexcept : rep_(other.rep_) {
    if (rep_) ++rep_->Refs;
  }
  AnsiString(AnsiString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  AnsiString& operator=(const AnsiString& other) noexcept {
    if (other.rep_) ++other.rep_->Refs;
    Release();
    rep_ = other.rep_;
    return *this;
  }
  AnsiString& operator=(AnsiString&& other) noexcept {
    if (this != &other) {
      Release();
      rep_ = other.rep_;
      other.rep_ = nullptr;
    }
    return *this;
  }
  AnsiString& operator=(std::string_view s) { return *this = AnsiString(s); }
  AnsiString& operator=(const char* s) { return *this = AnsiString(s); }
  ~AnsiString() { Release(); }

  size_t size() const noexcept { return rep_ ? static_cast<size_t>(rep_->Length) : 0; }
  int Length() const noexcept { return rep_ ? rep_->Length : 0; }
  bool empty() const noexcept { return rep_ == nullptr; }
  // Always zero-terminated; "" for the empty string.
  const char* c_str() const noexcept { return rep_ ? rep_->Data : ""; }
  const char* data() const noexcept { return c_str(); }
  char operator[](size_t i) const noexcept { return rep_->Data[i]; }
  operator std::string_view() const noexcept { return {c_str(), size()}; }
  std::string_view view() const noexcept { return {c_str(), size()}; }
  std::string str() const { return std::string(view()); }

  // Writable characters of a private copy (copy on write).
  char* MutableData();
  // Resizes keeping the leading characters; new characters are zero bytes.
  void SetLength(size_t n);
  void clear() noexcept {
    Release();
    rep_ = nullptr;
  }

  AnsiString& operator+=(std::string_view s);
  AnsiString& operator+=(const AnsiString& s) { return *this += s.view(); }
  AnsiString& operator+=(const char* s) { return *this += std::string_view(s); }
  AnsiString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  // Number of holders of the shared text (0 for the empty string); for tests
  // and for the copy-on-write decisions of callers.
  int RefCount() const noexcept { return rep_ ? rep_->Refs : 0; }
  bool SameBuffer(const AnsiString& other) const noexcept { return rep_ == other.rep_; }

  friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept {
    return a.rep_ == b.rep_ || a.view() == b.view();
  }
  friend bool operator==(const AnsiString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const AnsiString& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const AnsiString& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const AnsiString& a, const AnsiString& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  struct Rep {
    int32_t Refs;
    int32_t Length;
    int32_t Capacity; // characters that fit before the terminator
    char Data[1];
  };
  static Rep* Allocate(size_t n, size_t capacity = 0);
  static Rep* OneCharacter(char c);
  // An empty text holds nothing: only a held record takes the call.
  void Release() noexcept {
    if (rep_ && --rep_->Refs == 0) Free(rep_);
  }
  static void Free(Rep* rep) noexcept;

  Rep* rep_ = nullptr;
};

static_assert(sizeof(AnsiString) == sizeof(void*));

// The budget of value memory: the bytes held by the values a script makes
// (texts, array storage, structures and their fields, buffer blocks, class
// instances and the other run-time objects) together, each counted at
// what it really takes from the heap (HeapCost). A runaway script that grows values without
// end is stopped by "Out of memory" at the budget instead of by the system
// killing the whole program (and its unsaved work) much later. The default
// is half the physical memory; 0 restores it.
void SetValueMemoryBudget(uint64_t bytes) noexcept;
uint64_t ValueMemoryBudget() noexcept;
uint64_t ValueMemoryInUse() noexcept;
// Takes `bytes` from the budget, or raises std::bad_alloc (taking nothing)
// when they are not there; Refund gives them back. Each thread takes from
// the shared count in batches and keeps the rest as its own credit, so
// that a text made and freed costs no atomic operation: the count may be
// ahead of the bytes really held by up to two batches per thread.
namespace value_memory {
inline thread_local int64_t credit = 0;
constexpr int64_t kBatch = 64 << 10;
void Take(size_t bytes);
void GiveBack() noexcept;
} // namespace value_memory
inline void ChargeValueMemory(size_t bytes) {
  int64_t& credit = value_memory::credit;
  if (static_cast<int64_t>(bytes) <= credit) {
    credit -= static_cast<int64_t>(bytes);
    return;
  }
  value_memory::Take(bytes);
}
// Takes `bytes` only when they fit under the budget itself, and answers
// whether it did; a refusal here is no refusal of a value (the margin that
// follows one is not opened). For room taken ahead of need.
bool TryChargeValueMemory(size_t bytes) noexcept;
inline void RefundValueMemory(size_t bytes) noexcept {
  int64_t& credit = value_memory::credit;
  credit += static_cast<int64_t>(bytes);
  if (credit > 2 * value_memory::kBatch) value_memory::GiveBack();
}
// What a heap block of `bytes` really takes: the allocator's header and
// rounding (16-byte steps, 32 at least) or, for a block big enough to be
// mapped alone, whole pages. A million small values cost what they hold
// plus that, and the budget must see it.
constexpr size_t HeapCost(size_t bytes) noexcept {
  constexpr size_t kMappedFrom = 128 << 10;
  constexpr size_t kPage = 4096;
  if (bytes >= kMappedFrom) return (bytes + 16 + kPage - 1) / kPage * kPage;
  const size_t chunk = (bytes + 8 + 15) / 16 * 16;
  return chunk < 32 ? 32 : chunk;
}

AnsiString operator+(const AnsiString& a, std::string_view b);
AnsiString operator+(std::string_view a, const AnsiString& b);
AnsiString operator+(const AnsiString& a, const AnsiString& b);
AnsiString operator+(const AnsiString& a, const char* b);
AnsiString operator+(const char* a, const AnsiString& b);

} // namespace torvan
