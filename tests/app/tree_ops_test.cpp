// The workspace trees and the item commands without a window.
#include "tests/app/app_fixture.h"

#include <filesystem>
#include <unistd.h>

#include "platform/paths.h"

#include "runtime/live_counters.h"
#include "workspace/window_sections.h"

namespace torvan::test {
namespace {

// Checks the tree and item commands by filling a workspace with a few known items, running a
// command through ops, and comparing the trees, the item lists and the recorded side effects. Most
// tests start from Fill, and its order of adding matters, since later checks address items by
// position, counted from 1. messages.Answer sets the reply to a question and messages.Shown keeps
// the texts put to the user. seams.Calls records the calls that go out to frames, sheet and
// windows in order, so tests clear it just before the step they measure. Nodes are compared by
// pointer, and Texts joins the children's texts with "|".
class TreeOpsTest : public AppTest {
 protected:
  // Two problems (P1 current), two expressions, a function with a
  // parameter, a class, constants with a folder and two applications.
  void Fill() {
    // Area becomes expression 1 and Volume 2; several tests fetch Area as Items(1).
    AddExpression("Area", "extern(w, h); w * h");
    AddExpression("Volume", "extern(w, h, d); w * h * d");
    AddFunction("Twice", "extern(x); x * 2");
    // The class goes into the same list as the functions: Twice is item 1 and Point item 2, so
    // w.Functions counts 2 after Fill.
    AddClass("Point", "v := 0; public(v); 0");
    w.Constants.Compile("Pi2 = PI * 2;\nFOLDER 'Units'\n  Kilo = 1000;\nEND;");
    // The names are numbers written as text and the descriptions are what the tree shows. Taking 1
    // and 3 leaves 2 free, which the test for a new application relies on. A failing ASSERT here
    // leaves Fill, not the calling test.
    ASSERT_TRUE(w.Applications.Add(new TCalcApp("1", nullptr, "", "First")));
    ASSERT_TRUE(w.Applications.Add(new TCalcApp("3", nullptr, "", "Third")));
    AddProblem("P1", "Plates");
    // With an empty description the node shows the ID instead, so this one appears as "P2" while
    // P1 appears as "Plates".
    AddProblem("P2", "");
    // Made current before the trees are built, so the build already gives Plates the current
    // problem's picture, 6, and P2 the ordinary 4.
    w.Problems.SetCurrent("P1");
    ops.BuildTrees();
  }
};

TEST_F(TreeOpsTest, BuildsTheThreeTreesWithTheirRootsItemsAndPictures) {
  Fill();
  struct Row {
    TTreeId Tree;
    // Counted from 1 within its tree, so {tiLib, 3} is the third root of the library tree.
    int Root;
    const char* Text;
    uint8_t Kind;
    int32_t Picture;
    const char* Children;
  };
  // Children appear in the order Fill added them. A constant shows its computed value, and Kilo is
  // missing from the Constants row because it sits one level down, inside Units.
  const Row roots[] = {
      {tiCalc, 1, "Expressions", 1, 5, "Area|Volume"},
      {tiCalc, 2, "Problems", 3, 8, "Plates|P2"},
      {tiLib, 1, "Functions", 2, 7, "Twice"},
      {tiLib, 2, "Classes", 6, 14, "Point"},
      {tiLib, 3, "Constants", 4, 9, "Pi2=6.28318530717959|Units"},
      {tiCodes, 1, "Applications", 5, 11, "First|Third"},
      {tiCodes, 2, "Scratchpad", 10, 17, ""},
  };
  for (const Row& r : roots) {
    TTreeNode* root = Root(r.Tree, r.Root);
    // A missing root has to end the test here, because the next lines dereference it.
    ASSERT_NE(root, nullptr) << r.Text;
    EXPECT_EQ(root->DisplayText(), r.Text);
    EXPECT_TRUE(root->Data.IsRoot()) << r.Text;
    EXPECT_EQ(root->Data.Kind, r.Kind) << r.Text;
    EXPECT_EQ(root->ImageIndex, r.Picture) << r.Text;
    EXPECT_EQ(Texts(root), r.Children) << r.Text;
  }
  struct Item {
    TTreeId Tree;
    int Root;
    const char* Text;
    const char* Name;
    uint8_t Kind;
    int32_t Picture;
  };
  // Text and Name differ where an item has a description: the node "Plates" carries the name P1
  // and "Third" the name 3. Commands find the item by Name, so the shown text may change freely.
  const Item items[] = {
      {tiCalc, 1, "Area", "Area", 1, 2},
      {tiCalc, 2, "Plates", "P1", 3, 6},
      {tiCalc, 2, "P2", "P2", 3, 4},
      {tiLib, 1, "Twice", "Twice", 2, 13},
      {tiLib, 2, "Point", "Point", 6, 3},
      {tiCodes, 1, "Third", "3", 5, 12},
      {tiLib, 3, "Pi2=6.28318530717959", "Pi2", 4, 10},
  };
  for (const Item& i : items) {
    TTreeNode* node = Child(Root(i.Tree, i.Root), i.Text);
    ASSERT_NE(node, nullptr) << i.Text;
    EXPECT_EQ(node->Data.Name, i.Name) << i.Text;
    EXPECT_TRUE(node->Data.IsItem()) << i.Text;
    EXPECT_EQ(node->Data.Kind, i.Kind) << i.Text;
    EXPECT_EQ(node->ImageIndex, i.Picture) << i.Text;
  }
  TTreeNode* units = Child(Root(tiLib, 3), "Units");
  EXPECT_TRUE(units->Data.IsFolder());
  EXPECT_EQ(units->ImageIndex, 0);
  EXPECT_EQ(Texts(units), "Kilo=1000");

  // The current problem's picture follows it.
  ops.SetCurrentProblem("P2");
  // Two nodes change on a switch: the old current problem drops from 6 to 4 and the new one rises
  // from 4 to 6. The configuration takes the new ID as well.
  EXPECT_EQ(Child(Root(tiCalc, 2), "Plates")->ImageIndex, 4);
  EXPECT_EQ(Child(Root(tiCalc, 2), "P2")->ImageIndex, 6);
  EXPECT_EQ(CFG().CurrentProblem, "P2");
}

TEST_F(TreeOpsTest, LooksNodesUpByExactNameFoldersFirst) {
  Fill();
  TTreeNode* functions = Root(tiLib, 1);
  // A new folder is placed directly before the node it was asked for, so it becomes child 0 and
  // Twice moves to child 1. That is why the next line moves Children[1].
  TTreeNode* folder = ops.NewFolder(functions->Children[0].get());
  ops.MoveNode(functions->Children[1].get(), folder, nullptr); // Twice into the folder
  // The search descends into folders: Twice is no longer a direct child of the root but is still
  // found.
  EXPECT_EQ(TTreeOps::FindNodeByName(functions, "Twice"), folder->Children[0].get());
  EXPECT_EQ(TTreeOps::FindNodeByName(functions, "twice"), nullptr);
  // One call covers two trees: Point comes from the library tree and "3" from the codes tree,
  // where the name is matched rather than the text "Third".
  EXPECT_EQ(ops.FindCodeNode("Point"), Child(Root(tiLib, 2), "Point"));
  EXPECT_EQ(ops.FindCodeNode("3"), Child(Root(tiCodes, 1), "Third"));
  // Root number 0 gives the first root, the same as 1. A number beyond the last root gives
  // nullptr, as 3 does in the calculations tree with its two roots.
  EXPECT_EQ(ops.RootNode(tiCalc, 0), Root(tiCalc, 1));
  EXPECT_EQ(ops.RootNode(tiCalc, 3), nullptr);
}

TEST_F(TreeOpsTest, MovesNodesWithinTheirLevel) {
  struct Case {
    const char* Action;
    const char* Node;
    const char* After;
    bool Moved;
  };
  // After is the whole level once the action ran. A move towards an edge the node already touches
  // returns false and leaves the order alone: "d" down or last, "a" up or first.
  const Case cases[] = {
      {"down", "d", "a|b|c|d", false},  {"down", "c", "a|b|d|c", true},
      {"down", "a", "b|a|c|d", true},   {"up", "a", "a|b|c|d", false},
      {"up", "c", "a|c|b|d", true},     {"first", "c", "c|a|b|d", true},
      {"first", "a", "a|b|c|d", false}, {"last", "b", "a|c|d|b", true},
      {"last", "d", "a|b|c|d", false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh a|b|c|d, so one case's move cannot affect the next. Node
    // pointers are fetched again after the rebuild.
    w.Expressions.Clear();
    for (const char* name : {"a", "b", "c", "d"})
      AddExpression(name, "extern(x); x");
    ops.BuildTree(tiCalc);
    TTreeNode* root = Root(tiCalc, 1);
    TTreeNode* node = Child(root, c.Node);
    const std::string action = c.Action;
    const bool moved = action == "down"    ? ops.MoveDown(node)
                       : action == "up"    ? ops.MoveUp(node)
                       : action == "first" ? ops.MakeFirst(node)
                                           : ops.MakeLast(node);
    EXPECT_EQ(moved, c.Moved) << c.Action << " " << c.Node;
    EXPECT_EQ(Texts(root), c.After) << c.Action << " " << c.Node;
    // Moving changes the position among the siblings and must not change the parent.
    EXPECT_EQ(node->Parent, root);
  }
  // Roots stay where they are.
  EXPECT_FALSE(ops.MoveDown(Root(tiCalc, 1)));
  EXPECT_FALSE(ops.MakeLast(Root(tiCalc, 1)));
}

TEST_F(TreeOpsTest, SortsALevelFoldersFirstInAnyLetterCase) {
  for (const char* name : {"beta", "Alpha", "gamma", "Delta"})
    AddExpression(name, "extern(x); x");
  ops.BuildTree(tiCalc);
  TTreeNode* root = Root(tiCalc, 1);
  // The level goes from beta|Alpha|gamma|Delta to zeta|beta|Alpha|Apple|gamma|Delta, as each
  // folder lands before its node. Moving three expressions with nullptr as the last argument
  // appends them to zeta in call order, giving Delta|beta|Alpha.
  TTreeNode* zeta = ops.NewFolder(Child(root, "beta"));
  ops.Rename(zeta, "zeta");
  TTreeNode* apple = ops.NewFolder(Child(root, "gamma"));
  ops.Rename(apple, "Apple");
  ops.MoveNode(Child(root, "Delta"), zeta, nullptr);
  ops.MoveNode(Child(root, "beta"), zeta, nullptr);
  ops.MoveNode(Child(root, "Alpha"), zeta, nullptr);
  ASSERT_EQ(Texts(root), "zeta|Apple|gamma");
  ASSERT_EQ(Texts(zeta), "Delta|beta|Alpha");

  // A No must leave the order as it was and make SortLevel return false.
  messages.Answer = false;
  EXPECT_FALSE(ops.SortLevel(Child(root, "gamma")));
  EXPECT_EQ(Texts(root), "zeta|Apple|gamma");
  messages.Answer = true;
  // The node passed in only tells which level to sort: its siblings are sorted, gamma itself
  // included.
  EXPECT_TRUE(ops.SortLevel(Child(root, "gamma")));
  EXPECT_EQ(messages.Shown.back(),
            "This will sort all elements of the current level. Are you sure?");
  // Folders come before items whatever their names, so zeta stays ahead of gamma.
  EXPECT_EQ(Texts(root), "Apple|zeta|gamma");
  EXPECT_EQ(Texts(zeta), "Delta|beta|Alpha"); // one level only
  EXPECT_TRUE(ops.SortLevel(zeta->Children[0].get()));
  // Comparing raw characters would put capitals first and give Alpha|Delta|beta; ignoring case
  // puts beta between them.
  EXPECT_EQ(Texts(zeta), "Alpha|beta|Delta");
}

TEST_F(TreeOpsTest, DropsOnlyWithinTheTreeOntoTheSameKindBelowTheRoots) {
  Fill();
  TTreeNode* expressions = Root(tiCalc, 1);
  TTreeNode* area = Child(expressions, "Area");
  TTreeNode* volume = Child(expressions, "Volume");
  TTreeNode* folder = ops.NewFolder(area);
  // Both folders are created before Area and then nested, so the level reads Folder|Area|Volume
  // with inner hidden inside the first. The descendant case below needs this nesting.
  TTreeNode* inner = ops.NewFolder(area);
  ops.MoveNode(inner, folder, nullptr);
  ASSERT_EQ(Texts(expressions), "Folder|Area|Volume");

  struct Case {
    const char* What;
    TTreeNode* Dragged;
    TTreeNode* Target;
    bool Accepted;
  };
  TTreeNode* problem = Child(Root(tiCalc, 2), "Plates");
  TTreeNode* twice = Child(Root(tiLib, 1), "Twice");
  TTreeNode* kilo = Child(Root(tiLib, 3), "Units")->Children[0].get();
  // Dropping a folder into its own descendant would cut the branch off from the root, so it is
  // refused. A constant is refused even though its target has the same kind. Dropping a node onto
  // itself is accepted, but the last Drop of this test shows that it changes nothing.
  const Case cases[] = {
      {"onto its own descendant", folder, inner, false},
      {"onto another kind", area, problem, false},
      {"onto a root", area, expressions, false},
      {"a root", expressions, area, false},
      {"into another tree", twice, area, false},
      {"a constant", kilo, Child(Root(tiLib, 3), "Pi2=6.28318530717959"), false},
      {"onto a folder", volume, inner, true},
      {"onto an item", volume, area, true},
      {"onto itself", area, area, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ops.CanDrop(c.Dragged, c.Target), c.Accepted) << c.What;

  // Drop has to make the check itself: calling it with a refused pair leaves the tree intact, so a
  // caller need not have asked CanDrop.
  ops.Drop(folder, inner); // refused: nothing moves
  EXPECT_EQ(Texts(expressions), "Folder|Area|Volume");
  ops.Drop(volume, area); // before an item
  EXPECT_EQ(Texts(expressions), "Folder|Volume|Area");
  ops.Drop(area, inner); // onto a folder: its last child
  EXPECT_EQ(Texts(expressions), "Folder|Volume");
  EXPECT_EQ(Texts(inner), "Area");
  ops.Drop(volume, volume);
  EXPECT_EQ(Texts(expressions), "Folder|Volume");
}

// A refused rename shows up only as an unchanged text, so each attempt is followed by a look at
// the node.
TEST_F(TreeOpsTest, RenamesFoldersAndApplicationsOnly) {
  Fill();
  TTreeNode* third = Child(Root(tiCodes, 1), "Third");
  TTreeNode* folder = ops.NewFolder(third);
  EXPECT_EQ(folder->DisplayText(), "Folder");
  // A folder takes the kind of the branch it is created in, here 5 for applications, and has no
  // name because no item stands behind it.
  EXPECT_EQ(folder->Data.Kind, 5);
  EXPECT_TRUE(folder->Data.Name.empty());
  ops.Rename(folder, "Tools");
  EXPECT_EQ(folder->DisplayText(), "Tools");
  // An empty text is ignored and the folder keeps its last one.
  ops.Rename(folder, "");
  EXPECT_EQ(folder->DisplayText(), "Tools");

  ops.Rename(third, "Calendar");
  EXPECT_EQ(third->DisplayText(), "Calendar");
  // Renaming an application writes its Description in the list and passes the change on through
  // the seams. Its name stays "3", so lookups by name still find it.
  EXPECT_EQ(w.Applications.Items(w.Applications.IndexOfName("3"))->Description, "Calendar");
  EXPECT_EQ(seams.Calls.back(), "app 3 Calendar");

  TTreeNode* area = Child(Root(tiCalc, 1), "Area");
  // An expression, a root and a constants folder each keep their text. For Units, finding the node
  // under its old text is the proof.
  ops.Rename(area, "Surface");
  ops.Rename(Root(tiCalc, 1), "Formulas");
  ops.Rename(Child(Root(tiLib, 3), "Units"), "Sizes");
  EXPECT_EQ(area->DisplayText(), "Area");
  EXPECT_EQ(Root(tiCalc, 1)->DisplayText(), "Expressions");
  EXPECT_NE(Child(Root(tiLib, 3), "Units"), nullptr);
}

TEST_F(TreeOpsTest, EnablesTheActionsByTheSelectedNode) {
  Fill();
  TTreeNode* constantsFolder = Child(Root(tiLib, 3), "Units");
  // This folder goes before Area and then receives Volume; the one in the codes tree stays empty.
  // Delete depends on that difference.
  TTreeNode* full = ops.NewFolder(Child(Root(tiCalc, 1), "Area"));
  ops.MoveNode(Child(Root(tiCalc, 1), "Volume"), full, nullptr);
  TTreeNode* empty = ops.NewFolder(Child(Root(tiCodes, 1), "First"));
  struct Case {
    const char* What;
    TTreeNode* Node;
    bool Grid, Running;
    // Insert, Delete, Move (all four and sort), Rename, NewFolder
    const char* States;
  };
  // Running switches the whole set off, for a node and for the grid alike. The grid needs no node,
  // which is why it passes nullptr and still gets IDMRF. A problem has no F because problems are
  // not put into folders, and an expression has no R because only folders and applications are
  // renamed.
  const Case cases[] = {
      {"no node", nullptr, false, false, "-----"},
      {"a root", Root(tiCalc, 1), false, false, "I----"},
      {"the Scratchpad", Root(tiCodes, 2), false, false, "-----"},
      {"an expression", Child(Root(tiCalc, 1), "Area"), false, false, "IDM-F"},
      {"a problem", Child(Root(tiCalc, 2), "Plates"), false, false, "IDM--"},
      {"a folder with children", full, false, false, "I-MRF"},
      {"an empty folder", empty, false, false, "IDMRF"},
      {"an application", Child(Root(tiCodes, 1), "First"), false, false, "IDMRF"},
      {"a constant", Child(Root(tiLib, 3), "Pi2=6.28318530717959"), false, false, "-----"},
      {"a constants folder", constantsFolder, false, false, "-----"},
      {"a class", Child(Root(tiLib, 2), "Point"), false, false, "IDM-F"},
      {"an application while running", Child(Root(tiCodes, 1), "First"), false, true, "-----"},
      {"the grid", nullptr, true, false, "IDMRF"},
      {"the grid while running", nullptr, true, true, "-----"},
  };
  for (const Case& c : cases) {
    const TActionStates s = ops.ActionStates(c.Node, c.Grid, c.Running);
    std::string states;
    states += s.Insert ? 'I' : '-';
    states += s.Delete ? 'D' : '-';
    const bool move = s.MoveUp && s.MoveDown && s.MakeFirst && s.MakeLast && s.Sort;
    // The five ordering flags must agree. All-of equals any-of only when the five are all set or
    // all clear, so a single stray flag fails here instead of vanishing in the M.
    EXPECT_EQ(move, s.MoveUp || s.MoveDown || s.MakeFirst || s.MakeLast || s.Sort) << c.What;
    states += move ? 'M' : '-';
    states += s.Rename ? 'R' : '-';
    states += s.NewFolder ? 'F' : '-';
    EXPECT_EQ(states, c.States) << c.What;
  }
  // The only problem cannot be deleted.
  TProblem* p2 = w.Problems.Items(2);
  // Removing P2 from the list itself leaves P1 as the only problem, and the Delete state for its
  // node must now be off.
  w.Problems.Delete(p2->GetIndex());
  EXPECT_FALSE(ops.ActionStates(Child(Root(tiCalc, 2), "Plates"), false, false).Delete);
}

TEST_F(TreeOpsTest, DeletingSaysWhyNotOrAsksFirst) {
  Fill();
  TTreeNode* full = ops.NewFolder(Child(Root(tiCalc, 1), "Area"));
  ops.MoveNode(Child(Root(tiCalc, 1), "Volume"), full, nullptr);
  struct Case {
    const char* What;
    TTreeNode* Node;
    const char* Message;
  };
  // These are refused outright: one message and no question, so the reply set in messages.Answer
  // plays no part.
  const Case refusals[] = {
      {"a root", Root(tiLib, 1), "Cannot be deleted"},
      {"a folder with children", full, "Cannot be deleted"},
      {"a constants folder", Child(Root(tiLib, 3), "Units"), "Cannot be deleted"},
  };
  for (const Case& c : refusals) {
    messages.Shown.clear();
    EXPECT_FALSE(ops.DeleteNode(c.Node).Done) << c.What;
    EXPECT_EQ(messages.Shown, std::vector<std::string>{c.Message}) << c.What;
  }
  // Each kind asks its question; No keeps everything.
  messages.Answer = false;
  TTreeNode* empty = ops.NewFolder(Child(Root(tiCodes, 1), "First"));
  const Case questions[] = {
      {"an empty folder", empty, "Delete Folder?"},
      {"an expression", Child(Root(tiCalc, 1), "Area"), "Delete Expression?"},
      {"a function", Child(Root(tiLib, 1), "Twice"), "Delete Function?"},
      {"a class", Child(Root(tiLib, 2), "Point"), "Delete Class?"},
      {"a problem", Child(Root(tiCalc, 2), "Plates"), "Delete Problem?"},
      {"an application", Child(Root(tiCodes, 1), "First"), "Delete Application?"},
  };
  for (const Case& c : questions) {
    messages.Shown.clear();
    EXPECT_FALSE(ops.DeleteNode(c.Node).Done) << c.What;
    EXPECT_EQ(messages.Shown, std::vector<std::string>{c.Message}) << c.What;
  }
  EXPECT_EQ(w.Expressions.Count(), 2);
  // Twice and Point together, as functions and classes share this list.
  EXPECT_EQ(w.Functions.Count(), 2);
  EXPECT_EQ(w.Problems.Count(), 2);
  EXPECT_EQ(w.Applications.Count(), 2);
  messages.Answer = true;
  messages.Shown.clear();
  EXPECT_TRUE(ops.DeleteNode(empty).Done);
  // Deleting an empty folder takes away just its node; the applications beside it remain.
  EXPECT_EQ(Texts(Root(tiCodes, 1)), "First|Third");

  // The rows: those marked and the current one, after asking.
  TProblem* p1 = w.Problems.Items(w.Problems.IndexOfName("P1"));
  TExpression* area = w.Expressions.Items(1);
  for (const char* name : {"r1", "r2", "r3", "r4"})
    AddRowTo(*p1, name, area);
  // Rows 1 and 3 are marked and row 4 is passed as the current one, so r1, r3 and r4 go and r2 is
  // left as row 1.
  p1->Rows.Items(1)->SetSelected(true);
  p1->Rows.Items(3)->SetSelected(true);
  messages.Shown.clear();
  seams.Calls.clear();
  EXPECT_TRUE(ops.DeleteRows(p1->Rows, 4));
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Delete Calculation(s)?"});
  EXPECT_EQ(p1->Rows.Count(), 1);
  EXPECT_EQ(p1->Rows.Items(1)->Name, "r2");
  // The windows of the rows close and the sheet lets go before they go.
  const std::vector<std::string> calls = {"close values r4", "close values r3", "close values r1",
                                          "sheet none",      "sheet 1",         "sheet refresh"};
  EXPECT_EQ(seams.Calls, calls);
}

TEST_F(TreeOpsTest, AnExpressionInUseIsCountedInAnyLetterCase) {
  Fill();
  TExpression* area = w.Expressions.Items(w.Expressions.IndexOfName("Area"));
  TProblem* p1 = w.Problems.Items(1);
  TProblem* p2 = w.Problems.Items(2);
  AddRowTo(*p1, "a", area);
  // The row keeps its expression but spells the name differently. Uses are counted by name without
  // regard to case: Area, AREA and area make 3, two of them in P1 and one in P2.
  AddRowTo(*p1, "b", area)->ExpressionName = "AREA";
  AddRowTo(*p2, "c", area)->ExpressionName = "area";
  const size_t before = messages.Shown.size();
  EXPECT_FALSE(ops.DeleteNode(Child(Root(tiCalc, 1), "Area")).Done);
  // Two messages: the delete question comes first and the refusal only after Yes. Counting from
  // the earlier size keeps anything shown before out of the result.
  ASSERT_EQ(messages.Shown.size(), before + 2);
  // P1 is listed once although two of its rows use the expression.
  EXPECT_EQ(messages.Shown.back(),
            "Expression Area cannot be deleted. Is used 3 time(s) in the following problem(s): "
            "\r\nP1, P2");
  EXPECT_EQ(w.Expressions.Count(), 2);

  const TTreeOps::TOutcome gone = ops.DeleteNode(Child(Root(tiCalc, 1), "Volume"));
  EXPECT_TRUE(gone.Done);
  // IndexOfName returns 0 for a missing name, which cannot be mistaken for an item because
  // positions start at 1.
  EXPECT_EQ(w.Expressions.IndexOfName("Volume"), 0);
  EXPECT_EQ(Texts(Root(tiCalc, 1)), "Area");
  // Volume was the last of its level, so the selection moves back to the node before it.
  EXPECT_EQ(gone.Select, Child(Root(tiCalc, 1), "Area"));
}

TEST_F(TreeOpsTest, TheLastProblemStaysAndADeletedOneHandsOnTheSelection) {
  Fill();
  // A third problem gives the deletions below both a following and a preceding sibling to select.
  AddProblem("P3", "Third");
  ops.BuildTree(tiCalc);
  TTreeNode* problems = Root(tiCalc, 2);
  ASSERT_EQ(Texts(problems), "Plates|P2|Third");
  TExpression* area = w.Expressions.Items(1);
  AddRowTo(*w.Problems.Items(1), "r1", area);
  seams.Calls.clear();
  // The current problem goes: the next one takes its place, after its
  // rows' windows closed and the sheet let go of them.
  TTreeOps::TOutcome out = ops.DeleteNode(Child(problems, "Plates"));
  ASSERT_TRUE(out.Done);
  EXPECT_EQ(out.Select, Child(problems, "P2"));
  EXPECT_EQ(w.Problems.CurrentName, "P2");
  EXPECT_EQ(Child(problems, "P2")->ImageIndex, 6);
  const std::vector<std::string> calls = {"close values r1,", "sheet none"};
  EXPECT_EQ(seams.Calls, calls);
  // The last one of its level: the one before it.
  out = ops.DeleteNode(Child(problems, "Third"));
  EXPECT_EQ(out.Select, Child(problems, "P2"));
  messages.Shown.clear();
  EXPECT_FALSE(ops.DeleteNode(Child(problems, "P2")).Done);
  // The question is asked even for the last problem; the refusal follows the Yes, and the problem
  // stays.
  EXPECT_EQ(messages.Shown,
            (std::vector<std::string>{"Delete Problem?", "Last problem cannot be deleted"}));
  EXPECT_EQ(w.Problems.Count(), 1);
}

TEST_F(TreeOpsTest, DeletingAFunctionStoresTheFramesAndClearsOnlyTheOneShowingIt) {
  Fill();
  AddFunction("Half", "extern(x); x / 2");
  ops.BuildTree(tiLib);
  TTreeNode* functions = Root(tiLib, 1);
  ASSERT_EQ(Texts(functions), "Twice|Half");
  // Showing Half makes it the function in the frame, which decides whether a deletion clears that
  // frame.
  ops.ShowNode(Child(functions, "Half"));
  EXPECT_EQ(ops.ShownFunction(), "Half");
  seams.Calls.clear();
  TTreeOps::TOutcome out = ops.DeleteNode(Child(functions, "Twice"));
  ASSERT_TRUE(out.Done);
  // Twice is not the function shown, so the frames are stored but "clear function" must not
  // appear.
  EXPECT_EQ(seams.Calls, std::vector<std::string>{"store forced"});
  EXPECT_EQ(ops.ShownFunction(), "Half");
  EXPECT_EQ(out.Select, Child(functions, "Half"));
  seams.Calls.clear();
  out = ops.DeleteNode(Child(functions, "Half"));
  EXPECT_EQ(seams.Calls, (std::vector<std::string>{"store forced", "clear function"}));
  EXPECT_EQ(out.Select, functions); // neither sibling: the parent
  // The class Point is what remains in the shared list.
  EXPECT_EQ(w.Functions.Count(), 1);
}

TEST_F(TreeOpsTest, ANewApplicationTakesTheFirstFreeNumberAfterTheFrameStored) {
  Fill();
  TTreeNode* apps = Root(tiCodes, 1);
  seams.Calls.clear();
  // Placed before the node it was called on, here between First and Third. The name is the lowest
  // unused number: 1 and 3 are taken, so 2, and on the next call 4.
  TTreeNode* node = ops.NewApplication(Child(apps, "Third"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Data.Name, "2");
  EXPECT_EQ(node->DisplayText(), "New Application");
  EXPECT_EQ(node->ImageIndex, 12);
  EXPECT_EQ(node->Data.Kind, 5);
  EXPECT_EQ(Texts(apps), "First|New Application|Third");
  // The list and the tree order differ: the new application is first in the list although its node
  // stands second on its level.
  EXPECT_EQ(w.Applications.Items(1)->Name, "2");
  EXPECT_EQ(w.Applications.Items(1)->Description, "New Application");
  EXPECT_EQ(seams.Calls, (std::vector<std::string>{"store forced", "app 2 New Application"}));
  // On the root: its first child.
  node = ops.NewApplication(apps);
  EXPECT_EQ(node->Data.Name, "4");
  EXPECT_EQ(apps->Children[0].get(), node);

  // Deleting the one the frame shows lets the frame go; the selection
  // falls back to the Scratchpad when no application is beside it.
  seams.Calls.clear();
  TTreeOps::TOutcome out = ops.DeleteNode(node);
  // Creating an application also shows it, as the "app" call above records, so the node deleted
  // here is the one in the frame and "clear app" follows the store.
  EXPECT_EQ(seams.Calls, (std::vector<std::string>{"store forced", "clear app"}));
  EXPECT_EQ(out.Select, Child(apps, "First"));
  for (const char* text : {"First", "New Application"})
    ops.DeleteNode(Child(apps, text));
  out = ops.DeleteNode(Child(apps, "Third"));
  // With no sibling left, an application hands the selection to the Scratchpad, whereas a function
  // hands it to its parent root.
  EXPECT_EQ(out.Select, Root(tiCodes, 2));
  EXPECT_EQ(w.Applications.Count(), 0);
}

TEST_F(TreeOpsTest, ShowsTheClickedItemOrNothingWhenItIsGone) {
  Fill();
  struct Case {
    TTreeNode* Node;
    const char* Call;
    int32_t LibKind, AppKind;
  };
  // The order of the cases matters, because the two last kinds are remembered separately. AppKind
  // stays 0 until Third is shown, and LibKind keeps the 4 from the constants while applications
  // are shown. The number after "constants" is the constant's position counted from 0, with -1 for
  // the root or a folder.
  const Case cases[] = {
      {Child(Root(tiLib, 1), "Twice"), "function Twice -1", 2, 0},
      {Child(Root(tiLib, 2), "Point"), "class Point -1", 6, 0},
      {Root(tiLib, 3), "constants -1", 4, 0},
      {Child(Root(tiLib, 3), "Pi2=6.28318530717959"), "constants 0", 4, 0},
      {Child(Root(tiLib, 3), "Units"), "constants -1", 4, 0},
      {Child(Root(tiCodes, 1), "Third"), "app 3 Third", 4, 5},
      {Root(tiCodes, 2), "app  ", 4, 10},
  };
  for (const Case& c : cases) {
    seams.Calls.clear();
    ops.ShowNode(c.Node);
    // Exactly two calls, in this order: the frames' contents are stored before the new item
    // replaces them.
    ASSERT_EQ(seams.Calls.size(), 2u) << c.Call;
    EXPECT_EQ(seams.Calls[0], "store");
    EXPECT_EQ(seams.Calls[1], c.Call);
    EXPECT_EQ(ops.LibLastKind(), c.LibKind) << c.Call;
    EXPECT_EQ(ops.AppLastKind(), c.AppKind) << c.Call;
  }
  // Items gone from their lists show nothing.
  w.Functions.Delete(w.Functions.IndexOfName("Twice"));
  w.Applications.Delete(w.Applications.IndexOfName("3"));
  // The Functions and Expressions roots have nothing to show either. In each case the store still
  // happens and nullptr comes back.
  for (TTreeNode* node : {Child(Root(tiLib, 1), "Twice"), Child(Root(tiCodes, 1), "Third"),
                          Root(tiLib, 1), Root(tiCalc, 1)}) {
    seams.Calls.clear();
    EXPECT_EQ(ops.ShowNode(node), nullptr);
    EXPECT_EQ(seams.Calls, std::vector<std::string>{"store"});
  }
}

TEST_F(TreeOpsTest, SelectsTheStoredItemsAtStart) {
  Fill();
  seams.Calls.clear();
  // The arguments are a kind and a position in that kind's list. Position 0 among applications
  // means the Scratchpad, and kind 10 gives the Scratchpad whatever the position.
  EXPECT_EQ(ops.SelectItem(5, 2), Child(Root(tiCodes, 1), "Third"));
  EXPECT_EQ(ops.SelectItem(5, 0), Root(tiCodes, 2));
  EXPECT_EQ(ops.SelectItem(10, 1), Root(tiCodes, 2));
  EXPECT_EQ(ops.SelectItem(2, 1), Child(Root(tiLib, 1), "Twice"));
  // Point is selected by 2, its position in the list shared with the functions, not by its place
  // among the classes.
  EXPECT_EQ(ops.SelectItem(6, 2), Child(Root(tiLib, 2), "Point"));
  EXPECT_EQ(ops.SelectItem(4, 0), Root(tiLib, 3));
  // Position 0 is no function, and problems (kind 3) are not selected this way; both give nullptr.
  EXPECT_EQ(ops.SelectItem(2, 0), nullptr);
  EXPECT_EQ(ops.SelectItem(3, 1), nullptr);
  // A function the trees lack: the constants instead.
  ops.RemoveNode(Child(Root(tiLib, 1), "Twice"));
  EXPECT_EQ(ops.SelectItem(2, 1), Root(tiLib, 3));
}

TEST_F(TreeOpsTest, TheProblemDialogPlacesItsProblems) {
  Fill();
  TTreeNode* problems = Root(tiCalc, 2);
  TExpression* area = w.Expressions.Items(1);
  AddRowTo(*w.Problems.Items(1), "r1", area);

  // Mode 1 from a node of another kind: first under "Problems".
  TTreeNode* a = ops.AddProblem(false, "A", "Alpha", Child(Root(tiCalc, 1), "Area"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Texts(problems), "Alpha|Plates|P2");
  // The new problem also takes the first place in the list and becomes the current one, so the
  // pictures of both nodes change.
  EXPECT_EQ(w.Problems.Items(1)->Name, "A");
  EXPECT_EQ(w.Problems.CurrentName, "A");
  EXPECT_EQ(a->ImageIndex, 6);
  EXPECT_EQ(Child(problems, "Plates")->ImageIndex, 4);
  // From the root: its first child; from a problem: before it.
  ops.AddProblem(false, "B", "Beta", problems);
  ops.AddProblem(false, "C", "Gamma", Child(problems, "P2"));
  EXPECT_EQ(Texts(problems), "Beta|Alpha|Plates|Gamma|P2");
  // A duplicate, in any letter case, is refused by the list.
  messages.Shown.clear();
  // "p1" clashes with P1 although the case differs. A refusal returns nullptr and adds no node.
  EXPECT_EQ(ops.AddProblem(false, "p1", "x", problems), nullptr);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"p1 allready exists"});
  EXPECT_EQ(Texts(problems), "Beta|Alpha|Plates|Gamma|P2");

  // Mode 3: a copy of the current problem with rows of its own.
  ops.SetCurrentProblem("P1");
  TTreeNode* copy = ops.AddProblem(true, "P1b", "Plates copy", Child(problems, "Plates"));
  ASSERT_NE(copy, nullptr);
  TProblem* copied = w.Problems.Items(w.Problems.IndexOfName("P1b"));
  TProblem* source = w.Problems.Items(w.Problems.IndexOfName("P1"));
  ASSERT_EQ(copied->Rows.Count(), 1);
  // Separate row objects are not enough on their own, so a parameter is changed in the copy and
  // the source is checked for the same value.
  EXPECT_NE(copied->Rows.Items(1), source->Rows.Items(1));
  copied->Rows.Items(1)->SetParamText(1, "5");
  EXPECT_NE(source->Rows.Items(1)->ParamText(1), "5");

  // Mode 2: the current problem takes the ID and description; its rows
  // are copied to the new item after their windows closed.
  ops.SetCurrentProblem("P1");
  seams.Calls.clear();
  messages.Shown.clear();
  // A taken ID is refused before anything changes, and the current problem is still P1.
  EXPECT_FALSE(ops.EditCurrentProblem("P2", "Clash"));
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"P2 already exists"});
  EXPECT_EQ(w.Problems.CurrentName, "P1");
  EXPECT_TRUE(ops.EditCurrentProblem("Q1", "Quarters"));
  EXPECT_EQ(w.Problems.CurrentName, "Q1");
  EXPECT_EQ(CFG().CurrentProblem, "Q1");
  // The node is looked up again under its new ID, and the rows through GetCurrent, instead of
  // through pointers fetched before the edit.
  TTreeNode* edited = TTreeOps::FindNodeByName(problems, "Q1");
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->DisplayText(), "Quarters");
  EXPECT_EQ(edited->ImageIndex, 6);
  EXPECT_EQ(w.Problems.GetCurrent()->Rows.Count(), 1);
  EXPECT_EQ(seams.Calls.front(), "close values r1,");
}

TEST_F(TreeOpsTest, TheCleanupReportNamesEveryKindStillAliveOnce) {
  // Empties the counters first, so objects counted before this test do not add to the numbers
  // below.
  for (int kind = 0; kind < lkKinds; ++kind)
    LiveCounters().Take(static_cast<TLiveKind>(kind));
  // A different count for each kind makes a line that reports the wrong counter visible.
  const uint32_t counts[lkKinds] = {1, 2, 3, 4, 5, 6};
  for (int kind = 0; kind < lkKinds; ++kind)
    for (uint32_t i = 0; i < counts[kind]; ++i)
      LiveCounters().Created(static_cast<TLiveKind>(kind));
  EXPECT_EQ(TTreeOps::CleanupReport(w), "Automation cleanup problem (1)\r\n"
                                        "Array cleanup problem (2)\r\n"
                                        "Buffer var cleanup problem (3)\r\n"
                                        "Class var cleanup problem (4)\r\n"
                                        "File var cleanup problem (5)\r\n"
                                        "Struc var cleanup problem (6)\r\n");
  // The report resets what it reads, so a second one straight after finds nothing.
  EXPECT_EQ(TTreeOps::CleanupReport(w), "No Clean up problems found");
}

TEST_F(TreeOpsTest, RepairsTreesAFileLeftWithoutRoots) {
  Fill();
  // A file that stored the calculations tree alone.
  const AnsiString calcText = SaveTreeToText(w.CalcTree);
  w.LibTree.Clear();
  w.CodesTree.Clear();
  LoadTreeFromText(w.CalcTree, calcText.view());
  TTreeNode* folder = ops.NewFolder(Child(Root(tiCalc, 1), "Area"));
  ops.MoveNode(Child(Root(tiCalc, 1), "Area"), folder, nullptr);
  // An item the stored tree lacks, and a stored node whose item is gone.
  AddExpression("Mass", "extern(v, rho); v * rho");
  ops.RepairTrees();
  EXPECT_EQ(Root(tiLib, 1)->DisplayText(), "Functions");
  EXPECT_EQ(Root(tiLib, 3)->DisplayText(), "Constants");
  EXPECT_EQ(Root(tiCodes, 2)->DisplayText(), "Scratchpad");
  EXPECT_EQ(Texts(Root(tiCodes, 1)), "First|Third");
  // The stored calculations tree keeps its folder and gains the new item.
  EXPECT_EQ(Texts(Root(tiCalc, 1)), "Folder|Volume|Mass");
  EXPECT_EQ(Texts(folder), "Area");
  EXPECT_EQ(ops.SelectItem(5, 1), Child(Root(tiCodes, 1), "First"));

  // A node with no function of that name behind it, added after the repair so that it is still
  // there to be clicked.
  ops.AddItemNode(Root(tiLib, 1), -1, "Gone", "Gone()", 2, 13);
  seams.Calls.clear();
  EXPECT_EQ(ops.ShowNode(Child(Root(tiLib, 1), "Gone()")), nullptr);
  EXPECT_EQ(seams.Calls, std::vector<std::string>{"store"});
}

// A tree stored after a compile once gave a function the Class picture
// and a Class the function picture: a load gives each its kind's picture
// again, in folders too; an item that did not compile keeps its mark.
TEST_F(TreeOpsTest, ALoadedLibraryTreeShowsEachItemWithItsKindsPicture) {
  Fill();
  AddFunction("Broken", "1");
  ops.BuildTrees();
  TTreeNode* twice = Child(Root(tiLib, 1), "Twice");
  TTreeNode* point = Child(Root(tiLib, 2), "Point");
  TTreeNode* broken = Child(Root(tiLib, 1), "Broken");
  ASSERT_NE(twice, nullptr);
  ASSERT_NE(point, nullptr);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(twice->ImageIndex, pcFunction);
  EXPECT_EQ(point->ImageIndex, pcClass);
  // Twice goes into a folder so that the repair has to look below the top level to correct it.
  TTreeNode* folder = ops.NewFolder(twice);
  ops.Drop(twice, folder);
  // The pictures are swapped by hand to imitate such a stored tree. Both indexes are set, since a
  // node has a separate picture for when it is selected.
  twice->ImageIndex = twice->SelectedIndex = pcClass;
  point->ImageIndex = point->SelectedIndex = pcFunction;
  broken->ImageIndex = broken->SelectedIndex = pcFailedItem;
  // The repair works on the existing nodes, so the pointers taken before it remain good for the
  // checks.
  ops.RepairTrees();
  EXPECT_EQ(twice->ImageIndex, pcFunction);
  EXPECT_EQ(twice->SelectedIndex, pcFunction);
  EXPECT_EQ(point->ImageIndex, pcClass);
  // The failed mark is the exception: it says something about the item's state, and resetting it
  // to the kind's picture would hide that.
  EXPECT_EQ(broken->ImageIndex, pcFailedItem);
}

TEST_F(TreeOpsTest, ConstantsReadFromAFileKeepTheirFoldersInABuiltTree) {
  Fill();
  const std::string path =
      ::testing::TempDir() + "constants_levels_" + std::to_string(getpid()) + ".cdt";
  w.SaveToFile(path); // no tree texts: the trees are built after the load
  TWorkspace loaded;
  loaded.LoadFromFile(path);
  TTreeOps loadedOps(loaded, seams.Seams);
  // The loaded workspace has no tree texts to start from, so the repair builds the roots and must
  // recover the Units level from the constants themselves.
  loadedOps.RepairTrees();
  TTreeNode* constants = loadedOps.RootNode(tiLib, 3);
  EXPECT_EQ(Texts(constants), "Pi2=6.28318530717959|Units");
  EXPECT_EQ(Texts(Child(constants, "Units")), "Kilo=1000");
  std::remove(path.c_str());
}

TEST_F(TreeOpsTest, FoldersInEveryTreeSurviveSaveAndLoadByteForByte) {
  Fill();
  // A folder in each tree, holding an item.
  TTreeNode* exprFolder = ops.NewFolder(Child(Root(tiCalc, 1), "Area"));
  ops.Rename(exprFolder, "Geometry");
  ops.Drop(Child(Root(tiCalc, 1), "Volume"), exprFolder);
  TTreeNode* funcFolder = ops.NewFolder(Child(Root(tiLib, 1), "Twice"));
  ops.Drop(Child(Root(tiLib, 1), "Twice"), funcFolder);
  TTreeNode* appFolder = ops.NewFolder(Child(Root(tiCodes, 1), "Third"));
  ops.Rename(appFolder, "Tools");
  ops.Drop(Child(Root(tiCodes, 1), "First"), appFolder);
  // Taken before saving, these texts are what the loaded trees must reproduce exactly.
  const std::string calc = SaveTreeToText(w.CalcTree).str();
  const std::string lib = SaveTreeToText(w.LibTree).str();
  const std::string codes = SaveTreeToText(w.CodesTree).str();

  // Returns a callback that writes a workspace's three trees into the configuration as text. It
  // holds the workspace by reference, so it must not be called after that workspace is gone.
  auto store = [](TWorkspace& ws) {
    return [&ws] {
      CFG().CalcTreeText = SaveTreeToText(ws.CalcTree);
      CFG().LibTreeText = SaveTreeToText(ws.LibTree);
      CFG().AppTreeText = SaveTreeToText(ws.CodesTree);
    };
  };
  // Set before SaveToFile, so that the file carries the trees with their folders.
  w.StoreEditors = store(w);
  const std::string folder =
      ::testing::TempDir() + "folders_round_trip_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  const std::string first = folder + "first.cdt", second = folder + "second.cdt";
  w.SaveToFile(first);
  {
    TWorkspace loaded;
    loaded.LoadFromFile(first);
    TTreeOps loadedOps(loaded, seams.Seams);
    loadedOps.RepairTrees();
    // A complete tree must pass through the repair unchanged: no node added, moved or repeated.
    EXPECT_EQ(SaveTreeToText(loaded.CalcTree), calc);
    EXPECT_EQ(SaveTreeToText(loaded.LibTree), lib);
    EXPECT_EQ(SaveTreeToText(loaded.CodesTree), codes);
    TTreeNode* tools = Child(loadedOps.RootNode(tiCodes, 1), "Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->Data.IsFolder());
    EXPECT_EQ(Texts(tools), "First");
    // The second file has to be written from the loaded trees, so this workspace gets a callback
    // bound to itself and not to w.
    loaded.StoreEditors = store(loaded);
    loaded.SaveToFile(second);
  }
  std::string a, b;
  ASSERT_TRUE(ReadWholeFile(first, a));
  ASSERT_TRUE(ReadWholeFile(second, b));
  // Saving what was loaded gives the same bytes again, which also covers the parts of the file
  // outside the trees.
  EXPECT_EQ(a, b);
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace torvan::test
