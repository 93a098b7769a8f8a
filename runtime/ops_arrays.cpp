// Cold handlers of the array and structure operations: creating and sizing
// arrays, inserting, appending and deleting elements, slices, set
// operations, sorting, searching, joining and splitting, the clipboard,
// printing, aggregates and the field operations of structures. The array
// object and its services do the work; these handlers read their operands,
// make a written array private first (copy on write) and release array
// operands that are temporaries.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/floattext.h"
#include "runtime/array_services.h"
#include "runtime/arrays.h"
#include "runtime/delimited_text.h"
#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/ops.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

constexpr const char* kNoArray = "Array used before initialization";

TVar* Value(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

// The array an operand holds, for reading.
TMemArr* ReadArray(TVar* v) {
  TMemArr* array = TMemArr::Of(*v);
  if (!array) RaiseRuntimeError(kNoArray);
  return array;
}

// The array an operand holds, made private before it is written.
TMemArr* WriteArray(TVar* v) {
  if (v->Kind == vkRef) v = v->Referred();
  if (v->Kind != vkArray || !v->V1) RaiseRuntimeError(kNoArray);
  v->MakeUnique();
  TMemArr* array = TMemArr::Of(*v);
  array->BeforeWrite();
  return array;
}

// A destination that is to hold an array: a value holding none becomes a
// new empty one (a declaration sizes or fills what it names).
TMemArr* DestinationArray(TVar* v) {
  if (v->Kind == vkRef) v = v->Referred();
  if (v->Kind != vkArray || !v->V1) {
    v->Clear();
    TMemArr::Create(*v, false);
  }
  return WriteArray(v);
}

// A fresh result register: it becomes the owner of a new array without
// releasing what it held (a stale copy of a value moved elsewhere).
TMemArr* NewResult(TCodeCell* ip, int n, int32_t growth = 0) {
  TVar* r = OperandCell(ip, n);
  *r = TVar();
  return TMemArr::CreateSized(*r, true, growth);
}

void SetResultInt(TCodeCell* ip, int n, int32_t i) {
  TVar* r = OperandCell(ip, n);
  if (r->Kind != vkArray && r->Kind != vkStruct) r->Text.clear();
  r->SetInt(i);
}

} // namespace

// ---- creation and size -------------------------------------------------------

TCodeCell* OpNewArray(TCodes&, TCodeCell* ip) {
  NewResult(ip, 1, 100);
  return ip + 2;
}

TCodeCell* OpNewArrayN(TCodes& code, TCodeCell* ip) {
  const int32_t n = Value(code, ip, 2)->GetInt();
  const int32_t growth = Value(code, ip, 3)->GetInt();
  NewResult(ip, 1, growth)->SetCount(n, true);
  return ip + 4;
}

TCodeCell* OpArrSize(TCodes& code, TCodeCell* ip) {
  const int32_t n = Value(code, ip, 2)->GetInt();
  const int32_t growth = Value(code, ip, 3)->GetInt();
  DestinationArray(Value(code, ip, 1))->SetCount(n, true, growth);
  return ip + 4;
}

TCodeCell* OpNeedArray(TCodes& code, TCodeCell* ip) {
  TVar* v = Value(code, ip, 1);
  if (TMemArr::Of(*v)) return ip + 3;
  if (ip[2] == 1) RaiseRuntimeError("Value passed do not contain an array");
  v->Clear();
  TMemArr::Create(*v, false);
  return ip + 3;
}

TCodeCell* OpCount(TCodes& code, TCodeCell* ip) {
  TVar* v = Value(code, ip, 1);
  TTempRelease release{v};
  const int32_t count = ReadArray(v)->Count();
  SetResultInt(ip, 2, count);
  return ip + 3;
}

TCodeCell* OpRefCount(TCodes& code, TCodeCell* ip) {
  TVar* v = Value(code, ip, 1);
  const int32_t count = v->IsRefCounted() && v->V1 ? v->RefObject()->RefCount : 0;
  SetResultInt(ip, 2, count);
  return ip + 3;
}

// ---- inserting, appending, deleting ---------------------------------------------

TCodeCell* OpInsert(TCodes& code, TCodeCell* ip) {
  const int32_t position = VMStack.PopInt();
  TMemArr* array = WriteArray(Value(code, ip, 1));
  array->InsertValue(position, *Value(code, ip, 2), false);
  return ip + 3;
}

TCodeCell* OpAddVal(TCodes& code, TCodeCell* ip) {
  const bool unique = VMStack.PopInt() != 0;
  TMemArr* array = WriteArray(Value(code, ip, 1));
  array->InsertValue(0, *Value(code, ip, 2), unique);
  return ip + 3;
}

namespace {

// Inserts the elements of array operand 2 into array operand 1.
TCodeCell* InsertArray(TCodes& code, TCodeCell* ip, int32_t position, bool unique,
                       bool makePrivate) {
  TVar* source = Value(code, ip, 2);
  TTempRelease release{source};
  const TMemArr* from = ReadArray(source);
  TVar* d = Value(code, ip, 1);
  TMemArr* array = makePrivate ? WriteArray(d) : ReadArray(d);
  array->Assign(position, *from, unique);
  return ip + 3;
}

} // namespace

TCodeCell* OpInsertArr(TCodes& code, TCodeCell* ip) {
  return InsertArray(code, ip, VMStack.PopInt(), false, true);
}

TCodeCell* OpAddArr(TCodes& code, TCodeCell* ip) {
  // A declaration that appends (SET a &= ...) may name an array not made yet.
  DestinationArray(Value(code, ip, 1));
  return InsertArray(code, ip, 0, false, true);
}

TCodeCell* OpAddArrX(TCodes& code, TCodeCell* ip) {
  const bool unique = VMStack.PopInt() != 0;
  return InsertArray(code, ip, 0, unique, true);
}

TCodeCell* OpAddElems(TCodes& code, TCodeCell* ip) {
  return InsertArray(code, ip, 0, false, false);
}

TCodeCell* OpDelete(TCodes& code, TCodeCell* ip) {
  const int32_t count = VMStack.PopInt();
  const int32_t position = VMStack.PopInt();
  WriteArray(Value(code, ip, 1))->DeleteRange(position, count);
  return ip + 2;
}

TCodeCell* OpShare(TCodes& code, TCodeCell* ip) {
  TVar* source = Value(code, ip, 2);
  TVar* d = Value(code, ip, 1);
  if (source->IsRefCounted() && source->V1) {
    d->AssignRef(*source);
  } else {
    // A declaration's right side that yields no array leaves the variable
    // an empty array rather than a plain value it cannot be read as.
    TVar copy;
    copy.Assign(*source);
    d->Clear();
    if (copy.Kind == vkArray || copy.Kind == vkStruct)
      d->AssignRef(copy);
    else
      TMemArr::Create(*d, false);
    copy.Clear();
  }
  return ip + 3;
}

// ---- slices and combinations --------------------------------------------------------

namespace {

// Copies `n` elements of `from` starting at `first` (1-based) into a new
// result array that keeps the source's structure field.
void Slice(TCodeCell* ip, const TMemArr* from, int32_t first, int32_t n) {
  TMemArr* result = NewResult(ip, 1);
  result->StructField = from->StructField;
  for (int32_t i = 0; i < n; ++i)
    result->AddCopy(from->Element(first + i));
}

} // namespace

TCodeCell* OpArrLeft(TCodes& code, TCodeCell* ip) {
  int32_t n = VMStack.PopInt();
  TVar* a = Value(code, ip, 2);
  TTempRelease release{a};
  const TMemArr* from = ReadArray(a);
  if (n > from->Count()) n = from->Count();
  Slice(ip, from, 1, n < 1 ? 0 : n);
  return ip + 3;
}

TCodeCell* OpArrRight(TCodes& code, TCodeCell* ip) {
  int32_t n = VMStack.PopInt();
  TVar* a = Value(code, ip, 2);
  TTempRelease release{a};
  const TMemArr* from = ReadArray(a);
  if (n > from->Count()) n = from->Count();
  if (n < 0) n = 0;
  Slice(ip, from, from->Count() - n + 1, n);
  return ip + 3;
}

TCodeCell* OpArrMid(TCodes& code, TCodeCell* ip) {
  int32_t length = VMStack.PopInt();
  int32_t start = VMStack.PopInt();
  TVar* a = Value(code, ip, 2);
  TTempRelease release{a};
  const TMemArr* from = ReadArray(a);
  if (start < 1) start = 1;
  const int32_t rest = start > from->Count() ? 0 : from->Count() - start + 1;
  if (length < 0 || length > rest) length = rest;
  Slice(ip, from, start, length);
  return ip + 3;
}

namespace {

TCodeCell* SetOperation(TArraySetOp operation, TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 1);
  TVar* b = Value(code, ip, 2);
  TTempRelease releaseA{a}, releaseB{b};
  TVar* r = OperandCell(ip, 3);
  TVar result;
  ArraySetOperation(operation, TMemArr::Of(*a), TMemArr::Of(*b), result);
  *r = result;
  return ip + 4;
}

// An operation that makes a new array in operand 1 from array operand 2.
template <typename Fn> TCodeCell* Derive(TCodes& code, TCodeCell* ip, int next, Fn&& make) {
  TVar* a = Value(code, ip, 2);
  TTempRelease release{a};
  const TMemArr* from = ReadArray(a);
  TVar result;
  make(from, result);
  *OperandCell(ip, 1) = result;
  return ip + next;
}

} // namespace

TCodeCell* OpIntersect(TCodes& code, TCodeCell* ip) {
  return SetOperation(asIntersect, code, ip);
}
TCodeCell* OpUnion(TCodes& code, TCodeCell* ip) {
  return SetOperation(asUnion, code, ip);
}
TCodeCell* OpExcept(TCodes& code, TCodeCell* ip) {
  return SetOperation(asExcept, code, ip);
}
TCodeCell* OpConcatArr(TCodes& code, TCodeCell* ip) {
  return SetOperation(asConcat, code, ip);
}

TCodeCell* OpUnique(TCodes& code, TCodeCell* ip) {
  return Derive(code, ip, 3, [](const TMemArr* from, TVar& r) { ArrayUnique(from, r); });
}

TCodeCell* OpReverse(TCodes& code, TCodeCell* ip) {
  return Derive(code, ip, 3, [](const TMemArr* from, TVar& r) { ArrayReverse(from, r); });
}

TCodeCell* OpMerge(TCodes& code, TCodeCell* ip) {
  TVar* b = Value(code, ip, 3);
  TTempRelease release{b};
  const TMemArr* second = ReadArray(b);
  const bool numeric = Value(code, ip, 4)->GetInt() != 0;
  return Derive(code, ip, 5,
                [&](const TMemArr* from, TVar& r) { ArrayMerge(from, second, numeric, r); });
}

// ---- sorting ------------------------------------------------------------------------

namespace {

void SortArray(TVar* d, uint8_t kind, int32_t start, int32_t length, int32_t callback) {
  if (d->Kind == vkRef) d = d->Referred();
  // Whatever value names it (the sorted variable, a copy sharing it), an
  // array being sorted is not sorted again from the sort's callback.
  if (const TMemArr* running = TMemArr::Of(*d)) running->BeforeWrite();
  TMemArr* array = WriteArray(d);
  array->SortKind = kind;
  array->SortKeyStart = start;
  array->SortKeyLength = length;
  array->CallbackFunction = callback;
  // A callback may let go of the array's last other holder: hold it for the
  // time of the sort.
  array->AddRef();
  struct TRelease {
    TMemArr* a;
    ~TRelease() {
      a->SortHolder = nullptr;
      a->Release();
    }
  } hold{array};
  array->SortHolder = d;
  array->Sort();
}

// A copy of array operand 2 in operand 1, sorted by `kind`.
TCodeCell* SortedCopy(TCodes& code, TCodeCell* ip, uint8_t kind) {
  TVar* a = Value(code, ip, 2);
  if (!TMemArr::Of(*a)) RaiseRuntimeError(kNoArray);
  TVar copy;
  copy.AssignObject(*a, true);
  try {
    SortArray(&copy, kind, 0, 0, 0);
  } catch (...) {
    copy.Clear();
    throw;
  }
  copy.V2 = -1;
  *OperandCell(ip, 1) = copy;
  return ip + 3;
}

} // namespace

TCodeCell* OpSortRange(TCodes& code, TCodeCell* ip) {
  const int32_t length = VMStack.PopInt();
  int32_t start = VMStack.PopInt();
  if (start < 0) start = 1;
  if (length <= 0 && start == 0)
    SortArray(Value(code, ip, 1), skText, 0, 0, 0);
  else
    SortArray(Value(code, ip, 1), skSubstring, start, length, 0);
  return ip + 2;
}

TCodeCell* OpSortNum(TCodes& code, TCodeCell* ip) {
  SortArray(Value(code, ip, 1), skNumber, 0, 0, 0);
  return ip + 2;
}

TCodeCell* OpSortFunc(TCodes& code, TCodeCell* ip) {
  SortArray(Value(code, ip, 1), skCallback, 0, 0, static_cast<int32_t>(ip[2]));
  return ip + 3;
}

TCodeCell* OpSortedNum(TCodes& code, TCodeCell* ip) {
  return SortedCopy(code, ip, skNumber);
}
TCodeCell* OpSortedCopy(TCodes& code, TCodeCell* ip) {
  return SortedCopy(code, ip, skText);
}

namespace {

// The codes whose callback sort is running. The routine sorts items that
// only it can reach, so a second sort of the same code from inside the
// routine would reorder them under the first one's feet.
std::vector<const TCodes*> callbackSorts;

struct TCallbackSortScope {
  const TCodes* code;
  explicit TCallbackSortScope(const TCodes& c) : code(&c) {
    if (std::find(callbackSorts.begin(), callbackSorts.end(), code) != callbackSorts.end())
      RaiseRuntimeError("Circular sort!");
    callbackSorts.push_back(code);
  }
  ~TCallbackSortScope() {
    callbackSorts.erase(std::find(callbackSorts.begin(), callbackSorts.end(), code));
  }
  TCallbackSortScope(const TCallbackSortScope&) = delete;
  TCallbackSortScope& operator=(const TCallbackSortScope&) = delete;
};

} // namespace

// SORT (count, routine): the routine gets (i, j, 0) to say whether item i
// belongs before item j (1 is yes) and (i, j, 1) to exchange the two.
TCodeCell* OpSortCallback(TCodes& code, TCodeCell* ip) {
  TLFunction* function = nullptr; // found at the first call
  TCallbackSortScope scope(code);
  const int32_t count = Value(code, ip, 1)->GetInt();
  auto call = [&](int32_t i, int32_t j, int32_t operation, bool answer) {
    if (!function) function = code.CallableFunction(static_cast<int32_t>(ip[2]));
    const TVar first = TVar::FromInt(i), second = TVar::FromInt(j), what = TVar::FromInt(operation);
    TVar result;
    int32_t said = 0;
    try {
      code.CallFunctionWithCopies(function, result, {&first, &second, &what});
      if (answer) said = result.GetInt();
    } catch (...) {
      result.Clear();
      throw;
    }
    result.Clear();
    return said == 1;
  };
  SortWithCallback(
      count, [&](int32_t i, int32_t j) { return call(i, j, 0, true); },
      [&](int32_t i, int32_t j) { call(i, j, 1, false); });
  return ip + 3;
}

TCodeCell* OpSetDefField(TCodes& code, TCodeCell* ip) {
  const AnsiString name = Value(code, ip, 2)->GetString();
  WriteArray(Value(code, ip, 1))->StructField =
      name.empty() ? nullptr : FindOrAddVarField(name.view());
  return ip + 3;
}

// ---- searching and membership ----------------------------------------------------------

namespace {

// Pops length, start and the text of a substring search.
struct TSubstringKey {
  int32_t length, start;
  AnsiString text;
  TSubstringKey() {
    length = VMStack.PopInt();
    start = VMStack.PopInt();
    TPopped key;
    text = key.value.GetString();
  }
};

} // namespace

TCodeCell* OpFindSub(TCodes& code, TCodeCell* ip) {
  TSubstringKey key;
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  VMStack.PushFloat(ReadArray(a)->FindSubstring(key.text.view(), key.start, key.length));
  return ip + 2;
}

TCodeCell* OpFindSubAll(TCodes& code, TCodeCell* ip) {
  TSubstringKey key;
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  const TMemArr* array = ReadArray(a);
  TVar result;
  TMemArr* positions = TMemArr::Create(result, true);
  try {
    array->FindSubstring(key.text.view(), key.start, key.length, positions);
  } catch (...) {
    result.Clear();
    throw;
  }
  *OperandCell(ip, 2) = result;
  return ip + 3;
}

TCodeCell* OpContains(TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  TMemArr* array = ReadArray(a);
  TVar* v = Value(code, ip, 2);
  bool found;
  switch (ip[4]) {
  case 1: found = array->HasString(v->GetString().view()); break;
  case 2: found = array->HasFloat(v->GetFloat()); break;
  default: found = array->ContainsString(v->GetString().view()); break;
  }
  SetResultInt(ip, 3, found ? 1 : 0);
  return ip + 5;
}

TCodeCell* OpSearch(TCodes& code, TCodeCell* ip) {
  const int32_t keyLength = VMStack.PopInt();
  const int32_t keyStart = VMStack.PopInt();
  const int32_t mode = VMStack.PopInt();
  const bool numeric = VMStack.PopInt() != 0;
  TPopped key;
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  TVar result;
  SearchSortedArray(*ReadArray(a), key.value, numeric, mode, keyStart, keyLength,
                    code.GetSeparator(), result);
  VMStack.PushValue(result);
  return ip + 2;
}

// BINSEARCH (routine, count, key [, numeric] [, mode]): the routine gets an
// item's number as text and returns its key. Popped, top first: the mode,
// the numeric flag, the key and the count.
TCodeCell* OpSearchCB(TCodes& code, TCodeCell* ip) {
  const auto function = static_cast<int32_t>(ip[1]);
  const int32_t mode = VMStack.PopInt();
  const bool numeric = VMStack.PopInt() != 0;
  TPopped key;
  const int32_t count = VMStack.PopInt();
  TVar result;
  SearchKeyedItems(
      count, key.value, numeric, mode, code.GetSeparator(),
      [&](int32_t i) {
        const AnsiString argument = IntToText(i);
        return code.CallFunctionArgs(function, std::span<const AnsiString>(&argument, 1));
      },
      [&](int32_t i) {
        const AnsiString argument = IntToText(i);
        return code.CallFunctionArgsNum(function, std::span<const AnsiString>(&argument, 1));
      },
      result);
  VMStack.PushValue(result);
  return ip + 2;
}

namespace {

// Inserts `value` into the sorted array d; the position it went to (or
// would have gone to, when an equal element keeps it out).
int32_t SortedInsert(TMemArr* d, TVar& value, bool numeric, bool unique) {
  const int32_t s = numeric ? d->BinarySearchFloat(3, value.GetFloat())
                            : d->BinarySearchString(value.GetString().view(), 0, 3, 0);
  const int32_t p = (s < 0 ? -s : s) + 1;
  if (unique && s > 0) return p;
  if (p > d->Count())
    d->InsertValue(0, value, false);
  else
    d->InsertValue(p, value, false);
  return p;
}

} // namespace

TCodeCell* OpSortedInsert(TCodes& code, TCodeCell* ip) {
  TMemArr* d = WriteArray(Value(code, ip, 1));
  const bool numeric = Value(code, ip, 3)->GetInt() != 0;
  const bool unique = Value(code, ip, 4)->GetInt() != 0;
  SetResultInt(ip, 5, SortedInsert(d, *Value(code, ip, 2), numeric, unique));
  return ip + 6;
}

TCodeCell* OpSortedMerge(TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 2);
  TTempRelease release{a};
  TMemArr* from = ReadArray(a);
  TMemArr* d = WriteArray(Value(code, ip, 1));
  const bool numeric = Value(code, ip, 3)->GetInt() != 0;
  const bool unique = Value(code, ip, 4)->GetInt() != 0;
  // A merge of an array into itself reads a copy.
  TVar copy;
  if (from == d) {
    copy.AssignObject(*a, false);
    from = TMemArr::Of(copy);
  }
  int32_t p = 0;
  try {
    for (int32_t i = 1; i <= from->Count(); ++i)
      p = SortedInsert(d, from->Element(i), numeric, unique);
  } catch (...) {
    copy.Clear();
    throw;
  }
  copy.Clear();
  SetResultInt(ip, 5, p);
  return ip + 6;
}

// ---- texts ------------------------------------------------------------------------------

TCodeCell* OpJoin(TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  const AnsiString sep = Value(code, ip, 2)->GetString();
  const AnsiString text = ReadArray(a)->Join(sep.empty() ? code.GetSeparator() : sep[0]);
  TVar* r = OperandCell(ip, 3);
  r->SetString(text);
  return ip + 4;
}

TCodeCell* OpSplit(TCodes& code, TCodeCell* ip) {
  const AnsiString text = Value(code, ip, 2)->GetString();
  const char delimiter = DelimiterOf(code, Value(code, ip, 3)->GetString().view());
  TVar result;
  TMemArr* array = TMemArr::Create(result, true);
  array->Presize(CountDelimitedParts(text.view(), delimiter));
  ForEachDelimitedPart(text.view(), delimiter, [&](std::string_view part, int32_t, int32_t) {
    AddDelimitedPartToArray(*array, part);
  });
  *OperandCell(ip, 1) = result;
  return ip + 4;
}

// ---- clipboard and printing -------------------------------------------------------------

// CLIPWRITE: the elements' texts as lines, ended as the platform's
// clipboard ends them (LF; the last line has none).
TCodeCell* OpToClipboard(TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  const AnsiString text = ReadArray(a)->Join('\n');
  CurrentHost().SetClipboardText(text.view());
  return ip + 2;
}

// CLIPREAD: one element per line of the clipboard's text. A line ends at
// LF, a CR before it dropped, so that text copied from programs of either
// line-end convention reads the same; a last line without an end counts,
// and an empty clipboard is one empty line.
TCodeCell* OpFromClipboard(TCodes&, TCodeCell* ip) {
  const AnsiString clipboard = CurrentHost().ClipboardText();
  const std::string_view text = clipboard.view();
  int32_t lines = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  if (text.empty() || text.back() != '\n') ++lines;
  TVar result;
  TMemArr* array = TMemArr::Create(result, true);
  try {
    array->SetCount(lines, false);
    size_t start = 0;
    for (int32_t i = 1; i <= lines; ++i) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      size_t next = end + 1;
      if (end > start && text[end - 1] == '\r') --end;
      if (end > start) array->Element(i).SetString(text.substr(start, end - start));
      start = next;
    }
  } catch (...) {
    result.Clear();
    throw;
  }
  *OperandCell(ip, 1) = result;
  return ip + 2;
}

// PRINTARR (array [, numbered] [, title]): popped, top first, the title and
// the numbered flag.
TCodeCell* OpPrintArray(TCodes& code, TCodeCell* ip) {
  const AnsiString title = VMStack.PopString();
  const bool numbered = VMStack.PopInt() != 0;
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  const TVar& v = a->Kind == vkRef && a->Referred() ? *a->Referred() : *a;
  if (v.Kind == vkArray)
    ArrayToText(code, TMemArr::Of(v), numbered, {}, title.view());
  else
    PrintArrayTree(code, v, title.view(), {}, numbered);
  return ip + 2;
}

// ---- aggregates and fields --------------------------------------------------------------

TCodeCell* OpAggregate(TCodes& code, TCodeCell* ip) {
  const AnsiString mode = VMStack.PopString();
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  VMStack.PushFloat(ArrayAggregate(ReadArray(a), mode.empty() ? 'S' : mode[0]));
  return ip + 2;
}

TCodeCell* OpFieldIndex(TCodes& code, TCodeCell* ip) {
  const AnsiString name = Value(code, ip, 2)->GetString();
  SetResultInt(ip, 3, StructFieldIndex(*Value(code, ip, 1), name.view()));
  return ip + 4;
}

TCodeCell* OpFieldOrDefault(TCodes& code, TCodeCell* ip) {
  TVar* s = Value(code, ip, 1);
  TVar* def = Value(code, ip, 3);
  const AnsiString name = Value(code, ip, 2)->GetString();
  TVar* r = OperandCell(ip, 4);
  const TVarField* field = VarFields().Find(name.view());
  TVar* found = nullptr;
  if (field && s->Kind == vkStruct && s->V1)
    found = static_cast<TStruc*>(s->RefObject())->FindField(field);
  TVar result;
  result.AssignNew(found ? *found : *def);
  s->ReleaseTemp();
  def->ReleaseTemp();
  *r = result;
  return ip + 5;
}

TCodeCell* OpFieldNames(TCodes& code, TCodeCell* ip) {
  TVar* s = Value(code, ip, 2);
  TVar result;
  ArrayOfStructFieldNames(*s, result);
  s->ReleaseTemp();
  *OperandCell(ip, 1) = result;
  return ip + 3;
}

TCodeCell* OpDefField(TCodes& code, TCodeCell* ip) {
  TVar* a = Value(code, ip, 1);
  TTempRelease release{a};
  const AnsiString name = Value(code, ip, 2)->GetString();
  TVar result;
  ArrayDefaultField(ReadArray(a), name.view(), result);
  TVar* d = Value(code, ip, 3);
  d->Clear();
  *d = result;
  return ip + 4;
}

TCodeCell* OpDelFields(TCodes& code, TCodeCell* ip) {
  TVar* names = Value(code, ip, 2);
  TTempRelease release{names};
  const TMemArr* list = ReadArray(names);
  TVar* d = Value(code, ip, 1);
  if (d->Kind != vkStruct || !d->V1)
    RaiseRuntimeError("Field(s) (" + list->Join(',').str() + ") not found");
  d->MakeUnique();
  auto* structure = static_cast<TStruc*>(d->RefObject());
  for (int32_t i = 1; i <= list->Count(); ++i)
    structure->RemoveField(list->GetString(i).view());
  if (structure->FieldCount() == 0) d->Clear();
  return ip + 3;
}

} // namespace torvan
