// Operations on script arrays that the opcodes reach through the code
// object rather than through TMemArr itself: the array-index error, binary
// search over items fetched one by one, the results of the script's sorted
// search, set operations, unique, reverse and merge, aggregates, and the
// field projections of arrays of structures.
//
// Functions that make a new array put it into `target` as a temporary
// (temporary flag -1). Whatever `target` held is overwritten without being
// released: the opcodes hand in fresh temporaries, whose old records may be
// stale copies of values that live elsewhere. On an error `target` is left
// untouched and nothing leaks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ansistring.h"
#include "runtime/arrays.h"
#include "runtime/tvar.h"

namespace torvan {

struct TVarField;

// "Invalid array index (%d). Valid range (1-%d)" with the index and the
// element count, or "Invalid array index. Array is empty" (also for no
// array at all).
std::string FormatArrayIndexError(int32_t index, const TMemArr* array);
[[noreturn]] void RaiseArrayIndexError(int32_t index, const TMemArr* array);

// Binary search over items 1..count in ascending order, each fetched through
// the getter. Mode 1 answers any equal item, 2 the first of equal items, 3
// the last. Texts compare case-insensitively (Windows-1252 table). Found:
// the position; not found: -p, p the last upper bound (0 when the key comes
// before every item). A count below 1 finds nothing and answers 0.
using TStrItemGetter = std::function<AnsiString(int32_t index)>;
using TFloatItemGetter = std::function<long double(int32_t index)>;
int32_t BinarySearchStr(std::string_view key, int32_t mode, int32_t count,
                        const TStrItemGetter& getter);
int32_t BinarySearchFloat(int32_t mode, int32_t count, const TFloatItemGetter& getter,
                          long double key);

// The script's search of a sorted array, given a search in mode 1 to 3 (as
// above): mode 2 the position of the first equal item, 3 of the last, 4 the
// text first + separator + last; when the key is absent, minus the position
// at which it would be inserted (an integer in every mode). A mode outside
// 2..4 raises "Invalid search mode value".
void SearchResult(int32_t mode, const std::function<int32_t(int32_t searchMode)>& search,
                  char separator, TVar& result);
// The same over the elements of `array`: a numeric key compares with the
// elements' numbers, a text key with their texts (or their substrings from
// `keyStart` for `keyLength` characters when either is above 0).
void SearchSortedArray(TMemArr& array, const TVar& key, bool numeric, int32_t mode,
                       int32_t keyStart, int32_t keyLength, char separator, TVar& result);

// Set operations; the result takes over a's structure field. Membership is
// by whole text in any letter case, looked up through a sorted index of the
// other array, which is dropped again. A missing array raises "Array used
// before initialization".
enum TArraySetOp : int32_t {
  asIntersect = 64, // the elements of a that b contains
  asUnion = 65,     // a, then the elements of b that a does not contain
  asExcept = 66,    // the elements of a that b does not contain
  asConcat = 67,    // a, then b
};
void ArraySetOperation(TArraySetOp operation, TMemArr* a, TMemArr* b, TVar& target);

// A whole-text sorted copy of `source` in which each element whose text
// equals the previous one's in any letter case is dropped. The result takes
// over the source's structure field and growth step.
void ArrayUnique(const TMemArr* source, TVar& target);
// The elements from the last to the first; structure field and growth step
// taken over.
void ArrayReverse(const TMemArr* source, TVar& target);
// Ordered merge of two sorted arrays, numerically or by text in any letter
// case; on equal keys b's element comes first. The result takes over a's
// structure field.
void ArrayMerge(const TMemArr* a, const TMemArr* b, bool numeric, TVar& target);

// Aggregate of the elements' numbers (the structure field's for structure
// elements): 'S' sum, 'A' average, 'M' largest, 'm' smallest; another letter
// gives the first number. An empty array gives 0. An element that does not
// convert raises "(array position N) " + the conversion's message.
long double ArrayAggregate(const TMemArr* array, char mode);

// A new array of field `field` (nullptr: the array's structure field) of
// every structure element, other elements taken whole. An element that is
// an array raises "Array element at %d contains another array"; no field at
// all "There is no default field for the array"; a structure without the
// field the uninitialised-field error.
void ArrayDefaultField(const TMemArr* array, const TVarField* field, TVar& target);
// The field named `name` (registered when new); an empty name means none.
void ArrayDefaultField(const TMemArr* array, std::string_view name, TVar& target);
// A new array of the field names of a structure, in field order; empty for
// any other value.
void ArrayOfStructFieldNames(const TVar& structure, TVar& target);
// The field number (of the shared field-name registry) of `name` when
// `value` is a structure that has that field; else 0.
int32_t StructFieldIndex(const TVar& value, std::string_view name);

} // namespace torvan
