#include "runtime/records.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/comfile.h"
#include "platform/exceptions.h"

namespace torvan {

TData::TData(int32_t recordSize, int32_t growth)
    : growth_(growth > 0 ? growth : 1), recordSize_(recordSize) {}

TData::~TData() {
  std::free(data_);
}

void TData::Reallocate(int32_t capacity) {
  size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(recordSize_);
  void* fresh = std::realloc(data_, bytes ? bytes : 1);
  if (!fresh) throw EOutOfMemory("Out of memory");
  data_ = static_cast<char*>(fresh);
  capacity_ = capacity;
}

void TData::GrowBy(int32_t n) {
  int32_t old = count_;
  int64_t wanted = static_cast<int64_t>(count_) + n;
  if (wanted < 0 || wanted > INT32_MAX / 2) throw EOutOfMemory("Out of memory");
  if (wanted > capacity_) {
    if (doubling_ && count_ > growth_) growth_ = count_;
    int32_t capacity = static_cast<int32_t>(((wanted - 1) / growth_ + 1) * growth_);
    Reallocate(capacity);
    // New records (and the spare ones after them) start as zero bytes.
    std::memset(data_ + static_cast<size_t>(old) * recordSize_, 0,
                static_cast<size_t>(capacity - old) * recordSize_);
  }
  count_ = static_cast<int32_t>(wanted);
}

void TData::ShrinkToFit() {
  if (capacity_ <= count_) return;
  // A new block of the exact size rather than a shrink in place, so that
  // the large one goes back whole, ready for the next store of its size.
  const size_t bytes = static_cast<size_t>(count_) * static_cast<size_t>(recordSize_);
  void* fresh = std::malloc(bytes ? bytes : 1);
  if (!fresh) return; // keeping the room is no failure
  if (bytes) std::memcpy(fresh, data_, bytes);
  std::free(data_);
  data_ = static_cast<char*>(fresh);
  capacity_ = count_;
}

int32_t TData::AddEmpty() {
  GrowBy(1);
  return count_;
}

int32_t TData::Add(const void* record) {
  int32_t i = AddEmpty();
  PutItem(i, record);
  return i;
}

void TData::PutItem(int32_t index, const void* record) {
  std::memcpy(Item(index), record, static_cast<size_t>(recordSize_));
}

void TData::SetCount(int32_t n) {
  if (n == count_) return;
  if (n < count_) {
    count_ = n < 0 ? 0 : n;
    // Truncating division: a count of 0 keeps one growth step.
    Reallocate(((count_ - 1) / growth_ + 1) * growth_);
  } else {
    GrowBy(n - count_);
  }
}

void TData::CopyFrom(const TData* other) {
  if (!other) return;
  if (other->recordSize_ != recordSize_) throw Exception("Invalid Copy");
  int32_t n = other->count_;
  if (other == this) {
    // Copying a store into itself: make room first, so the records being
    // read do not move while they are copied.
    GrowBy(n);
    count_ -= n;
  }
  for (int32_t i = 1; i <= n; ++i)
    Add(other->Item(i));
}

void TData::SerializeItem(TCOMFile&, int32_t, bool) {
  throw Exception("Abstract Error");
}

void TData::Serialize(TCOMFile& file, bool loading) {
  if (!loading) {
    file.WriteInt(count_);
    for (int32_t i = 1; i <= count_; ++i)
      SerializeItem(file, i, false);
    return;
  }
  int32_t n = file.ReadInt();
  if (n < 0) throw Exception("Invalid or corrupted file");
  for (int32_t k = 0; k < n; ++k)
    SerializeItem(file, AddEmpty(), true);
}

} // namespace torvan
