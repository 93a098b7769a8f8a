// TMemArr: the script array, the object behind a value of kind 10. Its
// elements are script values, so one array holds texts, numbers, structures
// and nested arrays side by side. Arrays are shared between values by
// reference count and copied on the first write (TVar::MakeUnique).
//
// Positions that scripts see are 1-based, negative ones counting from the
// end (NormalizeIndex); storage is 0-based and only Data() exposes it.
// Elements are moved as raw memory when the array grows, inserts or
// deletes: a TVar carries no self-reference, and a move must not touch the
// counts of the texts and objects it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/operand_kinds.h"
#include "runtime/tvar.h"

namespace torvan {

struct TVarField;

// How Sort orders the elements.
enum TSortKind : uint8_t {
  skSubstring = 0, // text from SortKeyStart for SortKeyLength characters, case-insensitive
  skNumber = 1,    // numeric value
  skCallback = 2,  // the script function CallbackFunction says whether a comes before b
  skText = 3,      // whole text, case-insensitive
  skIndex = 4,     // whole text; a permutation is sorted, the elements stay in place
};

class TMemArr : public TCalcRefType {
 public:
  static constexpr int32_t kDefaultGrowth = 500;

  // Calls script function `function` of the running program with (a, b)
  // and gives back its result; the sort releases the result. Installed by
  // the code object (its function-call service), by tests with a fake.
  // Sorting with a callback while none is installed fails as an
  // inconsistent callback does.
  using TSortCall = std::function<TVar(int32_t function, TVar& a, TVar& b)>;
  static inline TSortCall CallSortFunction;

  // A new empty array held by `owner`, whose previous contents the caller
  // has already released; the owner is marked temporary (-1) when
  // `temporary`, else 0. A growth step below 1 means the default.
  static TMemArr* Create(TVar& owner, bool temporary);
  static TMemArr* CreateSized(TVar& owner, bool temporary, int32_t growth);
  ~TMemArr() override;

  // The array held by `value` (one level of by-reference followed), or
  // nullptr when it holds none.
  static TMemArr* Of(const TVar& value) noexcept;

  // ---- size and positions -------------------------------------------------

  int32_t Count() const noexcept { return count_; }
  // The room the growth rule gives (count plus one step when it last
  // grew); a by-reference element may be written up to it. The storage
  // behind it may be larger, and then grows without being copied.
  int32_t Capacity() const noexcept { return capacity_; }
  int32_t GrowthStep() const noexcept { return growth_; }
  // Element `index`, 1-based; the caller has checked 1 <= index <= Count().
  TVar& Element(int32_t index) noexcept { return items_[index - 1]; }
  const TVar& Element(int32_t index) const noexcept { return items_[index - 1]; }
  // The 0-based storage; valid until the next change of size.
  TVar* Data() noexcept { return items_; }
  // `index` when it is 0 or more, else counted from the end (-1 the last).
  int32_t NormalizeIndex(int32_t index) const noexcept {
    return index >= 0 ? index : count_ + index + 1;
  }

  // Writers. Each raises "Circular sort!" while this array is being sorted
  // (a sort callback must not change what it is sorting: the pivot is an
  // element in place). Code that writes an element it got from Element()
  // calls BeforeWrite() first for the same reason.
  void BeforeWrite() const;
  // Whether BeforeWrite would refuse (a sort of this array is running).
  bool Sorting() const noexcept { return sortDepth_ > 0; }

  // Sets the count to `n` (nothing for a negative n). Dropped elements are
  // released when `clear`; otherwise their objects are left to whoever
  // took them and only their texts are let go. A growth step above 0
  // replaces the stored one. The capacity keeps at most one step spare,
  // and the storage shrinks with it.
  void SetCount(int32_t n, bool clear, int32_t growth = 0);
  // Room for `n` elements in all when the caller knows how many it will
  // append (a split): the growth step is not added on top.
  void Presize(int32_t n);
  // Appends `n` empty texts (nothing for n <= 0).
  void Grow(int32_t n);
  void AddString(std::string_view text);
  // Appends a copy made by TVar assignment (a temporary array is moved in).
  void AddValue(TVar& value);
  // Appends a copy as arrays copy each other's elements: nested arrays and
  // structures are shared (never moved out of a temporary), and an object
  // that belongs to one value is left out as an empty text.
  void AddCopy(const TVar& value);
  // Opens `n` empty texts at `position` (1..Count(), else the array-index
  // error), moving the rest up; returns the position.
  int32_t InsertAt(int32_t position, int32_t n);
  // Inserts a copy of `value` at `position` (negative counts from the end);
  // 0 or a position past the end appends. Appending with `unique` adds
  // nothing when an element has the same text in any letter case, and then
  // returns 0. Otherwise returns the new element's position.
  int32_t InsertValue(int32_t position, TVar& value, bool unique);
  // Inserts copies of `source`'s elements at `position` (appends for 0 and
  // positions outside the array), taking over its structure field. Position
  // 0 with `unique` adds only texts not present yet. `source` may be this.
  void Assign(int32_t position, const TMemArr& source, bool unique);
  // Deletes `n` elements from `position` (negative counts from the end; an
  // n past the end deletes to the end; n <= 0 does nothing).
  void DeleteRange(int32_t position, int32_t n);
  // Releases every element and empties the array.
  void Clear() override;

  // ---- reading --------------------------------------------------------------

  // Text and number of element `index` (1-based, unchecked), taken from the
  // structure field for structure elements when one is set.
  AnsiString GetString(int32_t index) const;
  long double GetFloat(int32_t index) const;
  // Structure field of the elements (nullptr: the elements themselves).
  const TVarField* StructField = nullptr;

  // Case-insensitive whole-text membership, searched from the last element.
  bool ContainsString(std::string_view text) const;
  // The first element (from 1 upward) whose text, or whose substring from
  // `start` for `length` characters when either is above 0, equals `text`
  // in any letter case; 0 when none. With `positions`, every match is
  // appended there as an integer instead and 0 returned.
  int32_t FindSubstring(std::string_view text, int32_t start, int32_t length,
                        TMemArr* positions = nullptr) const;

  // Binary search over sorted elements (mode 1 any equal element, 2 the
  // first, 3 the last): the position found, or -p where p is the last upper
  // bound (the key belongs after element p). With `start` or `length` above
  // 0 the elements are compared by that substring.
  int32_t BinarySearchString(std::string_view text, int32_t start, int32_t mode, int32_t length);
  int32_t BinarySearchFloat(int32_t mode, long double number) const;
  bool HasString(std::string_view text) { return BinarySearchString(text, 0, 1, 0) > 0; }
  bool HasFloat(long double number) const { return BinarySearchFloat(1, number) > 0; }

  // ---- sorting ----------------------------------------------------------------

  // Sort state, set by the sort opcodes just before Sort; it stays on the
  // array. Sort turns a key length <= 0 into 2147483647 and a start <= 0
  // into 1.
  uint8_t SortKind = skText;
  int32_t SortKeyLength = 0;
  int32_t SortKeyStart = 0;
  int32_t CallbackFunction = 0;
  int32_t SearchKeyLength = 0;
  int32_t SearchKeyStart = 0;

  // Sorts by SortKind ("Circular sort!" when this array is already being
  // sorted; "Cannot sort. Check callback routine" when the comparison is
  // inconsistent). Not stable. An error leaves the elements partly sorted.
  // When a callback lets go of the last holder of the array, the sort frees
  // it as it ends: the caller must not touch it afterwards unless it holds
  // it itself.
  void Sort();

  // An element is passed by reference: the value stack holds its address
  // until the call returns, so the storage may neither move nor go before
  // then. Growing past the room there is refused meanwhile, shrinking is
  // put off, and a last holder letting go leaves the freeing to the last
  // Unpin. Unpin takes the element's address; an address not pinned is
  // ignored.
  void Pin(const TVar* element);
  void Unpin(const TVar* element) noexcept;
  // Sorts a permutation of 1..Count() by whole text, the elements staying
  // where they are (sort kind 4), for IndexedSearch.
  void BuildSortIndex();
  // Case-insensitive whole-text membership through the sorted index.
  bool IndexedSearch(std::string_view text) const;
  void ClearSortIndex();
  const std::vector<int32_t>& SortedIndex() const noexcept { return sortedIndex_; }
  int32_t SortDepth() const noexcept { return sortDepth_; }
  // The value whose array a sort is running on. The sort holds the array
  // too, so a write through that value would quietly go to a copy and the
  // sorted array would be lost: such a write is refused like any other
  // write to an array being sorted.
  const TVar* SortHolder = nullptr;

  // ---- whole arrays -----------------------------------------------------------

  // Same count and, element by element, the same kind: texts equal exactly,
  // floats and integers by value, any other kind equal by kind alone.
  bool Equals(const TMemArr& other) const;
  AnsiString Join(char separator) const;

  // Empties the array and fills it with the plain files that `path` (a
  // directory part and a mask: "*" and "?" wildcards, letter case ignored,
  // "*.*" every name) names, walking subdirectories down to `depthLimit`
  // levels (0: no limit). Hidden (dot) entries are skipped and symbolic
  // links to directories are not walked. With `fullPath` each name is
  // preceded by its directory part; with `details` it is followed by size,
  // date, time and a read-only flag, each after `separator`.
  void LoadDirectory(std::string_view path, bool fullPath, int32_t depthLimit, bool details,
                     char separator = '|');

  // The file last loaded from or saved to.
  AnsiString FileName;

  // Value files (value_files.cpp). The loaders empty the array and fill it
  // from the file, remembering its name; the savers write elements
  // first..last (1-based, within the array), an empty name meaning the
  // remembered one. Failures are run-time errors.
  void LoadFromTextFile(const AnsiString& name);
  void SaveToTextFile(const AnsiString& name, int32_t first, int32_t last);
  void LoadFromXMLFile(const AnsiString& name);
  void SaveToXMLFile(const AnsiString& name, int32_t first, int32_t last);

  // ---- object base ------------------------------------------------------------

  TCalcRefType* Clone(TVar& owner, bool temporary) override;
  TCalcRefType* CreateEmpty() override;
  // A sort in progress keeps its array alive: letting go of the last holder
  // from a sort callback leaves the freeing to the sort.
  void Release() override;

 private:
  explicit TMemArr(int32_t growth);

  // Sets the capacity. Storage at least doubles as it grows (up to a
  // bound), so that an array built element by element is not copied again
  // on every step; a shrink gives back all storage past the capacity.
  void Reallocate(int64_t capacity);
  // Moves the elements to storage for `records` elements, taking the
  // difference from the budget of value memory (or giving it back); the
  // caller makes the new room empty texts. A failure raises "Out of
  // memory", or only returns false when `mayFail`; the array is unchanged
  // then.
  bool MoveStorage(int64_t records, bool mayFail);
  // Makes room for `extra` more elements at the end without changing the
  // count; the spare positions are empty texts.
  void Reserve(int64_t extra);
  // Appends a value copied out of any element already: room is made, and
  // the copy released when none can be.
  void AppendTaken(TVar& copy);
  // Places `n` values (already owned copies, moved in raw) at `position`
  // (0-based), moving the elements from there up.
  void PlaceRaw(int32_t position, TVar* values, int32_t n);
  // Moves elements [from, count) out of the array and returns them, the
  // array left with `from` elements and consistent.
  struct TDetached;
  void DetachTail(int32_t from, TDetached& out);
  void DropSortIndex() noexcept;

  // Sorts (key, 1-based position) pairs of every element as QuickSort
  // would the elements, then puts the elements in that order.
  template <typename Key> void PlaceSorted(std::vector<std::pair<Key, int32_t>>& keyed);
  void QuickSort(int32_t lo, int32_t hi, uint8_t kind, int32_t keyStart, int32_t keyLength,
                 int32_t callback);
  bool CallbackSaysBefore(int32_t callback, TVar& a, TVar& b);
  void LoadDirectoryLevel(const AnsiString& path, bool fullPath, int32_t depthLimit, bool details,
                          char separator, int32_t& depth);

  TVar* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  // Positions count_ to filled_ (capacity_ or more) hold empty texts;
  // the storage has room for allocated_ (filled_ or more) elements, the
  // positions past filled_ not yet written.
  int32_t filled_ = 0;
  int32_t allocated_ = 0;
  int32_t growth_ = kDefaultGrowth;
  int32_t sortDepth_ = 0;
  // The keys a number or text sort read before it started, one per element
  // and exchanged with them; nullptr when none were read.
  long double* sortNumbers_ = nullptr;
  std::string_view* sortTexts_ = nullptr; // in capitals
  bool orphaned_ = false;                 // the last holder let go during a sort or a pin
  std::vector<const TVar*> pins_;
  std::vector<int32_t> sortedIndex_;
  TLiveCounted<lkArray> live_;
};

// The element an okElement descriptor names, when it exists in an array
// held directly and resolving it would change nothing first: the
// descriptor only reads, or no other value shares the array (nothing to
// copy) and no sort of it is running (nothing to refuse). nullptr for
// anything else, which the general walk resolves. The common case of
// every indexed read and write.
[[gnu::always_inline]] inline TVar* ExistingElement(const TVar* v) noexcept {
  if (v->Kind != okElement) return nullptr;
  const auto* holder = reinterpret_cast<const TVar*>(v->V1);
  if (holder->Kind != vkArray || !holder->V1) return nullptr;
  auto* array = static_cast<TMemArr*>(holder->RefObject());
  if (v->V2 >= 1 && v->V2 <= array->Count() &&
      ((v->V3 & 0xFF) || (array->RefCount <= 1 && !array->Sorting())))
    return &array->Element(static_cast<int32_t>(v->V2));
  return nullptr;
}

} // namespace torvan
