// The values window without a display: loading a row, storing and
// recalculating, the display modes, stepping through the row's own list,
// the quick new row, reset, the evaluation in place, drops, and the rules
// of closing, with the last window standing in for a hidden main window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/values_controller.h"
#include "tests/workspace/fixture.h"
#include "workspace/settings.h"

namespace torvan::test {
namespace {

using ::testing::ElementsAre;

// Stands in for the window. Calls whose order or number matters go into Calls as text; captions,
// panels, modes and the memo overwrite one field each, so a check reads the latest state and a new
// panel text adds no entry to Calls.
class FakeView final : public IValuesView {
 public:
  TValuesController* Controller = nullptr;
  std::vector<std::string> Calls;
  std::string Caption, Result, Panel, PanelHint, Memo;
  bool Prev = false, Next = false, ModeButtons = false, OutputPage = false;
  int16_t Mode = -1;
  // The numbers are in the order the row stores them: top, left, width, height and the width of
  // the first column. Storing {5, 6, 250, 180, 70} in a row therefore opens its window with a
  // width of 250.
  TValuesGeometry Place{10, 20, 300, 200, 90};

  void ShowRows() override { Calls.push_back("rows"); }
  void ShowValue(int32_t row) override { Calls.push_back("value " + std::to_string(row)); }
  void ShowCaption(const std::string& caption, const std::string& result) override {
    Caption = caption;
    Result = result;
  }
  void ShowNamePanel(const std::string& text, const std::string& hint) override {
    Panel = text;
    PanelHint = hint;
  }
  void ShowNavButtons(bool prev, bool next) override {
    Prev = prev;
    Next = next;
  }
  void ShowMode(int16_t mode, bool visible) override {
    Mode = mode;
    ModeButtons = visible;
  }
  void ShowOutputPage(bool show) override { OutputPage = show; }
  void EditAt(int32_t row, int32_t position) override {
    Calls.push_back("edit " + std::to_string(row) + " at " + std::to_string(position));
  }
  void SetMemoText(const std::string& text) override { Memo = text; }
  std::string MemoText() const override { return Memo; }
  void MemoAppend(const std::string& text, bool newLine) override {
    Memo += text + (newLine ? "\r\n" : "");
  }
  void MemoClear() override { Memo.clear(); }
  TValuesGeometry Geometry() const override { return Place; }
  void ApplyGeometry(const TValuesGeometry& g) override {
    Place = g;
    Calls.push_back("geometry");
  }
  // Closing runs inside this call, so the row is already unlinked and its place stored when Exit
  // or Save returns, and no event loop is needed to check that.
  void CloseView() override {
    Calls.push_back("close");
    Controller->Closing();
  }
};

// A window: its view and controller together.
struct Window {
  // View has to stay above Controller: members are built in this order, and the controller's
  // constructor is handed the view. The way back is set in the constructor body, when both exist.
  FakeView View;
  TValuesController Controller;
  Window(TWorkspace& w, TValuesEnvironment& env) : Controller(w, env, View) {
    View.Controller = &Controller;
  }
};

// The windows of a test share one workspace and one environment. The main window is just the flag
// mainVisible and a log of the calls that would show, hide or close it.
class ValuesControllerTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddExpression("Add", "extern(a, b); a + b", true);
    AddExpression("Text", "extern(s); s");
    AddExpression("Dflt", "extern(a = 5, b); a * 10 + b", true);
    env.MainWindowVisible = [this] { return mainVisible; };
    env.SetMainWindowVisible = [this](bool v) {
      mainVisible = v;
      mainCalls.push_back(v ? "show main" : "hide main");
    };
    env.CloseMainWindow = [this] {
      mainCalls.push_back("close main");
      return mainCloses;
    };
    // Both settings start away from what the closing tests expect, so the 0 and the 2 checked
    // there must have been written on closing.
    CFG().MainWindowVisible = 1;
    CFG().ValuesCalcIndex = 0;
  }
  // The window lives on the heap because view, controller and row point at one another; moving the
  // object would leave those pointers behind.
  std::unique_ptr<Window> Open(TCalculation* row) {
    auto window = std::make_unique<Window>(w, env);
    window->Controller.Open(*row);
    return window;
  }

  TValuesEnvironment env;
  bool mainVisible = true;
  bool mainCloses = true;
  std::vector<std::string> mainCalls;
};

// The row is the middle one of three, so both directions are open. Its empty first value counts as
// 0, which gives 0 + 3 = 3, and display mode 1 writes that as $3.
TEST_F(ValuesControllerTest, LoadsTheRowWithEmptyValuesAsZero) {
  AddRow("first", "Add", {"1", "2"});
  TCalculation* row = AddRow("sum", "Add", {"", "3"});
  AddRow("last", "Text", {"'x'"});
  row->OutputText = "earlier output";
  row->Format.OutputToMemo = 1;
  row->DisplayMode = 1;
  StoreGeometry(*row, {5, 6, 250, 180, 70});
  Rows().RecalculateFrom(1);

  auto window = Open(row);
  const FakeView& v = window->View;
  ASSERT_EQ(window->Controller.Rows().size(), 2u);
  EXPECT_EQ(window->Controller.Rows()[0].Name, "a");
  EXPECT_EQ(window->Controller.Rows()[0].Value, "0");
  EXPECT_EQ(window->Controller.Rows()[1].Value, "3");
  EXPECT_EQ(v.Caption, "sum=" + row->GetResultText().str());
  EXPECT_EQ(v.Result, "$3"); // the window's mode: hexadecimal
  EXPECT_EQ(v.Mode, 1);
  EXPECT_TRUE(v.ModeButtons);
  EXPECT_TRUE(v.Prev);
  EXPECT_TRUE(v.Next);
  EXPECT_TRUE(v.OutputPage);
  EXPECT_EQ(v.Memo, "earlier output");
  EXPECT_EQ(v.Place.Width, 250);
  // A calculated row shows its description, the whole text as the hint.
  EXPECT_EQ(v.Panel, "Add");
  EXPECT_EQ(v.PanelHint, "Add = [ extern(a, b); a + b ]");
  EXPECT_EQ(row->ResultWindow, &window->Controller);
  EXPECT_EQ(env.OpenWindows, 1);

  // A text expression shows no mode buttons.
  auto text = Open(Rows().Items(3));
  EXPECT_FALSE(text->View.ModeButtons);
  auto fresh = Open(AddRow("fresh", "Text", {"'y'"}));
  EXPECT_EQ(fresh->View.Panel, "Text = [ extern(s); s ]") << "not calculated yet";
  EXPECT_EQ(fresh->View.PanelHint, "");
  // Row 3 was the last when its window opened. Adding row 4 must enable Next there without
  // reopening the window.
  EXPECT_TRUE(text->View.Next);
  EXPECT_FALSE(fresh->View.Next);
  EXPECT_EQ(env.OpenWindows, 3);
}

// The rows first give 2, 3 and 103. Exec stores 10 in x and runs from x onwards: 10 + 2 = 12, then
// 12 + 100 = 112.
TEST_F(ValuesControllerTest, RecalculatesTheRowAndTheRowsAfterIt) {
  TCalculation* before = AddRow("before", "Add", {"1", "1"});
  TCalculation* x = AddRow("x", "Add", {"1", "2"});
  TCalculation* after = AddRow("after", "Add", {"x", "100"});
  Rows().RecalculateFrom(1);
  before->SetParamText(1, "50"); // not recalculated: it lies before the row
  auto window = Open(x);
  // Parameters are numbered from 1 here and in ParamText, while the controller's Rows() is indexed
  // from 0.
  window->Controller.SetValue(1, "10");
  window->Controller.Exec();
  EXPECT_EQ(x->ParamText(1), "10");
  EXPECT_EQ(Result("x"), "12");
  EXPECT_EQ(Result("after"), "112");
  // The row already holds the 50, so a run that began at row 1 would turn this 2 into 51.
  EXPECT_EQ(Result("before"), "2");
  EXPECT_EQ(window->View.Caption, "x=12");
  (void)after;

  // Storing without a run keeps the results.
  window->Controller.SetValue(2, "5");
  // False leaves out the run: the 5 reaches the row, but the result stays 12 where a run would
  // give 15.
  window->Controller.Recalculate(false);
  EXPECT_EQ(x->ParamText(2), "5");
  EXPECT_EQ(Result("x"), "12");
}

// 250 + 5 = 255, shown as $FF in mode 1 and #11111111 in mode 2. SetMode changes the window alone;
// the row takes the mode over when the values are stored, with or without a run.
TEST_F(ValuesControllerTest, TheModeIsStoredOnlyByARecalculation) {
  TCalculation* x = AddRow("x", "Add", {"250", "5"});
  x->Calculate();
  auto window = Open(x);
  window->Controller.SetMode(1);
  EXPECT_EQ(window->View.Result, "$FF");
  window->Controller.SetMode(2);
  EXPECT_EQ(window->View.Result, "#11111111");
  EXPECT_EQ(x->DisplayMode, 0);
  // A list change shows the window's mode, not the row's.
  Rows().Changed();
  EXPECT_EQ(window->View.Result, "#11111111");
  window->Controller.SetMode(1);
  window->Controller.Exit();
  EXPECT_EQ(x->DisplayMode, 0) << "Hex and Close leave the row's mode";

  auto again = Open(x);
  again->Controller.SetMode(1);
  again->Controller.Recalculate(false);
  EXPECT_EQ(x->DisplayMode, 1);
}

// The window follows the list its row belongs to, not the problem on the sheet. A step stores the
// values, then moves to the neighbour and closes the window that row already had.
TEST_F(ValuesControllerTest, StepsThroughTheRowsOwnListWhateverProblemIsCurrent) {
  TCalculation* a = AddRow("a", "Add", {"1", "2"});
  TCalculation* b = AddRow("b", "Add", {"3", "4"});
  ASSERT_TRUE(w.Problems.Add(new TProblem("Other", "")));
  TProblem* other = w.Problems.Items(w.Problems.IndexOfName("Other"));
  // Three rows against two in the window's own list: counting the rows of the current problem
  // would leave Next enabled on b and allow a step beyond it.
  for (const char* name : {"o1", "o2", "o3"})
    ASSERT_TRUE(other->Rows.Add(new TCalculation(name, w.Expressions.Items(1))));
  // Taken before the current problem changes, so the last check reads the window's list whichever
  // one is current by then.
  TCalculations& own = Rows();

  auto window = Open(a);
  EXPECT_FALSE(window->View.Prev) << "Prev on the first row is disabled";
  auto onB = Open(b);
  w.Problems.SetCurrent("Other"); // the sheet shows another problem now
  window->Controller.SetValue(1, "7");
  EXPECT_TRUE(window->Controller.Step(true));
  EXPECT_EQ(a->ParamText(1), "7") << "stored before moving";
  EXPECT_EQ(window->Controller.Calculation(), b);
  EXPECT_EQ(b->ResultWindow, &window->Controller);
  EXPECT_THAT(onB->View.Calls, ::testing::Contains("close")) << "b's own window closes";
  EXPECT_EQ(env.OpenWindows, 1);
  EXPECT_FALSE(window->View.Next) << "b is the last of its own list (Other has 3 rows)";
  EXPECT_FALSE(window->Controller.Step(true));
  EXPECT_TRUE(window->Controller.Step(false));
  EXPECT_EQ(window->Controller.Calculation(), a);
  EXPECT_EQ(b->ResultWindow, nullptr);

  // Recalculation from the window works on its own list too.
  w.Problems.SetCurrent("Other");
  window->Controller.SetValue(2, "20");
  window->Controller.Exec();
  EXPECT_EQ(own.Items(1)->GetResultText(), "27");
}

// The new row goes right behind its source as Add2, pushing b to row 3, and the window moves to
// it. When nothing can be made, the window must not move to a neighbour.
TEST_F(ValuesControllerTest, NewMovesOnlyToARowItMade) {
  TCalculation* a = AddRow("Add1", "Add", {"1", "2"});
  AddRow("b", "Add", {"3", "4"});
  auto window = Open(a);
  EXPECT_TRUE(window->Controller.NewCalculation());
  ASSERT_EQ(Rows().Count(), 3);
  EXPECT_EQ(Order(), "Add1 Add2 b");
  EXPECT_EQ(window->Controller.Calculation(), Rows().Items(2));

  // No expression to copy: nothing is made, and the window stays.
  TCalculation* here = Rows().Items(2);
  here->ExpressionName = "Gone";
  here->Expression = nullptr;
  EXPECT_FALSE(window->Controller.NewCalculation());
  EXPECT_EQ(Rows().Count(), 3);
  EXPECT_EQ(window->Controller.Calculation(), here);
}

// The first parameter declares 5 and gets it; the second declares nothing and gets 0. Each call
// asks again, and a refusal returns false with the values untouched.
TEST_F(ValuesControllerTest, ResetAsksThenPutsTheDeclaredDefaults) {
  TCalculation* row = AddRow("d", "Dflt", {"1", "2"});
  auto window = Open(row);
  messages.Answer = false;
  EXPECT_FALSE(window->Controller.Reset());
  EXPECT_EQ(window->Controller.Rows()[0].Value, "1");
  messages.Answer = true;
  EXPECT_TRUE(window->Controller.Reset());
  EXPECT_THAT(messages.Shown, ElementsAre("Clear values?", "Clear values?"));
  EXPECT_EQ(window->Controller.Rows()[0].Value, "5");
  EXPECT_EQ(window->Controller.Rows()[1].Value, "0");
  EXPECT_EQ(row->ParamText(1), "1") << "the row changes only when stored";
}

// Row t stands second, so it may use early, which is 20 + 1 = 21, but not late. A text result is
// written back as a literal, so the value can be evaluated again with the same outcome.
TEST_F(ValuesControllerTest, EvaluatesInPlaceSeeingOnlyEarlierRows) {
  AddRow("early", "Add", {"20", "1"});
  TCalculation* row = AddRow("t", "Text", {"1+1"});
  AddRow("late", "Add", {"1", "1"});
  Rows().RecalculateFrom(1);
  auto window = Open(row);
  TValuesController& c = window->Controller;
  // The last two values already have the form that the evaluation writes and come back unchanged:
  // an apostrophe calls for double quotes, a line break for CHR.
  const struct {
    const char* Value;
    const char* Becomes;
  } cases[] = {
      {"1+1", "2"},
      {"'ab' & 'c'", "'abc'"},
      {"early * 2", "42"},
      {"\"it's\"", "\"it's\""},
      {"'a' & CHR(13) & CHR(10) & 'b'", "'a' & CHR(13) & CHR(10) & 'b'"},
  };
  for (const auto& k : cases) {
    c.SetValue(1, k.Value);
    EXPECT_TRUE(c.EvaluateInPlace(1)) << k.Value;
    EXPECT_EQ(c.Rows()[0].Value, k.Becomes) << k.Value;
  }
  EXPECT_EQ(messages.Shown.front(), "Calculate parameter expression and replace it with result?");

  // A later row is no name here: the error shows, the editor opens at its
  // place, and the value stays.
  window->View.Calls.clear();
  c.SetValue(1, "late + 1");
  EXPECT_FALSE(c.EvaluateInPlace(1));
  EXPECT_EQ(c.Rows()[0].Value, "late + 1");
  EXPECT_NE(window->View.Panel.find("late"), std::string::npos) << window->View.Panel;
  // Calls was emptied before, so a single entry means the rows were not shown again; the editor
  // alone was opened.
  ASSERT_EQ(window->View.Calls.size(), 1u);
  EXPECT_EQ(window->View.Calls[0].rfind("edit 1 at ", 0), 0u);
  // Rows are numbered from 1, so 0 names none: a failed evaluation must not leave its row behind
  // as the current one.
  EXPECT_EQ(Rows().CurrentRow, 0);

  messages.Answer = false;
  c.SetValue(1, "2+2");
  EXPECT_FALSE(c.EvaluateInPlace(1));
  EXPECT_EQ(c.Rows()[0].Value, "2+2");
}

// A drop appends the operator and the name to the old value, and a name with a blank is put in
// backquotes.
TEST_F(ValuesControllerTest, DropsUseTheLastOperatorAndNeedARow) {
  TCalculation* row = AddRow("x", "Add", {"2", "3"});
  auto window = Open(row);
  TValuesController& c = window->Controller;
  EXPECT_TRUE(c.Drop(1, "my calc"));
  EXPECT_EQ(c.Rows()[0].Value, "2`my calc`") << "no operator at first";
  c.SetOperator("+");
  c.SetValue(1, "2");
  EXPECT_TRUE(c.Drop(1, "my calc"));
  EXPECT_EQ(c.Rows()[0].Value, "2+`my calc`");
  // R replaces the old value instead of extending it: the 3 disappears and y stands alone,
  // unquoted because it has no blank.
  c.SetOperator("R");
  EXPECT_TRUE(c.Drop(9, "y")); // below the grid: the last row
  EXPECT_EQ(c.Rows()[1].Value, "y");

  auto* bare = new TCalculation("bare", nullptr);
  ASSERT_TRUE(Rows().Add(bare));
  auto none = Open(bare);
  EXPECT_FALSE(none->Controller.Drop(1, "x")) << "no parameter row to drop on";
}

// Exit and Save both end in Closing, which stores the place and unlinks the row. Save stores the
// values before that; Exit drops them.
TEST_F(ValuesControllerTest, ClosingStoresThePlaceAndLetsGoOfTheRow) {
  TCalculation* row = AddRow("x", "Add", {"1", "2"});
  auto window = Open(row);
  window->View.Place = {11, 22, 333, 144, 55};
  window->Controller.SetValue(1, "9");
  window->Controller.Exit();
  EXPECT_EQ(row->ParamText(1), "1") << "Close stores nothing";
  EXPECT_EQ(row->ResultWindow, nullptr);
  const int16_t* words = row->Format.Words;
  EXPECT_THAT(std::vector<int16_t>(words, words + 5), ElementsAre(11, 22, 333, 144, 55));
  EXPECT_EQ(env.OpenWindows, 0);
  EXPECT_TRUE(mainCalls.empty()) << "a visible main window stays as it is";

  auto saved = Open(row);
  EXPECT_EQ(saved->View.Place.Width, 333) << "reopens where it was";
  saved->Controller.SetValue(1, "9");
  saved->Controller.Save();
  EXPECT_EQ(row->ParamText(1), "9");
  EXPECT_THAT(saved->View.Calls, ::testing::Contains("close"));
}

// The first Exit leaves a window open and must not touch the program; the second ends it. The
// hidden flag, the row number and the row's problem are recorded for the next start.
TEST_F(ValuesControllerTest, TheLastWindowOfAHiddenMainWindowEndsTheProgram) {
  AddRow("a", "Add", {"1", "2"});
  TCalculation* b = AddRow("b", "Add", {"3", "4"});
  ASSERT_TRUE(w.Problems.Add(new TProblem("Other", "")));
  auto one = Open(Rows().Items(1));
  auto two = Open(b);
  TCalculations& own = Rows();
  // With Other current, closing has to bring the row's own problem back, since the index 2 means
  // nothing without its list.
  w.Problems.SetCurrent("Other");
  mainVisible = false;

  one->Controller.Exit();
  EXPECT_TRUE(mainCalls.empty()) << "another window is still open";
  two->Controller.Exit();
  EXPECT_THAT(mainCalls, ElementsAre("close main"));
  EXPECT_EQ(CFG().MainWindowVisible, 0);
  EXPECT_EQ(CFG().ValuesCalcIndex, 2);
  EXPECT_EQ(w.Problems.CurrentCalculations(), &own) << "the next start finds the row";

  // A main window that refuses to close (a debug run) shows instead.
  mainCalls.clear();
  // mainVisible is still false and the setting is 0 from the first close, so a refused close has
  // to turn both back.
  mainCloses = false;
  auto three = Open(b);
  three->Controller.Exit();
  EXPECT_THAT(mainCalls, ElementsAre("close main", "show main"));
  EXPECT_EQ(CFG().MainWindowVisible, 1);
  EXPECT_TRUE(mainVisible);
}

// Replace passes the window on to the copy and frees the old row, so b must not be used after it.
// A deletion has no successor, and the window lets go and closes.
TEST_F(ValuesControllerTest, ARowFreedOrReplacedUnderTheWindow) {
  AddRow("a", "Add", {"1", "2"});
  TCalculation* b = AddRow("b", "Add", {"3", "4"});
  auto window = Open(b);
  auto* copy = static_cast<TCalculation*>(b->Clone());
  copy->Format.Digits = 4;
  ASSERT_TRUE(Rows().Replace(copy, 2));
  EXPECT_EQ(window->Controller.Calculation(), copy);
  window->Controller.SetValue(1, "30");
  window->Controller.Exec();
  EXPECT_EQ(Result("b"), "34");

  // Deleted with the main window hidden: the program must not end in the
  // middle of the deletion, and must not stay without a window.
  mainVisible = false;
  Rows().Delete(2);
  EXPECT_EQ(window->Controller.Calculation(), nullptr);
  EXPECT_FALSE(window->Controller.IsOpen());
  EXPECT_THAT(mainCalls, ElementsAre("show main"));
  EXPECT_EQ(CFG().MainWindowVisible, 1);
}

TEST_F(ValuesControllerTest, OptionsFollowTheRowThatStandsAfterwards) {
  TCalculation* row = AddRow("x", "Add", {"1", "2"});
  auto window = Open(row);
  EXPECT_FALSE(window->Controller.Options()) << "no dialog yet";
  // The row has no window at this point, so Replace has none to pass on. The returned copy is what
  // leads the controller to the new row; r is freed by then.
  env.CalculationOptions = [this](TCalculation* r) -> TCalculation* {
    EXPECT_EQ(r->ResultWindow, nullptr) << "unlinked while the dialog runs";
    auto* copy = static_cast<TCalculation*>(r->Clone());
    copy->Format.OutputToMemo = 1;
    EXPECT_TRUE(Rows().Replace(copy, 1));
    return copy;
  };
  EXPECT_TRUE(window->Controller.Options());
  EXPECT_EQ(window->Controller.Calculation(), Rows().Items(1));
  EXPECT_EQ(Rows().Items(1)->ResultWindow, &window->Controller);
  EXPECT_TRUE(window->View.OutputPage);
}

} // namespace
} // namespace torvan::test
