/*
 * Exercises the runtime's array services: index error texts, binary search, set operations,
 * unique, reverse, merge, aggregates and the reading of structure fields. The fixture builds
 * source arrays and structures inside its own values, a test passes them to one service, and the
 * outcome in target is read back as plain texts for comparison. Because the fixture also checks
 * the live counters for arrays and structures after clearing its values, each test doubles as a
 * check that references are released exactly once. Many tests are tables of cases run in a loop,
 * so one fixture instance serves several calls and target is cleared between them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "runtime/array_services.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/live_counters.h"
#include "runtime/struc.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;

namespace {

using Texts = std::vector<std::string>;

// Reads positions 1 to Count(), since arrays here count from 1. A value that holds no array gives
// a marker text, so it can't be mistaken for an empty array, which gives an empty list.
Texts TextsOf(const TVar& value) {
  Texts out;
  const TMemArr* a = TMemArr::Of(value);
  if (!a) return {"(no array)"};
  for (int32_t i = 1; i <= a->Count(); ++i)
    out.push_back(a->GetString(i).str());
  return out;
}

class ArrayServicesTest : public ::testing::Test {
 protected:
  // TearDown expects both counters to stand at zero, so they have to start from zero here,
  // whatever ran before in the same process.
  void SetUp() override {
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkStruc);
  }
  void TearDown() override {
    // The held values must be released before the counters are read, because arrays and structures
    // still held by the fixture count as live. Locals of the test body are already gone by then.
    for (TVar& v : values)
      v.Clear();
    target.Clear();
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "an array leaked or was freed twice";
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "a structure leaked or was freed twice";
  }

  // A named array of texts, held by the fixture.
  TMemArr* Texts_(const Texts& texts) {
    // Each helper call appends one value, so values.back() is the newest source and values[0] the
    // first. Some tests find their sources again by that position.
    values.emplace_back();
    TMemArr* a = TMemArr::Create(values.back(), false);
    for (const std::string& t : texts)
      a->AddString(t);
    return a;
  }
  // The elements stay floats, unlike those of Texts_. The merge test uses this difference to tell
  // which source an element came from.
  TMemArr* Numbers(const std::vector<long double>& numbers) {
    values.emplace_back();
    TMemArr* a = TMemArr::Create(values.back(), false);
    for (long double x : numbers) {
      TVar v = TVar::FromFloat(x);
      a->AddValue(v);
    }
    return a;
  }
  // A structure value {name: text}, held by the fixture.
  TVar& Record(std::initializer_list<std::pair<const char*, const char*>> fields) {
    values.emplace_back();
    TStruc* s = TStruc::Create(values.back(), false);
    for (const auto& [name, text] : fields)
      s->SetFieldString(name, text);
    return values.back();
  }

  std::deque<TVar> values; // references to its values stay valid as it grows
  // Receives the result of the service under test. TearDown clears it, so a test may end with a
  // result still inside.
  TVar target;
};

// ---- index errors and binary search ---------------------------------------------------

TEST_F(ArrayServicesTest, IndexErrorNamesTheRangeOrTheEmptyArray) {
  EXPECT_EQ(FormatArrayIndexError(7, Texts_({"a", "b", "c"})),
            "Invalid array index (7). Valid range (1-3)");
  EXPECT_EQ(FormatArrayIndexError(-2, Texts_({"a"})),
            "Invalid array index (-2). Valid range (1-1)");
  // An array without elements has no valid range to show, so the index is left out of the text,
  // and a null array reads the same as an empty one.
  EXPECT_EQ(FormatArrayIndexError(1, Texts_({})), "Invalid array index. Array is empty");
  EXPECT_EQ(FormatArrayIndexError(1, nullptr), "Invalid array index. Array is empty");
  // The raising form throws a TError with the same wording. Index 0 is out of range because
  // positions start at 1.
  EXPECT_EQ(MessageOf<TError>([&] {
              RaiseArrayIndexError(0, Texts_({"a", "b"}));
            }),
            "Invalid array index (0). Valid range (1-2)");
}

TEST_F(ArrayServicesTest, BinarySearchThroughAGetter) {
  const std::vector<long double> items = {1, 3, 3, 5};
  // The search asks for positions from 1, the vector counts from 0. at() throws outside the four
  // items, so a probe at position 0 or 5 would fail the test.
  auto number = [&](int32_t i) { return items.at(static_cast<size_t>(i - 1)); };
  auto text = [&](int32_t i) {
    // The same items as texts. Single digits keep text order equal to numeric order, so one table
    // of answers serves both searches; a key such as 10 would sort before 3 as text.
    return TVar::FromFloat(items.at(static_cast<size_t>(i - 1))).GetString();
  };
  struct Case {
    long double key;
    int32_t mode, count, answer;
  };
  // A positive answer is the position found. Otherwise it is minus the number of items that are
  // less than the key: 4 has 1, 3, 3 before it and gives -3, 6 gives -4, and 0 has none before it
  // and gives 0. Mode 2 asks for the first of equal items and mode 3 for the last.
  const Case cases[] = {
      {3, 1, 4, 2}, // mode 1 answers the first equal item it meets
      {3, 2, 4, 2},
      {3, 3, 4, 3},
      {1, 3, 4, 1},
      {5, 2, 4, 4},
      {4, 1, 4, -3},
      {4, 2, 4, -3},
      {4, 3, 4, -3}, // the key belongs after item 3
      {0, 2, 4, 0},
      {6, 3, 4, -4},
      {3, 2, 0, 0},
      {3, 2, -5, 0}, // no items: not found, never a
                     // "found" position
      {3, 3, 1, -1},
      {1, 3, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinarySearchFloat(c.mode, c.count, number, c.key), c.answer)
        << c.key << " mode " << c.mode << " count " << c.count;
    EXPECT_EQ(BinarySearchStr(TVar::FromFloat(c.key).GetString(), c.mode, c.count, text), c.answer)
        << c.key << " mode " << c.mode << " count " << c.count;
  }
}

TEST_F(ArrayServicesTest, FirstAndLastOfEqualItemsEndWhenTheBoundsMeet) {
  for (int32_t count : {1, 2, 3, 4, 7, 64, 1000}) {
    int calls = 0;
    // Answers the same text at whatever position is asked, so the equal run spans the whole range:
    // the first match must be 1 and the last must be count. The keys KEY and key both match Key,
    // as letter case is ignored.
    auto same = [&](int32_t) {
      ++calls;
      return AnsiString("Key");
    };
    EXPECT_EQ(BinarySearchStr("KEY", 2, count, same), 1) << count;
    EXPECT_EQ(BinarySearchStr("key", 3, count, same), count) << count;
    // Twelve getter calls are allowed for each of the two searches. Halving 1000 items takes about
    // 10 steps, so a search that walks along the equal run item by item would go over the limit.
    EXPECT_LE(calls, 2 * 12) << count;
  }
}

TEST_F(ArrayServicesTest, SearchOfASortedArrayAnswersPositionsOrInsertionPoints) {
  TMemArr* numbers = Numbers({1, 3, 3, 5});
  TMemArr* texts = Texts_({"apple", "Berry", "berry", "cherry"});
  struct Case {
    TMemArr* array;
    TVar key;
    bool numeric;
    int32_t mode;
    std::string answer;
  };
  // A miss answers minus the position where the key would be inserted, one further than the plain
  // binary search: 4 belongs at position 4 of 1, 3, 3, 5 and gives -4, where BinarySearchFloat
  // gives -3. A key before the first item thus gives -1 and can't be confused with 0. Mode 4
  // answers first and last position as a pair, even when they coincide, as in 4|4.
  const Case cases[] = {
      {numbers, TVar::FromInt(3), true, 2, "2"},
      {numbers, TVar::FromInt(3), true, 3, "3"},
      {numbers, TVar::FromInt(3), true, 4, "2|3"},
      {numbers, TVar::FromInt(4), true, 2, "-4"},
      {numbers, TVar::FromInt(4), true, 3, "-4"},
      {numbers, TVar::FromInt(4), true, 4, "-4"},
      {numbers, TVar::FromString("0"), true, 4, "-1"},
      {numbers, TVar::FromFloat(9), true, 2, "-5"},
      {numbers, TVar::FromInt(5), true, 4, "4|4"},
      {texts, TVar::FromString("BERRY"), false, 4, "2|3"},
      {texts, TVar::FromString("banana"), false, 2, "-2"},
      {texts, TVar::FromString("Cherry"), false, 3, "4"},
  };
  for (const Case& c : cases) {
    TVar result;
    SearchSortedArray(*c.array, c.key, c.numeric, c.mode, 0, 0, '|', result);
    // Only a found pair needs a string. Single positions and misses are integers, including a miss
    // in mode 4.
    EXPECT_EQ(result.Kind,
              c.mode == 4 && c.answer.find('|') != std::string::npos ? vkString : vkInt);
    EXPECT_EQ(result.GetString().str(), c.answer) << c.key.GetString().str() << " mode " << c.mode;
  }
  TVar result;
  SearchSortedArray(*numbers, TVar::FromInt(3), true, 4, 0, 0, ';', result);
  EXPECT_EQ(result.GetString(), "2;3") << "the code's own separator";
  // Keys by substring: "ap", "Be", "be", "ch".
  SearchSortedArray(*texts, TVar::FromString("BE"), false, 4, 1, 2, '|', result);
  // BE equals none of the four whole texts. It matches items 2 and 3 because only the first two
  // characters of each item are compared.
  EXPECT_EQ(result.GetString(), "2|3");
  // Mode 1, which the plain binary search accepts, is refused here along with values outside 2 to
  // 4.
  for (int32_t mode : {0, 1, 5, -2})
    EXPECT_EQ(MessageOf([&] {
                SearchSortedArray(*numbers, TVar::FromInt(3), true, mode, 0, 0, '|', result);
              }),
              "Invalid search mode value")
        << mode;
  // SearchResult refuses mode 1 as well, although the callback passed to it would answer 1.
  EXPECT_EQ(MessageOf([&] {
              SearchResult(
                  1, [](int32_t) { return 1; }, '|', result);
            }),
            "Invalid search mode value");
}

// ---- set operations ---------------------------------------------------------------------

TEST_F(ArrayServicesTest, SetOperations) {
  struct Case {
    TArraySetOp op;
    Texts a, b, expected;
  };
  // Intersect and except filter a by whether b holds the same text, so the result keeps a's order
  // and spelling. Union copies a and then adds those elements of b that a lacks: a, b with B, c
  // adds only c, since B already matches b. Concat adds b without looking.
  const Case cases[] = {
      {asIntersect, {"1", "2", "3"}, {"2", "3", "4"}, {"2", "3"}},
      {asExcept, {"1", "2", "3"}, {"2", "3", "4"}, {"1"}},
      {asUnion, {"1", "2", "3"}, {"2", "3", "4"}, {"1", "2", "3", "4"}},
      {asConcat, {"1", "2", "3"}, {"2", "3", "4"}, {"1", "2", "3", "2", "3", "4"}},
      {asUnion, {"a", "b"}, {"B", "c"}, {"a", "b", "c"}},     // membership ignores letter case
      {asIntersect, {"x", "A", "y", "a"}, {"a"}, {"A", "a"}}, // a keeps its duplicates
      {asUnion, {"a"}, {"z", "z"}, {"a", "z", "z"}},          // b's are not merged
      {asExcept, {"a", "b"}, {}, {"a", "b"}},
      {asIntersect, {}, {"a"}, {}},
      {asUnion, {}, {}, {}},
  };
  for (const Case& c : cases) {
    TMemArr* a = Texts_(c.a);
    TMemArr* b = Texts_(c.b);
    // Gives a a default field and target an old value, to show that the result inherits the field
    // from a and replaces what target held.
    a->StructField = FindOrAddVarField("weight");
    target.SetInt(99);
    ArraySetOperation(c.op, a, b, target);
    EXPECT_EQ(TextsOf(target), c.expected) << "operation " << c.op;
    EXPECT_TRUE(target.IsTemporary());
    EXPECT_EQ(TMemArr::Of(target)->StructField, a->StructField);
    EXPECT_TRUE(a->SortedIndex().empty() && b->SortedIndex().empty())
        << "the membership index is dropped again";
    // Texts_ appended a and then b, so a is the last value but one.
    EXPECT_EQ(TextsOf(values[values.size() - 2]), c.a) << "operands are left as they were";
    target.Clear();
  }
}

TEST_F(ArrayServicesTest, SetOperationsOfAnArrayWithItselfAndWithoutArrays) {
  TMemArr* a = Texts_({"b", "a", "B"});
  // Both operands are the same object here, so the lookup and the walk share one array. The result
  // must still come out in the order b, a, B.
  ArraySetOperation(asIntersect, a, a, target);
  EXPECT_EQ(TextsOf(target), (Texts{"b", "a", "B"}));
  target.Clear();
  ArraySetOperation(asExcept, a, a, target);
  // The result is an array with no elements, not a missing one, which would show up as the marker
  // text.
  EXPECT_EQ(TextsOf(target), Texts{});
  target.Clear();
  EXPECT_EQ(TextsOf(values[0]), (Texts{"b", "a", "B"}));

  // A recognisable old value, checked after the loop to show that a null operand on either side is
  // refused before target is touched.
  target.SetInt(5);
  for (TArraySetOp op : {asIntersect, asUnion, asExcept, asConcat}) {
    EXPECT_EQ(MessageOf([&] { ArraySetOperation(op, a, nullptr, target); }),
              "Array used before initialization");
    EXPECT_EQ(MessageOf([&] { ArraySetOperation(op, nullptr, a, target); }),
              "Array used before initialization");
  }
  EXPECT_EQ(target.Kind, vkInt);
  EXPECT_EQ(target.IntValue(), 5) << "a failed operation leaves its target alone";
}

TEST_F(ArrayServicesTest, ResultsShareNestedArraysWithTheirSources) {
  TMemArr* a = Texts_({"x"});
  TVar inner;
  TMemArr* nested = TMemArr::Create(inner, false);
  a->AddValue(inner);
  // Drops the local reference, leaving the element of a as the one holder of the nested array.
  inner.Clear();
  ArraySetOperation(asConcat, a, a, target);
  // Concatenating a with itself gives x, nested, x, nested. The result adds two references to the
  // one in a, which makes 3.
  EXPECT_EQ(nested->RefCount, 3);
  EXPECT_EQ(TMemArr::Of(TMemArr::Of(target)->Element(2)), nested);
  // The result itself is marked temporary, but the nested array inside it must not be, since a
  // still shares it.
  EXPECT_FALSE(TMemArr::Of(target)->Element(2).IsTemporary());
  target.Clear();
  ArrayReverse(a, target);
  // Clearing target returned the count to 1, and the reversed copy adds one reference.
  EXPECT_EQ(nested->RefCount, 2);
}

// ---- unique, reverse, merge -------------------------------------------------------------

TEST_F(ArrayServicesTest, UniqueKeepsOneOfEachTextInSortedOrder) {
  struct Case {
    Texts source, expected;
  };
  const Case cases[] = {
      {{"pear", "fig", "Pear", "apple", "FIG", "fig"}, {"APPLE", "FIG", "PEAR"}},
      {{"\x01", "\x01", "x"}, {"\x01", "X"}}, // character 1 is an element like any other
      {{"\x01"}, {"\x01"}},
      {{}, {}},
      {{"", "", "a"}, {"", "A"}},
  };
  for (const Case& c : cases) {
    TMemArr* source = Texts_(c.source);
    ArrayUnique(source, target);
    // Which spelling of equal texts survives, such as pear or Pear, is left open, so the results
    // are compared in upper case.
    Texts upper;
    for (const std::string& t : TextsOf(target))
      upper.push_back(AnsiUpperCase(t).str());
    EXPECT_EQ(upper, c.expected);
    EXPECT_EQ(TextsOf(values.back()), c.source) << "the source is not sorted itself";
    target.Clear();
  }
  TMemArr* source = Texts_({"b", "a"});
  values.emplace_back();
  TMemArr* grown = TMemArr::CreateSized(values.back(), false, 42);
  grown->Assign(0, *source, false);
  grown->StructField = FindOrAddVarField("name");
  ArrayUnique(grown, target);
  // The result takes both its growth step and its default field from the source, not just the
  // elements.
  EXPECT_EQ(TMemArr::Of(target)->GrowthStep(), 42);
  EXPECT_EQ(TMemArr::Of(target)->StructField, grown->StructField);
  EXPECT_TRUE(target.IsTemporary());
}

TEST_F(ArrayServicesTest, ReverseTakesGrowthStepAndStructureField) {
  values.emplace_back();
  TMemArr* a = TMemArr::CreateSized(values.back(), false, 9);
  for (const char* t : {"1", "2", "3"})
    a->AddString(t);
  a->StructField = FindOrAddVarField("name");
  ArrayReverse(a, target);
  EXPECT_EQ(TextsOf(target), (Texts{"3", "2", "1"}));
  EXPECT_EQ(TMemArr::Of(target)->GrowthStep(), 9);
  EXPECT_EQ(TMemArr::Of(target)->StructField, a->StructField);
  target.Clear();
  // An empty array reverses to an empty array, while a null one is an error.
  ArrayReverse(Texts_({}), target);
  EXPECT_EQ(TextsOf(target), Texts{});
  target.Clear();
  EXPECT_EQ(MessageOf([&] { ArrayReverse(nullptr, target); }), "Array used before initialization");
}

TEST_F(ArrayServicesTest, MergeTakesTheSecondArrayFirstOnEqualKeys) {
  // Numeric: b's 1 (a text) comes before a's 1 (a float).
  TMemArr* a = Numbers({1, 3});
  TMemArr* b = Texts_({"1", "2"});
  a->StructField = FindOrAddVarField("name");
  ArrayMerge(a, b, true, target);
  TMemArr* merged = TMemArr::Of(target);
  EXPECT_EQ(TextsOf(target), (Texts{"1", "1", "2", "3"}));
  // Both leading elements read as the text 1, so only their kinds show that the one from b came
  // first.
  EXPECT_EQ(merged->Element(1).Kind, vkString);
  EXPECT_EQ(merged->Element(2).Kind, vkFloat);
  EXPECT_EQ(merged->StructField, a->StructField);
  target.Clear();

  struct Case {
    Texts a, b;
    bool numeric;
    Texts expected;
  };
  // Close to the largest finite value of an 80-bit long double, about 1.19e4932. The literal needs
  // a long double with at least that range.
  const long double huge = 1.1e4932L;
  const std::string hugeText = TVar::FromFloat(huge).GetString().str();
  // In the first case a is less than B, then B precedes C, and then c and C are equal without
  // regard to case, so b's c goes before a's C. Elements left over when one side runs out are
  // appended.
  const Case cases[] = {
      {{"a", "C"}, {"B", "c"}, false, {"a", "B", "c", "C"}},
      {{}, {"x", "y"}, false, {"x", "y"}},
      {{"x", "y"}, {}, false, {"x", "y"}},
      {{}, {}, true, {}},
      // Keys at or past what used to be the "exhausted" marks are still
      // elements: none is lost and the walk ends.
      {{"a", "\xff\xff\xff", "\xff\xff\xff\xff"},
       {"b"},
       false,
       {"a", "b", "\xff\xff\xff", "\xff\xff\xff\xff"}},
      {{"\xff\xff\xff"}, {"\xff\xff\xff"}, false, {"\xff\xff\xff", "\xff\xff\xff"}},
      {{"1", hugeText}, {"2"}, true, {"1", "2", hugeText}},
      {{hugeText}, {hugeText}, true, {hugeText, hugeText}},
  };
  for (const Case& c : cases) {
    // C++ leaves open which of the two arrays is built first. That does no harm, as they are
    // passed on by pointer and not looked up by their place in values.
    ArrayMerge(Texts_(c.a), Texts_(c.b), c.numeric, target);
    EXPECT_EQ(TextsOf(target), c.expected);
    target.Clear();
  }

  // NaN compares with nothing: it is still merged in, once.
  TMemArr* withNan = Numbers({std::numeric_limits<long double>::quiet_NaN(), 5});
  ArrayMerge(withNan, Numbers({1}), true, target);
  EXPECT_EQ(TMemArr::Of(target)->Count(), 3);
  target.Clear();
  ArrayMerge(Numbers({1}), withNan, true, target);
  EXPECT_EQ(TMemArr::Of(target)->Count(), 3);
}

// ---- aggregates -------------------------------------------------------------------------

TEST_F(ArrayServicesTest, Aggregates) {
  struct Case {
    std::vector<long double> items;
    char mode;
    long double answer;
  };
  // Mode letters are case-sensitive: M is the maximum and m the minimum. The case of -5 and -7
  // with M expects -5, which would fail if the running maximum started from 0 and not from the
  // first item. The answers are small whole numbers, so exact comparison holds.
  const Case cases[] = {
      {{3, 1, 2}, 'S', 6}, {{3, 1, 2}, 'A', 2}, {{3, 1, 2}, 'M', 3},
      {{3, 1, 2}, 'm', 1}, {{3, 1, 2}, 'x', 3}, // another letter: the first value
      {{2, 4}, 'A', 3},    {{-5}, 'm', -5},     {{-5, -7}, 'M', -5},
      {{}, 'A', 0},        {{}, 'S', 0},        {{}, 'm', 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrayAggregate(Numbers(c.items), c.mode), c.answer)
        << c.mode << " of " << c.items.size();

  // Numbers of structure elements come from the default field.
  TMemArr* records = Texts_({"10"});
  records->AddValue(Record({{"qty", "5"}, {"name", "x"}}));
  records->StructField = FindOrAddVarField("qty");
  // The plain text counts as its own number and the structure through its qty field: 10 + 5 = 15.
  EXPECT_EQ(ArrayAggregate(records, 'S'), 15);

  // The first element converts and the second doesn't, so the message carries position 2, counted
  // from 1.
  EXPECT_EQ(MessageOf([&] {
              ArrayAggregate(Texts_({"1", "abc"}), 'S');
            }),
            "(array position 2) Invalid numeric format (abc)");
  EXPECT_EQ(MessageOf([&] { ArrayAggregate(nullptr, 'S'); }), "Array used before initialization");
}

// ---- fields of structures -----------------------------------------------------------------

TEST_F(ArrayServicesTest, DefaultFieldProjectsStructureElements) {
  TMemArr* a = Texts_({});
  a->AddValue(Record({{"name", "ann"}, {"age", "31"}}));
  a->AddString("plain");
  // The fields are added in the opposite order to the first record, so a projection that went by
  // place and not by name would mix up ages and names.
  a->AddValue(Record({{"age", "7"}, {"name", "bob"}}));

  ArrayDefaultField(a, "AGE", target);
  EXPECT_EQ(TextsOf(target), (Texts{"31", "plain", "7"}));
  EXPECT_TRUE(target.IsTemporary());
  target.Clear();

  a->StructField = FindOrAddVarField("name");
  ArrayDefaultField(a, "", target);
  EXPECT_EQ(TextsOf(target), (Texts{"ann", "plain", "bob"}));
  target.Clear();

  target.SetInt(3);
  // Neither record has this field. The message gives the name in upper case although it was passed
  // in lower case.
  EXPECT_EQ(MessageOf([&] { ArrayDefaultField(a, "height", target); }),
            "Attempt to read uninitialised field (HEIGHT). Assign a value first.");
  a->StructField = nullptr;
  EXPECT_EQ(MessageOf([&] { ArrayDefaultField(a, "", target); }),
            "There is no default field for the array");
  TVar inner;
  TMemArr::Create(inner, true);
  // Becomes element 4. The three elements before it can be projected on age, so the failure is
  // reported for this position.
  a->AddValue(inner);
  EXPECT_EQ(MessageOf([&] { ArrayDefaultField(a, "age", target); }),
            "Array element at 4 contains another array");
  EXPECT_EQ(target.IntValue(), 3) << "failures leave the target alone";
  EXPECT_EQ(MessageOf([&] { ArrayDefaultField(nullptr, "age", target); }),
            "Array used before initialization");
}

TEST_F(ArrayServicesTest, FieldNamesAndFieldNumbers) {
  TVar& s = Record({{"zeta", "1"}, {"Alpha", "2"}, {"mid", "3"}});
  ArrayOfStructFieldNames(s, target);
  // Names come back in upper case and in the order in which the fields were added, not sorted.
  EXPECT_EQ(TextsOf(target), (Texts{"ZETA", "ALPHA", "MID"}));
  EXPECT_TRUE(target.IsTemporary());
  target.Clear();
  ArrayOfStructFieldNames(TVar::FromString("no structure"), target);
  EXPECT_EQ(TextsOf(target), Texts{});
  target.Clear();
  // A reference to the structure must work like the structure itself, both here and in the field
  // lookup below.
  TVar byRef;
  byRef.SetRef(&s);
  ArrayOfStructFieldNames(byRef, target);
  EXPECT_EQ(TextsOf(target).size(), 3u);

  // The answer is the field's number in the shared registry, not its place within this structure,
  // where alpha comes second.
  EXPECT_EQ(StructFieldIndex(s, "alpha"), FindOrAddVarField("ALPHA")->Number);
  EXPECT_GT(StructFieldIndex(s, "Zeta"), 0);
  // Zero means that the structure lacks the field. The lookup still adds the name to the registry,
  // which is why the next check has to follow this call.
  EXPECT_EQ(StructFieldIndex(s, "never_a_field_here"), 0);
  EXPECT_NE(VarFields().Find("never_a_field_here"), nullptr) << "the name is registered";
  // A value that is no structure answers 0 and raises no error.
  EXPECT_EQ(StructFieldIndex(TVar::FromInt(1), "alpha"), 0);
  EXPECT_EQ(StructFieldIndex(byRef, "mid"), FindOrAddVarField("mid")->Number);
}

} // namespace
