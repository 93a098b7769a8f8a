/*
 * Exercises the runtime's array type TMemArr: ownership and sharing, growth of its storage,
 * inserting, deleting, searching, sorting, directory listing and elements passed by reference. The
 * fixtures keep arrays in TVar holders, and a test gets at the array through the pointer or
 * reference that creation returned. Positions in the array's interface count from 1, while Data()
 * is indexed from 0. TearDown clears the holders and then expects the live counts of arrays and
 * structures to be zero, so a test that checks only values also checks reference counting. The
 * sort callback is a hook shared by the whole process, which the fixture saves, empties and puts
 * back around each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ansistring.h"
#include "platform/datetime.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/live_counters.h"
#include "runtime/struc.h"
#include "tests/support/random_bits.h"
#include "standins.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::Owned;

namespace {

using Texts = std::vector<std::string>;

// Reads through GetString, so with StructField set a structure element yields the text of that
// field, or raises an error if the field was never assigned.
Texts TextsOf(const TMemArr& a) {
  Texts out;
  for (int32_t i = 1; i <= a.Count(); ++i)
    out.push_back(a.GetString(i).str());
  return out;
}

void Fill(TMemArr& a, const Texts& texts) {
  for (const std::string& t : texts)
    a.AddString(t);
}

// AddValue may empty the variable it is given when that holds a temporary, so each number needs a
// named TVar of its own to pass.
void FillNumbers(TMemArr& a, const std::vector<long double>& numbers) {
  for (long double x : numbers) {
    TVar v = TVar::FromFloat(x);
    a.AddValue(v);
  }
}

std::vector<long double> NumbersOf(const TMemArr& a) {
  std::vector<long double> out;
  for (int32_t i = 1; i <= a.Count(); ++i)
    out.push_back(a.GetFloat(i));
  return out;
}

// Base of the tests. It owns the three holders, the callback bookkeeping and the leak check, so a
// test needs to clean up only the TVars it declares itself.
class TMemArrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taking both counters first makes a test start from zero. Tests compare Peek with absolute
    // numbers, so a count left from elsewhere would upset them.
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkStruc);
    savedHook = TMemArr::CallSortFunction;
    // With no hook a callback sort raises an error, so a test that needs one must install it, and
    // no test can run a callback left by another.
    TMemArr::CallSortFunction = nullptr;
  }
  void TearDown() override {
    // The holders must let go before the counts are read, otherwise arrays that are still properly
    // held would be reported as leaks.
    for (TVar* v : {&holder, &other, &extra})
      v->Clear();
    TMemArr::CallSortFunction = savedHook;
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "an array leaked or was freed twice";
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "a structure leaked or was freed twice";
  }

  // The array lives in holder, so the returned reference is good only while holder or another
  // sharer keeps it. Loops that call New again clear holder first and must not use the old
  // reference afterwards.
  TMemArr& New(const Texts& texts = {}, int32_t growth = TMemArr::kDefaultGrowth) {
    TMemArr* a = TMemArr::CreateSized(holder, false, growth);
    Fill(*a, texts);
    return *a;
  }

  // A sort callback over numbers: a comes before b when a < b; counts calls.
  void InstallNumericCallback() {
    calls = 0;
    // The callback captures the fixture itself. That holds only because TearDown puts the saved
    // hook back before the fixture goes.
    TMemArr::CallSortFunction = [this](int32_t function, TVar& a, TVar& b) {
      ++calls;
      lastFunction = function;
      // The comparison is strict, so equal numbers answer 0. A callback sort needs an element not
      // to come before itself, since that is what stops the scans at the pivot.
      return TVar::FromInt(a.GetFloat() < b.GetFloat() ? 1 : 0);
    };
  }

  // TearDown clears exactly these three. A TVar local to a test that holds an array or structure
  // has to be cleared there, as copying a TVar record adds no reference.
  TVar holder, other, extra;
  TMemArr::TSortCall savedHook;
  int calls = 0;
  // The function number that the sort handed to the hook, to be compared with the array's
  // CallbackFunction.
  int32_t lastFunction = 0;
};

// ---- creation, copies and storage -------------------------------------------------

TEST_F(TMemArrTest, CreateMakesTheOwnerAnArrayAndCountsItLive) {
  // The holder starts with a text to show that creating an array replaces the old contents, the
  // text included.
  holder.SetString(std::string_view("old"));
  TMemArr* a = TMemArr::Create(holder, true);
  EXPECT_EQ(holder.Kind, vkArray);
  EXPECT_EQ(holder.RefObject(), a);
  // V2 tells the two kinds of holder apart: -1 for an array created as a temporary, 0 for a named
  // one. AddValue moves the first and shares the second.
  EXPECT_EQ(holder.V2, -1);
  EXPECT_TRUE(holder.Text.empty());
  EXPECT_EQ(a->RefCount, 1);
  EXPECT_EQ(a->GrowthStep(), 500);
  EXPECT_EQ(TMemArr::Of(holder), a);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 1);

  TMemArr* b = TMemArr::CreateSized(other, false, 7);
  EXPECT_EQ(other.V2, 0);
  EXPECT_EQ(b->GrowthStep(), 7);
  // A step that could not grow anything means the default.
  EXPECT_EQ(TMemArr::CreateSized(extra, false, 0)->GrowthStep(), 500);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 3);

  // Of follows a reference to the variable behind it, and answers null for a value that holds no
  // array.
  TVar ref;
  ref.SetRef(&other);
  EXPECT_EQ(TMemArr::Of(ref), b);
  EXPECT_EQ(TMemArr::Of(TVar::FromInt(3)), nullptr);
}

TEST_F(TMemArrTest, WritingOneOfTwoSharersCopiesAndNestedArraysStaySharedUntilWritten) {
  TMemArr& a = New({"x", "y"});
  // Set before the array is shared so that the clone made below can be seen to carry the field
  // along.
  a.StructField = FindOrAddVarField("key");
  TMemArr* inner = TMemArr::Create(extra, false);
  inner->AddString("deep");
  a.AddValue(extra); // a named array is shared: its holders are extra and a[3]
  EXPECT_EQ(inner->RefCount, 2);

  // Assign only adds a holder. The elements are copied when MakeUnique finds more than one holder,
  // after which both arrays are back at one reference.
  other.Assign(holder);
  EXPECT_EQ(a.RefCount, 2);
  other.MakeUnique();
  TMemArr* copy = TMemArr::Of(other);
  ASSERT_NE(copy, &a);
  EXPECT_EQ(a.RefCount, 1);
  EXPECT_EQ(copy->RefCount, 1);
  EXPECT_EQ(copy->StructField, a.StructField);
  EXPECT_EQ(copy->Count(), 3);
  // The three references are extra, the third element of a and the third element of the clone.
  EXPECT_EQ(inner->RefCount, 3) << "the clone shares the nested array";

  copy->Element(1).SetString(std::string_view("changed"));
  EXPECT_EQ(a.GetString(1), "x");
  // Making the nested element unique takes one reference off inner, from 3 to 2, and the text
  // added next goes to the new copy. That is why inner still counts one element.
  copy->Element(3).MakeUnique();
  EXPECT_EQ(inner->RefCount, 2);
  TMemArr::Of(copy->Element(3))->AddString("more");
  EXPECT_EQ(inner->Count(), 1);
}

TEST_F(TMemArrTest, SetCountKeepsAtMostOneGrowthStepSpare) {
  TMemArr& a = New({}, 5);
  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t count, capacity;
  };
  // The steps run in order on one array, each from the state the last one left. Passing the
  // capacity sets it to count plus step: 10 + 5 = 15, then 16 + 5 = 21. Shrinking to 3 leaves more
  // than one step spare, so the capacity drops to 3 + 5 = 8. A new step of 50 changes nothing
  // while the count fits, and shows only at 20 + 50 = 70.
  const Step steps[] = {
      {"grow past capacity", [&] { a.SetCount(10, true); }, 10, 15},
      {"within capacity", [&] { a.SetCount(12, true); }, 12, 15},
      {"past again", [&] { a.SetCount(16, true); }, 16, 21},
      {"shrink by more than a step", [&] { a.SetCount(3, true); }, 3, 8},
      {"negative count does nothing", [&] { a.SetCount(-1, true); }, 3, 8},
      {"Grow within capacity", [&] { a.Grow(4); }, 7, 8},
      {"Grow past capacity", [&] { a.Grow(2); }, 9, 14},
      {"Grow by nothing", [&] { a.Grow(-3); }, 9, 14},
      {"new step", [&] { a.SetCount(9, true, 50); }, 9, 14},
      {"new step applies", [&] { a.SetCount(20, true); }, 20, 70},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(a.Count(), s.count) << s.what;
    EXPECT_EQ(a.Capacity(), s.capacity) << s.what;
    // The scan covers the whole capacity, not just the count. No element is ever written here, so
    // a position that is not an empty text was left uninitialised by growing or shrinking.
    for (int32_t i = 0; i < a.Capacity(); ++i) {
      const TVar& v = a.Data()[i];
      ASSERT_TRUE(v.Kind == vkString && v.Text.empty()) << s.what << ": position " << i;
    }
  }
}

TEST_F(TMemArrTest, AnArrayBuiltOneElementAtATimeKeepsTheCapacityOfItsGrowthStep) {
  // The storage grows ahead of the capacity (an array built element by
  // element is not copied at every step); the capacity, the room an
  // element passed by reference has, still follows the step.
  TMemArr& a = New({}, 3);
  int32_t capacity = 0;
  for (int32_t i = 1; i <= 300000; ++i) {
    TVar v = TVar::FromInt(i);
    a.AddValue(v);
    // Mirrors the rule of the array: only an element past the capacity moves it, to its own
    // position plus the step. Element 1 gives 4, elements 2 to 4 fit, and element 5 gives 8.
    if (i > capacity) capacity = i + 3;
    ASSERT_EQ(a.Capacity(), capacity) << "after element " << i;
  }
  for (int32_t i = 1; i <= a.Count(); ++i)
    ASSERT_EQ(a.Element(i).GetInt(), i) << "element " << i;

  // Growing within the storage ahead of the capacity brings empty texts.
  a.SetCount(301000, true);
  EXPECT_EQ(a.Capacity(), 301003);
  // The range runs three positions past the count of 301000, so the spare room of one step is
  // checked along with the new elements.
  for (int32_t i = 300001; i <= 301003; ++i) {
    const TVar& v = a.Data()[i - 1];
    ASSERT_TRUE(v.Kind == vkString && v.Text.empty()) << "position " << i;
  }
  // Shrinking gives the storage back down to one step past the count.
  a.SetCount(10, true);
  EXPECT_EQ(a.Capacity(), 13);
  // Positions 11 to 13 fit into the capacity of 13. The 14th passes it and sets 14 + 3 = 17, and
  // the 15th fits again.
  for (int i = 0; i < 5; ++i)
    a.AddString("again");
  EXPECT_EQ(a.Capacity(), 17);
  EXPECT_EQ(a.Count(), 15);
  // Element 10 is the number 10 from the first loop, read as text, so this checks both a survivor
  // of the shrinking and the last text added.
  EXPECT_EQ(a.GetString(10).str() + a.GetString(15).str(), "10again");

  // The storage counts against the budget of value memory, all of which
  // comes back when an array goes, however far its storage grew ahead.
  const uint64_t before = ValueMemoryInUse();
  TMemArr* b = TMemArr::CreateSized(other, false, 3);
  for (int32_t i = 1; i <= 300000; ++i)
    b->AddString("");
  EXPECT_GT(ValueMemoryInUse() - before, uint64_t{300000} * sizeof(TVar));
  other.Clear();
  // Taken as a signed number because the memory in use may end slightly below where it started,
  // which would wrap round to a huge unsigned value. The check allows four batches either way
  // instead of asking for an exact match.
  const auto kept = static_cast<int64_t>(ValueMemoryInUse() - before);
  EXPECT_LT(std::abs(kept), 4 * value_memory::kBatch) << "bytes kept by a freed array";
}

TEST_F(TMemArrTest, StorageMovedBetweenTheHeapAndAMappingKeepsElementsAndEmptiesPastTheCount) {
  // Storage of 2 MB and more is a mapping of its own, which grows and
  // shrinks in place of a heap block. Every way between the two must keep
  // the elements, and every position past the count must read as an empty
  // text when the array grows again: storage that shrank and grew back, or
  // came zeroed, holds nothing of the elements dropped.
  TMemArr& a = New({}, 3);
  // Elements that fit in one megabyte. Counts given as multiples of it put the storage on a chosen
  // side of the 2 MB limit, whatever the size of a TVar.
  constexpr int32_t kPerMegabyte = (1 << 20) / static_cast<int32_t>(sizeof(TVar));
  // Adds the elements from one position to another, both included. Each text carries its position,
  // so a lost or misplaced element shows up as the wrong number.
  auto fill = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i)
      a.AddString("text " + std::to_string(i));
  };
  // The first kept elements must hold their own texts, and everything after them up to the
  // capacity must be empty. This also covers positions below the count that SetCount opened
  // without filling.
  auto check = [&](const char* what, int32_t kept) {
    ASSERT_GE(a.Count(), kept) << what;
    for (int32_t i = 1; i <= kept; ++i)
      ASSERT_EQ(a.GetString(i).str(), "text " + std::to_string(i)) << what << ": element " << i;
    for (int32_t i = kept; i < a.Capacity(); ++i) {
      const TVar& v = a.Data()[i];
      ASSERT_TRUE(v.Kind == vkString && v.Text.empty()) << what << ": position " << i + 1;
    }
  };
  struct Step {
    const char* what;
    int32_t shrinkTo, growTo; // in elements
  };
  fill(1, 8 * kPerMegabyte);
  // Each step starts from the size the one before grew to, the first from the 8 MB filled above.
  // The order therefore decides which kind of storage is shrunk, and a new step changes the start
  // of the one after it.
  const Step steps[] = {
      {"a mapping shrunk and grown again", 4 * kPerMegabyte, 8 * kPerMegabyte},
      {"a mapping shrunk to an odd size", 3 * kPerMegabyte - 7, 5 * kPerMegabyte + 3},
      {"a mapping shrunk onto the heap", kPerMegabyte, 3 * kPerMegabyte},
      {"the heap grown into a mapping", kPerMegabyte / 2, 6 * kPerMegabyte},
  };
  for (const Step& s : steps) {
    a.SetCount(s.shrinkTo, true);
    ASSERT_EQ(a.Count(), s.shrinkTo) << s.what;
    check(s.what, s.shrinkTo);
    // Growing by count alone must show empty texts where dropped elements used to be. An old text
    // found here would mean that their records survived the shrinking.
    a.SetCount(s.growTo, true);
    check(s.what, s.shrinkTo);
    // The same way is then taken again with elements added one at a time, which is how storage
    // comes to grow ahead. It also leaves the array full for the next step.
    a.SetCount(s.shrinkTo, true);
    fill(s.shrinkTo + 1, s.growTo);
    check(s.what, s.growTo);
  }
}

TEST_F(TMemArrTest, StorageGrowsAheadOnlyUnderTheBudgetOfValueMemoryItself) {
  // Near the budget the storage grows by the step alone, up to the budget;
  // room taken ahead never reaches into the margin a refused value opens.
  struct TBudget {
    // A destructor also runs when an exception leaves the test, so the small budget cannot carry
    // over into the tests that follow.
    ~TBudget() { SetValueMemoryBudget(0); } // the default again
  } restore;
  const uint64_t budget = ValueMemoryInUse() + (16u << 20);
  SetValueMemoryBudget(budget);
  TMemArr& a = New({}, 3);
  // The loop has no exit of its own and ends only when an append raises the error.
  EXPECT_EQ(MessageOf([&] {
              for (;;)
                a.AddString("");
            }),
            "Out of memory");
  // The budget may be passed by up to two batches. The next check is the other side of it: more
  // than 15 of the 16 MB must have gone into elements, so the array did not give up early because
  // room ahead was refused.
  EXPECT_LE(ValueMemoryInUse(), budget + 2 * value_memory::kBatch);
  EXPECT_GT(a.Count(), static_cast<int32_t>((15u << 20) / sizeof(TVar)));
  holder.Clear();
}

TEST_F(TMemArrTest, DroppedElementsAreReleasedOnlyWhenAskedTo) {
  TMemArr& a = New({"a"});
  TMemArr::Create(other, false);
  // Both appends share the one named array. Once other lets go, two elements hold it, and the live
  // count is 2: the outer array and this one.
  a.AddValue(other);
  a.AddValue(other);
  other.Clear();
  EXPECT_EQ(LiveCounters().Peek(lkArray), 2);

  // Without the flag, whoever took the element's record owns its object.
  TVar taken = a.Element(3);
  // Copying the record into taken added no reference, and dropping the element without the flag
  // releases none. The count stays at 2, now for element 2 and taken, so taken has to be cleared
  // by hand.
  a.SetCount(2, false);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 2);
  EXPECT_EQ(TMemArr::Of(taken)->RefCount, 2);
  taken.Clear();

  // With the flag the dropped element gives up the last reference, and the nested array is freed.
  a.SetCount(1, true);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 1);
  EXPECT_EQ(TextsOf(a), Texts{"a"});
}

TEST_F(TMemArrTest, ClearReleasesEveryElementAndShrinksToOneStep) {
  TMemArr& a = New({}, 4);
  // The structure is created as a named value, so AddValue shares it. Clearing other afterwards
  // leaves the array as the only holder, and Clear must then free all 20.
  for (int i = 0; i < 20; ++i) {
    TStruc::Create(other, false)->SetFieldInt("n", i);
    a.AddValue(other);
    other.Clear();
  }
  EXPECT_EQ(LiveCounters().Peek(lkStruc), 20);
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
  // The rule of SetCount applied to a count of zero: 0 plus the step of 4. The array itself stays
  // alive and can be filled again.
  EXPECT_EQ(a.Capacity(), 4);
  EXPECT_EQ(LiveCounters().Peek(lkStruc), 0);
  a.AddString("again");
  EXPECT_EQ(TextsOf(a), Texts{"again"});
}

// ---- appending and inserting ---------------------------------------------------------

TEST_F(TMemArrTest, InsertValuePositions) {
  struct Case {
    int32_t position;
    Texts expected;
    // The 1-based position where the new element ended up.
    int32_t answer;
  };
  // A negative position has count + 1 added to it. With three elements -1 becomes 3, before the
  // last, -3 becomes 1 and -4 becomes 0, which appends just as a position past the end does.
  const Case cases[] = {
      {-1, {"a", "b", "X", "c"}, 3}, // before the last
      {0, {"a", "b", "c", "X"}, 4},  // appends
      {4, {"a", "b", "c", "X"}, 4},  // past the end appends
      {99, {"a", "b", "c", "X"}, 4}, {1, {"X", "a", "b", "c"}, 1},
      {3, {"a", "b", "X", "c"}, 3},  {-3, {"X", "a", "b", "c"}, 1}, // -count is the first
      {-4, {"a", "b", "c", "X"}, 4},                                // normalizes to 0: appends
  };
  for (const Case& c : cases) {
    TMemArr& a = New({"a", "b", "c"});
    TVar x = TVar::FromString("X");
    EXPECT_EQ(a.InsertValue(c.position, x, false), c.answer) << c.position;
    EXPECT_EQ(TextsOf(a), c.expected) << c.position;
    holder.Clear();
  }
  TMemArr& a = New({"a", "b", "c"});
  TVar x = TVar::FromString("X");
  // One step further, -5 + 4 = -1 is still negative and is refused. The message names the position
  // after this sum, not the one passed in.
  EXPECT_EQ(MessageOf([&] { a.InsertValue(-5, x, false); }),
            "Invalid array index (-1). Valid range (1-3)");
  EXPECT_EQ(a.Count(), 3);
}

TEST_F(TMemArrTest, UniqueAppendSkipsTextsPresentInAnyLetterCase) {
  // Texts hold one byte per character, with accented letters above 127. Letter case has to be
  // ignored for those too, so 0xC9 and 0xE9 count as the same letter.
  TMemArr& a = New({"Alpha", "\xc9t\xe9"}); // "Été"
  TVar same = TVar::FromString("ALPHA");
  TVar accented = TVar::FromString("\xe9T\xc9"); // "éTÉ"
  TVar fresh = TVar::FromString("beta");
  // An answer of 0 means that nothing was added. It cannot be mistaken for a position, since these
  // start at 1.
  EXPECT_EQ(a.InsertValue(0, same, true), 0);
  EXPECT_EQ(a.InsertValue(0, accented, true), 0);
  EXPECT_EQ(a.InsertValue(0, fresh, true), 3);
  EXPECT_EQ(a.InsertValue(0, same, false), 4) << "without the flag duplicates are added";
  EXPECT_EQ(TextsOf(a), (Texts{"Alpha", "\xc9t\xe9", "beta", "ALPHA"}));
}

TEST_F(TMemArrTest, InsertAtOpensEmptyElementsOrRaisesTheIndexError) {
  TMemArr& a = New({"a", "b", "c"});
  // Three empty elements open in front of the old second one, so "b" moves from position 2 to 5.
  EXPECT_EQ(a.InsertAt(2, 3), 2);
  EXPECT_EQ(TextsOf(a), (Texts{"a", "", "", "", "b", "c"}));
  // Opening no elements still checks the position and answers it, but leaves the array as it was.
  EXPECT_EQ(a.InsertAt(1, 0), 1);
  EXPECT_EQ(a.Count(), 6);
  // InsertAt has no appending form: 0 and the position after the last, which InsertValue takes as
  // the end, are both errors here.
  EXPECT_EQ(MessageOf([&] { a.InsertAt(7, 1); }), "Invalid array index (7). Valid range (1-6)");
  EXPECT_EQ(MessageOf([&] { a.InsertAt(0, 1); }), "Invalid array index (0). Valid range (1-6)");
  TMemArr* empty = TMemArr::Create(other, false);
  EXPECT_EQ(MessageOf([&] { empty->InsertAt(1, 1); }), "Invalid array index. Array is empty");
}

TEST_F(TMemArrTest, AddValueMovesTemporariesSharesNamedArraysAndSurvivesItsOwnElement) {
  // A step of 1 makes the storage run out at every second append, which the second half of the
  // test needs.
  TMemArr& a = New({}, 1);
  TMemArr* named = TMemArr::Create(other, false);
  a.AddValue(other);
  EXPECT_EQ(named->RefCount, 2);
  // A temporary is taken over, not shared, so its count stays at 1 and the variable it came from
  // no longer holds an array.
  TMemArr* temp = TMemArr::Create(extra, true);
  a.AddValue(extra);
  EXPECT_EQ(temp->RefCount, 1);
  EXPECT_EQ(extra.Kind, vkInt) << "the temporary was moved in";
  EXPECT_EQ(TMemArr::Of(a.Element(2)), temp);
  // The mark must go once the array is an element. AddValue moves temporaries, so adding such an
  // element again would otherwise empty it.
  EXPECT_FALSE(a.Element(2).IsTemporary());

  // Appending an element of the array itself while the storage moves.
  a.Clear();
  Fill(a, {"first"});
  a.Element(1).SetString(std::string_view(std::string(100, 'q')));
  // The argument lies in the very storage that the append may replace. The value has to be taken
  // from it before the old storage goes, or the texts would come out damaged.
  for (int i = 0; i < 5; ++i)
    a.AddValue(a.Element(1));
  EXPECT_EQ(a.Count(), 6);
  for (int32_t i = 1; i <= 6; ++i)
    EXPECT_EQ(a.GetString(i).str(), std::string(100, 'q'));
}

TEST_F(TMemArrTest, AddCopySharesWithoutMovingAndLeavesOwnedObjectsOut) {
  TMemArr& a = New({}, 1);
  TMemArr* temp = TMemArr::Create(other, true);
  a.AddCopy(other);
  EXPECT_EQ(TMemArr::Of(other), temp) << "a copy never moves a temporary out of its holder";
  EXPECT_EQ(temp->RefCount, 2);
  EXPECT_FALSE(a.Element(1).IsTemporary());

  // The count of living objects is compared with what it was before, not with zero, since it is
  // shared with whatever else uses Owned.
  int alive = Owned::Alive;
  Owned::Make(extra);
  a.AddCopy(extra);
  EXPECT_EQ(a.Element(2).Kind, vkString) << "a file or buffer belongs to one value only";
  extra.Clear();
  EXPECT_EQ(Owned::Alive, alive);

  // The element being copied refers to the array in temp, so each copy adds one reference: other,
  // element 1 and five more make 7.
  for (int i = 0; i < 5; ++i)
    a.AddCopy(a.Element(1)); // while the storage moves
  EXPECT_EQ(temp->RefCount, 7);
  EXPECT_EQ(TMemArr::Of(a.Element(7)), temp);
}

TEST_F(TMemArrTest, AssignInsertsCopiesOfAnotherArray) {
  struct Case {
    int32_t position;
    bool unique;
    Texts expected;
  };
  // Position 2 puts the block before "b", and -1 becomes 3, before "c". A position too far below
  // zero appends, as -9 does here, where InsertValue would raise an error.
  const Case cases[] = {
      {0, false, {"a", "b", "c", "x", "B", "x"}},
      {2, false, {"a", "x", "B", "x", "b", "c"}},
      {-1, false, {"a", "b", "x", "B", "x", "c"}},
      {99, false, {"a", "b", "c", "x", "B", "x"}},
      {-9, false, {"a", "b", "c", "x", "B", "x"}},
      {0, true, {"a", "b", "c", "x"}},           // "B" is there, the second "x" is by then
      {2, true, {"a", "x", "B", "x", "b", "c"}}, // the flag counts only when appending
  };
  for (const Case& c : cases) {
    TMemArr& a = New({"a", "b", "c"});
    TMemArr* source = TMemArr::Create(other, false);
    Fill(*source, {"x", "B", "x"});
    a.Assign(c.position, *source, c.unique);
    EXPECT_EQ(TextsOf(a), c.expected) << c.position << (c.unique ? " unique" : "");
    EXPECT_EQ(TextsOf(*source), (Texts{"x", "B", "x"}));
    holder.Clear();
    other.Clear();
  }
}

TEST_F(TMemArrTest, AssignFromItselfAndFromAnEmptyArray) {
  TMemArr& a = New({"a", "b"});
  a.Assign(0, a, false);
  EXPECT_EQ(TextsOf(a), (Texts{"a", "b", "a", "b"}));
  // What goes in is the array as it was before the call: the four elements a, b, a, b land between
  // the first "a" and the remaining b, a, b. Reading the source while room is being opened would
  // repeat parts of the insertion.
  a.Assign(2, a, false);
  EXPECT_EQ(TextsOf(a), (Texts{"a", "a", "b", "a", "b", "b", "a", "b"}));
  // Each text is already present, so a unique append from itself must add nothing and must also
  // come to an end.
  a.Assign(0, a, true);
  EXPECT_EQ(a.Count(), 8);

  // The structure field comes along even when there is nothing else.
  TMemArr* empty = TMemArr::Create(other, false);
  empty->StructField = FindOrAddVarField("name");
  a.Assign(1, *empty, false);
  EXPECT_EQ(a.StructField, empty->StructField);
  EXPECT_EQ(a.Count(), 8);
}

// ---- deleting -------------------------------------------------------------------------------

TEST_F(TMemArrTest, DeleteRange) {
  struct Case {
    int32_t position, n;
    Texts expected;
    const char* error;
  };
  // Positions become positive as they do for inserting: -5 is the first of five, and -6 becomes 0,
  // which is refused under that number. The count is cut to what is left. INT32_MAX is there
  // because position plus count would overflow 32 bits if the sum were formed first.
  const Case cases[] = {
      {2, 100, {"a"}, nullptr}, // past the end deletes to the end
      {2, 2, {"a", "d", "e"}, nullptr},
      {-1, 1, {"a", "b", "c", "d"}, nullptr},
      {-5, 2, {"c", "d", "e"}, nullptr},
      {1, 5, {}, nullptr},
      {2, INT32_MAX, {"a"}, nullptr},
      {3, 0, {"a", "b", "c", "d", "e"}, nullptr},
      {3, -2, {"a", "b", "c", "d", "e"}, nullptr}, // a negative count deletes nothing
      {6, 1, {"a", "b", "c", "d", "e"}, "Invalid array index (6). Valid range (1-5)"},
      {-6, 1, {"a", "b", "c", "d", "e"}, "Invalid array index (0). Valid range (1-5)"},
  };
  for (const Case& c : cases) {
    TMemArr& a = New({"a", "b", "c", "d", "e"});
    std::string raised = MessageOf([&] { a.DeleteRange(c.position, c.n); });
    EXPECT_EQ(raised, c.error ? c.error : "(nothing raised)") << c.position << "," << c.n;
    EXPECT_EQ(TextsOf(a), c.expected) << c.position << "," << c.n;
    // The elements after the gap move down, so their old places past the new count must be
    // emptied. A text left there would reappear when the array grows.
    for (int32_t i = a.Count(); i < a.Capacity(); ++i)
      ASSERT_TRUE(a.Data()[i].Text.empty()) << "spare position " << i;
    holder.Clear();
  }
  TMemArr& empty = New();
  EXPECT_EQ(MessageOf([&] { empty.DeleteRange(1, 1); }), "Invalid array index. Array is empty");
}

TEST_F(TMemArrTest, DeletedElementsReleaseTheirObjects) {
  TMemArr& a = New({"a"});
  // Each nested array is a temporary and is moved in, which leaves other free to take the next
  // one.
  for (int i = 0; i < 3; ++i) {
    TMemArr::Create(other, true);
    a.AddValue(other);
  }
  a.AddString("z");
  EXPECT_EQ(LiveCounters().Peek(lkArray), 4);
  // Elements 2 and 3 go with their arrays, leaving the outer array and one nested one. That nested
  // array moves to position 2 and the text "z" to 3.
  a.DeleteRange(2, 2);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 2);
  EXPECT_EQ(a.Element(2).Kind, vkArray);
  EXPECT_EQ(a.GetString(3), "z");
  a.DeleteRange(2, 9);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 1);
}

// ---- reading and searching ----------------------------------------------------------------

TEST_F(TMemArrTest, TextsAndNumbersComeFromTheStructureFieldWhenOneIsSet) {
  TMemArr& a = New({"7"});
  TStruc* s = TStruc::Create(other, false);
  // The fields are set in small letters and looked up below in capitals, so field names match
  // without regard to letter case, and errors name them in capitals.
  s->SetFieldString("price", "2.5");
  s->SetFieldString("label", "pen");
  a.AddValue(other);
  other.Clear();

  a.StructField = FindOrAddVarField("PRICE");
  EXPECT_EQ(a.GetString(1), "7") << "plain elements are taken whole";
  EXPECT_EQ(a.GetString(2), "2.5");
  EXPECT_EQ(a.GetFloat(2), 2.5L);
  // Join takes its texts the same way as GetString, through the field where an element is a
  // structure.
  EXPECT_EQ(a.Join(','), "7,2.5");
  a.StructField = FindOrAddVarField("missing_field");
  EXPECT_EQ(MessageOf([&] { a.GetString(2); }),
            "Attempt to read uninitialised field (MISSING_FIELD). Assign a value first.");
  a.StructField = nullptr;
  EXPECT_EQ(MessageOf([&] { a.GetString(2); }),
            "This variable can be accessed only through fields");
}

TEST_F(TMemArrTest, ContainsAndFindSubstringIgnoreLetterCaseButNeedEquality) {
  // The accented letter stands in a literal of its own because a hex escape takes in every hex
  // digit that follows it, and the "c" of "cole" is one.
  TMemArr& a = New({"xABCz", "yabcw", "abc",
                    "\xe9"
                    "cole"}); // "école"
  EXPECT_TRUE(a.ContainsString("ABC"));
  EXPECT_TRUE(a.ContainsString("\xc9"
                               "COLE"));
  EXPECT_FALSE(a.ContainsString("ab"));

  // The arguments are the key, the start and the length of the part compared in each element. With
  // both at zero whole texts are compared, and only the third is equal to the key.
  EXPECT_EQ(a.FindSubstring("Abc", 0, 0), 3) << "whole text: equality, not containment";
  EXPECT_EQ(a.FindSubstring("abc", 2, 3), 1) << "xABCz and yabcw have equal keys";
  EXPECT_EQ(a.FindSubstring("abc", 0, 3), 3) << "start below 1 counts as 1";
  // From the third character to the end the first element reads "BCz", which equals the key when
  // letter case is ignored.
  EXPECT_EQ(a.FindSubstring("bcz", 3, 0), 1) << "length 0 runs to the end";
  EXPECT_EQ(a.FindSubstring("nothing", 1, 0), 0);

  TMemArr* found = TMemArr::Create(other, false);
  // With a list to fill, the matching positions go there as integers and the answer is 0. It does
  // not mean that nothing was found, so a caller must look at the list.
  EXPECT_EQ(a.FindSubstring("ABC", 2, 3, found), 0);
  ASSERT_EQ(found->Count(), 2);
  EXPECT_EQ(found->Element(1).Kind, vkInt);
  EXPECT_EQ(found->Element(1).IntValue(), 1);
  EXPECT_EQ(found->Element(2).IntValue(), 2);
}

TEST_F(TMemArrTest, BinarySearchesOverSortedElements) {
  TMemArr& a = New({"apple", "Berry", "berry", "BERRY", "cherry"});
  struct Case {
    const char* key;
    int32_t mode, answer;
  };
  // Mode 2 answers the first of several equal keys, mode 3 the last and mode 1 whichever the
  // search meets. A miss answers minus the number of elements that sort before the key: "banana"
  // has only "apple" before it, so -1, and "aaa" has none, so 0.
  const Case texts[] = {
      {"berry", 2, 2}, {"berry", 3, 4},   {"apple", 2, 1}, {"cherry", 3, 5},
      {"aaa", 2, 0},   {"banana", 3, -1}, {"zzz", 1, -5},
  };
  for (const Case& c : texts)
    EXPECT_EQ(a.BinarySearchString(c.key, 0, c.mode, 0), c.answer) << c.key << " mode " << c.mode;
  int32_t any = a.BinarySearchString("BERRY", 0, 1, 0);
  EXPECT_TRUE(any >= 2 && any <= 4);
  EXPECT_TRUE(a.HasString("CHERRY"));
  EXPECT_FALSE(a.HasString("cherries"));

  // By substring: the keys "ap", "Be", "be", "BE", "ch".
  EXPECT_EQ(a.BinarySearchString("bE", 1, 3, 2), 4);
  EXPECT_EQ(a.BinarySearchString("bE", 0, 2, 2), 2);
  EXPECT_EQ(a.BinarySearchString("CH", 1, 1, 2), 5);
  // The search leaves the part it used in the array's own fields.
  EXPECT_EQ(a.SearchKeyStart, 1);
  EXPECT_EQ(a.SearchKeyLength, 2);

  TMemArr* n = TMemArr::Create(other, false);
  FillNumbers(*n, {1, 3, 3, 5});
  // The mode comes first and the number second, the reverse of the text search. A miss follows the
  // same rule: three elements lie below 4, so the answer is -3.
  EXPECT_EQ(n->BinarySearchFloat(2, 3), 2);
  EXPECT_EQ(n->BinarySearchFloat(3, 3), 3);
  EXPECT_EQ(n->BinarySearchFloat(2, 4), -3);
  EXPECT_TRUE(n->HasFloat(5));
  EXPECT_FALSE(n->HasFloat(4));
}

// ---- sorting ------------------------------------------------------------------------------

TEST_F(TMemArrTest, SortKindsOrderTheElements) {
  struct Case {
    uint8_t kind;
    int32_t start, length;
    Texts input, expected;
  };
  // The substring cases sort by a part of each text: from position 2 for two characters the keys
  // are "30", "10" and "20". The number sort reads the texts as numbers, so "9" comes before "10",
  // which a text sort would turn round.
  const Case cases[] = {
      {skText, 0, 0, {"pear", "Apple", "fig", "apricot"}, {"Apple", "apricot", "fig", "pear"}},
      {skText, 0, 0, {"b", "\xe9", "a", "z"}, {"a", "b", "z", "\xe9"}}, // é sorts as É (0xC9)
      {skSubstring, 2, 2, {"a30x", "b10y", "c20z"}, {"b10y", "c20z", "a30x"}},
      {skSubstring, 3, 0, {"zzb", "aac", "mma"}, {"mma", "zzb", "aac"}}, // length 0: to the end
      {skNumber, 0, 0, {"10", "9", "-1.5", "1E3", "$10"}, {"-1.5", "9", "10", "$10", "1E3"}},
  };
  for (const Case& c : cases) {
    TMemArr& a = New(c.input);
    a.SortKind = c.kind;
    a.SortKeyStart = c.start;
    a.SortKeyLength = c.length;
    a.Sort();
    EXPECT_EQ(TextsOf(a), c.expected) << "kind " << int(c.kind);
    // Sort writes the part it really used back into the array: a start below 1 becomes 1, and a
    // length of 0 becomes INT32_MAX, meaning to the end.
    EXPECT_EQ(a.SortKeyStart, c.start > 0 ? c.start : 1);
    EXPECT_EQ(a.SortKeyLength, c.length > 0 ? c.length : INT32_MAX);
    // The depth must be back at zero after a sort, since an array that is being sorted refuses to
    // be written.
    EXPECT_EQ(a.SortDepth(), 0);
    holder.Clear();
  }
}

TEST_F(TMemArrTest, SortingLargeArraysMatchesAReferenceSort) {
  // The seed is fixed, so a failure comes back with the same numbers.
  std::mt19937 random(12345);
  struct Shape {
    const char* name;
    std::function<long double(int i, int n)> value;
  };
  // Shapes that tend to bring out mistakes in a partitioning sort: order already there or
  // reversed, nothing but equal keys, and values that rise to the middle and fall again.
  const Shape shapes[] = {
      {"random with duplicates", [&](int, int) { return (long double)(random() % 500); }},
      {"ascending", [](int i, int) { return (long double)i; }},
      {"descending", [](int i, int n) { return (long double)(n - i); }},
      {"all equal", [](int, int) { return 7.0L; }},
      {"organ pipe", [](int i, int n) { return (long double)std::min(i, n - i); }},
  };
  const int n = 5000;
  for (const Shape& shape : shapes) {
    for (uint8_t kind : {skNumber, skText, skIndex}) {
      TMemArr& a = New();
      std::vector<long double> values;
      for (int i = 0; i < n; ++i)
        values.push_back(shape.value(i, n));
      FillNumbers(a, values);
      a.SortKind = kind;
      if (kind == skIndex)
        a.BuildSortIndex();
      else
        a.Sort();
      if (kind == skNumber) {
        std::sort(values.begin(), values.end());
        EXPECT_EQ(NumbersOf(a), values) << shape.name;
      } else {
        // The text and index sorts order the numbers by their texts, so 10 comes before 9. These
        // texts have no letters, so ignoring letter case changes nothing and a plain byte sort
        // gives the reference.
        std::vector<std::string> texts;
        for (long double x : values)
          texts.push_back(TVar::FromFloat(x).GetString().str());
        std::vector<std::string> sorted;
        if (kind == skIndex) {
          EXPECT_EQ(NumbersOf(a), values) << shape.name << ": the elements stay in place";
          for (int32_t k : a.SortedIndex())
            sorted.push_back(a.GetString(k).str());
        } else {
          sorted = TextsOf(a);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(sorted, texts) << shape.name << " kind " << int(kind);
      }
      holder.Clear();
    }
  }
}

TEST_F(TMemArrTest, ASortedArrayTakesStorageOfItsOwnAndKeepsItsSpareRoom) {
  // A number or text sort places the elements into new storage (a mapping
  // from 2 MB on, a heap block below) that takes the old one's place. The
  // elements must all be there in order, the positions past the count must
  // be empty texts, and the array must grow and be written as before.
  constexpr int32_t kPerMegabyte = (1 << 20) / static_cast<int32_t>(sizeof(TVar));
  // One size stays well below the 2 MB limit and the other lies above it, so both kinds of new
  // storage are used.
  for (int32_t n : {1000, 3 * kPerMegabyte}) {
    for (uint8_t kind : {skNumber, skText}) {
      TMemArr& a = New();
      std::vector<long double> values;
      for (int32_t i = 0; i < n; ++i)
        values.push_back(static_cast<long double>((i * 7919) % (n / 3 + 1)) / 4);
      FillNumbers(a, values);
      a.SortKind = kind;
      a.Sort();
      std::vector<std::string> texts;
      for (int32_t i = 1; i <= a.Count(); ++i)
        texts.push_back(a.GetString(i).str());
      if (kind == skNumber) {
        std::sort(values.begin(), values.end());
        ASSERT_EQ(NumbersOf(a), values) << n;
      } else {
        ASSERT_TRUE(std::is_sorted(texts.begin(), texts.end())) << n;
      }
      for (int32_t i = a.Count(); i < a.Capacity(); ++i) {
        const TVar& v = a.Data()[i];
        ASSERT_TRUE(v.Kind == vkString && v.Text.empty()) << n << ": position " << i + 1;
      }
      a.AddString("last");
      // The array now holds n sorted elements, "last" at n + 1 and n empty ones after it. The
      // checks look at the last of each group, where a mistake in size or position would show.
      a.Grow(n);
      ASSERT_EQ(a.GetString(n + 1).str(), "last");
      ASSERT_EQ(a.GetString(2 * n + 1).str(), "");
      ASSERT_EQ(a.GetString(n).str(), texts.back());
      holder.Clear();
    }
  }
}

TEST_F(TMemArrTest, SortedIndexPermutesAndSearchesWithoutMovingElements) {
  TMemArr& a = New({"pear", "Apple", "fig"});
  a.BuildSortIndex();
  EXPECT_EQ(a.SortKind, skIndex);
  // The index lists element positions in sorted order: "Apple" is element 2, "fig" 3 and "pear" 1.
  EXPECT_EQ(a.SortedIndex(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(TextsOf(a), (Texts{"pear", "Apple", "fig"}));
  EXPECT_TRUE(a.IndexedSearch("APPLE"));
  EXPECT_TRUE(a.IndexedSearch("Pear"));
  EXPECT_FALSE(a.IndexedSearch("plum"));

  // A change of size drops the index: it would name elements that moved.
  a.DeleteRange(1, 1);
  EXPECT_TRUE(a.SortedIndex().empty());
  // IndexedSearch needs no new BuildSortIndex after a change. With the index dropped it answers
  // for the elements as they are now: the deleted text is gone and "fig" is still found.
  EXPECT_FALSE(a.IndexedSearch("pear"));
  EXPECT_TRUE(a.IndexedSearch("fig"));
  a.BuildSortIndex();
  a.ClearSortIndex();
  EXPECT_TRUE(a.SortedIndex().empty());
}

TEST_F(TMemArrTest, CallbackSortAsksTheScriptFunctionAndNeverForTinyArrays) {
  InstallNumericCallback();
  TMemArr& a = New();
  a.SortKind = skCallback;
  // An arbitrary number, checked at the end to show that the sort passes it on to the hook
  // unchanged.
  a.CallbackFunction = 17;
  a.Sort();
  FillNumbers(a, {5});
  a.Sort();
  EXPECT_EQ(calls, 0) << "nothing to compare in 0 or 1 element";

  a.Clear();
  std::vector<long double> values;
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i)
    values.push_back(random() % 1000);
  FillNumbers(a, values);
  a.Sort();
  std::sort(values.begin(), values.end());
  EXPECT_EQ(NumbersOf(a), values);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(lastFunction, 17);
}

TEST_F(TMemArrTest, CallbackAnswersCountByTheirLowByte) {
  // A callback that always answers "before" cannot sort; one that never does
  // can (the pivot stops both scans).
  struct Case {
    TVar answer;
    bool before;
  };
  // Only the low byte of the answer, taken as an integer, decides, and anything but zero there
  // means "before". 257 is 0x101 with a low byte of 1, -1 has 0xFF, while 256 and 0x100000000 have
  // 0. Floats are rounded first, so 0.6 counts as 1 and 0.4 as 0.
  const Case cases[] = {
      {TVar::FromInt(1), true},
      {TVar::FromInt(257), true},
      {TVar::FromInt(-1), true},
      {TVar::FromString("1"), true},
      {TVar::FromFloat(0.6L), true},
      {TVar::FromInt(256), false},
      {TVar::FromInt(0), false},
      {TVar::FromFloat(0.4L), false},
      {TVar::FromInt64(0x100000000LL), false},
  };
  for (const Case& c : cases) {
    TMemArr::CallSortFunction = [&](int32_t, TVar&, TVar&) { return c.answer; };
    TMemArr& a = New({"1", "2", "3"});
    a.SortKind = skCallback;
    // With "before" as the answer to everything, not even the pivot stops a scan, so the sort has
    // to notice that it is running out of its range and raise the error instead of reading past
    // the elements.
    EXPECT_EQ(MessageOf([&] { a.Sort(); }),
              c.before ? "Cannot sort. Check callback routine" : "(nothing raised)")
        << c.answer.GetString().str();
    EXPECT_EQ(a.SortDepth(), 0);
    holder.Clear();
  }
}

TEST_F(TMemArrTest, CallbackResultsAreReleasedAndTheirErrorsPassThrough) {
  TMemArr& a = New({"1", "2", "3"});
  a.SortKind = skCallback;
  // An array is no usable answer, so the sort fails while it holds the result. It must still
  // release that array, which the live count at the end of the test confirms.
  TMemArr::CallSortFunction = [](int32_t, TVar&, TVar&) {
    TVar result;
    TMemArr::Create(result, true);
    return result;
  };
  EXPECT_EQ(MessageOf([&] { a.Sort(); }), "This variable can be accesses only as an array");
  // An error raised in the callback must come out with its text unchanged, and not be replaced by
  // the sort's own message.
  TMemArr::CallSortFunction = [](int32_t, TVar&, TVar&) -> TVar {
    throw TError("(RT) Division by zero - Line 4", 12);
  };
  EXPECT_EQ(MessageOf([&] { a.Sort(); }), "(RT) Division by zero - Line 4");
  EXPECT_EQ(a.SortDepth(), 0);
  TMemArr::CallSortFunction = nullptr;
  EXPECT_EQ(MessageOf([&] { a.Sort(); }), "Cannot sort. Check callback routine");
  a.AddString("4"); // writable again after every failure
  EXPECT_EQ(a.Count(), 4);
}

TEST_F(TMemArrTest, ACallbackMayNotSortOrWriteTheArrayBeingSorted) {
  TMemArr& a = New();
  // Ways to sort or change the array, tried from inside its own sort. Moving or freeing elements
  // there would pull the storage away from under the running partition.
  const std::pair<const char*, std::function<void()>> writes[] = {
      {"sort", [&] { a.Sort(); }},
      {"build index", [&] { a.BuildSortIndex(); }},
      {"add", [&] { a.AddString("x"); }},
      {"add value",
       [&] {
         TVar v = TVar::FromInt(1);
         a.AddValue(v);
       }},
      {"insert",
       [&] {
         TVar v = TVar::FromInt(1);
         a.InsertValue(1, v, false);
       }},
      {"insert at", [&] { a.InsertAt(1, 1); }},
      {"assign", [&] { a.Assign(0, a, false); }},
      {"delete", [&] { a.DeleteRange(1, 1); }},
      {"set count", [&] { a.SetCount(0, true); }},
      {"grow", [&] { a.Grow(1); }},
      {"clear", [&] { a.Clear(); }},
      {"load directory", [&] { a.LoadDirectory("/*.*", false, 1, false); }},
      {"element write", [&] { a.BeforeWrite(); }},
  };
  for (const auto& [what, write] : writes) {
    FillNumbers(a, {3, 1, 2});
    a.SortKind = skCallback;
    std::string inside;
    const auto& writeNow = write; // a lambda may not capture a structured binding in clang 14
    TMemArr::CallSortFunction = [&](int32_t, TVar& x, TVar& y) {
      // The write is tried only at the first comparison. MessageOf catches its error inside the
      // callback, so the outer sort goes on with proper answers and can be checked to finish with
      // the elements intact.
      if (inside.empty()) inside = MessageOf([&] { writeNow(); });
      return TVar::FromInt(x.GetFloat() < y.GetFloat());
    };
    a.Sort();
    EXPECT_EQ(inside, "Circular sort!") << what;
    EXPECT_EQ(NumbersOf(a), (std::vector<long double>{1, 2, 3})) << what;
    EXPECT_EQ(a.SortDepth(), 0);
    a.Clear();
  }
}

TEST_F(TMemArrTest, ACallbackThatLetsGoOfTheArrayLeavesItToTheSort) {
  TMemArr& a = New();
  FillNumbers(a, {4, 3, 2, 1});
  a.SortKind = skCallback;
  TMemArr::CallSortFunction = [&](int32_t, TVar& x, TVar& y) {
    // The first call drops the only outside reference, so the sort must hold one of its own until
    // it ends. Later calls find the holder empty already. After Sort returns, the array may no
    // longer be touched, which is why only holder is looked at.
    holder.Clear(); // the script overwrites the only variable that held it
    return TVar::FromInt(x.GetFloat() < y.GetFloat());
  };
  a.Sort();
  EXPECT_EQ(holder.Kind, vkInt);
  // The live count (checked when the test ends) shows that it was freed.
}

// ---- whole arrays -----------------------------------------------------------------------------

TEST_F(TMemArrTest, EqualsComparesKindsAndPlainValues) {
  auto make = [](TVar& v, std::vector<TVar> items) {
    TMemArr* a = TMemArr::Create(v, false);
    for (TVar& item : items)
      a->AddValue(item);
    return a;
  };
  // These two lie outside the fixture's holders, so the test clears them itself at the end, after
  // the arrays that shared their structures are gone.
  TVar s1, s2;
  TStruc::Create(s1, false)->SetFieldInt("a", 1);
  TStruc::Create(s2, false)->SetFieldString("b", "other");
  struct Case {
    const char* what;
    std::vector<TVar> left, right;
    bool equal;
  };
  // Values are equal only if their kinds are too, so the text "1" differs from the number 1.
  // Nested structures count as equal by kind, without a look at their fields, although these two
  // have different ones.
  const Case cases[] = {
      {"both empty", {}, {}, true},
      {"same plain values",
       {TVar::FromString("x"), TVar::FromFloat(1.5L), TVar::FromInt(2), TVar::FromInt64(1LL << 40)},
       {TVar::FromString("x"), TVar::FromFloat(1.5L), TVar::FromInt(2), TVar::FromInt64(1LL << 40)},
       true},
      {"counts differ", {TVar::FromInt(1)}, {TVar::FromInt(1), TVar::FromInt(1)}, false},
      {"text is case-sensitive", {TVar::FromString("x")}, {TVar::FromString("X")}, false},
      {"kinds differ", {TVar::FromString("1")}, {TVar::FromInt(1)}, false},
      {"float values", {TVar::FromFloat(1.5L)}, {TVar::FromFloat(1.25L)}, false},
      {"int64 values", {TVar::FromInt64(1LL << 40)}, {TVar::FromInt64(1LL << 41)}, false},
      {"structures by kind alone", {s1}, {s2}, true},
  };
  for (const Case& c : cases) {
    // AddValue needs elements it may change, and the cases are constant, so working copies are
    // handed over.
    std::vector<TVar> left = c.left, right = c.right;
    TMemArr* a = make(holder, left);
    TMemArr* b = make(other, right);
    // Compared both ways round, since a comparison that walks only the count of the left side
    // could differ between the two.
    EXPECT_EQ(a->Equals(*b), c.equal) << c.what;
    EXPECT_EQ(b->Equals(*a), c.equal) << c.what;
    holder.Clear();
    other.Clear();
  }
  s1.Clear();
  s2.Clear();
}

TEST_F(TMemArrTest, JoinPutsTheSeparatorBetweenTexts) {
  TMemArr& a = New();
  EXPECT_EQ(a.Join('|'), "");
  Fill(a, {"a"});
  EXPECT_EQ(a.Join('|'), "a");
  TVar n = TVar::FromFloat(2.5L), i = TVar::FromInt(-3);
  a.AddValue(n);
  a.AddValue(i);
  a.AddString("");
  // The last element is an empty text, so the result ends in a separator: separators stand between
  // elements whether or not these are empty.
  EXPECT_EQ(a.Join(';'), "a;2.5;-3;");
}

// ---- directory listing ---------------------------------------------------------------------

class TMemArrDirectoryTest : public TMemArrTest {
 protected:
  // The base comes first so that counters and hook are in order before anything else happens. The
  // tree it then builds has two levels of directories, hidden entries and links.
  void SetUp() override {
    TMemArrTest::SetUp();
    char pattern[] = "/tmp/torvan-arrays-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and is read only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The contents matter only by their length, which the test of details expects as 3 bytes here
    // and 5 for c.dat.
    Write("b.txt", "abc");
    Write("A.TXT", "");
    Write("c.dat", "12345");
    Write(".hidden.txt", "");
    std::filesystem::create_directories(root + "/sub/deeper");
    std::filesystem::create_directories(root + "/.hiddendir");
    Write("sub/d.txt", "");
    Write("sub/deeper/e.txt", "");
    Write(".hiddendir/f.txt", "");
    // A link back to the root must not send the walk round in circles; a
    // link to a file counts as that file.
    std::filesystem::create_directory_symlink(root, root + "/loop");
    std::filesystem::create_symlink(root + "/b.txt", root + "/linked.txt");
  }
  // remove_all deletes links as such and does not follow them, so the link back to the root does
  // no harm. The tree goes before the base checks the live counts.
  void TearDown() override {
    std::filesystem::remove_all(root);
    TMemArrTest::TearDown();
  }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(root + "/" + name) << content;
  }
  Texts Load(const std::string& mask, bool full, int32_t depth, bool details = false,
             char separator = '|') {
    // The array in holder is used again from call to call, so a row of calls in one test also
    // shows that a listing replaces the old contents.
    TMemArr* a = TMemArr::Of(holder);
    if (!a) a = TMemArr::Create(holder, false);
    a->LoadDirectory(root + "/" + mask, full, depth, details, separator);
    return TextsOf(*a);
  }
  std::string root;
};

TEST_F(TMemArrDirectoryTest, ListsPlainFilesByMaskAndDepth) {
  // Depth 0 walks all levels, 1 stays in the named directory and 2 adds the directories right
  // below it. Names within a directory are ordered without regard to letter case, and its files
  // come before those of its subdirectories. Hidden files and directories stay out.
  EXPECT_EQ(Load("*.txt", false, 0), (Texts{"A.TXT", "b.txt", "linked.txt", "d.txt", "e.txt"}));
  EXPECT_EQ(Load("*.TxT", false, 1), (Texts{"A.TXT", "b.txt", "linked.txt"}));
  EXPECT_EQ(Load("*.txt", false, 2), (Texts{"A.TXT", "b.txt", "linked.txt", "d.txt"}));
  EXPECT_EQ(Load("*.*", false, 1), (Texts{"A.TXT", "b.txt", "c.dat", "linked.txt"}));
  EXPECT_EQ(Load("*", false, 1), (Texts{"A.TXT", "b.txt", "c.dat", "linked.txt"}));
  // The question mark stands for exactly one character, so "linked.txt" drops out.
  EXPECT_EQ(Load("?.*", false, 1), (Texts{"A.TXT", "b.txt", "c.dat"}));
  EXPECT_EQ(Load("b.txt", false, 0), (Texts{"b.txt"}));
  EXPECT_EQ(Load("*.none", false, 0), Texts{});
  EXPECT_EQ(Load("e*", true, 0), (Texts{root + "/sub/deeper/e.txt"}));
  EXPECT_EQ(Load("?.txt", true, 2), (Texts{root + "/A.TXT", root + "/b.txt", root + "/sub/d.txt"}));
}

TEST_F(TMemArrDirectoryTest, DetailsGiveSizeDateTimeAndReadOnlyFlag) {
  // The fields follow the C library: years count from 1900 and months from 0, so 2 is March. A
  // tm_isdst of -1 leaves summer time to mktime, which reads the fields as local time, and the
  // listing shows local time too.
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 7;
  when.tm_isdst = -1;
  timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimes((root + "/c.dat").c_str(), times), 0);
  // With no write permission left, the last field of the listing becomes 1.
  ASSERT_EQ(chmod((root + "/c.dat").c_str(), 0444), 0);
  double serial = 0;
  ASSERT_TRUE(TryEncodeDate(2021, 3, 4, serial));
  // The expected date is made with the runtime's own DateToText, so this test does not depend on
  // how dates are written.
  std::string date = DateToText(serial).str();

  EXPECT_EQ(Load("c.dat", false, 1, true), Texts{"c.dat|5|" + date + "|05:06:07|1"});
  EXPECT_EQ(Load("c.dat", true, 1, true, ';'), Texts{root + "/c.dat;5;" + date + ";05:06:07;1"});
  // This file was written just now, so its date and time cannot be foretold. Only the fields
  // before and after them are compared.
  Texts plain = Load("b.txt", false, 1, true);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].substr(0, 8), "b.txt|3|");
  EXPECT_EQ(plain[0].substr(plain[0].size() - 2), "|0");
}

TEST_F(TMemArrDirectoryTest, AMissingDirectoryIsAnErrorAndTheOldContentsGo) {
  TMemArr* a = TMemArr::Create(holder, false);
  Fill(*a, {"old"});
  std::string path = root + "/nowhere/*.*";
  EXPECT_EQ(MessageOf([&] { a->LoadDirectory(path, false, 0, false); }),
            "Directory not found (" + path + ")");
  // The old contents are dropped even though the listing failed, so a caller who catches the error
  // finds an empty array.
  EXPECT_EQ(a->Count(), 0);
  // A file where a directory should be is no directory either.
  path = root + "/b.txt/*.*";
  EXPECT_EQ(MessageOf([&] { a->LoadDirectory(path, false, 0, false); }),
            "Directory not found (" + path + ")");
}

} // namespace

// ---- elements passed by reference -----------------------------------------------------

TEST_F(TMemArrTest, APinnedArrayKeepsItsStorageUntilTheReferenceGoes) {
  TMemArr* a = TMemArr::CreateSized(holder, false, 1);
  a->AddString("x");
  a->AddString("y");
  a->AddString("z");
  TVar reference;
  reference.SetRef(&a->Element(3));
  // The reference carries the address of the array in V2. Clear uses it to undo the pin and then
  // sets V2 to 0, so SetRef, V2 and Pin have to be set up together.
  reference.V2 = reinterpret_cast<intptr_t>(a);
  a->Pin(&a->Element(3));
  const TVar* storage = a->Data();

  // Growing past the room it has would move the element away.
  for (int i = 0; i < 10 && a->Count() < a->Capacity(); ++i)
    a->AddString("fill");
  EXPECT_EQ(MessageOf([&] { a->AddString("more"); }),
            "Array cannot grow while one of its elements is passed by reference");
  // Shrinking is put off; a write through the reference then lands past the
  // count and is released when the reference goes.
  a->DeleteRange(2, a->Count() - 1);
  EXPECT_EQ(a->Data(), storage);
  reference.Referred()->SetString(std::string_view("written late"));
  reference.Clear();
  EXPECT_EQ(reference.V2, 0);
  a->AddString("grows again");
  for (int i = 0; i < 20; ++i)
    a->AddString("and again");
  // One element left by the deletion, the one that shows growing works again, and 20 more.
  EXPECT_EQ(a->Count(), 22);
}

TEST_F(TMemArrTest, APinnedArrayGrowsOnlyWithinItsCapacityWhateverStorageItHas) {
  // Built element by element, the array has storage beyond its capacity;
  // the element passed by reference may still only see the array grow up
  // to the capacity.
  TMemArr& a = New({}, 3);
  // With a step of 3 the capacity moves at elements 1, 5, 9 and so on. Element 1001 is one of
  // these and sets it to 1004, which leaves three places to fill after the pin.
  for (int i = 0; i < 1001; ++i)
    a.AddString("x");
  const int32_t capacity = a.Capacity();
  EXPECT_EQ(capacity, 1004);
  a.Pin(&a.Element(1));
  const TVar* storage = a.Data();
  while (a.Count() < capacity)
    a.AddString("fill");
  EXPECT_EQ(a.Data(), storage);
  EXPECT_EQ(MessageOf([&] { a.AddString("more"); }),
            "Array cannot grow while one of its elements is passed by reference");
  // SetCount is held to the same limit as appending, and a refused call leaves the count as it
  // was.
  EXPECT_EQ(MessageOf([&] { a.SetCount(capacity + 1, true); }),
            "Array cannot grow while one of its elements is passed by reference");
  EXPECT_EQ(a.Count(), capacity);
  a.Unpin(&a.Element(1));
  a.AddString("more");
  EXPECT_EQ(a.Count(), capacity + 1);
  EXPECT_EQ(a.GetString(capacity + 1).str(), "more");
}

TEST_F(TMemArrTest, TheLastHolderLettingGoOfAPinnedArrayLeavesItToTheReference) {
  TMemArr* a = TMemArr::Create(holder, false);
  a->AddString("x");
  TVar reference;
  reference.SetRef(&a->Element(1));
  reference.V2 = reinterpret_cast<intptr_t>(a);
  // The pin keeps the array itself alive, not only its storage, so the write below still goes to
  // living memory after the last holder has let go.
  a->Pin(&a->Element(1));
  holder.Clear(); // the array outlives its holder while pinned
  EXPECT_EQ(LiveCounters().Peek(lkArray), 1);
  reference.Referred()->SetString(std::string_view("still there"));
  reference.Clear(); // and goes with the reference
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0);
}

// A text sort reads its keys once, in capitals; the index sort reads each
// text at every comparison. Both run the same partitions, so on the same
// texts (case variants and equal keys included) the sorted elements must
// come out exactly in the order of the index, whole texts and parts alike.
TEST_F(TMemArrTest, TextSortsWithKeysReadOnceOrderAsTheIndexSortDoes) {
  // A fixed seed, so that the 40 rounds use the same texts on each run.
  test::TRandomBits bits(0x243F6A8885A308D3ULL);
  auto next = [&] { return bits.Next(); };
  for (int round = 0; round < 40; ++round) {
    Texts texts;
    const int n = 1 + static_cast<int>(next() % 400);
    for (int i = 0; i < n; ++i) {
      std::string text;
      const int length = static_cast<int>(next() % 12); // past eight bytes too
      for (int c = 0; c < length; ++c) {
        // Few letters, in both cases and with an accented pair, make equal keys frequent. Taking 1
        // from the size leaves out the terminating zero.
        static const char letters[] = "aAbBzZ\xe9\xc9 1";
        text += letters[next() % (sizeof letters - 1)];
      }
      // Every fourth round the texts share their first eight bytes.
      if (round % 4 == 0) text = "Shared--" + text;
      texts.push_back(text + "#" + std::to_string(i)); // tells equal keys apart
    }
    const bool part = round % 2 == 1;
    TMemArr& sorted = New(texts);
    sorted.SortKind = part ? skSubstring : skText;
    sorted.SortKeyStart = part ? 2 : 0;
    sorted.SortKeyLength = part ? 3 : 0;
    sorted.Sort();
    TMemArr* indexed = TMemArr::Create(other, false);
    Fill(*indexed, texts);
    std::vector<std::string> expected;
    if (part) {
      // The index sort compares whole texts: for parts, a copy holding
      // only the parts (and the number that tells them apart) is indexed.
      indexed->Clear();
      for (const std::string& text : texts) {
        // The part from position 2 with length 3 is substr(1, 3), since the array counts from 1:
        // "ab#7" gives "b#7".
        const std::string key = text.size() > 1 ? text.substr(1, 3) : std::string();
        indexed->AddString(key);
      }
    }
    indexed->BuildSortIndex();
    // Positions in the index lead back to the full texts, as in the rounds on parts the indexed
    // array holds only the keys.
    for (int32_t position : indexed->SortedIndex())
      expected.push_back(texts[static_cast<size_t>(position - 1)]);
    std::vector<std::string> actual;
    for (int32_t i = 1; i <= sorted.Count(); ++i)
      actual.push_back(sorted.GetString(i).str());
    ASSERT_EQ(actual, expected) << "round " << round;
    holder.Clear();
    other.Clear();
  }
}

// A number sort compares keys made from the numbers' bits. Elements that
// are equal as numbers but written differently (both zeros, 1 and 1.0)
// must end exactly where the partition on the numbers themselves puts
// them: a replica of that partition on (number, position) pairs is the
// reference.
TEST_F(TMemArrTest, NumberSortsOrderEqualNumbersAsThePartitionOnTheNumbersDoes) {
  // Numbers in several spellings, so that equal keys can still be told apart by their text. Some
  // lie beyond the range of a 64-bit double, which keys shortened to that size would lose.
  const char* spellings[] = {"-0",      "0",
                             "0.0",     "1",
                             "1.0",     "01",
                             "-1",      "-1.00",
                             "2.5",     "2.50",
                             "1E300",   "-1E-300",
                             "1E4000",  "-1E4000",
                             "1E-4940", "-1E-4940",
                             "7",       "7.000",
                             "-7",      "0.000001",
                             "1E-6",    "123456789012345678"};
  test::TRandomBits bits(0x452821E638D01377ULL);
  auto next = [&] { return bits.Next(); };
  // The partition of the sort, on numbers read through the elements.
  std::function<void(std::vector<std::pair<long double, std::string>>&, int, int)> reference =
      [&](auto& v, int lo, int hi) {
        // Recurses into the smaller side and loops over the larger one, which keeps the recursion
        // shallow. Positions count from 1 as in the array, hence the -1 at each access.
        while (lo < hi) {
          int i = lo, j = hi, p = -1, q = -1;
          const int mid = lo + (hi - lo) / 2;
          const long double pivot = v[mid - 1].first;
          while (i <= j) {
            while (i <= j && v[i - 1].first < pivot)
              ++i;
            while (i <= j && pivot < v[j - 1].first)
              --j;
            if (i <= j) {
              // The swap that would move the pivot's element is only noted here and made once the
              // scans have met. For 2, 1, 3 the pivot is the 1 at position 2: i stops at 1 and j
              // at 2, both are noted, and the swap afterwards gives 1, 2, 3. Swapping at once
              // could leave equal elements in another order than the sort does.
              if (i == mid || j == mid) {
                p = i;
                q = j;
              } else {
                std::swap(v[i - 1], v[j - 1]);
              }
              ++i;
              --j;
            }
          }
          std::swap(v[p - 1], v[q - 1]);
          if (j - lo < hi - i) {
            if (j > lo) reference(v, lo, j);
            lo = i;
          } else {
            if (i < hi) reference(v, i, hi);
            hi = j;
          }
        }
      };
  for (int round = 0; round < 60; ++round) {
    Texts texts;
    const int n = 2 + static_cast<int>(next() % 300);
    // The first six spellings stand for just two values, zero and one, so these rounds consist
    // almost wholly of equal keys.
    const size_t pool = round % 3 == 0 ? 6 : std::size(spellings); // few distinct keys, or many
    for (int i = 0; i < n; ++i)
      texts.push_back(spellings[next() % pool]);
    std::vector<std::pair<long double, std::string>> expected;
    for (const std::string& t : texts)
      expected.emplace_back(TVar::FromString(t).GetFloat(), t);
    reference(expected, 1, n);
    TMemArr& a = New(texts);
    a.SortKind = skNumber;
    a.Sort();
    Texts want;
    for (auto& e : expected)
      want.push_back(e.second);
    // Compared by spelling, not by value: a result that is sorted but has "1" and "1.0" the other
    // way round must fail.
    ASSERT_EQ(TextsOf(a), want) << "round " << round;
    holder.Clear();
  }
}
