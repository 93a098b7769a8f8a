#include "runtime/arrays.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <sys/mman.h>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/sanitizers.h"
#include "runtime/array_services.h"
#include "runtime/errors.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

constexpr const char* kCircularSort = "Circular sort!";
constexpr const char* kCannotSort = "Cannot sort. Check callback routine";

// Element records move as raw memory: the counts of the texts and objects
// they hold stay as they are, and the place moved from is forgotten, not
// destroyed.
void RawMove(TVar* to, const TVar* from, size_t n) noexcept {
  if (n == 0) return; // an empty array may have no storage at all
  std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(TVar));
}

void FillEmpty(TVar* at, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    new (at + i) TVar();
}

// An empty record is all zero bytes, so storage that comes zeroed from the
// system holds empty records without being written. Large storage is a
// mapping of its own: it comes zeroed, grows by mremap without a copy and
// with its new pages zeroed again, and is asked for as huge pages, which
// cuts the page faults of a large array by a factor of 512. Its pages are
// first touched when an element is written. Under the address sanitizer all
// storage stays on the heap, where the leak checker looks for the texts and
// objects the records hold.
static_assert(vkString == 0, "an empty record must be all zero bytes");
#ifdef TORVAN_ASAN
constexpr size_t kMappedBytes = SIZE_MAX;
#else
constexpr size_t kMappedBytes = size_t{1} << 21;
#endif
constexpr size_t kPage = 4096;

size_t StorageBytes(int64_t records) noexcept {
  return static_cast<size_t>(records) * sizeof(TVar);
}
size_t MappingBytes(size_t bytes) noexcept {
  return (bytes + kPage - 1) & ~(kPage - 1);
}
bool IsMapped(int64_t records) noexcept {
  return records > 0 && StorageBytes(records) >= kMappedBytes;
}

void* MapZeroed(size_t bytes) noexcept {
  void* p = mmap(nullptr, MappingBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, MappingBytes(bytes), MADV_HUGEPAGE);
  return p;
}

// Gives back the storage of `records` records.
void FreeStorage(TVar* items, int64_t records) noexcept {
  if (!items) return;
  if (IsMapped(records))
    munmap(static_cast<void*>(items), MappingBytes(StorageBytes(records)));
  else
    std::free(static_cast<void*>(items));
}

// Storage for `records` (at least one) in place of `items`, which has room
// for `old` records of which the first `keep` must stay. Sets `zeroed` when
// every byte past the records kept is zero. Returns nullptr when the memory
// is not there; `items` is then as it was.
TVar* ResizeStorage(TVar* items, int64_t old, int64_t records, int64_t keep,
                    bool& zeroed) noexcept {
  zeroed = false;
  const size_t oldBytes = StorageBytes(old), newBytes = StorageBytes(records);
  const size_t keptBytes = StorageBytes(std::min(keep, records));
  void* fresh = nullptr;
  if (!IsMapped(old) && !IsMapped(records)) {
    return static_cast<TVar*>(std::realloc(static_cast<void*>(items), newBytes));
  } else if (IsMapped(old) && IsMapped(records)) {
    fresh = mremap(static_cast<void*>(items), MappingBytes(oldBytes), MappingBytes(newBytes),
                   MREMAP_MAYMOVE);
    if (fresh == MAP_FAILED) return nullptr;
    // Records past the count are empty, and so zero, but the rest of a
    // shrunk mapping's last page is cleared all the same: it is taken for
    // zero when the mapping grows again.
    if (newBytes < oldBytes)
      std::memset(static_cast<char*>(fresh) + newBytes, 0, MappingBytes(newBytes) - newBytes);
    zeroed = true;
    return static_cast<TVar*>(fresh);
  } else if (IsMapped(records)) {
    fresh = MapZeroed(newBytes);
    if (!fresh) return nullptr;
    zeroed = true;
  } else {
    fresh = std::malloc(newBytes);
    if (!fresh) return nullptr;
  }
  if (keptBytes) std::memcpy(fresh, static_cast<const void*>(items), keptBytes);
  FreeStorage(items, old);
  return static_cast<TVar*>(fresh);
}

// Moves `from` into the empty record `slot`; `from` is left empty.
void MoveInto(TVar& slot, TVar& from) noexcept {
  RawMove(&slot, &from, 1);
  new (&from) TVar();
}

void RawSwap(TVar& a, TVar& b) noexcept {
  alignas(TVar) unsigned char keep[sizeof(TVar)];
  std::memcpy(keep, static_cast<const void*>(&a), sizeof(TVar));
  RawMove(&a, &b, 1);
  std::memcpy(static_cast<void*>(&b), keep, sizeof(TVar));
}

// Characters `start` (1-based, at least 1) to start + length - 1 of `text`,
// cut at its end.
std::string_view Substring(std::string_view text, int32_t start, int32_t length) noexcept {
  size_t from = static_cast<size_t>(start - 1);
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<size_t>(length));
}

// The structure a value holds, one level of by-reference followed.
TStruc* StrucOf(const TVar& value) noexcept {
  const TVar* v = &value;
  if (v->Kind == vkRef && v->Referred()) v = v->Referred();
  return v->Kind == vkStruct ? static_cast<TStruc*>(v->RefObject()) : nullptr;
}

// Storage grows ahead of the capacity by at most this many elements (64 MB):
// a huge array then grows by that much at a time, without holding (and
// taking from the budget) twice what it needs.
constexpr int64_t kMostAhead = (int64_t{64} << 20) / static_cast<int64_t>(sizeof(TVar));

// What storage for `capacity` elements takes from the heap.
size_t StorageCost(int64_t capacity) noexcept {
  return capacity > 0 ? HeapCost(static_cast<size_t>(capacity) * sizeof(TVar)) : 0;
}

} // namespace

// Elements an array let go of. They are released only once the array is
// whole again: releasing a class instance runs its DESTROY routine, which
// may look at (or write) the array.
// The records live in one block of their own: a copy of the tail when part
// of the array goes, the array's own storage taken over when all of it goes
// (releasing a huge array then needs no second block of its size).
struct TMemArr::TDetached {
  TVar* Items = nullptr;
  size_t Count = 0;
  size_t Cost = 0;     // the budget bytes of a taken-over storage, given back with it
  int64_t Records = 0; // the room of a taken-over storage; none for a copy

  TDetached() = default;
  TDetached(const TDetached&) = delete;
  TDetached& operator=(const TDetached&) = delete;
  // Room for `n` records, which the caller overwrites raw.
  void Make(size_t n) {
    if (n == 0) return;
    Items = static_cast<TVar*>(std::malloc(n * sizeof(TVar)));
    if (!Items) throw EOutOfMemory("Out of memory");
    Count = n;
  }
  ~TDetached() {
    for (size_t i = 0; i < Count; ++i) {
      Items[i].Clear();
      Items[i].~TVar();
    }
    FreeStorage(Items, Records); // a copy (no Records) is a heap block
    if (Cost) RefundValueMemory(Cost);
  }
};

// ---- creation and release ------------------------------------------------------

TMemArr::TMemArr(int32_t growth) : growth_(growth > 0 ? growth : kDefaultGrowth) {}

TMemArr* TMemArr::Create(TVar& owner, bool temporary) {
  return CreateSized(owner, temporary, kDefaultGrowth);
}

TMemArr* TMemArr::CreateSized(TVar& owner, bool temporary, int32_t growth) {
  auto* a = new TMemArr(growth);
  a->AttachTo(owner, vkArray);
  owner.V2 = temporary ? -1 : 0;
  return a;
}

TMemArr::~TMemArr() {
  // Nobody can reach a dying array, so the elements go in place.
  // Positions past the count are empty texts that own nothing.
  for (int32_t i = 0; i < count_; ++i) {
    items_[i].Clear();
    items_[i].~TVar();
  }
  FreeStorage(items_, allocated_);
  RefundValueMemory(StorageCost(allocated_));
}

TMemArr* TMemArr::Of(const TVar& value) noexcept {
  const TVar* v = &value;
  if (v->Kind == vkRef && v->Referred()) v = v->Referred();
  return v->Kind == vkArray ? static_cast<TMemArr*>(v->RefObject()) : nullptr;
}

void TMemArr::Release() {
  if (RefCount == 1 && (sortDepth_ > 0 || !pins_.empty())) {
    // The sort still reads the elements and its callback's pivot; it frees
    // the array when it ends.
    RefCount = 0;
    orphaned_ = true;
    return;
  }
  DecRef();
}

TCalcRefType* TMemArr::Clone(TVar& owner, bool temporary) {
  // Built whole before the owner takes it: the owner may still hold this
  // array (a value made unique in place).
  std::unique_ptr<TMemArr> copy(new TMemArr(kDefaultGrowth));
  copy->StructField = StructField;
  if (count_ > 0) {
    copy->Reserve(count_);
    for (int32_t i = 0; i < count_; ++i)
      TVar::CopyIntoHolder(copy->items_[i], items_[i]);
    copy->count_ = count_;
  }
  TMemArr* a = copy.release();
  a->AttachTo(owner, vkArray);
  owner.V2 = temporary ? -1 : 0;
  return a;
}

TCalcRefType* TMemArr::CreateEmpty() {
  return new TMemArr(kDefaultGrowth);
}

// ---- storage -------------------------------------------------------------------

void TMemArr::Reallocate(int64_t capacity) {
  if (capacity < count_ || capacity > INT32_MAX) throw EOutOfMemory("Out of memory");
  if (capacity == capacity_) return;
  if (!pins_.empty()) {
    // A reference into the storage is out: it must stay where it is.
    if (capacity < capacity_) return;
    RaiseRuntimeError("Array cannot grow while one of its elements is passed by reference");
  }
  if (capacity == 0) {
    FreeStorage(items_, allocated_);
    RefundValueMemory(StorageCost(allocated_));
    items_ = nullptr;
    capacity_ = filled_ = allocated_ = 0;
    return;
  }
  if (capacity > allocated_) {
    // Growing by the step alone would copy a large array once per step
    // (quadratic for one element at a time): the storage at least doubles
    // (bounded), when the budget allows, else grows to the capacity alone.
    const int64_t ahead =
        std::min<int64_t>(allocated_ + std::min<int64_t>(allocated_, kMostAhead), INT32_MAX);
    if (ahead <= capacity || !MoveStorage(ahead, true)) {
      // Near the budget: as much room ahead as the budget still holds (less
      // an eighth for what the heap adds), so that the growth by single
      // steps, each a copy of the whole array, stays short.
      const uint64_t budget = ValueMemoryBudget(), used = ValueMemoryInUse();
      const int64_t room =
          used < budget ? static_cast<int64_t>((budget - used) / 8 * 7 / sizeof(TVar)) : 0;
      const int64_t near = std::min(ahead, allocated_ + room);
      if (near <= capacity || !MoveStorage(near, true)) MoveStorage(capacity, false);
    }
  } else if (capacity < capacity_) {
    MoveStorage(capacity, false);
  }
  // Otherwise the storage holds the room already. The room is made of
  // empty texts now; storage past it is not touched before it is needed.
  if (capacity > filled_) {
    FillEmpty(items_ + filled_, static_cast<size_t>(capacity - filled_));
    filled_ = static_cast<int32_t>(capacity);
  }
  capacity_ = static_cast<int32_t>(capacity);
}

bool TMemArr::MoveStorage(int64_t records, bool mayFail) {
  // The storage counts against the budget of value memory: the growth is
  // taken before it happens, a shrink given back after.
  const size_t oldBytes = StorageCost(allocated_);
  const size_t newBytes = StorageCost(records);
  if (newBytes > oldBytes) {
    if (mayFail) {
      if (!TryChargeValueMemory(newBytes - oldBytes)) return false;
    } else {
      try {
        ChargeValueMemory(newBytes - oldBytes);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
      }
    }
  }
  // Positions past the count own nothing (empty texts, or storage not yet
  // made into any): a shrink may drop them unseen and a move may carry the
  // others as raw memory.
  bool zeroed = false;
  TVar* fresh = ResizeStorage(items_, allocated_, records, filled_, zeroed);
  if (!fresh) {
    if (newBytes > oldBytes) RefundValueMemory(newBytes - oldBytes);
    if (mayFail) return false;
    throw EOutOfMemory("Out of memory");
  }
  if (newBytes < oldBytes) RefundValueMemory(oldBytes - newBytes);
  items_ = fresh;
  allocated_ = static_cast<int32_t>(records);
  // Storage that came zeroed holds empty texts already.
  filled_ = zeroed ? allocated_ : std::min(filled_, allocated_);
  return true;
}

void TMemArr::Pin(const TVar* element) {
  pins_.push_back(element);
}

void TMemArr::Unpin(const TVar* element) noexcept {
  for (auto i = pins_.rbegin(); i != pins_.rend(); ++i) {
    if (*i != element) continue;
    pins_.erase(std::next(i).base());
    // Written through after the array shrank, a spare position must hold
    // an empty text again.
    if (element >= items_ + count_ && element < items_ + capacity_) {
      auto* spare = const_cast<TVar*>(element);
      try {
        spare->Clear();
      } catch (...) {
      }
      *spare = TVar();
    }
    if (pins_.empty() && orphaned_ && sortDepth_ == 0) delete this;
    return;
  }
}

void TMemArr::Reserve(int64_t extra) {
  int64_t wanted = static_cast<int64_t>(count_) + extra;
  if (wanted > capacity_) Reallocate(wanted + growth_);
}

void TMemArr::Presize(int32_t n) {
  if (n > capacity_) Reallocate(n);
}

void TMemArr::PlaceRaw(int32_t position, TVar* values, int32_t n) {
  Reserve(n);
  RawMove(items_ + position + n, items_ + position, static_cast<size_t>(count_ - position));
  RawMove(items_ + position, values, static_cast<size_t>(n));
  count_ += n;
}

void TMemArr::DetachTail(int32_t from, TDetached& out) {
  if (from == 0 && pins_.empty()) {
    // All of it: the storage itself goes, the array keeps none.
    out.Items = items_;
    out.Count = static_cast<size_t>(count_);
    out.Cost = StorageCost(allocated_);
    out.Records = allocated_;
    items_ = nullptr;
    capacity_ = filled_ = allocated_ = count_ = 0;
    return;
  }
  size_t n = static_cast<size_t>(count_ - from);
  out.Make(n);
  RawMove(out.Items, items_ + from, n);
  FillEmpty(items_ + from, n);
  count_ = from;
}

void TMemArr::DropSortIndex() noexcept {
  sortedIndex_.clear();
  sortedIndex_.shrink_to_fit();
}

// ---- writers ---------------------------------------------------------------------

void TMemArr::BeforeWrite() const {
  if (sortDepth_ > 0) RaiseRuntimeError(kCircularSort);
}

void TMemArr::SetCount(int32_t n, bool clear, int32_t growth) {
  if (growth > 0) growth_ = growth;
  if (n < 0) return;
  BeforeWrite();
  DropSortIndex();
  TDetached dropped;
  if (n < count_) {
    if (clear) {
      DetachTail(n, dropped);
    } else {
      // Their objects belong to whoever took them; only the texts go.
      for (int32_t i = n; i < count_; ++i)
        items_[i] = TVar();
      count_ = n;
    }
  }
  if (n > capacity_ || capacity_ - n > growth_) Reallocate(static_cast<int64_t>(n) + growth_);
  count_ = n;
}

void TMemArr::Grow(int32_t n) {
  if (n <= 0) return;
  BeforeWrite();
  DropSortIndex();
  Reserve(n);
  count_ += n;
}

void TMemArr::AddString(std::string_view text) {
  BeforeWrite();
  DropSortIndex();
  TVar value = TVar::FromString(text);
  Reserve(1);
  MoveInto(items_[count_], value);
  ++count_;
}

void TMemArr::AddValue(TVar& value) {
  BeforeWrite();
  // Copied before the storage may move: the value can be an element of
  // this very array.
  TVar copy;
  copy.Assign(value);
  AppendTaken(copy);
}

void TMemArr::AddCopy(const TVar& value) {
  BeforeWrite();
  TVar copy; // taken before the storage may move, as in AddValue
  TVar::CopyIntoHolder(copy, value);
  AppendTaken(copy);
}

void TMemArr::AppendTaken(TVar& copy) {
  try {
    Reserve(1);
  } catch (...) {
    copy.Clear();
    throw;
  }
  DropSortIndex();
  MoveInto(items_[count_], copy);
  ++count_;
}

int32_t TMemArr::InsertAt(int32_t position, int32_t n) {
  BeforeWrite();
  if (position < 1 || position > count_) RaiseArrayIndexError(position, this);
  if (n <= 0) return position;
  DropSortIndex();
  Reserve(n);
  TVar* at = items_ + position - 1;
  RawMove(at + n, at, static_cast<size_t>(count_ - position + 1));
  FillEmpty(at, static_cast<size_t>(n));
  count_ += n;
  return position;
}

int32_t TMemArr::InsertValue(int32_t position, TVar& value, bool unique) {
  BeforeWrite();
  if (position > count_) position = 0;
  position = NormalizeIndex(position);
  if (position == 0) {
    if (unique && ContainsString(value.GetString())) return 0;
    AddValue(value);
    return count_;
  }
  if (position < 1) RaiseArrayIndexError(position, this);
  TVar copy;
  copy.Assign(value);
  try {
    InsertAt(position, 1);
  } catch (...) {
    copy.Clear();
    throw;
  }
  MoveInto(items_[position - 1], copy);
  return position;
}

void TMemArr::Assign(int32_t position, const TMemArr& source, bool unique) {
  BeforeWrite();
  StructField = source.StructField;
  int32_t n = source.count_;
  if (n == 0) return;
  position = NormalizeIndex(position);
  if (position == 0 && unique) {
    // Counted once: when the source is this array, what is appended is not
    // walked again.
    for (int32_t i = 0; i < n; ++i) {
      TVar element;
      TVar::CopyIntoHolder(element, source.items_[i]);
      try {
        InsertValue(0, element, true);
      } catch (...) {
        element.Clear();
        throw;
      }
      element.Clear();
    }
    return;
  }
  // The copies are made first: the source may be this array, whose storage
  // is about to move.
  std::vector<TVar> copies(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    TVar::CopyIntoHolder(copies[static_cast<size_t>(i)], source.items_[i]);
  int32_t at = position >= 1 && position <= count_ ? position - 1 : count_;
  try {
    PlaceRaw(at, copies.data(), n);
  } catch (...) {
    for (TVar& v : copies)
      v.Clear();
    throw;
  }
  DropSortIndex();
  FillEmpty(copies.data(), copies.size()); // now owned by the array
}

void TMemArr::DeleteRange(int32_t position, int32_t n) {
  // A negative count deletes nothing: it must not stretch the count over
  // positions that hold no elements.
  if (n <= 0) return;
  BeforeWrite();
  position = NormalizeIndex(position);
  if (position < 1 || position > count_) RaiseArrayIndexError(position, this);
  if (static_cast<int64_t>(position) + n - 1 >= count_) {
    SetCount(position - 1, true);
    return;
  }
  DropSortIndex();
  TDetached dropped;
  dropped.Make(static_cast<size_t>(n));
  TVar* at = items_ + position - 1;
  RawMove(dropped.Items, at, static_cast<size_t>(n));
  RawMove(at, at + n, static_cast<size_t>(count_ - (position - 1) - n));
  FillEmpty(items_ + count_ - n, static_cast<size_t>(n));
  count_ -= n;
}

void TMemArr::Clear() {
  BeforeWrite();
  DropSortIndex();
  // Texts and numbers hold nothing whose release could reach this array
  // again, so an array of them empties in place; any other element is
  // detached first and released once the array is consistent.
  bool plain = true;
  for (int32_t i = 0; i < count_ && plain; ++i)
    plain = items_[i].Kind <= vkInt;
  if (plain) {
    for (int32_t i = 0; i < count_; ++i) {
      TVar& element = items_[i]; // left an empty text, as spare storage is
      if (!element.Text.empty()) element.Text.clear();
      element.Kind = vkString;
      element.V1 = element.V2 = element.V3 = 0;
    }
    count_ = 0;
    if (capacity_ > growth_) Reallocate(growth_);
  } else {
    const int32_t kept = std::min(capacity_, growth_);
    {
      TDetached dropped;
      DetachTail(0, dropped);
    }
    // The storage went with the elements: one step's room comes back once
    // they are released (their release may have given the array some).
    if (capacity_ < kept) Reallocate(kept);
  }
}

// ---- reading -----------------------------------------------------------------------

AnsiString TMemArr::GetString(int32_t index) const {
  const TVar& element = items_[index - 1];
  if (StructField)
    if (TStruc* s = StrucOf(element)) return s->FieldValue(StructField, true).GetString();
  return element.GetString();
}

long double TMemArr::GetFloat(int32_t index) const {
  const TVar& element = items_[index - 1];
  if (StructField)
    if (TStruc* s = StrucOf(element)) return s->FieldValue(StructField, true).GetFloat();
  return element.GetFloat();
}

bool TMemArr::ContainsString(std::string_view text) const {
  for (int32_t i = count_; i >= 1; --i)
    if (AnsiSameText(GetString(i), text)) return true;
  return false;
}

int32_t TMemArr::FindSubstring(std::string_view text, int32_t start, int32_t length,
                               TMemArr* positions) const {
  bool bySubstring = start > 0 || length > 0;
  if (start < 1) start = 1;
  if (length <= 0) length = INT32_MAX;
  int32_t n = count_; // `positions` may be this array
  for (int32_t i = 1; i <= n; ++i) {
    AnsiString element = GetString(i);
    std::string_view key = bySubstring ? Substring(element, start, length) : element.view();
    if (!AnsiSameText(key, text)) continue;
    if (!positions) return i;
    TVar found = TVar::FromInt(i);
    positions->AddValue(found);
  }
  return 0;
}

int32_t TMemArr::BinarySearchString(std::string_view text, int32_t start, int32_t mode,
                                    int32_t length) {
  SearchKeyStart = start;
  SearchKeyLength = length;
  bool bySubstring = start > 0 || length > 0;
  if (start < 1) start = 1;
  if (length <= 0) length = INT32_MAX;
  return BinarySearchStr(text, mode, count_, [&](int32_t i) {
    AnsiString element = GetString(i);
    return bySubstring ? AnsiString(Substring(element, start, length)) : element;
  });
}

int32_t TMemArr::BinarySearchFloat(int32_t mode, long double number) const {
  return torvan::BinarySearchFloat(
      mode, count_, [this](int32_t i) { return GetFloat(i); }, number);
}

// ---- sorting ------------------------------------------------------------------------

bool TMemArr::CallbackSaysBefore(int32_t callback, TVar& a, TVar& b) {
  if (!CallSortFunction) RaiseRuntimeError(kCannotSort);
  TVar result = CallSortFunction(callback, a, b);
  int32_t answer;
  try {
    answer = result.GetInt();
  } catch (...) {
    result.Clear();
    throw;
  }
  result.Clear();
  return (answer & 0xFF) != 0;
}

namespace {

// One Hoare partition pass over lo..hi around the element at `mid`. The
// exchange that involves the middle position waits for the end of the
// pass, so that the pivot keeps its value while the pass compares with it.
// The bound is tested first: no key (and no callback) is read past the
// range. False when the pass never met the pivot (an inconsistent
// comparison); i and j end where the two parts begin and end.
template <typename Before, typename After, typename Exchange>
bool PartitionPass(int32_t lo, int32_t hi, int32_t mid, int32_t& i, int32_t& j, Before before,
                   After after, Exchange exchange) {
  i = lo;
  j = hi;
  int32_t p = -1, q = -1;
  while (i <= j) {
    while (i <= j && before(i))
      ++i;
    while (i <= j && after(j))
      --j;
    if (i <= j) {
      if (i == mid || j == mid) {
        p = i;
        q = j;
      } else {
        exchange(i, j);
      }
      ++i;
      --j;
    }
  }
  if (p < 0) return false;
  if (p != q) exchange(p, q);
  return true;
}

// A number's key as unsigned words that compare as the numbers do: the
// sign, exponent and significand of the 80-bit value, negatives turned
// round, both zeros as one. False for a NaN and for the encodings no
// arithmetic makes (they do not compare by their bits): those sorts keep
// the float comparisons.
// The 80 bits are split 64 and 16, so that a key and its position take
// sixteen bytes and most comparisons end at the first word.
struct TNumberKey {
  uint64_t Major = 0;
  uint32_t Minor = 0;
  bool operator<(const TNumberKey& o) const noexcept {
    return Major != o.Major ? Major < o.Major : Minor < o.Minor;
  }
};

bool NumberKeyOf(long double x, TNumberKey& key) noexcept {
  if (x == 0) x = 0;
  unsigned char bytes[10];
  std::memcpy(bytes, &x, sizeof bytes);
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  const uint16_t exponent = signAndExponent & 0x7FFF;
  const bool integerBit = (significand >> 63) != 0;
  if (exponent == 0x7FFF) {
    if (significand != (uint64_t{1} << 63)) return false; // a NaN
  } else if (integerBit != (exponent != 0)) {
    return false; // an unnormal or a pseudo-denormal
  }
  uint64_t high, low;
  if (signAndExponent & 0x8000) {
    high = static_cast<uint16_t>(~signAndExponent);
    low = ~significand;
  } else {
    high = signAndExponent | 0x8000u;
    low = significand;
  }
  key.Major = high << 48 | low >> 16;
  key.Minor = static_cast<uint32_t>(low & 0xFFFF);
  return true;
}

// The partition of TMemArr::QuickSort, step for step, on (key, position)
// pairs held apart from the elements: the same comparisons and exchanges
// end in the same order, and the elements move once, at the end. Only for
// keys that compare consistently (the pivot is always met).
template <typename Key>
void SortKeyed(std::vector<std::pair<Key, int32_t>>& v, int32_t lo, int32_t hi) {
  auto at = [&v](int32_t k) -> std::pair<Key, int32_t>& { return v[static_cast<size_t>(k - 1)]; };
  while (lo < hi) {
    int32_t i, j;
    const int32_t mid = lo + (hi - lo) / 2;
    const Key pivot = at(mid).first;
    PartitionPass(
        lo, hi, mid, i, j, [&](int32_t k) { return at(k).first < pivot; },
        [&](int32_t k) { return pivot < at(k).first; },
        [&](int32_t a, int32_t b) { std::swap(at(a), at(b)); });
    if (j - lo < hi - i) {
      if (j > lo) SortKeyed(v, lo, j);
      lo = i;
    } else {
      if (i < hi) SortKeyed(v, i, hi);
      hi = j;
    }
  }
}

// A text key: its first eight bytes as one big-endian word (zeros past
// the end) decide most comparisons; equal words fall back to the bytes.
// Where the words differ they order as the texts do: a text that ends
// first has zeros where the other has its next bytes.
struct TTextKey {
  uint64_t Prefix = 0;
  std::string_view Text;
  explicit TTextKey(std::string_view text = {}) noexcept : Text(text) {
    for (size_t i = 0; i < 8; ++i)
      Prefix = Prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  bool operator<(const TTextKey& o) const noexcept {
    return Prefix != o.Prefix ? Prefix < o.Prefix : Text < o.Text;
  }
};

} // namespace

template <typename Key> void TMemArr::PlaceSorted(std::vector<std::pair<Key, int32_t>>& keyed) {
  SortKeyed(keyed, 1, count_);
  // The elements move as raw memory into the order found: into storage of
  // their own, which then takes the old one's place (large storage comes
  // as huge pages, a copy of it in ordinary memory would cost a page fault
  // every 4 KB), or, while a reference into the storage is pinned or no
  // new storage is there, through a copy back into the same storage.
  // Positions past the count hold empty texts (zero bytes) either way.
  auto source = [&](int32_t k) {
    return static_cast<const void*>(&items_[keyed[static_cast<size_t>(k)].second - 1]);
  };
  if (pins_.empty()) {
    bool zeroed = false;
    if (TVar* fresh = ResizeStorage(nullptr, 0, allocated_, 0, zeroed)) {
      for (int32_t k = 0; k < count_; ++k)
        std::memcpy(static_cast<void*>(&fresh[k]), source(k), sizeof(TVar));
      if (!zeroed) FillEmpty(fresh + count_, static_cast<size_t>(filled_ - count_));
      FreeStorage(items_, allocated_);
      items_ = fresh;
      if (zeroed) filled_ = allocated_;
      return;
    }
  }
  const std::unique_ptr<unsigned char[]> old(
      new unsigned char[static_cast<size_t>(count_) * sizeof(TVar)]);
  std::memcpy(old.get(), static_cast<const void*>(items_),
              static_cast<size_t>(count_) * sizeof(TVar));
  for (int32_t k = 0; k < count_; ++k)
    std::memcpy(static_cast<void*>(&items_[k]),
                old.get() +
                    static_cast<size_t>(keyed[static_cast<size_t>(k)].second - 1) * sizeof(TVar),
                sizeof(TVar));
}

void TMemArr::Sort() {
  if (sortDepth_ > 0) RaiseRuntimeError(kCircularSort);
  if (SortKeyLength <= 0) SortKeyLength = INT32_MAX;
  if (SortKeyStart <= 0) SortKeyStart = 1;
  // Taken once: the opcodes set these just before a sort, and a callback
  // that tries another sort of this array must not change this one's keys.
  uint8_t kind = SortKind;
  int32_t keyStart = SortKeyStart, keyLength = SortKeyLength, callback = CallbackFunction;
  if (kind == skIndex && sortedIndex_.size() != static_cast<size_t>(count_)) {
    sortedIndex_.resize(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i)
      sortedIndex_[static_cast<size_t>(i)] = i + 1;
  }
  // Number keys that compare by their bits sort apart from the elements
  // (the same partition, step for step); the elements then move once.
  // False, with nothing moved, where `numberAt(k, x)` gives no number or a
  // number's key does not compare by its bits (a NaN).
  auto sortByNumberKeys = [&](auto&& numberAt) {
    std::vector<std::pair<TNumberKey, int32_t>> pairs(static_cast<size_t>(count_));
    for (int32_t k = 0; k < count_; ++k) {
      long double x;
      if (!numberAt(k, x) || !NumberKeyOf(x, pairs[static_cast<size_t>(k)].first)) return false;
      pairs[static_cast<size_t>(k)].second = k + 1;
    }
    PlaceSorted(pairs);
    return true;
  };
  // Plain elements (texts and numbers, which give their number without
  // any effect) give their keys straight. A text that is no number leaves
  // them to the ways below, which meet it where they always did.
  if (count_ > 1 && kind == skNumber && !StructField) {
    try {
      if (sortByNumberKeys([&](int32_t k, long double& x) {
            if (items_[k].Kind > vkInt) return false;
            x = items_[k].GetFloat();
            return true;
          }))
        return;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
  }
  // The keys of any other number or text sort are read once, before
  // sorting, into a list that moves with the elements: the same comparisons
  // and the same exchanges as reading them at each comparison, without a
  // conversion or a copy of a text each time. An element whose key cannot
  // be read (a text that is no number) leaves the keys unread, so that the
  // error comes where it always came, part-way through the sort.
  // Texts are kept in capitals, side by side in one block: comparing them
  // byte by byte is then the case-insensitive comparison of the elements.
  std::vector<long double> numbers;
  std::string pool;
  std::vector<std::string_view> texts;
  if (count_ > 1 && (kind == skNumber || kind == skText || kind == skSubstring)) {
    try {
      if (kind == skNumber) {
        numbers.resize(static_cast<size_t>(count_));
        for (int32_t i = 1; i <= count_; ++i)
          numbers[static_cast<size_t>(i - 1)] = GetFloat(i);
      } else {
        std::vector<size_t> ends(static_cast<size_t>(count_));
        for (int32_t i = 1; i <= count_; ++i) {
          const size_t from = pool.size();
          pool += GetString(i).view();
          for (size_t c = from; c < pool.size(); ++c)
            pool[c] = AnsiUpperChar(pool[c]);
          ends[static_cast<size_t>(i - 1)] = pool.size();
        }
        texts.resize(static_cast<size_t>(count_));
        size_t start = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
          texts[i] = std::string_view(pool).substr(start, ends[i] - start);
          start = ends[i];
        }
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      numbers.clear();
      texts.clear();
    }
  }
  if (count_ > 1 && !numbers.empty() && sortByNumberKeys([&](int32_t k, long double& x) {
        x = numbers[static_cast<size_t>(k)];
        return true;
      }))
    return;
  // Text keys sort apart from the elements in the same way.
  if (count_ > 1 && !texts.empty()) {
    std::vector<std::pair<TTextKey, int32_t>> pairs(static_cast<size_t>(count_));
    for (int32_t k = 0; k < count_; ++k) {
      const std::string_view text = texts[static_cast<size_t>(k)];
      pairs[static_cast<size_t>(k)] = {
          TTextKey(kind == skSubstring ? Substring(text, keyStart, keyLength) : text), k + 1};
    }
    PlaceSorted(pairs);
    return;
  }
  sortNumbers_ = numbers.empty() ? nullptr : numbers.data();
  sortTexts_ = texts.empty() ? nullptr : texts.data();
  ++sortDepth_;
  try {
    if (count_ > 1) QuickSort(1, count_, kind, keyStart, keyLength, callback);
  } catch (...) {
    sortNumbers_ = nullptr;
    sortTexts_ = nullptr;
    if (--sortDepth_ == 0 && orphaned_ && pins_.empty()) delete this;
    throw;
  }
  sortNumbers_ = nullptr;
  sortTexts_ = nullptr;
  if (--sortDepth_ == 0 && orphaned_ && pins_.empty()) delete this;
}

// One partition pass (PartitionPass) per range around the middle element,
// referenced in place. The smaller part is sorted by recursion and the
// larger one by the loop, so the depth stays logarithmic whatever the data.
void TMemArr::QuickSort(int32_t lo, int32_t hi, uint8_t kind, int32_t keyStart, int32_t keyLength,
                        int32_t callback) {
  while (lo < hi) {
    int32_t i, j;
    const int32_t mid = lo + (hi - lo) / 2;

    AnsiString pivotText;
    long double pivotNumber = 0;
    TVar* pivot = &items_[mid - 1];
    long double* const numbers = sortNumbers_;
    std::string_view* const texts = sortTexts_;
    auto number = [&](int32_t k) { return numbers ? numbers[k - 1] : GetFloat(k); };
    switch (kind) {
    case skNumber: pivotNumber = number(mid); break;
    case skCallback: break;
    case skIndex: pivotText = GetString(sortedIndex_[static_cast<size_t>(mid - 1)]); break;
    default:
      if (!texts) pivotText = GetString(mid);
      break;
    }
    std::string_view pivotKey = texts && kind != skIndex ? texts[mid - 1] : pivotText.view();
    if (kind == skSubstring) pivotKey = Substring(pivotKey, keyStart, keyLength);

    // The text comparison of position k with the pivot: < 0, 0 or > 0.
    auto compareText = [&](int32_t k) {
      if (kind == skIndex)
        return AnsiCompareText(GetString(sortedIndex_[static_cast<size_t>(k - 1)]), pivotKey);
      if (texts) {
        // Both in capitals: bytes compare as the texts do without case.
        const std::string_view text =
            kind == skSubstring ? Substring(texts[k - 1], keyStart, keyLength) : texts[k - 1];
        const int order = text.compare(pivotKey);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
      }
      AnsiString text = GetString(k);
      if (kind == skSubstring)
        return AnsiCompareText(Substring(text, keyStart, keyLength), pivotKey);
      return AnsiCompareText(text, pivotKey);
    };
    auto before = [&](int32_t k) { // key(k) < pivot
      switch (kind) {
      case skNumber: return number(k) < pivotNumber;
      case skCallback: return CallbackSaysBefore(callback, items_[k - 1], *pivot);
      default: return compareText(k) < 0;
      }
    };
    auto after = [&](int32_t k) { // pivot < key(k)
      switch (kind) {
      case skNumber: return pivotNumber < number(k);
      case skCallback: return CallbackSaysBefore(callback, *pivot, items_[k - 1]);
      default: return compareText(k) > 0;
      }
    };
    auto exchange = [&](int32_t a, int32_t b) {
      if (a == b) return;
      if (kind == skIndex) {
        std::swap(sortedIndex_[static_cast<size_t>(a - 1)],
                  sortedIndex_[static_cast<size_t>(b - 1)]);
      } else {
        RawSwap(items_[a - 1], items_[b - 1]);
        if (numbers) std::swap(numbers[a - 1], numbers[b - 1]);
        if (texts) std::swap(texts[a - 1], texts[b - 1]);
      }
    };

    // A consistent comparison always stops at the pivot itself.
    if (!PartitionPass(lo, hi, mid, i, j, before, after, exchange)) RaiseRuntimeError(kCannotSort);

    if (j - lo < hi - i) {
      if (j > lo) QuickSort(lo, j, kind, keyStart, keyLength, callback);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi, kind, keyStart, keyLength, callback);
      hi = j;
    }
  }
}

void TMemArr::BuildSortIndex() {
  if (sortDepth_ > 0) RaiseRuntimeError(kCircularSort);
  SortKind = skIndex;
  sortedIndex_.resize(static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i)
    sortedIndex_[static_cast<size_t>(i)] = i + 1;
  Sort();
}

bool TMemArr::IndexedSearch(std::string_view text) const {
  // An index that no longer covers the elements (never built, or dropped by
  // a change of size) is not read.
  if (sortedIndex_.size() != static_cast<size_t>(count_)) return ContainsString(text);
  return BinarySearchStr(text, 1, count_, [this](int32_t i) {
           return GetString(sortedIndex_[static_cast<size_t>(i - 1)]);
         }) > 0;
}

void TMemArr::ClearSortIndex() {
  DropSortIndex();
}

// ---- whole arrays -------------------------------------------------------------------

bool TMemArr::Equals(const TMemArr& other) const {
  if (count_ != other.count_) return false;
  for (int32_t i = 0; i < count_; ++i) {
    const TVar& a = items_[i];
    const TVar& b = other.items_[i];
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
    case vkString:
      if (a.Text != b.Text) return false;
      break;
    case vkFloat:
      if (a.FloatValue() != b.FloatValue()) return false;
      break;
    case vkInt:
      if (a.IntValue() != b.IntValue()) return false;
      break;
    case vkInt64:
      if (a.Int64Value() != b.Int64Value()) return false;
      break;
    default: break;
    }
  }
  return true;
}

AnsiString TMemArr::Join(char separator) const {
  std::string text;
  for (int32_t i = 1; i <= count_; ++i) {
    if (i > 1) text += separator;
    text += GetString(i).view();
  }
  return AnsiString(text);
}

} // namespace torvan
