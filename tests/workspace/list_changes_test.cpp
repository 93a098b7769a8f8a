// Moving an item within its list, and the change notice through which the
// windows follow the problems list and the rows of its problems.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using ListChanges = WorkspaceTest;

// Joins the names from position 1 through Count, since lists count from 1. With one-letter names
// the string reads as the list's order.
std::string Names(const TCalcList& list) {
  std::string out;
  for (int32_t i = 1; i <= list.Count(); ++i)
    out += list.Items(i)->Name.str();
  return out;
}

// Kept at namespace scope so that the hook lambdas can reach it without a capture. It outlives
// each case, so the loop sets it back to 0.
int hookCalls = 0;

TEST_F(ListChanges, MoveShiftsTheItemsBetweenAndNeitherFreesNorCallsHooks) {
  struct Case {
    int32_t From, To;
    const char* Order;
  };
  // {1, 3} takes a out and puts it at 3, so b and c step forward: "bcade". {5, 2} goes the other
  // way: e lands at 2 and b, c, d step back. {3, 3} must change nothing.
  const Case cases[] = {
      {1, 3, "bcade"}, {5, 2, "aebcd"}, {1, 5, "bcdea"}, {5, 1, "eabcd"}, {3, 3, "abcde"},
  };
  for (const Case& c : cases) {
    TProblems list;
    for (const char* n : {"a", "b", "c", "d", "e"})
      list.Add(new TProblem(n, ""));
    // The moved item is the selected one, so a count still at 1 afterwards shows that the move
    // neither drops nor doubles its selection.
    list.Items(c.From)->SetSelected(true);
    TCalcObj* moved = list.Items(c.From);
    hookCalls = 0;
    // Hooks and listener are set only after the list is filled and selected, so what they count
    // comes from Move alone.
    list.OnAdd = list.OnReplace = [](TCalcList&, TCalcObj*, TCalcObj*) { ++hookCalls; };
    list.OnDelete = [](TCalcList&, TCalcObj*) { ++hookCalls; };
    int notices = 0;
    list.Notices.Listen([&](TCalcList&) { ++notices; });
    list.Move(c.From, c.To);
    EXPECT_EQ(Names(list), c.Order) << c.From << "->" << c.To;
    EXPECT_EQ(list.Items(c.To), moved) << "the same item, not a copy";
    EXPECT_EQ(moved->Owner, &list);
    EXPECT_EQ(list.SelectedCount, 1);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(notices, c.From == c.To ? 0 : 1) << "told once, and only of a change";
  }
}

TEST_F(ListChanges, MoveOutOfRangeRaisesAndChangesNothing) {
  TProblems list;
  for (const char* n : {"a", "b", "c"})
    list.Add(new TProblem(n, ""));
  // The message names the index at fault: 4 lies past the three items as a target, 0 lies before
  // the first as a source.
  EXPECT_EQ(MessageOf([&] { list.Move(1, 4); }), "List index out of bounds (4)");
  EXPECT_EQ(MessageOf([&] { list.Move(0, 2); }), "List index out of bounds (0)");
  EXPECT_EQ(Names(list), "abc");
}

TEST_F(ListChanges, ASortedListFindsEveryNameAfterAMove) {
  TFunctions list;
  for (const char* n : {"d", "b", "a", "c"})
    list.Add(new TFunction(n, false, nullptr, "1"));
  // c goes from the end to the front. The sort permutation has to follow the new positions, or the
  // lookups below would miss names or return the wrong item.
  list.Move(4, 1);
  EXPECT_EQ(Names(list), "cdba");
  for (const char* n : {"a", "b", "c", "d"})
    EXPECT_EQ(list.Items(list.IndexOfName(n))->Name, n);
}

TEST_F(ListChanges, TheProblemsListTellsOfItsOwnChangesAndOfItsProblemsRows) {
  AddExpression("E", "extern(x); x", true);
  std::vector<std::string> told;
  auto listen = [&](TCalcList& list) {
    // One listener hears both kinds of list and tells them apart by address. The cast below relies
    // on this early return.
    if (&list == &w.Problems) {
      told.push_back("problems");
      return;
    }
    auto& rows = static_cast<TCalculations&>(list);
    told.push_back("rows of " + rows.Problem->Name.str() + " " + std::to_string(rows.Count()));
  };
  const int32_t id = w.Problems.Notices.Listen(listen);
  w.Problems.SetCurrent("P"); // the empty list gets "VAR"
  ASSERT_EQ(w.Problems.Count(), 1);
  AddRow("r1", "E", {"1"});
  AddRow("r2", "E", {"2"});
  Rows().Move(2, 1);
  Rows().Delete(1);
  // The last four counts follow the row steps: 1 and 2 after the adds, still 2 after the move, 1
  // after the delete.
  EXPECT_EQ(told,
            (std::vector<std::string>{"problems", "problems", "rows of VAR 0", "rows of VAR 1",
                                      "rows of VAR 2", "rows of VAR 2", "rows of VAR 1"}));

  // Rows of a problem no list holds tell no one; once forgotten, neither
  // do the list's.
  told.clear();
  TProblem loose("Loose", "");
  loose.Rows.Add(new TCalculation("x", w.Expressions.Items(1)));
  EXPECT_TRUE(told.empty());
  w.Problems.Notices.Forget(id);
  AddRow("r3", "E", {"3"});
  EXPECT_TRUE(told.empty());
}

TEST_F(ListChanges, AListenerMayForgetItselfOrAnotherWhileTheyAreTold) {
  TProblems list;
  std::vector<std::string> told;
  // Declared before the first listener because it captures both by reference. Zero in `third`
  // means not yet registered, which keeps a later call from registering it again.
  int32_t second = 0, third = 0;
  const int32_t first = list.Notices.Listen([&](TCalcList&) {
    told.push_back("first");
    list.Notices.Forget(second);
    // A listener that comes meanwhile waits for the next change.
    if (third == 0) third = list.Notices.Listen([&](TCalcList&) { told.push_back("third"); });
  });
  second = list.Notices.Listen([&](TCalcList&) { told.push_back("second"); });
  // The first listener removes the second before its turn comes, so this change is told to one
  // listener only.
  list.Add(new TProblem("a", ""));
  EXPECT_EQ(told, (std::vector<std::string>{"first"}));
  list.Notices.Forget(first);
  list.Add(new TProblem("b", ""));
  EXPECT_EQ(told, (std::vector<std::string>{"first", "third"}));
}

} // namespace
