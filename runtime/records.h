// TData: the growable array of fixed-size records on which the run-time's
// tables are built (symbol tables, line tables, code stores). Records are
// numbered from 1, addressed directly (base + (i - 1) * size) and grow in
// whole steps. A record is moved as raw bytes when the store grows, and a
// record of zero bytes is an empty record: the record types kept here are
// designed for both.
#pragma once

#include <cstdint>

namespace torvan {

class TCOMFile;

class TData {
 public:
  TData(int32_t recordSize, int32_t growth);
  virtual ~TData();
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  int32_t Count() const noexcept { return count_; }
  int32_t Capacity() const noexcept { return capacity_; }
  int32_t RecordSize() const noexcept { return recordSize_; }
  int32_t Growth() const noexcept { return growth_; }
  // Record i; callers keep 1 <= i <= Count().
  void* Item(int32_t i) const noexcept {
    return data_ + static_cast<intptr_t>(i - 1) * recordSize_;
  }

  void GrowBy(int32_t n);
  void Grow(int32_t n) { GrowBy(n); }
  int32_t AddEmpty();
  int32_t Add(const void* record);
  void CopyFrom(const TData* other);
  // Gives back the room beyond the records held, for a store that is done
  // growing (the line table of a compiled program that is kept).
  void ShrinkToFit();
  void Serialize(TCOMFile& file, bool loading);

  virtual void SerializeItem(TCOMFile& file, int32_t index, bool loading);
  virtual void PutItem(int32_t index, const void* record);
  virtual void SetCount(int32_t n);

 protected:
  void Reallocate(int32_t capacity);

  // The step grows with the store (never below the first one), so that the
  // room doubles: for stores that are mostly tiny (a formula's tables) yet
  // may hold many thousands.
  bool doubling_ = false;
  int32_t growth_;
  int32_t capacity_ = 0;
  int32_t recordSize_;
  char* data_ = nullptr;
  int32_t count_ = 0;
};

} // namespace torvan
