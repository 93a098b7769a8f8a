// The sheet without its window: marks and the Ctrl anchor, the current
// row, drops of rows and of expressions, and the pop-up commands.
#include <sstream>

#include "app/sheet_controller.h"
#include "app/sheet_page.h"
#include "tests/app/app_fixture.h"

namespace torvan::test {
namespace {

// What the window was asked to do.
struct RecordingView : ISheetView {
  // The counters run from the moment the view is attached, so they include what opening the sheet
  // causes; a test that wants its own counts assigns a fresh RecordingView first.
  int Resets = 0, Repaints = 0, CurrentChanges = 0;
  void RowsReset() override { ++Resets; }
  void Repaint() override { ++Repaints; }
  void CurrentRowChanged() override { ++CurrentChanges; }
};

// Holds a controller over the workspace `w` whose view and services are replaced by recorders.
// SetUp adds the expressions in a fixed order: "Area" is number 1 and "Cut Off" number 2, and the
// drop tests rely on these numbers.
class SheetControllerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A copy of the naming options, which tests change in place. TearDown puts it back, even when
    // a failed ASSERT leaves a test before its own clean-up line.
    naming = NamingOptions();
    expression = AddExpression("Area", "extern(w, h); w * h", true);
    AddExpression("Cut Off", "extern(f); f", true);
  }
  void TearDown() override {
    // The controller was made over `w`, so it goes before the base fixture takes its own state
    // down.
    sheet.reset();
    NamingOptions() = naming;
    AppTest::TearDown();
  }

  // The current problem with rows r1..rn, and the controller over it with
  // every service recorded.
  TSheetController& Open(int rows) {
    // Row i gets the parameters i and 2, so r3 stands for 3 * 2. The names start at r1 on each
    // call, which is why tests that open in a loop clear the problems first.
    for (int i = 1; i <= rows; ++i)
      AddRow("r" + std::to_string(i), "Area", {std::to_string(i), "2"});
    // With no rows to add, AddRow never runs, so Rows() is called here for its effect alone; its
    // result is dropped.
    if (rows == 0) Rows();
    sheet = std::make_unique<TSheetController>(w);
    TSheetController& c = *sheet;
    c.SetView(&view);
    // Reads the fixture's flag at each call, so a test can lock and unlock the sheet after it was
    // opened.
    c.Locked = [this] { return locked; };
    c.SetClipboardText = [this](const std::string& text) { Record("clipboard " + text); };
    c.EditCalculation = [this] { Record("edit"); };
    c.EditOptions = [this](TCalculation* row) {
      Record("options " + row->Name.str());
      return row;
    };
    c.ShowProblemDialog = [this](int mode) { Record("problem dialog " + std::to_string(mode)); };
    c.PrintProblem = [this] { Record("print"); };
    c.Debug = [this] { Record("debug"); };
    c.DeleteRows = [this] { Record("delete"); };
    // Records the position, the word "quick" if asked for, and the expression's number: position
    // 2, quick, expression 2 becomes "new 2 quick 2". The parameter `expression` hides the
    // fixture's member of that name.
    c.NewCalculation = [this](int32_t position, bool quick, int32_t expression) {
      Record("new " + std::to_string(position) + (quick ? " quick " : " ") +
             std::to_string(expression));
    };
    return c;
  }
  void Record(const std::string& call) { calls.push_back(call); }

  // The number of marked rows, counted row by row.
  int32_t CountMarks() {
    // Rows are numbered from 1. This count is taken from the rows' own flags, so it can be held
    // against the list's separately kept SelectedCount.
    int32_t n = 0;
    for (int32_t i = 1; i <= Rows().Count(); ++i)
      n += Rows().Items(i)->Selected ? 1 : 0;
    return n;
  }

  TNamingOptions naming;
  TExpression* expression = nullptr;
  RecordingView view;
  std::unique_ptr<TSheetController> sheet;
  // Service calls in the order they came. Open does not empty the list; tests that look at one
  // step clear it themselves.
  std::vector<std::string> calls;
  bool locked = false;
};

// ---- marks and the anchor ------------------------------------------------------------------

// Steps: "cN" Ctrl+click on row N, "pN" plain click, "mN" moving over row N
// with Ctrl and the left button held, "k" a key, "kc" a key with Ctrl,
// "del" Delete.
void Play(TSheetController& c, const std::string& steps) {
  // Steps are split at blanks. The words "k", "kc" and "del" must be matched before the row form:
  // what follows their first letter is no number, and std::stoi would throw on it.
  std::istringstream in(steps);
  std::string step;
  while (in >> step) {
    if (step == "k") {
      c.KeyDown(false, false);
    } else if (step == "kc") {
      c.KeyDown(false, true);
    } else if (step == "del") {
      c.KeyDown(true, false);
    } else {
      const int32_t row = std::stoi(step.substr(1));
      if (step[0] == 'c') c.MouseDown(row, true);
      if (step[0] == 'p') c.MouseDown(row, false);
      if (step[0] == 'm') c.MouseMove(row, true, true);
    }
  }
}

TEST_F(SheetControllerTest, ClicksDragsAndKeysMarkRows) {
  struct Case {
    const char* Steps;
    const char* Marks;
    int32_t Anchor, Current;
  };
  // In "c1 c5 m3" the second click leaves rows 1 and 5 marked and the anchor on 5; moving over row
  // 3 then marks 3 to 5 and drops row 1. The anchor stays where the Ctrl+click put it while the
  // current row follows the mouse.
  const Case cases[] = {
      {"c3", "3", 3, 3},
      {"c3 c3", "", 3, 3}, // Ctrl+click toggles
      {"c2 c4", "2,4", 4, 4},
      {"c5 m4 m3 m2", "2,3,4,5", 5, 2}, // up from row 5: rows 2 to 5 only
      {"c1 c5 m3", "3,4,5", 5, 3},      // the range replaces every other mark
      {"c2 m6", "2,3,4,5,6", 2, 6},
      {"c2 m2", "2", 2, 2},       // over the anchor itself: nothing
      {"c2 c4 p5", "", 0, 5},     // a plain click clears
      {"c2 c4 k", "", 4, 4},      // so does any key
      {"c2 c4 kc", "2,4", 4, 4},  // but not with Ctrl
      {"c2 c4 del", "2,4", 4, 4}, // nor Delete
      {"p4 m2", "", 0, 4},        // no anchor after a plain click
      {"c3 m0", "3", 3, 3},       // below the last row: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Steps);
    // Without this, each case would add another r1 to r6 to the rows of the case before, and marks
    // could carry over.
    w.Problems.Clear();
    TSheetController& sheet = Open(6);
    Play(sheet, c.Steps);
    EXPECT_EQ(Marks(), c.Marks);
    EXPECT_EQ(sheet.Anchor(), c.Anchor);
    EXPECT_EQ(sheet.CurrentRow(), c.Current);
    // SelectedCount is stored beside the flags, so toggling, ranges and clearing must each keep
    // the two in step.
    EXPECT_EQ(Rows().SelectedCount, CountMarks());
  }
}

TEST_F(SheetControllerTest, MarksRepaintWithoutRebuildingTheRows) {
  TSheetController& c = Open(3);
  // Drops what opening the sheet counted. The controller holds the address of `view`, so the
  // object is overwritten in place and not replaced.
  view = RecordingView();
  const uint64_t generation = Rows().Generation();
  // Each of the four steps changes the marks: row 1, then 1 and 2, then 2 and 3, then none. Hence
  // at least four repaints below.
  Play(c, "c1 c2 m3 k");
  EXPECT_EQ(view.Resets, 0) << "marks are no change of the list";
  EXPECT_GE(view.Repaints, 4);
  EXPECT_EQ(Rows().Generation(), generation) << "what the rows' names resolve to stands";
}

TEST_F(SheetControllerTest, DeleteRunsTheWindowsDeletionUnlessLockedOrEmpty) {
  TSheetController& c = Open(2);
  EXPECT_TRUE(c.KeyDown(true, false));
  locked = true;
  EXPECT_FALSE(c.KeyDown(true, false));
  // A single "delete" shows that the second key press, made while locked, did not reach the
  // service.
  EXPECT_EQ(calls, (std::vector<std::string>{"delete"}));
}

TEST_F(SheetControllerTest, TheAnchorDoesNotOutliveItsProblemOrDeletedRows) {
  Rows();
  TProblem* other = AddProblem("Other", "Other problem");
  AddRowTo(*other, "o1", expression);
  AddRowTo(*other, "o2", expression);
  TSheetController& c = Open(6);
  Play(c, "c6");
  // The rows close up after a deletion, so deleting row 5 twice removes r5 and then r6, the row
  // that held the anchor.
  Rows().Delete(5);
  Rows().Delete(5);
  EXPECT_EQ(c.Anchor(), 0);
  Play(c, "m2");
  EXPECT_EQ(Marks(), "") << "a Ctrl-drag from a deleted row marks nothing";

  // Row 4 of the first problem becomes the anchor. "Other" has a row 2, so the drag below marks
  // nothing because the anchor is gone, not because the row is missing.
  Play(c, "c4");
  ops.SetCurrentProblem("Other");
  EXPECT_EQ(c.Anchor(), 0);
  EXPECT_EQ(c.CurrentRow(), 1);
  c.MouseMove(2, true, true);
  EXPECT_EQ(Marks(), "");
}

TEST_F(SheetControllerTest, AfterADeletionTheLastRowIsCurrentWhenTheCurrentOneIsGone) {
  TSheetController& c = Open(5);
  // The main window's deletion, with the sheet behind its seams.
  seams.Seams.SheetShowRows = [&](TCalculations* rows) { c.ShowRows(rows != nullptr); };
  // These two seams let the deletion in `ops` show the rows again and ask for the current row, as
  // it would with a real sheet.
  seams.Seams.SheetCurrentRow = [&] { return c.CurrentRow(); };
  Play(c, "c2");
  // Moving the current row this way leaves the mark on r2, so the deletion takes r2 and r4. Three
  // rows remain, and the old position 4 falls back to 3.
  c.SetCurrentRow(4);
  ASSERT_TRUE(ops.DeleteRows(Rows(), c.CurrentRow()));
  EXPECT_EQ(Order(), "r1 r3 r5") << "the marked row and the current one";
  EXPECT_EQ(c.CurrentRow(), 3) << "the current row lay past the end: the last one is current";
  ASSERT_TRUE(ops.DeleteRows(Rows(), c.CurrentRow()));
  EXPECT_EQ(Order(), "r1 r3");
  EXPECT_EQ(c.CurrentRow(), 2);
  Play(c, "c1 c2");
  ASSERT_TRUE(ops.DeleteRows(Rows(), c.CurrentRow()));
  EXPECT_EQ(Rows().Count(), 0);
  EXPECT_EQ(c.CurrentRow(), 0);
}

TEST_F(SheetControllerTest, EveryProblemsChangeRebuildsTheRowsAndHiddenRowsShowNothing) {
  TSheetController& c = Open(3);
  view = RecordingView();
  AddProblem("Another", "");
  // One new problem gives exactly one rebuild, although the problem on show stays the same.
  EXPECT_EQ(view.Resets, 1);
  // Rows of a problem the sheet does not show change nothing there.
  AddRowTo(*w.Problems.Items(w.Problems.IndexOfName("Another")), "x", expression);
  EXPECT_EQ(view.Resets, 1);
  // Hiding leaves the problem's rows alone: the sheet reports none until ShowRows(true), which
  // brings all three back with row 1 current.
  c.ShowRows(false);
  EXPECT_EQ(c.RowCount(), 0);
  EXPECT_EQ(c.Row(1), nullptr);
  EXPECT_EQ(c.CurrentRow(), 0);
  EXPECT_FALSE(c.CommandEnabled(scCopyName));
  c.ShowRows(true);
  EXPECT_EQ(c.RowCount(), 3);
  EXPECT_EQ(c.CurrentRow(), 1);
}

// ---- drops
// -----------------------------------------------------------------------------------------

TEST_F(SheetControllerTest, DropsMoveRowsAndPlaceNewOnes) {
  struct Case {
    TDragSource Source;
    int32_t Current; // the dragged row
    int32_t Over;    // the row under the mouse; 0 below the last
    bool Fast;
    const char* Order;
    int32_t NewCurrent;
    const char* Call;
  };
  // A dragged row ends at the place of the row it was dropped on, in both directions: r1 over row
  // 3 gives r2 r3 r1, r3 over row 1 gives r3 r1 r2. A new row dropped below the last gets position
  // 4, one past the three rows.
  const Case cases[] = {
      {TDragSource::Sheet, 1, 3, false, "r2 r3 r1", 3, ""},
      {TDragSource::Sheet, 1, 0, false, "r2 r3 r1", 3, ""}, // below the last: becomes last
      {TDragSource::Sheet, 3, 1, false, "r3 r1 r2", 1, ""},
      {TDragSource::Sheet, 2, 2, false, "r1 r2 r3", 2, ""},
      {TDragSource::Expression, 1, 2, false, "r1 r2 r3", 1, "new 2 2"},
      {TDragSource::Expression, 1, 2, true, "r1 r2 r3", 1, "new 2 quick 2"},
      {TDragSource::Expression, 1, 0, false, "r1 r2 r3", 1, "new 4 2"}, // appended
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(k.Source)) + " " + std::to_string(k.Current) +
                 "->" + std::to_string(k.Over));
    w.Problems.Clear();
    // The check below reads the last call, so one left from the previous case would be taken for
    // this one's.
    calls.clear();
    NamingOptions().FastCreate = k.Fast;
    TSheetController& c = Open(3);
    c.SetCurrentRow(k.Current);
    EXPECT_TRUE(c.Drop(k.Source, k.Over, 2));
    EXPECT_EQ(Order(), k.Order);
    EXPECT_EQ(c.CurrentRow(), k.NewCurrent);
    // No call at all counts as an empty string, so moving a row within the sheet must not ask for
    // a new calculation.
    EXPECT_EQ(calls.empty() ? "" : calls.back(), k.Call);
  }
  NamingOptions().FastCreate = 0;
}

TEST_F(SheetControllerTest, NothingIsDroppedWhileLockedOrWithoutAnExpression) {
  TSheetController& c = Open(3);
  locked = true;
  EXPECT_FALSE(c.AcceptsDrop(TDragSource::Sheet));
  EXPECT_FALSE(c.AcceptsDrop(TDragSource::Expression));
  // Drop has to refuse by itself while locked, whether or not the caller asked AcceptsDrop first.
  EXPECT_FALSE(c.Drop(TDragSource::Sheet, 3));
  EXPECT_FALSE(c.Drop(TDragSource::Expression, 1, 1));
  locked = false;
  EXPECT_FALSE(c.Drop(TDragSource::Expression, 1, 9)) << "no such expression";
  EXPECT_FALSE(c.AcceptsDrop(TDragSource::None));
  EXPECT_EQ(Order(), "r1 r2 r3");
  EXPECT_TRUE(calls.empty());
}

TEST_F(SheetControllerTest, AQuickDropMakesTheRowAtOnceWhereItWasDropped) {
  // The real new-calculation path behind the drop.
  TSheetPage page(w);
  // The page brings a controller of its own; the fixture's recorders are not attached to it, so
  // rows are really made.
  TSheetController& c = page.Controller();
  Rows();
  AddRow("r1", "Area");
  AddRow("r2", "Area");
  AddRow("r3", "Area");
  NamingOptions().FastCreate = 1;
  NamingOptions().UsePrefix = 0;
  // Expression 2 is "Cut Off". Its name loses the blank and gets a number, giving CutOff1 at
  // position 2; the second drop gives CutOff2 at position 5.
  ASSERT_TRUE(c.Drop(TDragSource::Expression, 2, 2));
  EXPECT_EQ(Order(), "r1 CutOff1 r2 r3");
  EXPECT_EQ(c.CurrentRow(), 2);
  ASSERT_TRUE(c.Drop(TDragSource::Expression, 0, 2));
  EXPECT_EQ(Order(), "r1 CutOff1 r2 r3 CutOff2") << "below the last row: appended";
  EXPECT_EQ(c.CurrentRow(), 5);
  NamingOptions().FastCreate = 0;
}

// ---- the pop-up
// --------------------------------------------------------------------------------------

TEST_F(SheetControllerTest, ThePopUpHasNineItemsEnabledWithRowsAndNoRunPrintingAlsoWhenEmpty) {
  std::vector<std::string> captions;
  for (const TSheetMenuItem& item : SheetMenu())
    captions.push_back(item.Caption);
  EXPECT_EQ(captions,
            (std::vector<std::string>{"Edit Calculation", "Edit Options", "Set default Options",
                                      "Copy name", "Copy Result", "Reset Calculation(s)",
                                      "Copy Problem", "Print Problem", "Debug"}));
  TSheetController& c = Open(0);
  for (const TSheetMenuItem& item : SheetMenu()) {
    // Printing is the one command that an empty problem allows, and it is checked after the loop.
    if (item.Command == scPrintProblem) continue;
    EXPECT_FALSE(c.CommandEnabled(item.Command)) << item.Caption << " on an empty problem";
    EXPECT_FALSE(c.Run(item.Command));
  }
  // An empty problem prints its page header.
  EXPECT_TRUE(c.Run(scPrintProblem));
  EXPECT_EQ(calls, std::vector<std::string>{"print"});
  calls.clear();
  // The row is added after the controller was opened, and the commands must become enabled without
  // any further call on the controller.
  AddRow("r1", "Area", {"1", "2"});
  for (const TSheetMenuItem& item : SheetMenu())
    EXPECT_TRUE(c.CommandEnabled(item.Command)) << item.Caption;
  locked = true;
  // Run checks the lock itself, so no service is reached even if a caller skips CommandEnabled.
  for (const TSheetMenuItem& item : SheetMenu())
    EXPECT_FALSE(c.Run(item.Command)) << item.Caption << " while a run holds the workspace";
  EXPECT_TRUE(calls.empty());
  locked = false;
  // A window that is not there disables its item.
  c.Debug = nullptr;
  c.EditOptions = nullptr;
  c.PrintProblem = nullptr;
  EXPECT_FALSE(c.CommandEnabled(scDebug));
  EXPECT_FALSE(c.CommandEnabled(scEditOptions));
  EXPECT_FALSE(c.CommandEnabled(scPrintProblem));
  EXPECT_TRUE(c.CommandEnabled(scCopyName));
}

TEST_F(SheetControllerTest, TheWindowCommandsGetTheCurrentRowAndCopyProblemIsMode3) {
  TSheetController& c = Open(3);
  c.SetCurrentRow(2);
  for (TSheetCommand command :
       {scEditCalculation, scEditOptions, scCopyProblem, scPrintProblem, scDebug})
    EXPECT_TRUE(c.Run(command));
  // "options r2" proves that the current row is handed over; the edit service takes no row and has
  // to find it itself.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"edit", "options r2", "problem dialog 3", "print", "debug"}));
  calls.clear();
  c.DoubleClick();
  EXPECT_EQ(calls, (std::vector<std::string>{"edit"}));
}

TEST_F(SheetControllerTest, CopyNameQuotesWhatIsNoPlainName) {
  // A leading digit or a blank makes the name need back quotes; a dot, an underscore or a later
  // digit does not.
  const std::pair<const char*, const char*> cases[] = {
      {"2x", "`2x`"}, {"a.b_2", "a.b_2"}, {"x y", "`x y`"}, {"_x1", "_x1"}};
  TSheetController& c = Open(0);
  for (const auto& [name, copied] : cases) {
    AddRow(name, "Area");
    c.SetCurrentRow(Rows().Count());
    calls.clear();
    ASSERT_TRUE(c.Run(scCopyName));
    EXPECT_EQ(calls, std::vector<std::string>{std::string("clipboard ") + copied});
  }
}

TEST_F(SheetControllerTest, CopyResultCopiesTheStoredTextAndErrorForAFailedRow) {
  TSheetController& c = Open(0);
  AddRow("big", "Area", {"1000", "1000"});
  AddRow("bad", "Area", {"1", "2"});
  AddRow("broken", "Area", {"1 +", "2"});
  // Fills the results: 1000 * 1000 for "big", and 1 * 2 = 2 for "bad", which calculates in spite
  // of its name. The unfinished "1 +" makes the third row fail.
  Rows().RecalculateFrom(1);
  // A result from before the failure must not be copied as if it stood.
  Rows().Items(3)->ResultText = "2";
  ASSERT_EQ(Result("big"), "1,000,000") << "the grid's display form";
  const std::pair<int32_t, const char*> cases[] = {{1, "1000000"}, {2, "2"}, {3, "Error"}};
  for (const auto& [row, copied] : cases) {
    c.SetCurrentRow(row);
    calls.clear();
    ASSERT_TRUE(c.Run(scCopyResult));
    EXPECT_EQ(calls, std::vector<std::string>{std::string("clipboard ") + copied}) << row;
  }
}

TEST_F(SheetControllerTest, ResetAsksThenTakesTheDefaultsOfTheMarkedRowsAndTheCurrentOne) {
  TSheetController& c = Open(0);
  // The defaults of the expression's parameters, by name.
  expression->ParamTokens->Item(1).Value.SetString("10");
  expression->ParamTokens->Item(2).Value.SetString("20");
  AddRow("a", "Area", {"1", "2"});
  AddRow("b", "Area", {"3", "4"});
  AddRow("c", "Area", {"5", "6"});
  AddRow("d", "Area", {"7", "8"});
  Rows().RecalculateFrom(1);
  ASSERT_EQ(Result("a"), "2");
  // Set by hand, so that the reset can be seen to clear it.
  Rows().Items(2)->Failed = true;

  messages.Answer = false;
  // The plain click marks nothing and the Ctrl+click marks row 3 and makes it current. With row 2
  // made current again, the reset must cover row 2 as the current row and row 3 as the marked one.
  Play(c, "p2 c3");
  c.SetCurrentRow(2);
  // Run reports true even when the user answers no: the command was carried out as far as the
  // question.
  ASSERT_TRUE(c.Run(scResetCalculations));
  EXPECT_EQ(messages.Shown,
            std::vector<std::string>{"Reset calculation(s) parameters to default values?"});
  EXPECT_EQ(Rows().Items(2)->ParamText(1), "3") << "no: nothing changes";

  messages.Answer = true;
  ASSERT_TRUE(c.Run(scResetCalculations));
  for (int32_t r : {2, 3}) {
    const TCalculation& row = *Rows().Items(r);
    EXPECT_EQ(row.ParamText(1), "10") << r;
    EXPECT_EQ(row.ParamText(2), "20") << r;
    EXPECT_EQ(row.ParamTokens->Item(1).Operand.Kind, vkString) << "the evaluated value is cleared";
    EXPECT_EQ(row.ResultText, "");
    EXPECT_FALSE(row.Failed);
    // The reset does not calculate: the new parameters would give 10 * 20 = 200, but the row shows
    // "0" until it is calculated again.
    EXPECT_EQ(row.GetResultText(), "0");
  }
  EXPECT_EQ(Rows().Items(1)->ParamText(1), "1") << "neither marked nor current";
  EXPECT_EQ(Result("a"), "2");
  EXPECT_EQ(Rows().Items(4)->ParamText(1), "7");
}

TEST_F(SheetControllerTest, ResetLeavesARowWithoutItsExpressionAndParametersWithoutANamesake) {
  TSheetController& c = Open(0);
  expression->ParamTokens->Item(1).Value.SetString("10");
  expression->ParamTokens->Item(2).Value.SetString("20");
  AddRow("a", "Area", {"1", "2"});
  AddRow("gone", "Area", {"3", "4"});
  // Both the name and the pointer are changed, so the row has no expression to take defaults from,
  // and its parameters and result must stay.
  Rows().Items(2)->ExpressionName = "Missing";
  Rows().Items(2)->Expression = nullptr;
  Rows().Items(2)->ResultText = "12";
  // The expression's first parameter was renamed since the row was made.
  expression->ParamTokens->Item(1).Name = "W2";
  // Both rows are marked, so the reset reaches each of them, and what stays unchanged was left
  // alone on purpose.
  Play(c, "c1 c2");
  ASSERT_TRUE(c.Run(scResetCalculations));
  EXPECT_EQ(Rows().Items(1)->ParamText(1), "1") << "no parameter of that name";
  EXPECT_EQ(Rows().Items(1)->ParamText(2), "20");
  EXPECT_EQ(Rows().Items(2)->ParamText(1), "3");
  EXPECT_EQ(Rows().Items(2)->ResultText, "12");
}

TEST_F(SheetControllerTest,
       SetDefaultOptionsRestoresTheWholeFormatOfTheMarkedRowsAndTheCurrentOne) {
  TSheetController& c = Open(4);
  for (int32_t r = 1; r <= 4; ++r) {
    TCalcFormat& f = Rows().Items(r)->Format;
    // The first value is the colour, the second the font style. Row 2 keeps these settings to the
    // end, which shows that only the chosen rows are restored.
    f.Columns[0] = {0x00FF00, 3};
    f.Columns[2].Colour = 0xFF0000;
    f.Digits = 7;
  }
  // Rows 1 and 3 are marked and row 4 is made current afterwards, which leaves row 2 as the only
  // one outside the command.
  Play(c, "c1 c3");
  c.SetCurrentRow(4);
  ASSERT_TRUE(c.Run(scSetDefaultOptions));
  const TCalcFormat& d = DefaultCalcFormat();
  for (int32_t r : {1, 3, 4}) {
    const TCalcFormat& f = Rows().Items(r)->Format;
    EXPECT_EQ(f.Columns[0].Colour, d.Columns[0].Colour) << r;
    EXPECT_EQ(f.Columns[0].FontStyle, d.Columns[0].FontStyle) << r;
    EXPECT_EQ(f.Columns[1].FontStyle, d.Columns[1].FontStyle) << r;
    EXPECT_EQ(f.Columns[2].Colour, d.Columns[2].Colour) << r;
    EXPECT_EQ(f.Digits, d.Digits) << r;
  }
  EXPECT_EQ(Rows().Items(2)->Format.Columns[0].Colour, 0x00FF00);
  EXPECT_EQ(Rows().Items(2)->Format.Digits, 7);
}

// ---- the header
// --------------------------------------------------------------------------------------

TEST_F(SheetControllerTest, TheHeaderTakesTheLastProblemsWidthsAndGivesThemToEveryProblem) {
  TProblem* first = AddProblem("First", "");
  TProblem* last = AddProblem("Last", "");
  const int32_t loaded[3] = {11, 22, 33};
  std::copy(loaded, loaded + 3, last->Rows.HeaderWidths);
  // Made only after the widths are in place, because the controller takes them over when it is
  // constructed.
  TSheetController c(w);
  EXPECT_EQ(std::vector<int32_t>(c.HeaderWidths, c.HeaderWidths + 3),
            (std::vector<int32_t>{11, 22, 33}));
  // The change stays in the controller until StoreHeaderWidths copies all three widths out.
  // "First" then gets 22 and 33 as well, which only "Last" had been given.
  c.HeaderWidths[0] = 99;
  c.StoreHeaderWidths();
  for (TProblem* p : {first, last})
    EXPECT_EQ(std::vector<int32_t>(p->Rows.HeaderWidths, p->Rows.HeaderWidths + 3),
              (std::vector<int32_t>{99, 22, 33}));
}

} // namespace
} // namespace torvan::test
