// The library editors without widgets: the function frame's show and
// store paths (new, existing, failed, refused, unnamed), its titles, the
// tree node and member nodes it keeps; and the constants frame's accept
// and forced apply.
#include <memory>

#include "app/function_frame_model.h"
#include "app/library_tree.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_fakes.h"

namespace torvan::test {
namespace {

class LibraryFrames : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ops.BuildTrees();
    tree.GetSelected = [this] { return selected; };
    tree.SetSelected = [this](TTreeNode* node) { selected = node; };
    name.onChange = [this] { frame.Changed(); };
    editor.onChange = [this] { frame.Changed(); };
    constEditor.onChange = [this] { constants.Changed(); };
  }

  TTreeNode* Functions() { return Root(tiLib, 1); }
  TTreeNode* Classes() { return Root(tiLib, 2); }
  TFunction* Function(const std::string& n) {
    const int32_t i = w.Functions.IndexOfName(n);
    return i ? w.Functions.Items(i) : nullptr;
  }
  // A new item begun with `anchor` selected, typed and stored.
  bool StoreNew(TTreeNode* anchor, bool isClass, const std::string& n, const std::string& text) {
    selected = anchor;
    frame.ShowFunction("", true, isClass);
    name.Type(n);
    editor.Type(text);
    frame.CompileClicked();
    return Function(n) != nullptr;
  }
  // "picture text" of each child of a node, joined by " | ".
  static std::string Nodes(const TTreeNode* node) {
    std::string out;
    for (const auto& child : node->Children) {
      if (!out.empty()) out += " | ";
      out += std::to_string(child->ImageIndex) + " " + child->DisplayText().str();
    }
    return out;
  }

  TTreeNode* selected = nullptr;
  TLibraryTreeOps tree{ops};
  FakeNameField name;
  FakeEditor editor;
  FakeStatus status;
  FakeDebugger debugger;
  TFunctionFrameModel frame{w, name, editor, status, tree, &debugger};
  FakeEditor constEditor;
  FakeStatus constStatus;
  TConstantsFrameModel constants{w, constEditor, constStatus, tree};
};

// ---- the function frame ------------------------------------------------------------------

TEST_F(LibraryFrames, TitlesFollowTheItem) {
  frame.ShowFunction("", true, false);
  EXPECT_EQ(frame.Title(), "New Function");
  EXPECT_EQ(name.focusCalls, 1) << "a new item starts at its name";
  frame.ShowFunction("", true, true);
  EXPECT_EQ(frame.Title(), "New Class");
  AddFunction("F", "extern(a); a");
  AddClass("C", "x := 1; public(x); 0");
  frame.ShowFunction("F", false, false);
  EXPECT_EQ(frame.Title(), "Edit Function");
  EXPECT_EQ(name.text, "F");
  EXPECT_EQ(editor.text, "extern(a); a");
  frame.ShowFunction("C", false, false);
  EXPECT_EQ(frame.Title(), "Edit Class");
  EXPECT_TRUE(frame.IsClass());
}

TEST_F(LibraryFrames, NewFunctionIsStoredWithItsNode) {
  AddFunction("Old", "extern(a); a");
  TTreeNode* old = ops.AddItemNode(Functions(), -1, "Old", "Old(a)", tkFunctionItem, pcFunction);
  // Begun on the Functions root: the first child of it.
  ASSERT_TRUE(StoreNew(Functions(), false, "Twice", "extern(x); x * 2"));
  EXPECT_EQ(w.Functions.Items(1)->Name, "Twice") << "inserted at the top";
  EXPECT_EQ(Function("Twice")->Text, "extern(x); x * 2");
  EXPECT_EQ(Nodes(Functions()), "13 Twice(x) | 13 Old(a)") << "one picture for every function";
  TTreeNode* node = Functions()->Children[0].get();
  EXPECT_EQ(node->Data.Name, "Twice");
  EXPECT_EQ(node->Data.Kind, tkFunctionItem);
  EXPECT_TRUE(node->Data.IsItem());
  EXPECT_EQ(node->Data.Flag2, 1);
  EXPECT_EQ(selected, node);
  EXPECT_TRUE(frame.Existing());
  EXPECT_TRUE(frame.Unchanged());
  EXPECT_EQ(frame.Title(), "Edit Function");

  // Begun on an item: before it.
  ASSERT_TRUE(StoreNew(old, false, "Half", "extern(x); x / 2"));
  EXPECT_EQ(Nodes(Functions()), "13 Twice(x) | 13 Half(x) | 13 Old(a)");
}

TEST_F(LibraryFrames, ExistingFunctionIsReplacedInPlace) {
  AddFunction("A", "extern(a); a");
  AddFunction("B", "extern(b); b");
  TTreeNode* node = ops.AddItemNode(Functions(), -1, "B", "B(b)", tkFunctionItem, pcFunction);
  frame.ShowFunction("B", false, false);
  EXPECT_EQ(editor.focusCalls, 1);
  // Typing in the name changes the node's text at once, the stored name
  // only on store.
  name.Type("Bee");
  EXPECT_EQ(node->DisplayText(), "Bee");
  EXPECT_NE(Function("B"), nullptr);
  editor.Type("extern(p, q); p + q");
  editor.state.CaretY = 5;
  // Another function arrives at the top: positions shift.
  AddFunction("First", "1");
  ASSERT_TRUE(w.Functions.Add(new TFunction("Zero", false, nullptr, "0"), 1));
  EXPECT_TRUE(frame.StoreFunction(false));
  EXPECT_EQ(Function("B"), nullptr);
  ASSERT_NE(Function("Bee"), nullptr);
  EXPECT_EQ(Function("Bee")->Text, "extern(p, q); p + q");
  EXPECT_EQ(Function("Bee")->Editor.CaretY, 5);
  EXPECT_EQ(Function("A")->Text, "extern(a); a");
  EXPECT_EQ(Function("Zero")->Text, "0");
  EXPECT_EQ(node->DisplayText(), "Bee(p,q)");
  EXPECT_EQ(node->Data.Name, "Bee");
  EXPECT_EQ(frame.StoredName(), "Bee");
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();
}

TEST_F(LibraryFrames, FailedCompileIsStoredWithItsText) {
  ASSERT_TRUE(StoreNew(Functions(), false, "Bad", "x := 1;\ny := ;"));
  EXPECT_EQ(Function("Bad")->Text, "x := 1;\ny := ;");
  TTreeNode* node = Functions()->Children[0].get();
  EXPECT_EQ(node->ImageIndex, fpFailed);
  EXPECT_EQ(node->Data.Flag2, 0);
  EXPECT_NE(status.panels[3], "");
  EXPECT_EQ(editor.caret, 13);

  // Forced (at save time): stored the same, the caret stays.
  editor.caret = -1;
  editor.Type("x := 1;\nz := ;");
  EXPECT_FALSE(frame.ApplyChanges(true));
  EXPECT_EQ(Function("Bad")->Text, "x := 1;\nz := ;");
  EXPECT_EQ(editor.caret, -1);
  EXPECT_NE(status.panels[3], "");

  // Mended: the function's picture again.
  editor.Type("extern(v); v");
  EXPECT_TRUE(frame.ApplyChanges(false));
  EXPECT_EQ(node->ImageIndex, pcFunction) << "the picture the tree is built with";
  EXPECT_EQ(status.panels[3], "");
}

// A name the list refuses keeps the frame changed: the next store, with
// another name, still stores the text.
TEST_F(LibraryFrames, RefusedNameKeepsTheEdits) {
  AddFunction("Twice", "extern(x); x * 2");
  EXPECT_FALSE(StoreNew(Functions(), false, "twice", "extern(y); y + y") &&
               Function("twice")->Text == "extern(y); y + y");
  EXPECT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(Function("Twice")->Text, "extern(x); x * 2");
  EXPECT_FALSE(frame.Existing());
  EXPECT_FALSE(frame.Unchanged());
  EXPECT_TRUE(Functions()->Children.empty());
  name.Type("Double");
  frame.ApplyChanges(true);
  ASSERT_NE(Function("Double"), nullptr);
  EXPECT_EQ(Function("Double")->Text, "extern(y); y + y");

  // An existing item renamed onto another's name: refused, kept changed.
  messages.Shown.clear();
  name.Type("Twice");
  frame.CompileClicked();
  EXPECT_EQ(messages.Shown.size(), 1u);
  EXPECT_NE(Function("Double"), nullptr);
  EXPECT_FALSE(frame.Unchanged());
}

TEST_F(LibraryFrames, EmptyNameOrUnchangedItemIsNeverStored) {
  selected = Functions();
  frame.ShowFunction("", true, false);
  editor.Type("extern(x); x");
  frame.CompileClicked();
  EXPECT_EQ(w.Functions.Count(), 0);
  EXPECT_TRUE(Functions()->Children.empty());

  // An existing item that did not change only keeps its editor state.
  AddFunction("F", "extern(a); a");
  frame.ShowFunction("F", false, false);
  editor.state.CaretY = 9;
  EXPECT_FALSE(frame.StoreFunction(false));
  EXPECT_EQ(Function("F")->Editor.CaretY, 9);
  EXPECT_EQ(Function("F")->Text, "extern(a); a");
}

TEST_F(LibraryFrames, ShowingTheShownItemStoresNothing) {
  AddFunction("F", "extern(a); a");
  frame.ShowFunction("F", false, false);
  editor.Type("extern(a); a + 1");
  Function("F")->Editor.CaretY = 4; // the tree set it for a member's line
  frame.ShowFunction("F", false, false);
  EXPECT_EQ(Function("F")->Text, "extern(a); a");
  EXPECT_EQ(editor.text, "extern(a); a + 1");
  EXPECT_EQ(editor.state.CaretY, 4) << "only the state is restored";
  EXPECT_FALSE(frame.Unchanged());
  // Another item: the changed one is stored first.
  AddFunction("G", "1");
  frame.ShowFunction("G", false, false);
  EXPECT_EQ(Function("F")->Text, "extern(a); a + 1");
  EXPECT_EQ(editor.text, "1");
}

TEST_F(LibraryFrames, ClassMembersAreListedReversedUnderItsNode) {
  ASSERT_TRUE(StoreNew(Classes(), true, "Counter", kCounterClass));
  TTreeNode* node = Classes()->Children[0].get();
  EXPECT_EQ(node->ImageIndex, pcClass) << "the picture the tree is built with";
  EXPECT_EQ(node->Data.Kind, tkClassItem);
  EXPECT_EQ(Nodes(node), "20 n | 18 Limit | 16 Value | 15 Take(&out) | 15 Add(k)");
  const TTreeData& value = node->Children[2]->Data;
  EXPECT_EQ(value.Name, "Value");
  EXPECT_EQ(value.Kind, tkMemberProperty);
  EXPECT_EQ(value.MemberIndex, 8);
  EXPECT_EQ(value.Flag1, 1);
  EXPECT_EQ(node->Children[4]->Data.MemberIndex, 5);
  EXPECT_EQ(node->Children[4]->Data.Flag1, 0);

  // An edit removes the member nodes until the next store.
  editor.Type(
      "a := 1; b := 2; public(a); function f; public; 1; end; "
      "function g; public; 2; end; property p; public; getvalue: 3; setvalue: a := result; end; 0");
  EXPECT_TRUE(node->Children.empty());
  frame.CompileClicked();
  EXPECT_EQ(Nodes(node), "20 a | 16 p | 15 g | 15 f");
  // A class member node shows its class in the frame.
  w.ResetCompiledCode(false);
  EXPECT_EQ(ops.ShowNode(node->Children[1].get()), node);
}

TEST_F(LibraryFrames, DropToDebuggerStoresAndHandsOverTheCode) {
  AddFunction("F", "extern(a); a");
  frame.ShowFunction("F", false, false);
  frame.DropToDebugger();
  ASSERT_EQ(debugger.shown.size(), 1u);
  EXPECT_EQ(debugger.shown[0], Function("F")->Code);
  EXPECT_EQ(debugger.showCalls, 1);
  // A source that does not compile goes nowhere.
  editor.Type("extern(a); a +");
  frame.DropToDebugger();
  EXPECT_EQ(debugger.shown.size(), 1u);
}

TEST_F(LibraryFrames, ClearEditorForgetsTheItem) {
  AddFunction("F", "extern(a); a");
  frame.ShowFunction("F", false, false);
  frame.ClearEditor();
  EXPECT_EQ(name.text, "");
  EXPECT_EQ(editor.text, "");
  EXPECT_FALSE(frame.Existing());
  frame.ApplyChanges(true);
  EXPECT_EQ(w.Functions.Count(), 1);
}

// ---- the constants frame -------------------------------------------------------------------

TEST_F(LibraryFrames, ConstantsAreAcceptedFromTheText) {
  w.Constants.Compile("A = 1;");
  tree.RefreshConstants();
  constants.ShowConstants();
  EXPECT_EQ(constEditor.text, "A = 1;");
  AddFunction("UsesA", "A + 1");
  w.Functions.GetCode("UsesA");
  ASSERT_NE(Function("UsesA")->Code, nullptr);

  // The first edit empties the list and its tree until the text compiles.
  constEditor.Type("A = 2;\nB = 'b';");
  EXPECT_EQ(w.Constants.Count(), 0);
  EXPECT_TRUE(Root(tiLib, 3)->Children.empty());
  constants.AcceptClicked();
  EXPECT_EQ(w.Constants.Count(), 2);
  EXPECT_EQ(w.Constants.Source, "A = 2;\nB = 'b';");
  EXPECT_EQ(Nodes(Root(tiLib, 3)), "10 A=2 | 10 B=b");
  EXPECT_TRUE(constants.Unchanged());
  EXPECT_EQ(Function("UsesA")->Code, nullptr) << "code may use the constants";

  // Shown again later: the text is the editor's, never reloaded.
  constEditor.text = "kept";
  constants.ShowConstants();
  EXPECT_EQ(constEditor.text, "kept");
}

TEST_F(LibraryFrames, FailedConstantsShowTheirError) {
  w.Constants.Compile("A = 1;");
  constants.ShowConstants();
  constEditor.Type("A = 1;\nB = ;");
  constants.AcceptClicked();
  EXPECT_NE(constStatus.panels[3], "");
  EXPECT_EQ(constEditor.caret, 11);
  EXPECT_EQ(w.Constants.Source, "A = 1;") << "not forced: the old source stays";
  EXPECT_FALSE(constants.Unchanged());

  // Forced at save time: the caret stays and the text typed is kept.
  constEditor.caret = -1;
  constEditor.Type("A = 1;\nC = ;");
  constants.ApplyChanges(true);
  EXPECT_EQ(constEditor.caret, -1);
  EXPECT_NE(constStatus.panels[3], "");
  EXPECT_EQ(w.Constants.Source, "A = 1;\nC = ;");
  EXPECT_EQ(w.Constants.Count(), 0);
}

TEST_F(LibraryFrames, ConstantsFrameNeverShownStoresNothing) {
  w.Constants.Compile("A = 1;");
  constEditor.text = "junk";
  constants.ApplyChanges(true);
  EXPECT_EQ(w.Constants.Source, "A = 1;");
  EXPECT_EQ(w.Constants.Count(), 1);
}

} // namespace
} // namespace torvan::test
