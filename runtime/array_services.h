// Operations on script arrays that the opcodes reach through the code
// object rather than through TMemArr itself: the array-index error, binary
// search over items fetched one by one, the results of the script's sorted
// search, sorting through a script routine, set operations, unique,
// reverse and merge, aggregates, the field projections of arrays of
// structures, and the text dumps of arrays to the output.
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
class TCodes;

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
// The same over items 1..count whose keys the getters give one by one (a
// script function, for BINSEARCH with a function): `number` when the key is
// numeric, `text` otherwise. A count below 1 finds nothing.
void SearchKeyedItems(int32_t count, const TVar& key, bool numeric, int32_t mode, char separator,
                      const TStrItemGetter& text, const TFloatItemGetter& number, TVar& result);

// Sorts the positions 1..count of items that only the caller can reach (a
// script routine holds them): `before(i, j)` says whether item i belongs
// before item j, `exchange(i, j)` swaps two items. A quicksort around the
// middle position; the exchange that involves the pivot's position waits
// for the end of its pass, so the pivot stays where the questions name it.
// Answers that contradict each other (an item before itself) raise "Cannot
// sort. Check callback routine"; the routine is never asked about a
// position outside 1..count. The native depth stays logarithmic.
using TPositionQuestion = std::function<bool(int32_t i, int32_t j)>;
using TPositionExchange = std::function<void(int32_t i, int32_t j)>;
void SortWithCallback(int32_t count, const TPositionQuestion& before,
                      const TPositionExchange& exchange);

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

// ---- dumps to the output ---------------------------------------------------------

// The display text of an array, one line per plain value, written to the
// code's output target in the pane's own colour (nothing without a target).
// The first element's line starts with `prefix`, the others with as many
// blanks; `numbered` puts the element's index, right-aligned to the digits
// of the count, and ". " after that. An empty array is one line, the prefix
// (and "1. ") and "<EMPTY ARRAY>". Elements print as PrintArrayTree prints
// values. A stop request is honoured after each element.
void ArrayToText(TCodes& code, const TMemArr* array, bool numbered, std::string_view spec,
                 std::string_view prefix);
// A value's display text under a label: an array as ArrayToText with the
// label as prefix (and "+" after it unless numbered); a structure field by
// field, the first under the label, "*" (unless numbered), its name and
// ":", the others under blanks as wide; anything else one line, the label
// and the value's text formatted by `spec`. An array or structure met again
// inside itself is one line, the label and "<CIRCULAR REFERENCE>".
void PrintArrayTree(TCodes& code, const TVar& value, std::string_view label, std::string_view spec,
                    bool numbered);

} // namespace torvan
