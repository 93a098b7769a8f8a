// Script forms compiled from source and shown with the Qt windows: the
// program's own timer handler plays the user and closes the form.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "forms/qt_form_factory.h"
#include "runtime/form_window.h"
#include "runtime/vmstack.h"
#include "tests/forms/script_forms_fixture.h"

namespace torvan::testing {
namespace {

// Fixture for scripts that open real windows. The standard symbols are set up once for the suite,
// while forms_ is made anew for each test and lives exactly as long as it.
class FormsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  // Evaluates a script that must succeed, shown by an ErrorPosition of -1. On failure the text
  // still comes back, so the caller's comparison shows it too.
  std::string Run(const std::string& source) {
    TRunOutcome outcome = EvaluateExpressionText(source, nullptr, 0);
    EXPECT_EQ(outcome.ErrorPosition, -1) << outcome.Text.str();
    return outcome.Text.str();
  }
  ScopedQtForms forms_;
};

// SHOWFORM returns only after CLOSEFORM, so the script itself has to end the wait. The handler
// writes the controls on its first tick, reads them into res on the third and closes; the final
// res is the result. ItemIndex counts from 1, so 2 gives 'two'; the grid has its default 4 rows
// and Chr(13) splits the memo into 2 lines.
TEST_F(FormsEndToEnd, ATimerHandlerDrivesTheControlsAndClosesTheForm) {
  const std::string source =
      "SET F = FORM; n := 0; res := '';"
      " function EVENTPROC(id, ctl, code, &arg);"
      "  if (code = 5); n += 1;"
      "   if (n = 1); F.E.Text := 'typed'; F.G.Cell(2, 3) := 'g'; F.C.ItemIndex := 2; end;"
      "   if (n = 3); res := F.E.Text & '|' & F.G.Cell(2, 3) & '|' & F.C.Text & '|' & F.G.RowCount"
      "     & '|' & F.M.LinesCount & '|' & F.L.Text; CLOSEFORM(F); end;"
      "  end;"
      " end;"
      " SET F = FORM(FORMDEF(10, 20, 400, 300, 'End to end',"
      "  CTRLABEL('L', 8, 8, 'Label'), CTREDIT('E', 8, 30, 100, ''),"
      "  CTRCOMBOBOX('C', 8, 60, 100, 'one|two'), CTRMEMO('M', 120, 8, 100, 60, 'a' & Chr(13) & "
      "'b'),"
      "  CTRGRID('G', 8, 100, 300, 150)), 'f');"
      " SETTIMER(F, 10); SHOWFORM(F); res";
  EXPECT_EQ(Run(source), "typed|g|two|4|2|Label");
}

// These scripts fail on purpose, so they bypass Run, which expects success. The stack is reset
// after each one so that a failed run leaves nothing on it for the next.
TEST_F(FormsEndToEnd, ErrorsOfTheWidgetsReachTheScriptWithItsLine) {
  const char* cases[][2] = {
      {"SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRGRID('G')), 'f'); x := F.G.Cell(9, 1); 1",
       "(RT) Invalid (Grid Column) index 9 (valid range 0-4) - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRGRID('G')), 'f'); F.G.ColAlign(1) := 5; 1",
       "(RT) Invalid alignment value for the Grid Cell - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRBUTTON('B')), 'f'); x := F.B.LinesCount; 1",
       "(RT) Property/Method (LINESCOUNT) not supported by this control - Line 1"},
  };
  for (const auto& c : cases) {
    TRunOutcome outcome = EvaluateExpressionText(c[0], nullptr, 0);
    EXPECT_EQ(outcome.Text.str(), c[1]) << c[0];
    VMStack.Reset();
  }
}

// Keys typed into a numeric edit: the run-time filters them, the handler
// sees the ones that pass and may replace them.
TEST_F(FormsEndToEnd, ANumericEditTakesOnlyANumber) {
  // Queued before the script starts, because SHOWFORM blocks; the lambda then runs inside the
  // form's own event loop. A failed ASSERT leaves the lambda, not the test.
  QTimer::singleShot(100, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("E"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The second point, the second minus and the x are refused, so six keys pass: - 1 . 5 2 9. The
    // handler counts them and turns 57 ('9') into 56 ('8'), which gives -1.528 and 6.
    QTest::keyClicks(edit, "-1.5.2-x9");
    w->close();
  });
  EXPECT_EQ(Run("SET F = FORM; keys := 0;"
                " function EVENTPROC(id, ctl, code, &arg);"
                "  if (code = 4); keys += 1; if (arg = 57); arg := 56; end; end;"
                " end;"
                " SET F = FORM(FORMDEF(0, 0, 200, 100, '', CTREDIT('E', 8, 8, 100, '', PRNUMERIC = "
                "1)), 'f');"
                " SHOWFORM(F); F.E.Text & '|' & keys"),
            "-1.528|6");
}

// A form with one control of most kinds, shown with real widgets; with
// TORVAN_FORM_SHOT set the window is saved there as a picture.
TEST_F(FormsEndToEnd, AFormOfManyKindsShowsAndCloses) {
  // Both start at values that fail the checks below, so a timer that never fires cannot pass
  // unnoticed.
  QSize shown;
  int children = 0;
  QTimer::singleShot(300, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    shown = w->size();
    children = static_cast<int>(w->findChildren<QWidget*>().size());
    if (const char* file = std::getenv("TORVAN_FORM_SHOT"))
      w->grab().save(QString::fromLocal8Bit(file));
    w->close();
  });
  const std::string source =
      "SET F = FORM(FORMDEF(10, 20, 640, 480, 'Every kind',"
      " CTRLABEL('L', 12, 12, 'A label'), CTREDIT('E', 12, 34, 150, 'An edit'),"
      " CTRLEDIT('LE', 180, 34, 120, 'Labelled', 'text'),"
      " CTRBUTTON('B', 320, 30, 90, 28, 'Button'), CTRCOMBOBOX('C', 12, 66, 150, 'one|two|three'),"
      " CTRCHECKBOX('CB', 180, 66, 'Check box'), CTRRADIOBUTTON('R1', 270, 66, 'Radio 1'),"
      " CTRRADIOBUTTON('R2', 345, 66, 'Radio 2'),"
      " CTRPANEL('P', 12, 96, 200, 60, PRTEXT = 'A panel', PRBEVELINNER = 1, PRBEVELWIDTH = 2),"
      " CTRTRACKBAR('T', 230, 96, 180, 40), CTRLISTBOX('LB', 430, 12, 90, 80, 'alpha|beta|gamma'),"
      " CTRCHECKLISTBOX('CL', 530, 12, 100, 80, 'red|green|blue'),"
      " CTRMEMO('M', 430, 100, 200, 60, 'A memo'),"
      " CTRGRID('G', 12, 170, 300, 150, PRCOLCOUNT = 3, PRROWCOUNT = 4),"
      " CTRCHART('CH', 320, 170, 310, 190, PRCHARTDATA = '3,Mon|5,Tue|2,Wed|4,Thu', PRTEXT = 'A "
      "chart'),"
      " CTRTABPAGE('PC', 12, 330, 300, 130, CTRPAGE('P1', 'First', CTRBUTTON('PB', 10, 10, 80, 25, "
      "'On a page')),"
      "  CTRPAGE('P2', 'Second'))), 'shot');"
      " F.G.Cell(1, 0) := 'Name'; F.G.Cell(2, 0) := 'Value'; F.G.Cell(0, 1) := '1';"
      " F.G.Cell(1, 1) := 'pi'; F.G.Cell(2, 1) := '3.14'; F.G.ColAlign(2) := 1;"
      " F.C.ItemIndex := 2; F.CB.Checked := 1; F.R2.Checked := 1; F.T.Position := 4;"
      " SHOWFORM(F); F.R1.Checked & F.R2.Checked";
  // The two radio buttons share a parent, so checking R2 leaves R1 at 0. They are read after the
  // form has closed: the control values outlast the window.
  EXPECT_EQ(Run(source), "01");
  EXPECT_EQ(shown, QSize(640, 480));
  // The search goes through all levels. The script names 19 controls, so the bound also calls for
  // some of the inner widgets Qt builds for them; the exact count is left open.
  EXPECT_GT(children, 20);
}

} // namespace
} // namespace torvan::testing
