#include "runtime/array_services.h"

#include <climits>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/formatting.h"
#include "runtime/host.h"
#include "runtime/services.h"
#include "runtime/stop.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

constexpr const char* kUninitialized = "Array used before initialization";

const TMemArr& Need(const TMemArr* array) {
  if (!array) RaiseRuntimeError(kUninitialized);
  return *array;
}

// A new temporary result array, given to `target` only once it is whole:
// an error on the way releases it and leaves the target as it was.
class TResult {
 public:
  explicit TResult(int32_t growth = TMemArr::kDefaultGrowth)
      : array_(TMemArr::CreateSized(value_, true, growth)) {}
  ~TResult() { value_.Clear(); }
  TMemArr& operator*() const noexcept { return *array_; }
  TMemArr* operator->() const noexcept { return array_; }
  void HandTo(TVar& target) noexcept {
    target = value_;
    value_ = TVar();
  }

 private:
  TVar value_;
  TMemArr* array_;
};

const TVar& Followed(const TVar& value) noexcept {
  return value.Kind == vkRef && value.Referred() ? *value.Referred() : value;
}

TStruc* StrucOf(const TVar& value) noexcept {
  const TVar& v = Followed(value);
  return v.Kind == vkStruct ? static_cast<TStruc*>(v.RefObject()) : nullptr;
}

void AddElement(TMemArr& to, const TMemArr& from, int32_t index) {
  to.AddCopy(from.Element(index));
}

} // namespace

// ---- index errors ----------------------------------------------------------------

std::string FormatArrayIndexError(int32_t index, const TMemArr* array) {
  int32_t count = array ? array->Count() : 0;
  if (count == 0) return "Invalid array index. Array is empty";
  return Format("Invalid array index (%d). Valid range (1-%d)", index, count);
}

void RaiseArrayIndexError(int32_t index, const TMemArr* array) {
  RaiseRuntimeError(FormatArrayIndexError(index, array));
}

// ---- binary search -------------------------------------------------------------

namespace {

// The search itself, over a comparison of item i with the key (< 0, 0, > 0).
// In modes 2 and 3 an equal item narrows the range onto itself and the
// search ends when the bounds meet, so it always ends.
template <typename Compare> int32_t BinarySearch(int32_t mode, int32_t count, Compare compare) {
  if (count < 1) return 0;
  int32_t lo = 1, hi = count;
  while (lo <= hi) {
    int32_t mid = mode == 3 ? hi - (hi - lo) / 2 : lo + (hi - lo) / 2;
    int c = compare(mid);
    if (c == 0) {
      if (mode == 2) {
        hi = mid;
        if (lo == hi) return mid;
      } else if (mode == 3) {
        lo = mid;
        if (lo == hi) return mid;
      } else {
        return mid;
      }
    } else if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -hi;
}

} // namespace

int32_t BinarySearchStr(std::string_view key, int32_t mode, int32_t count,
                        const TStrItemGetter& getter) {
  return BinarySearch(mode, count, [&](int32_t i) { return AnsiCompareText(getter(i), key); });
}

int32_t BinarySearchFloat(int32_t mode, int32_t count, const TFloatItemGetter& getter,
                          long double key) {
  return BinarySearch(mode, count, [&](int32_t i) {
    long double item = getter(i);
    return item < key ? -1 : item > key ? 1 : 0;
  });
}

void SearchResult(int32_t mode, const std::function<int32_t(int32_t searchMode)>& search,
                  char separator, TVar& result) {
  if (mode < 2 || mode > 4) RaiseRuntimeError("Invalid search mode value");
  // Not found, a search answers -p with p the element the key belongs
  // after: the insertion position is p + 1.
  int32_t found = search(mode == 2 ? 2 : 3);
  if (found <= 0 || mode != 4) {
    result.SetInt(found <= 0 ? found - 1 : found);
    return;
  }
  int32_t last = found;
  int32_t first = search(2);
  AnsiString text = IntToText(first);
  text += separator;
  text += IntToText(last);
  result.SetString(text);
}

void SearchSortedArray(TMemArr& array, const TVar& key, bool numeric, int32_t mode,
                       int32_t keyStart, int32_t keyLength, char separator, TVar& result) {
  if (numeric) {
    long double number = key.GetFloat();
    SearchResult(
        mode, [&](int32_t m) { return array.BinarySearchFloat(m, number); }, separator, result);
  } else {
    AnsiString text = key.GetString();
    SearchResult(
        mode, [&](int32_t m) { return array.BinarySearchString(text, keyStart, m, keyLength); },
        separator, result);
  }
}

void SearchKeyedItems(int32_t count, const TVar& key, bool numeric, int32_t mode, char separator,
                      const TStrItemGetter& text, const TFloatItemGetter& number, TVar& result) {
  if (numeric) {
    long double x = key.GetFloat();
    SearchResult(
        mode, [&](int32_t m) { return BinarySearchFloat(m, count, number, x); }, separator, result);
  } else {
    AnsiString keyText = key.GetString();
    SearchResult(
        mode, [&](int32_t m) { return BinarySearchStr(keyText.view(), m, count, text); }, separator,
        result);
  }
}

// ---- sorting through a script routine ------------------------------------------------

namespace {

// One Hoare pass per range around the middle position. The bound is tested
// before each question, so a routine that says yes to everything runs the
// scan off the range and is caught by the missing pivot stop, never asked
// about a position past it. The smaller part is sorted by recursion, the
// larger by the loop.
void SortPositions(int32_t lo, int32_t hi, const TPositionQuestion& before,
                   const TPositionExchange& exchange) {
  while (lo < hi) {
    const int32_t m = lo + (hi - lo) / 2;
    int32_t i = lo, j = hi;
    int32_t p = 0, q = 0;
    while (i <= j) {
      while (i <= j && before(i, m))
        ++i;
      while (i <= j && before(m, j))
        --j;
      if (i <= j) {
        if (i == m || j == m) {
          p = i;
          q = j;
        } else if (i != j) {
          exchange(i, j);
        }
        ++i;
        --j;
      }
    }
    // Consistent answers always stop a scan at the pivot itself.
    if (p == 0) RaiseRuntimeError("Cannot sort. Check callback routine");
    if (p != q) exchange(p, q);
    if (j - lo < hi - i) {
      if (j > lo) SortPositions(lo, j, before, exchange);
      lo = i;
    } else {
      if (i < hi) SortPositions(i, hi, before, exchange);
      hi = j;
    }
  }
}

} // namespace

void SortWithCallback(int32_t count, const TPositionQuestion& before,
                      const TPositionExchange& exchange) {
  if (count > 1) SortPositions(1, count, before, exchange);
}

// ---- set operations ---------------------------------------------------------------

void ArraySetOperation(TArraySetOp operation, TMemArr* a, TMemArr* b, TVar& target) {
  if (!a || !b) RaiseRuntimeError(kUninitialized);
  TResult result;
  result->StructField = a->StructField;
  // The index is built on the array whose membership is asked and dropped
  // again whatever happens: it must not outlive the operation.
  auto withIndexOf = [](TMemArr& searched, auto&& body) {
    searched.BuildSortIndex();
    try {
      body();
    } catch (...) {
      searched.ClearSortIndex();
      throw;
    }
    searched.ClearSortIndex();
  };
  switch (operation) {
  case asIntersect:
  case asExcept: {
    bool keep = operation == asIntersect;
    withIndexOf(*b, [&] {
      for (int32_t i = 1; i <= a->Count(); ++i)
        if (b->IndexedSearch(a->GetString(i)) == keep) AddElement(*result, *a, i);
    });
    break;
  }
  case asUnion:
    for (int32_t i = 1; i <= a->Count(); ++i)
      AddElement(*result, *a, i);
    withIndexOf(*a, [&] {
      for (int32_t i = 1; i <= b->Count(); ++i)
        if (!a->IndexedSearch(b->GetString(i))) AddElement(*result, *b, i);
    });
    break;
  case asConcat:
    for (int32_t i = 1; i <= a->Count(); ++i)
      AddElement(*result, *a, i);
    for (int32_t i = 1; i <= b->Count(); ++i)
      AddElement(*result, *b, i);
    break;
  default: RaiseRuntimeError("Operation not supported");
  }
  result.HandTo(target);
}

// ---- unique, reverse, merge ---------------------------------------------------------

void ArrayUnique(const TMemArr* source, TVar& target) {
  const TMemArr& from = Need(source);
  TResult result(from.GrowthStep());
  result->StructField = from.StructField;
  TVar sortedValue;
  const_cast<TMemArr&>(from).Clone(sortedValue, true);
  auto* sorted = static_cast<TMemArr*>(sortedValue.RefObject());
  try {
    sorted->SortKind = skText;
    sorted->Sort();
    // A flag, not a sentinel text, marks "nothing added yet": any text,
    // character 1 included, may be the first element.
    bool any = false;
    AnsiString previous;
    for (int32_t i = 1; i <= sorted->Count(); ++i) {
      AnsiString text = sorted->GetString(i);
      if (any && AnsiSameText(text, previous)) continue;
      AddElement(*result, *sorted, i);
      previous = text;
      any = true;
    }
  } catch (...) {
    sortedValue.Clear();
    throw;
  }
  sortedValue.Clear();
  result.HandTo(target);
}

void ArrayReverse(const TMemArr* source, TVar& target) {
  const TMemArr& from = Need(source);
  TResult result(from.GrowthStep());
  result->StructField = from.StructField;
  for (int32_t i = from.Count(); i >= 1; --i)
    AddElement(*result, from, i);
  result.HandTo(target);
}

void ArrayMerge(const TMemArr* a, const TMemArr* b, bool numeric, TVar& target) {
  const TMemArr& first = Need(a);
  const TMemArr& second = Need(b);
  TResult result;
  result->StructField = first.StructField;
  // Exhaustion is tested outright rather than through a largest-key
  // sentinel, which a real key (or a NaN) could equal or pass.
  int32_t i = 1, j = 1;
  while (i <= first.Count() || j <= second.Count()) {
    bool takeFirst;
    if (j > second.Count()) {
      takeFirst = true;
    } else if (i > first.Count()) {
      takeFirst = false;
    } else if (numeric) {
      takeFirst = first.GetFloat(i) < second.GetFloat(j);
    } else {
      takeFirst = AnsiCompareText(first.GetString(i), second.GetString(j)) < 0;
    }
    if (takeFirst)
      AddElement(*result, first, i++);
    else
      AddElement(*result, second, j++);
  }
  result.HandTo(target);
}

// ---- aggregates -----------------------------------------------------------------------

long double ArrayAggregate(const TMemArr* array, char mode) {
  const TMemArr& from = Need(array);
  int32_t count = from.Count();
  if (count == 0) return 0;
  auto number = [&](int32_t i) -> long double {
    try {
      return from.GetFloat(i);
    } catch (const TError&) {
      throw; // already a run-time error with its own message and line
    } catch (const Exception& e) {
      RaiseRuntimeError("(array position " + std::to_string(i) + ") " + e.Message());
    }
  };
  long double total = number(1);
  for (int32_t i = 2; i <= count; ++i) {
    long double x = number(i);
    switch (mode) {
    case 'S':
    case 'A': total += x; break;
    case 'M':
      if (x > total) total = x;
      break;
    case 'm':
      if (x < total) total = x;
      break;
    default: break;
    }
  }
  if (mode == 'A') total /= count;
  return total;
}

// ---- fields of structures ----------------------------------------------------------

void ArrayDefaultField(const TMemArr* array, const TVarField* field, TVar& target) {
  const TMemArr& from = Need(array);
  if (!field) field = from.StructField;
  if (!field) RaiseRuntimeError("There is no default field for the array");
  TResult result;
  for (int32_t i = 1; i <= from.Count(); ++i) {
    const TVar& element = Followed(from.Element(i));
    if (element.Kind == vkArray)
      RaiseRuntimeErrorFmt("Array element at %d contains another array", i);
    if (TStruc* s = StrucOf(element))
      result->AddCopy(s->FieldValue(field, true));
    else
      AddElement(*result, from, i);
  }
  result.HandTo(target);
}

void ArrayDefaultField(const TMemArr* array, std::string_view name, TVar& target) {
  ArrayDefaultField(array, name.empty() ? nullptr : FindOrAddVarField(name), target);
}

void ArrayOfStructFieldNames(const TVar& structure, TVar& target) {
  TResult result;
  if (TStruc* s = StrucOf(structure))
    for (const TStruc::TNode* node = s->First(); node; node = node->Next)
      result->AddString(node->Name->Name.view());
  result.HandTo(target);
}

int32_t StructFieldIndex(const TVar& value, std::string_view name) {
  TStruc* s = StrucOf(value);
  if (!s) return 0;
  const TVarField* field = FindOrAddVarField(name);
  return s->HasField(field) ? field->Number : 0;
}

// ---- dumps to the output -------------------------------------------------------------

namespace {

constexpr const char* kEmptyArray = "<EMPTY ARRAY>";
constexpr const char* kCircular = "<CIRCULAR REFERENCE>";

int32_t DecimalDigits(int32_t n) noexcept {
  int32_t digits = 1;
  for (; n >= 10; n /= 10)
    ++digits;
  return digits;
}

// The walk of a dump, kept on a stack of its own rather than the native
// one: arrays nest as deep as a script makes them. Every array and
// structure on the stack is held for the time of its walk, so that an event
// handler that runs while the output repaints cannot free it or change it
// in place (a write to a shared object copies it first).
class TTreeDump {
 public:
  TTreeDump(TCodes& code, std::string_view spec, bool numbered)
      : code_(code), spec_(spec), numbered_(numbered) {}
  ~TTreeDump() {
    for (TFrame& f : frames_)
      f.Object->Release();
  }
  TTreeDump(const TTreeDump&) = delete;
  TTreeDump& operator=(const TTreeDump&) = delete;

  // ArrayToText's start: a nullptr array prints as an empty one.
  void Array(TMemArr* array, std::string prefix) {
    if (!array || array->Count() == 0) {
      if (numbered_) prefix += "1. ";
      prefix += kEmptyArray;
      Line(prefix);
      return;
    }
    Open(array, true, std::move(prefix));
  }

  // PrintArrayTree's start.
  void Value(const TVar& value, std::string label) {
    const TVar& v = value.Kind == vkRef && value.Referred() ? *value.Referred() : value;
    if (v.Kind == vkArray) {
      if (!numbered_) label += '+';
      if (v.V1 && OnPath(v.RefObject())) {
        Line(label + kCircular);
        return;
      }
      Array(TMemArr::Of(v), std::move(label));
    } else if (v.Kind == vkStruct && v.V1) {
      if (OnPath(v.RefObject())) {
        Line(label + kCircular);
        return;
      }
      if (static_cast<TStruc*>(v.RefObject())->First())
        Open(v.RefObject(), false, std::move(label));
    } else {
      AnsiString text = v.GetString();
      if (!spec_.empty()) text = FormatValueBySpec(text.view(), spec_);
      label += text.view();
      Line(label);
    }
  }

  // Prints whatever was opened, element by element and field by field.
  void Run() {
    while (!frames_.empty()) {
      TFrame& f = frames_.back();
      std::string label;
      const TVar* next;
      if (f.IsArray) {
        auto* array = static_cast<TMemArr*>(f.Object);
        if (f.Next > 1 && StopRequest.Pending()) CheckStopRequest();
        if (f.Next > array->Count()) {
          Close();
          continue;
        }
        const int32_t i = f.Next++;
        label = i == 1 ? f.Label : std::string(f.Label.size(), ' ');
        if (numbered_) {
          label += PadAligned(IntToText(i).view(), f.Digits, ' ', 'R').view();
          label += ". ";
        }
        next = &array->Element(i);
      } else {
        const TStruc::TNode* node = f.Node;
        if (!node) {
          Close();
          continue;
        }
        const bool first = node == static_cast<TStruc*>(f.Object)->First();
        f.Node = node->Next;
        if (first) {
          label = f.Label;
          if (!numbered_) label += '*';
        } else {
          label.assign(f.Label.size() + (numbered_ ? 0 : 1), ' ');
        }
        label += node->Name->Name.view();
        label += ':';
        next = &node->Value;
      }
      // May open a frame: `f` is not used after this.
      Value(*next, std::move(label));
    }
  }

 private:
  struct TFrame {
    TCalcRefType* Object = nullptr;
    bool IsArray = false;
    int32_t Next = 1;                    // arrays: the element to print next
    int32_t Digits = 1;                  // arrays: width of the numbers
    const TStruc::TNode* Node = nullptr; // structures: the field to print next
    std::string Label;
  };

  bool OnPath(const TCalcRefType* object) const noexcept {
    for (const TFrame& f : frames_)
      if (f.Object == object) return true;
    return false;
  }

  void Open(TCalcRefType* object, bool isArray, std::string label) {
    TFrame f;
    f.Object = object;
    f.IsArray = isArray;
    f.Label = std::move(label);
    if (isArray)
      f.Digits = DecimalDigits(static_cast<TMemArr*>(object)->Count());
    else
      f.Node = static_cast<TStruc*>(object)->First();
    frames_.push_back(std::move(f));
    object->AddRef();
  }

  void Close() {
    TCalcRefType* object = frames_.back().Object;
    frames_.pop_back();
    object->Release();
  }

  void Line(std::string_view text) { WriteOutputText(code_, text, true, kPaneFontColour, {}); }

  TCodes& code_;
  std::string_view spec_;
  bool numbered_;
  std::vector<TFrame> frames_;
};

// Whether the code's output goes anywhere: a dump with nowhere to go is not
// walked at all.
bool HasOutput(TCodes& code) {
  return code.Running.RunWord2 != kNoOutput && CurrentHost().OutputAlive(code.Running.RunWord2);
}

} // namespace

void ArrayToText(TCodes& code, const TMemArr* array, bool numbered, std::string_view spec,
                 std::string_view prefix) {
  if (!HasOutput(code)) return;
  TTreeDump dump(code, spec, numbered);
  dump.Array(const_cast<TMemArr*>(array), std::string(prefix));
  dump.Run();
}

void PrintArrayTree(TCodes& code, const TVar& value, std::string_view label, std::string_view spec,
                    bool numbered) {
  if (!HasOutput(code)) return;
  TTreeDump dump(code, spec, numbered);
  dump.Value(value, std::string(label));
  dump.Run();
}

} // namespace torvan
