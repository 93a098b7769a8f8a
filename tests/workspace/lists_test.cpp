// Item lists: 1-based unique names in any letter case, the sort
// permutation, the duplicate messages and lists that only borrow items.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

// The new item goes straight to a list. No test keeps the pointer, not even where the list refuses
// the item.
TProblem* Item(const char* name) {
  return new TProblem(name, "");
}

// Element i - 1 belongs to the item at list position i, so the result shows the sort numbers in
// list order.
std::vector<int32_t> Permutation(const TCalcList& list) {
  std::vector<int32_t> p;
  for (int32_t i = 1; i <= list.Count(); ++i)
    p.push_back(list.Items(i)->SortIndex);
  return p;
}

using Lists = WorkspaceTest;

TEST_F(Lists, AddRefusesADuplicateInAnyCaseAndSaysSo) {
  TProblems list;
  ASSERT_TRUE(list.Add(Item("ABC")));
  EXPECT_FALSE(list.Add(Item("abc")));
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"abc allready exists"});
  EXPECT_EQ(list.Count(), 1);
  // Position 1 inserts in front, so ABC moves to 2, and both its own index and the lookup by name
  // must report that.
  ASSERT_TRUE(list.Add(Item("first"), 1));
  EXPECT_EQ(list.Items(1)->Name, "first");
  EXPECT_EQ(list.Items(2)->Name, "ABC");
  EXPECT_EQ(list.Items(2)->GetIndex(), 2);
  EXPECT_EQ(list.IndexOfName("Abc"), 2);
  // Zero can mean "not found" because valid positions start at 1.
  EXPECT_EQ(list.IndexOfName("none"), 0);
  EXPECT_THROW(list.Items(3), Exception);
}

TEST_F(Lists, ReplaceChecksOnlyAChangedName) {
  TProblems list;
  for (const char* n : {"a", "b", "c", "d", "e"})
    list.Add(Item(n));
  EXPECT_TRUE(list.Replace(Item("B"), 2)) << "same name in other letter case";
  EXPECT_TRUE(messages.Shown.empty());
  // E collides with the e at position 5. The refusal must leave the earlier B in place at 2.
  EXPECT_FALSE(list.Replace(Item("E"), 2));
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"E already exists"});
  EXPECT_EQ(list.Items(2)->Name, "B");
}

TEST_F(Lists, ASortedListKeepsAPermutationBesideTheListOrder) {
  TFunctions list;
  for (const char* n : {"b", "A", "c"})
    list.Add(new TFunction(n, false, nullptr, "1"));
  // Without regard to case the order is A, b, c, so b holds 2, A holds 1 and c holds 3, while the
  // list itself stays as filled.
  EXPECT_EQ(Permutation(list), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(list.IndexOfName("C"), 3);
  EXPECT_EQ(list.IndexOfName("a"), 2);
  // Removing A must close the gap in both orders: b and c now sort as 1 and 2, and c is found at
  // 2.
  list.Delete(2);
  EXPECT_EQ(Permutation(list), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(list.IndexOfName("c"), 2);
}

// Saves a sorted list, rewrites the stored permutation and loads it again.
std::vector<int32_t> ReloadWithPermutation(const std::vector<int32_t>& stored, int32_t& foundC) {
  TFunctions source;
  for (const char* n : {"b", "A", "c"})
    source.Add(new TFunction(n, false, nullptr, "1"));
  // Written straight into the items after the last Add, so the save carries these numbers instead
  // of the list's own.
  for (size_t i = 0; i < stored.size(); ++i)
    source.Items(static_cast<int32_t>(i + 1))->SortIndex = stored[i];
  TCOMFile out;
  source.SaveLoad(out, false);
  // The position after saving is the length written, so only those bytes are loaded.
  std::vector<uint8_t> bytes(out.Buffer(), out.Buffer() + out.Position());
  TCOMFile in(bytes.data(), bytes.size());
  TFunctions loaded;
  loaded.SaveLoad(in, true);
  // The lookup runs before the numbers are read, so a repair shows whether it is made on loading
  // or on searching.
  foundC = loaded.IndexOfName("c");
  std::vector<int32_t> p;
  for (int32_t i = 1; i <= loaded.Count(); ++i)
    p.push_back(loaded.Items(i)->SortIndex);
  return p;
}

TEST_F(Lists, ALoadedPermutationIsUsedOnlyWhenItIsSound) {
  struct Case {
    std::vector<int32_t> Stored;
    std::vector<int32_t> Expected;
  } cases[] = {
      {{2, 1, 3}, {2, 1, 3}}, // the stored order stands
      {{0, 0, 0}, {2, 1, 3}}, // never sorted
      {{2, 9, 3}, {2, 1, 3}}, // out of range
      {{2, 2, 3}, {2, 1, 3}}, // a position twice
      {{1, 2, 3}, {2, 1, 3}}, // a permutation that does not sort the names
  };
  for (const Case& c : cases) {
    int32_t foundC = 0;
    EXPECT_EQ(ReloadWithPermutation(c.Stored, foundC), c.Expected);
    // c is the third item in list order, so a lookup misled by a bad permutation would give
    // another position or 0.
    EXPECT_EQ(foundC, 3);
  }
}

TEST_F(Lists, AListThatBorrowsItemsNeverFreesOrTakesThem) {
  TFunctions owner;
  for (const char* n : {"b", "a"})
    owner.Add(new TFunction(n, false, nullptr, "1"));
  {
    // The flag makes this list a borrower. It is emptied and then destroyed at the end of the
    // block while the owner still lives, and the checks afterwards read the same items.
    TFunctions used(true);
    EXPECT_TRUE(used.Add(owner.Items(1)));
    EXPECT_TRUE(used.Add(owner.Items(2)));
    EXPECT_FALSE(used.Add(owner.Items(1))) << "a duplicate is refused, not freed";
    EXPECT_EQ(used.IndexOfName("A"), 2);
    EXPECT_EQ(used.IndexOfName("B"), 1);
    used.Clear();
  }
  // Still owned and in their own order.
  EXPECT_EQ(owner.Items(1)->Owner, &owner);
  EXPECT_EQ(owner.Items(1)->Name, "b");
  EXPECT_EQ(owner.IndexOfName("a"), 2);
  // The owner holds b, then a. Use in the other list must not have overwritten its sort numbers.
  EXPECT_EQ(Permutation(owner), (std::vector<int32_t>{2, 1}));
}

} // namespace
