// Control names, their checks, and the references that follow them.
#include "designer_fixture.h"
#include "platform/exceptions.h"

namespace torvan::test {
namespace {

using Names = DesignerTest;

// A number counts as taken only while some control carries it, so the result depends on the names
// in the tree now and not on a running counter.
TEST_F(Names, NewNamesTakeTheSmallestFreeIdNumber) {
  EXPECT_EQ(UniqueControlName(*form_), "ID1");
  TDesignNode& first = Add(dkEdit, "ID1");
  EXPECT_EQ(UniqueControlName(*form_), "ID2");
  Add(dkButton, "ID2");
  // Once the first carries another name, its number is free again.
  first.SetName("Total");
  EXPECT_EQ(UniqueControlName(*form_), "ID1");
  first.SetName("ID1");
  // "ID" with letters after it does not count; the prefix ignores case,
  // and names inside containers count as well.
  Add(dkLabel, "IDab");
  TDesignNode& panel = Add(dkPanel, "id3");
  Add(panel, dkEdit, "Id4");
  // By now ID1 and ID2 are taken, "id3" takes 3 and "Id4" inside the panel takes 4. "IDab" yields
  // no number, so the first gap is 5.
  EXPECT_EQ(UniqueControlName(*form_), "ID5");
}

TEST_F(Names, LowerCaseIdBlocksItsNumber) {
  for (const char* name : {"ID1", "ID2", "ID3", "ID4", "ID5", "ID6", "id7"})
    Add(dkEdit, name);
  EXPECT_EQ(UniqueControlName(*form_), "ID8");
}

TEST_F(Names, UniqueNameAmongAPlannedList) {
  // The list stands in for names not yet in any tree. 1 and 2 are taken in either order and "IDx"
  // gives no number, so 3 is the first gap whatever "ID04" counts as.
  const std::vector<AnsiString> names = {"ID2", "ID1", "IDx", "ID04"};
  EXPECT_EQ(UniqueNameAmong(names), "ID3");
  EXPECT_EQ(UniqueNameAmong(std::vector<AnsiString>{}), "ID1");
}

// A miss returns the form itself and not null, so a caller that needs to know whether the name
// exists has to compare the result with the form.
TEST_F(Names, FindControlByNameIsExactAndFallsBackToTheForm) {
  TDesignNode& edit = Add(dkEdit, "Amount");
  EXPECT_EQ(FindControlByName(*form_, "Amount"), &edit);
  EXPECT_EQ(FindControlByName(*form_, "AMOUNT"), form_.get());
  EXPECT_EQ(FindControlByName(*form_, ""), form_.get());
  EXPECT_EQ(FindControlByName(*form_, "Missing"), form_.get());
}

TEST_F(Names, NameChecksRefuseEmptyAndTakenNames) {
  TDesignNode& a = Add(dkEdit, "Alpha");
  TDesignNode& b = Add(dkEdit, "Beta");
  struct TCase {
    const char* Name;
    // The control whose own name does not count as taken; with nullptr a match on any control is a
    // clash.
    const IDesignNode* Except;
    const char* Message; // nullptr: accepted
  };
  // The message quotes the name as typed, "BETA", and not the existing spelling "Beta". Changing
  // only the case of a control's own name is accepted, as "alpha" for Alpha shows.
  const TCase cases[] = {
      {"", &a, "Empty string is not permited as Control ID"},
      {"BETA", &a, "BETA already exists in another control"},
      {"beta", nullptr, "beta already exists in another control"},
      {"Alpha", &a, nullptr}, // its own name
      {"alpha", &a, nullptr},
      {"Gamma", &b, nullptr},
  };
  for (const TCase& c : cases) {
    try {
      CheckControlName(*form_, c.Name, c.Except);
      // Reached only when the check did not throw, so a row that expects a message fails here.
      EXPECT_EQ(c.Message, nullptr) << c.Name;
    } catch (const Exception& e) {
      ASSERT_NE(c.Message, nullptr) << c.Name << ": " << e.Message();
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  EXPECT_FALSE(IsNameFree(*form_, "ALPHA", nullptr));
  EXPECT_TRUE(IsNameFree(*form_, "ALPHA", &a));
}

TEST_F(Names, RenameFollowsActivePageAndActiveCtrl) {
  TDesignNode& pages = Add(dkTabPage, "Pages");
  Add(pages, dkPage, "First");
  Add(pages, dkPage, "Second");
  TDesignNode& edit = Add(dkEdit, "Entry");
  pages.SetText(prACTIVEPAGE, "second"); // typed in another case
  form_->SetText(prACTIVECONTROL, "Entry");

  // The lookup is exact and needs "Second", while the reference holds "second". The rename still
  // has to match the two and store the new spelling, "Summary".
  RenameControl(*form_, *FindControlByName(*form_, "Second"), "Summary");
  RenameControl(*form_, edit, "Input");
  EXPECT_EQ(pages.Text(prACTIVEPAGE), "Summary");
  EXPECT_EQ(form_->Text(prACTIVECONTROL), "Input");

  // A refused name changes nothing.
  EXPECT_THROW(RenameControl(*form_, edit, "SUMMARY"), Exception);
  // The name check has to come before any change, because the control's name and the form's
  // reference are both expected to be untouched afterwards.
  EXPECT_THROW(RenameControl(*form_, edit, ""), Exception);
  EXPECT_EQ(edit.Name(), "Input");
  EXPECT_EQ(form_->Text(prACTIVECONTROL), "Input");
}

TEST_F(Names, DeletingClearsReferencesToTheControlAndItsChildren) {
  TDesignNode& panel = Add(dkPanel, "Holder");
  Add(panel, dkEdit, "Inner");
  TDesignNode& pages = Add(dkTabPage, "Pages");
  TDesignNode& page = Add(pages, dkPage, "P1");
  pages.SetText(prACTIVEPAGE, "P1");
  form_->SetText(prACTIVECONTROL, "Inner");

  // References are cleared while the panel is still in the tree with its children. The form names
  // "Inner" and not "Holder", so the call has to look below the control it is given; "P1" lies
  // outside the panel and keeps its reference.
  ForgetControl(*form_, panel);
  form_->RemoveChild(&panel);
  EXPECT_EQ(form_->Text(prACTIVECONTROL), "");
  EXPECT_EQ(pages.Text(prACTIVEPAGE), "P1");

  ForgetControl(*form_, page);
  pages.RemoveChild(&page);
  EXPECT_EQ(pages.Text(prACTIVEPAGE), "");
  // With its last page gone the page control shows none, which is reported as -1.
  EXPECT_EQ(pages.ShownPage(), -1);
  // The text no longer names a control the run-time form cannot find.
  EXPECT_EQ(Text().find("prACTIVE"), std::string::npos) << Text();
}

} // namespace
} // namespace torvan::test
