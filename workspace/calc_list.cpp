/*
 * Keeps named items in list order and, when sorted, a second alphabetical order as a permutation,
 * so sorting never moves an item. Entry p of the permutation gives the list position of the p-th
 * name; an owning list stores it in its items' SortIndex, a non-owning one in ownOrder_. Add,
 * Delete, Move and Replace change the pointers, call Changed and, where the order may have
 * shifted, rebuild the permutation, on which lookup by name in a sorted list depends. Loading
 * bypasses those steps and checks the stored permutation at the end.
 */
#include "workspace/calc_list.h"

#include <algorithm>
#include <string>

#include "platform/codepage.h"
#include "platform/upper_name.h"
#include "platform/exceptions.h"
#include "workspace/user_messages.h"

namespace torvan {

// ---- TCalcObj --------------------------------------------------------------------

void TCalcObj::SaveLoad(TCOMFile& file, bool isLoad) {
  if (isLoad)
    file.ReadStr(Name);
  else
    file.WriteStr(Name);
}

int32_t TCalcObj::GetIndex() const {
  if (!Owner) return 0;
  for (int32_t i = 1; i <= Owner->Count(); ++i)
    if (Owner->Items(i) == this) return i;
  return 0;
}

void TCalcObj::SetSelected(bool selected) {
  // Returns early when nothing changes, so the owner's SelectedCount moves once per real change.
  if (Selected == selected) return;
  Selected = selected;
  if (Owner) Owner->SelectedCount += selected ? 1 : -1;
}

// ---- TChangeNotice -------------------------------------------------------------

int32_t TChangeNotice::Listen(TListener listener) {
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void TChangeNotice::Forget(int32_t id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
}

void TChangeNotice::Notify(TCalcList& list) {
  // A listener told may forget itself or another one: each is looked up by
  // its id before it is told, and one that came meanwhile waits for the
  // next change.
  std::vector<int32_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& l : listeners_)
    ids.push_back(l.first);
  for (int32_t id : ids)
    for (const auto& l : listeners_)
      if (l.first == id) {
        // The call runs on a copy because the listener may forget itself, which would destroy the
        // stored function while it runs.
        TListener listener = l.second;
        listener(list);
        // The call may have changed listeners_, so the loop must not step on with its iterator.
        break;
      }
}

// ---- TCalcList -------------------------------------------------------------------

TCalcList::TCalcList(TItemFactory itemClass, bool sorted) : ItemClass(itemClass), Sorted(sorted) {}

TCalcList::~TCalcList() {
  if (!NotOwning)
    for (TCalcObj* item : items_)
      delete item;
}

TCalcObj* TCalcList::Items(int32_t index) const {
  if (index < 1 || index > Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index - 1)];
}

void TCalcList::PutItem(int32_t index, TCalcObj* item) {
  Items(index); // the range check
  items_[static_cast<size_t>(index - 1)] = item;
}

void TCalcList::FreeItem(TCalcObj* item) {
  if (!NotOwning) delete item;
}

// Entry p belongs to the slot, not to the item that happens to sit there: for the names b, a, c
// the entries are 2, 1, 3.
int32_t TCalcList::SortEntry(int32_t p) const {
  if (NotOwning) return ownOrder_[static_cast<size_t>(p - 1)];
  return items_[static_cast<size_t>(p - 1)]->SortIndex;
}

bool TCalcList::Add(TCalcObj* item, int32_t position) {
  if (IndexOfName(item->Name) != 0) {
    UserMessages().ShowInformation(item->Name.str() + " allready exists");
    FreeItem(item);
    return false;
  }
  // The hook runs before the insertion and gets the item now at the requested position, or null
  // when the new item goes to the end.
  if (OnAdd) OnAdd(*this, position >= 1 && position <= Count() ? Items(position) : nullptr, item);
  if (!NotOwning) item->Owner = this;
  if (position >= 1 && position <= Count()) {
    items_.insert(items_.begin() + (position - 1), item);
  } else {
    items_.push_back(item);
  }
  // Keeps ownOrder_ as long as items_; in a sorted list Resort replaces the placeholder.
  if (NotOwning) ownOrder_.push_back(0);
  Changed();
  if (Sorted) Resort();
  return true;
}

void TCalcList::Delete(int32_t index) {
  TCalcObj* item = Items(index);
  if (OnDelete) OnDelete(*this, item);
  if (item->Selected && !NotOwning) --SelectedCount;
  items_.erase(items_.begin() + (index - 1));
  if (NotOwning) ownOrder_.pop_back();
  FreeItem(item);
  Changed();
  if (Sorted) Resort();
}

void TCalcList::Move(int32_t from, int32_t to) {
  Items(from); // the range checks
  Items(to);
  if (from == to) return;
  // Rotates only the stretch between the two positions: moving 2 to 4 turns A B C D into A C D B.
  if (from < to)
    std::rotate(items_.begin() + (from - 1), items_.begin() + from, items_.begin() + to);
  else
    std::rotate(items_.begin() + (to - 1), items_.begin() + (from - 1), items_.begin() + from);
  Changed();
  if (Sorted) Resort();
}

bool TCalcList::Replace(TCalcObj* item, int32_t index) {
  TCalcObj* old = Items(index);
  if (!NotOwning) item->Owner = this;
  // A change of letter case alone is no rename; the name search would otherwise find the old item
  // and refuse the replacement.
  const bool renamed = AnsiUpperCase(old->Name) != AnsiUpperCase(item->Name);
  if (renamed && IndexOfName(item->Name) != 0) {
    UserMessages().ShowInformation(item->Name.str() + " already exists");
    FreeItem(item);
    return false;
  }
  if (OnReplace) OnReplace(*this, old, item);
  // The slot's permutation entry passes to the new item, so the order stays valid when no resort
  // follows.
  item->SortIndex = old->SortIndex;
  if (old->Selected && !NotOwning) --SelectedCount;
  if (item->Selected && !NotOwning) ++SelectedCount;
  items_[static_cast<size_t>(index - 1)] = item;
  FreeItem(old);
  Changed();
  if (renamed && Sorted) Resort();
  return true;
}

int32_t TCalcList::IndexOfName(std::string_view name) const {
  // The compiler asks the function list about every name it reads.
  if (Sorted) return FindSorted(TUpperName(name).view());
  // Compared letter by letter through the case table: adding a row to a
  // problem of thousands looks at every name without making a copy of one.
  for (int32_t i = 1; i <= Count(); ++i)
    if (AnsiSameText(items_[static_cast<size_t>(i - 1)]->Name.view(), name)) return i;
  return 0;
}

// Binary search over sorted positions; it needs upperName in upper case and the permutation up to
// date. For the names b, a, c and a search for C, the middle entry leads to b, then entry 3 leads
// to c.
int32_t TCalcList::FindSorted(std::string_view upperName) const {
  int32_t lo = 1, hi = Count();
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t position = SortEntry(mid);
    // The upper-cased bytes compared unsigned, as the sort order has them.
    const int c = AnsiCompareText(Items(position)->Name.view(), upperName);
    if (c == 0) return position;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

void TCalcList::Clear() {
  // A list that does not own its items only forgets them.
  if (!NotOwning)
    for (TCalcObj* item : items_)
      delete item;
  items_.clear();
  ownOrder_.clear();
  SelectedCount = 0;
  Changed();
}

// Add refuses a clone whose name is already here, shows its message and frees the clone; the rest
// still follow.
void TCalcList::AddCopies(const TCalcList& other) {
  for (int32_t i = 1; i <= other.Count(); ++i)
    Add(other.Items(i)->Clone());
}

void TCalcList::ClearSelection() {
  for (TCalcObj* item : items_)
    item->Selected = false;
  if (!NotOwning) SelectedCount = 0;
  Changed();
}

const AnsiString& TCalcList::UpperNameAt(int32_t sortedPosition) const {
  return upperNames_[static_cast<size_t>(SortEntry(sortedPosition) - 1)];
}

void TCalcList::Resort() {
  const int32_t n = Count();
  if (NotOwning) ownOrder_.resize(static_cast<size_t>(n));
  for (int32_t p = 1; p <= n; ++p) {
    if (NotOwning)
      ownOrder_[static_cast<size_t>(p - 1)] = p;
    else
      items_[static_cast<size_t>(p - 1)]->SortIndex = p;
  }
  // The identity order just written is already right for none or one item.
  if (n < 2) return;
  upperNames_.clear();
  // Filled by list position, so UpperNameAt can follow a permutation entry while the entries are
  // being swapped.
  for (TCalcObj* item : items_)
    upperNames_.push_back(AnsiUpperCase(item->Name));
  QuickSort(1, n);
  upperNames_.clear();
}

void TCalcList::QuickSort(int32_t lo, int32_t hi) {
  auto entry = [this](int32_t p) -> int32_t& {
    return NotOwning ? ownOrder_[static_cast<size_t>(p - 1)]
                     : items_[static_cast<size_t>(p - 1)]->SortIndex;
  };
  const AnsiString pivot = UpperNameAt((lo + hi) / 2);
  int32_t i = lo, j = hi;
  do {
    while (i <= j && UpperNameAt(i).view() < pivot.view())
      ++i;
    while (i <= j && UpperNameAt(j).view() > pivot.view())
      --j;
    if (i <= j) {
      // Swaps permutation entries only; the items and upperNames_ stay where they are.
      std::swap(entry(i), entry(j));
      ++i;
      --j;
    }
  } while (j >= i);
  if (j > lo) QuickSort(lo, j);
  if (i < hi) QuickSort(i, hi);
}

void TCalcList::CheckLoadedOrder() {
  const int32_t n = Count();
  if (!Sorted || n == 0) return;
  std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
  bool sound = true;
  AnsiString previous;
  for (int32_t p = 1; p <= n && sound; ++p) {
    const int32_t position = SortEntry(p);
    // Entries 2, 2, 1 fail at the second 2; an entry left at 0 fails the range check.
    if (position < 1 || position > n || seen[static_cast<size_t>(position)]) {
      sound = false;
      break;
    }
    seen[static_cast<size_t>(position)] = true;
    AnsiString name = AnsiUpperCase(Items(position)->Name);
    if (p > 1 && name.view() < previous.view()) sound = false;
    previous = name;
  }
  if (!sound) Resort();
}

void TCalcList::SaveLoad(TCOMFile& file, bool isLoad) {
  if (!isLoad) {
    file.WriteInt(Count());
    for (TCalcObj* item : items_)
      item->SaveLoad(file, false);
    return;
  }
  const int32_t n = file.ReadInt();
  if (n < 0) throw Exception("Invalid or corrupted file");
  for (int32_t i = 0; i < n; ++i) {
    TCalcObj* item = ItemClass();
    // The item is not in the list yet, so a failed read must free it here; items read earlier stay
    // in the list.
    try {
      item->SaveLoad(file, true);
    } catch (...) {
      delete item;
      throw;
    }
    item->Owner = this;
    items_.push_back(item);
    if (NotOwning) ownOrder_.push_back(item->SortIndex);
  }
  CheckLoadedOrder();
}

} // namespace torvan
