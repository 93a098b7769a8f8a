// Copy and paste through the designer's clipboard text, drop targets and
// the group selection.
#include "designer_fixture.h"
#include "platform/exceptions.h"
#include "runtime/errors.h"

namespace torvan::test {
namespace {

// Copying leaves the originals on the form, so Box, Go and ID1 are still taken when the text from
// CopyOfBox is pasted, unless a test removes the box first.
class Paste : public DesignerTest {
 protected:
  // A panel "Box" holding a button "Go" and an edit "ID1", copied.
  std::string CopyOfBox() {
    TDesignNode& box = Add(dkPanel, "Box", 10, 10);
    Add(box, dkButton, "Go", 1, 1);
    Add(box, dkEdit, "ID1", 1, 30);
    IDesignNode* set[] = {&box};
    // Only the panel is in the set; its button and edit get into the text as its children.
    return CopyControlsText(set, font_).str();
  }
  std::vector<std::string> ChildNames(const IDesignNode& parent) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < parent.ChildCount(); ++i)
      names.push_back(parent.Child(i)->Name().str());
    return names;
  }
};

// All three copied names clash each time. The first paste takes the smallest free numbers in text
// order, ID2 for the panel, then ID3 and ID4 for its children; the second goes on with ID5 to ID7.
// Names handed out earlier in the same paste must count as taken, or parent and child would get
// the same one.
TEST_F(Paste, PastingTwiceRenamesAndChildrenFollowTheirParents) {
  const std::string copy = CopyOfBox();
  std::vector<TDesignNode*> first = PasteIntoTree(copy, *form_, *form_, font_);
  std::vector<TDesignNode*> second = PasteIntoTree(copy, *form_, *form_, font_);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0]->Name(), "ID2");
  EXPECT_EQ(ChildNames(*first[0]), (std::vector<std::string>{"ID3", "ID4"}));
  EXPECT_EQ(second[0]->Name(), "ID5");
  EXPECT_EQ(ChildNames(*second[0]), (std::vector<std::string>{"ID6", "ID7"}));
  EXPECT_EQ(ChildNames(*form_), (std::vector<std::string>{"Box", "ID2", "ID5"}));
  // Positions and values come along.
  EXPECT_EQ(second[0]->ChildNode(1)->Bounds(), (TDesignRect{1, 30, 121, 21}));
}

TEST_F(Paste, FreeNamesAreKept) {
  const std::string copy = CopyOfBox();
  TDesignNode* box = dynamic_cast<TDesignNode*>(FindControlByName(*form_, "Box"));
  // Taking the panel out frees the names of its children too, so nothing in the copied text
  // clashes and nothing is renamed.
  ForgetControl(*form_, *box);
  form_->RemoveChild(box);
  const std::vector<TDesignNode*> made = PasteIntoTree(copy, *form_, *form_, font_);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->Name(), "Box");
  EXPECT_EQ(ChildNames(*made[0]), (std::vector<std::string>{"Go", "ID1"}));
}

TEST_F(Paste, IntoAPanelWhateverTheCopiedParent) {
  TDesignNode& group = Add(dkGroupBox, "Group");
  Add(group, dkEdit, "Field", 3, 3);
  IDesignNode* set[] = {group.ChildNode(0)};
  const std::string copy = CopyControlsText(set, font_).str();
  TDesignNode& target = Add(dkPanel, "Target");
  // The copied text does not say that the field lived in "Group"; the target alone decides the new
  // parent.
  const std::vector<TDesignNode*> made = PasteIntoTree(copy, *form_, target, font_);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->Parent(), &target);
  // "Field" still exists in the group box, so the copy is renamed, and ID1 is the smallest number
  // that no control uses.
  EXPECT_EQ(made[0]->Name(), "ID1");
}

TEST_F(Paste, IntoTheControlThatWasCopiedStillRenames) {
  const std::string copy = CopyOfBox();
  TDesignNode& box = *dynamic_cast<TDesignNode*>(FindControlByName(*form_, "Box"));
  // The target is also the source, so its name has to count as taken although the pasted panel
  // lands inside it.
  const std::vector<TDesignNode*> made = PasteIntoTree(copy, *form_, box, font_);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->Name(), "ID2"); // not a second "Box"
  EXPECT_EQ(made[0]->Parent(), &box);
  // The text still compiles.
  EXPECT_NO_THROW(Parse(Text()));
}

TEST_F(Paste, APageControlTakesOnlyPagesOthersGoToThePageShown) {
  TDesignNode& pages = Add(dkTabPage, "Pages");
  // Clipboard text need not come from the designer: a bare header with one control is enough.
  const std::string edit = "FORMDef(0,0,0,0,'',\r\nctrEDIT('E',1,1,50,''));";
  // Without a page the edit has nowhere to go.
  EXPECT_TRUE(PasteIntoTree(edit, *form_, pages, font_).empty());
  EXPECT_EQ(pages.ChildCount(), 0);
  Add(pages, dkPage, "P1");
  Add(pages, dkPage, "P2");
  // Adding a page brings it to the front, so P2 is showing here. Choosing page 0 proves that the
  // paste follows the page shown and not the last one added.
  pages.SetShownPage(0);
  const std::vector<TDesignNode*> made = PasteIntoTree(edit, *form_, pages, font_);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->Parent()->Name(), "P1");
  EXPECT_NO_THROW(Parse(Text()));

  // The parser lets no page stand alone, so a plan gets one only from a
  // record made by hand: it goes into a page control and nowhere else.
  TFormDef def;
  // "Pg" has no ParentId and so is a top-level record; "Inside" names it as its parent.
  def.Controls.resize(2);
  def.Controls[0].Id = "Pg";
  def.Controls[0].TypeCode = 205;
  def.Controls[1].Id = "Inside";
  def.Controls[1].TypeCode = 196;
  def.Controls[1].ParentId = "Pg";
  TPastePlan plan = PlanPaste(def, *form_, pages);
  ASSERT_EQ(plan.Items.size(), 2u);
  // The plan fills the empty parent of a top-level record with the target's name, while a nested
  // record keeps the parent it came with.
  EXPECT_EQ(plan.Items[0].Record.ParentId, "Pages");
  EXPECT_TRUE(plan.Items[0].TopLevel);
  EXPECT_EQ(plan.Items[1].Record.ParentId, "Pg");
  EXPECT_FALSE(plan.Items[1].TopLevel);
  TDesignNode& panel = Add(dkPanel, "Panel");
  plan = PlanPaste(def, *form_, panel);
  EXPECT_TRUE(plan.Items.empty()); // the page and its child are left out
  // Leaving out a page that does not fit is not an error, and its child goes with it because it
  // would have no parent.
  EXPECT_TRUE(plan.Error.empty());
}

TEST_F(Paste, DropTargets) {
  TDesignNode& edit = Add(dkEdit, "E");
  TDesignNode& pages = Add(dkTabPage, "Pages");
  // An edit holds no children, so the answer is null and not the edit's own parent.
  EXPECT_EQ(DropParent(edit, dkButton), nullptr);
  EXPECT_EQ(DropParent(*form_, dkButton), form_.get());
  EXPECT_EQ(DropParent(*form_, dkPage), nullptr);
  EXPECT_EQ(DropParent(pages, dkButton), nullptr); // no page to take it
  EXPECT_EQ(DropParent(pages, dkPage), &pages);
  Add(pages, dkPage, "P1");
  TDesignNode& p2 = Add(pages, dkPage, "P2");
  // P2 was added last and is therefore the page shown; after page 0 is chosen the same question
  // leads to P1.
  EXPECT_EQ(DropParent(pages, dkButton), &p2); // the page shown
  pages.SetShownPage(0);
  EXPECT_EQ(DropParent(pages, dkButton)->Name(), "P1");
  EXPECT_EQ(DropParent(p2, dkButton), &p2);
  // A page cannot even be made with the form as its parent. The null result has to be checked
  // before the node is used.
  EXPECT_EQ(MakeDesignNode(dkPage, form_.get(), 0, 0, font_), nullptr);
}

TEST_F(Paste, UnresolvedParentStopsAfterTheControlsBefore) {
  TFormDef def;
  def.Controls.resize(3);
  def.Controls[0].Id = "A";
  def.Controls[0].TypeCode = 196;
  def.Controls[1].Id = "B";
  def.Controls[1].TypeCode = 196;
  def.Controls[1].ParentId = "Nowhere";
  def.Controls[2].Id = "C";
  def.Controls[2].TypeCode = 196;
  // "Nowhere" is neither a record in the list nor a control on the form. Planning stops at B and
  // keeps A; C is not planned either, although it needs no parent of its own.
  const TPastePlan plan = PlanPaste(def, *form_, *form_);
  EXPECT_EQ(plan.Error, "Control NOT found:FindNewPrnt:(Nowhere)");
  ASSERT_EQ(plan.Items.size(), 1u);
  EXPECT_EQ(plan.Items[0].Record.Id, "A");
}

TEST_F(Paste, TextThatDoesNotParseMakesNothing) {
  EXPECT_THROW(
      PasteIntoTree("FORMDef(0,0,0,0,'',ctrEDIT('A'),ctrNOPE('B'));", *form_, *form_, font_),
      TError);
  EXPECT_THROW(PasteIntoTree("", *form_, *form_, font_), TError);
  // ctrEDIT('A') stands before the bad call and still adds nothing, because the whole text has to
  // parse before the first control is made.
  EXPECT_EQ(form_->ChildCount(), 0);
}

TEST_F(Paste, GroupSelectionAcrossParentsIsRefused) {
  TDesignNode& a = Add(dkEdit, "A");
  TDesignNode& b = Add(dkEdit, "B");
  TDesignNode& panel = Add(dkPanel, "Panel");
  TDesignNode& inner = Add(panel, dkEdit, "Inner");
  TDesignSelection sel;
  // The selection starts empty, so the call puts in the current control and then the clicked one,
  // in that order.
  EXPECT_TRUE(sel.ToggleWithCurrent(&a, &b)); // the current control joins first
  EXPECT_EQ(sel.Members(), (std::vector<IDesignNode*>{&a, &b}));
  // The members are children of the form and "Inner" is a child of the panel. The toggle is
  // refused and the selection stays as it was.
  EXPECT_FALSE(sel.Toggle(&inner)); // beep
  EXPECT_EQ(sel.Members(), (std::vector<IDesignNode*>{&a, &b}));
  EXPECT_TRUE(sel.Toggle(&a)); // leaves
  EXPECT_EQ(sel.Members(), (std::vector<IDesignNode*>{&b}));
  EXPECT_EQ(sel.IndexOf(&b), 0);

  TDesignSelection other;
  EXPECT_FALSE(other.ToggleWithCurrent(&a, &inner)); // nothing changes, not even the current
  EXPECT_TRUE(other.Empty());
  // With an empty selection the working set is the current control alone. Once the selection has
  // members they are the whole set, and a current control outside it is not added, as the next
  // line shows.
  EXPECT_EQ(WorkingSet(other, &a), (std::vector<IDesignNode*>{&a}));
  EXPECT_EQ(WorkingSet(sel, &a), (std::vector<IDesignNode*>{&b}));

  TDesignSelection inPanel;
  EXPECT_TRUE(inPanel.Toggle(&inner));
  // The panel itself was not selected; forgetting a container also drops selected controls inside
  // it.
  inPanel.Forget(&panel); // the panel is deleted with its children
  EXPECT_TRUE(inPanel.Empty());
}

} // namespace
} // namespace torvan::test
