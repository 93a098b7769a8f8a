// A new calculation row: the generated name, the prefix of a typed name,
// the position, the refusal of a duplicate; and the dialog around them.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sstream>

#include "app/new_formula.h"
#include "tests/app/app_fixture.h"

namespace torvan::test {
namespace {

// These tests pin how a new calculation row gets its name and place, first through TNewCalculation
// and GenerateCalculationName, then through the TNewFormula dialog. Each test starts from the same
// naming options, prefix "c" in use and fixed name off, and from two expressions, "Area" as number
// 1 and "Cut Off" as number 2. The tests add rows through the workspace and read the result back
// as a string of row names. The naming options outlive a single test, so they are saved before the
// first change and put back at the end.
class NewFormulaTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    saved = NamingOptions();
    TNamingOptions& n = NamingOptions();
    n = TNamingOptions();
    n.Prefix = "c";
    n.UsePrefix = 1;
    n.UseName = 0;
    AddExpression("Area", "extern(w, h); w * h", true);
    AddExpression("Cut Off", "extern(f); f", true);
    Rows();
  }
  void TearDown() override {
    NamingOptions() = saved;
    AppTest::TearDown();
  }
  // Row positions count from 1. The names are joined by single blanks, and an empty list gives "".
  std::string Order() {
    std::string out;
    for (int32_t i = 1; i <= Rows().Count(); ++i)
      out += (i > 1 ? " " : "") + Rows().Items(i)->Name.str();
    return out;
  }

  TNamingOptions saved;
};

TEST_F(NewFormulaTest, NamesComeFromThePrefixAndTheExpressionNumberedFromOne) {
  struct Case {
    const char* Prefix;
    bool UsePrefix, UseName;
    const char* Existing; // row names, blank-separated
    const char* Expression;
    const char* Name;
  };
  // Blanks inside the expression name are dropped, and the lowest free number is taken: with
  // CCUTOFF1 and cCutOff3 present, 1 is taken whatever the letter case, so the gap at 2 is filled.
  // A name of blanks only gives no name at all, not a bare prefix.
  const Case cases[] = {
      {"c", true, false, "", "Cut Off", "cCutOff1"},
      {"c", true, false, "cCutOff1", "Cut Off", "cCutOff2"},
      {"c", true, false, "CCUTOFF1 cCutOff3", "Cut Off", "cCutOff2"}, // names in any case
      {"c", false, false, "", "Cut Off", "CutOff1"},
      {"c", true, true, "", "Cut Off", "ccalc1"}, // the fixed name instead
      {"", true, false, "", " A  b ", "Ab1"},
      {"c", true, false, "", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Existing) + " / " + c.Expression);
    Rows().Clear();
    TNamingOptions& n = NamingOptions();
    n.Prefix = c.Prefix;
    n.UsePrefix = c.UsePrefix;
    n.UseName = c.UseName;
    n.NameText = "calc";
    std::istringstream names(c.Existing);
    for (std::string name; names >> name;)
      AddRow(name, "Area");
    EXPECT_EQ(TNewCalculation(w, 0).GenerateName(c.Expression), c.Name);
  }
}

TEST_F(NewFormulaTest, WhenEveryNumberBelow10000IsTakenTheNameEndsIn10000) {
  // Takes x1 to x9999, so the search finds no free number below 10000.
  for (int i = 1; i < 10000; ++i)
    Rows().Add(new TCalculation("x" + std::to_string(i), nullptr));
  NamingOptions().UsePrefix = 0;
  EXPECT_EQ(GenerateCalculationName(&Rows(), "x"), "x10000");
  // Without a list no name is taken, so the numbering starts at 1.
  EXPECT_EQ(GenerateCalculationName(nullptr, "x"), "x1");
}

TEST_F(NewFormulaTest, ATypedNameGetsThePrefixAndTheRowGoesWhereTheSheetAsked) {
  struct Case {
    int32_t Position;
    const char* Typed;
    const char* Order;
    int32_t Index;
  };
  // Position is the 1-based row to insert before; 0 or a position past the end appends. With
  // position 2, "x" becomes "cx" and pushes b to row 3.
  const Case cases[] = {
      {2, "x", "a cx b", 2},   // before the current row
      {1, "cx", "cx a b", 1},  // the prefix is there already
      {0, "Cx", "a b cCx", 3}, // letter case counts for the prefix
      {3, "y", "a b cy", 3},   // beyond the last row: appended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    Rows().Clear();
    AddRow("a", "Area");
    AddRow("b", "Area");
    EXPECT_EQ(TNewCalculation(w, c.Position).Create(c.Typed, 1), c.Index);
    EXPECT_EQ(Order(), c.Order);
    TCalculation* row = Rows().Items(c.Index);
    EXPECT_EQ(row->ExpressionName, "Area");
    // One token for each parameter of Area, w and h.
    EXPECT_EQ(row->ParamTokens->Count(), 2);
  }
}

TEST_F(NewFormulaTest, ADuplicateIsRefusedWithTheListsMessage) {
  AddRow("cCutOff1", "Cut Off");
  TNewCalculation model(w, 0);
  // The prefix is added before the duplicate check, so "CutOff1" collides with the existing
  // cCutOff1. A refused row returns 0, which is no valid position.
  EXPECT_EQ(model.Create("CutOff1", 2), 0);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"cCutOff1 allready exists"});
  EXPECT_EQ(Order(), "cCutOff1");
  EXPECT_EQ(model.CreateQuick(2), 2);
  EXPECT_EQ(Order(), "cCutOff1 cCutOff2");
  EXPECT_EQ(model.Create("", 2), 0) << "no name, no row";
  EXPECT_EQ(model.CreateQuick(3), 0) << "no such expression";
  EXPECT_EQ(model.CreateQuick(0), 0) << "no expression";
  EXPECT_EQ(Order(), "cCutOff1 cCutOff2");
}

TEST_F(NewFormulaTest, TheDialogOffersEveryExpressionAndMakesTheName) {
  AddRow("cCutOff1", "Cut Off");
  // The dialog takes the position 1 and the expression number 2; the combo box counts from 0,
  // hence index 1 below.
  TNewFormula dialog(w, 1, 2);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "New Calculation");
  ASSERT_EQ(dialog.ExprCombo->count(), 2);
  EXPECT_EQ(dialog.ExprCombo->itemText(0), "Area");
  EXPECT_EQ(dialog.ExprCombo->itemText(1), "Cut Off");
  EXPECT_EQ(dialog.ExprCombo->currentIndex(), 1);
  EXPECT_EQ(dialog.CalcNm->text(), "cCutOff2");
  EXPECT_FALSE(dialog.CalcNm->isEnabled()) << "the name starts disabled";
  EXPECT_TRUE(dialog.AddButton->isEnabled());

  // Choosing another expression makes a new name and selects it, so that typing replaces it.
  dialog.ExprCombo->setCurrentIndex(0);
  EXPECT_EQ(dialog.CalcNm->text(), "cArea1");
  EXPECT_TRUE(dialog.CalcNm->isEnabled());
  EXPECT_EQ(dialog.CalcNm->selectedText(), "cArea1");
  dialog.CalcNm->clear();
  EXPECT_FALSE(dialog.AddButton->isEnabled()) << "no name";
  QTest::keyClicks(dialog.CalcNm, "cCutOff1");
  QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible()) << "a duplicate keeps the dialog open";
  // QDialog::Rejected is 0 too, so only the visibility check above shows that the dialog is still
  // open.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"cCutOff1 allready exists"});
  // The name becomes cWide, and position 1 puts it ahead of the existing row.
  dialog.CalcNm->setText("Wide");
  QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.CreatedIndex(), 1);
  EXPECT_EQ(Order(), "cWide cCutOff1");
  EXPECT_EQ(Rows().Items(1)->ExpressionName, "Area");
}

TEST_F(NewFormulaTest, WithoutAnExpressionNothingCanBeAddedAndEscapeCancels) {
  // Expression number 0 means no choice, which leaves the combo box at index -1 and the name
  // empty.
  TNewFormula dialog(w, 0, 0);
  dialog.show();
  EXPECT_EQ(dialog.ExprCombo->currentIndex(), -1);
  EXPECT_EQ(dialog.CalcNm->text(), "");
  EXPECT_FALSE(dialog.AddButton->isEnabled());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Rows().Count(), 0);
}

} // namespace
} // namespace torvan::test
