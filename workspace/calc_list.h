// The base of every workspace item and of every list of items: positions
// counted from 1, names unique in any letter case, an optional sorted order
// kept beside the list order as a permutation, hooks the windows follow
// changes by, and one save-and-load operation per class.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ansistring.h"
#include "platform/comfile.h"

namespace torvan {

class TCalcList;

class TCalcObj {
 public:
  TCalcObj() = default;
  explicit TCalcObj(std::string_view name) : Name(name) {}
  virtual ~TCalcObj() = default;
  TCalcObj(const TCalcObj&) = delete;
  TCalcObj& operator=(const TCalcObj&) = delete;

  // Writes or reads the item's record; the base's is its name alone.
  virtual void SaveLoad(TCOMFile& file, bool isLoad);
  // Text of one column of the item for the windows' lists.
  virtual AnsiString GetColumnText(int32_t column) const = 0;
  virtual TCalcObj* Clone() const = 0;

  // 1-based position in the owner; 0 when the owner does not hold it.
  int32_t GetIndex() const;
  void SetSelected(bool selected);

  AnsiString Name;
  bool Selected = false;
  TCalcList* Owner = nullptr;
  // In a sorted list: the list position of the item that is at this
  // item's position in the sorted order.
  int32_t SortIndex = 0;
};

// Makes an empty item of a list's class, for loading.
using TItemFactory = TCalcObj* (*)();

// The plain list through which the virtual machine reaches user functions:
// item pointers, 0-based inside.
class TUDFuncs {
 public:
  virtual ~TUDFuncs() = default;
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }

 protected:
  std::vector<TCalcObj*> items_;
};

// The windows that show a list follow its changes through this: every
// listener is told after each change, with the list that changed. A
// listener may come or go while the others are told.
class TChangeNotice {
 public:
  using TListener = std::function<void(TCalcList& list)>;
  // Returns the listener's id for Forget.
  int32_t Listen(TListener listener);
  void Forget(int32_t id);
  void Notify(TCalcList& list);

 private:
  std::vector<std::pair<int32_t, TListener>> listeners_;
  int32_t nextId_ = 1;
};

class TCalcList : public TUDFuncs {
 public:
  using THook = void (*)(TCalcList& list, TCalcObj* old, TCalcObj* item);
  using TDeleteHook = void (*)(TCalcList& list, TCalcObj* item);

  TCalcList(TItemFactory itemClass, bool sorted);
  ~TCalcList() override;
  TCalcList(const TCalcList&) = delete;
  TCalcList& operator=(const TCalcList&) = delete;

  // 1-based; out-of-range raises "List index out of bounds (%d)".
  TCalcObj* Items(int32_t index) const;
  // Sets the pointer at `index`; neither frees nor calls a hook.
  void PutItem(int32_t index, TCalcObj* item);

  // Takes `item` at `position` (0: at the end). A duplicate name shows
  // "<name> allready exists", frees the item and gives false.
  bool Add(TCalcObj* item, int32_t position = 0);
  void Delete(int32_t index);
  // Moves the item at `from` to position `to` (both 1-based); the items
  // between shift by one. Neither frees nor calls a hook.
  void Move(int32_t from, int32_t to);
  // Puts `item` in place of the item at `index`, which is freed. A name
  // another item has shows "<name> already exists", frees the new item
  // and gives false.
  bool Replace(TCalcObj* item, int32_t index);
  // 1-based index of the item of that name in any letter case; 0 when none.
  int32_t IndexOfName(std::string_view name) const;
  int32_t FindSorted(std::string_view upperName) const;
  // Frees every item the list owns and empties it.
  void Clear();
  void AddCopies(const TCalcList& other);
  void ClearSelection();
  void Resort();
  void SaveToFile(TCOMFile& file) { SaveLoad(file, false); }

  // After every change of membership or order.
  virtual void Changed() {}
  // Count and items. Loading takes the items as they come (no hooks, no
  // duplicate test) and then checks the stored sort permutation.
  virtual void SaveLoad(TCOMFile& file, bool isLoad);

  TItemFactory ItemClass;
  THook OnReplace = nullptr;
  TDeleteHook OnDelete = nullptr;
  THook OnAdd = nullptr;
  // The items belong to another list: this one never frees them and
  // never takes them over.
  bool NotOwning = false;
  int32_t SelectedCount = 0;
  bool Sorted = false;

 protected:
  // A loaded permutation is used only when it is a permutation of the
  // positions that orders the names; anything else is rebuilt.
  void CheckLoadedOrder();
  // The sort index of position `p`, from this list's own permutation.
  int32_t SortEntry(int32_t p) const;

 private:
  void FreeItem(TCalcObj* item);
  void QuickSort(int32_t lo, int32_t hi);
  const AnsiString& UpperNameAt(int32_t sortedPosition) const;

  // The permutation of a list that does not own its items (whose own
  // SortIndex fields belong to their owning list), 0-based like items_.
  std::vector<int32_t> ownOrder_;
  mutable std::vector<AnsiString> upperNames_; // cache for sorting
};

} // namespace torvan
