// The debugger window's logic through a recording view: what it shows of a
// code, the marks of the code view, breakpoints in and out of a debug
// session, the commands of a stop driven through real debug runs, the
// watch list and the window's section of the data file.
#include <deque>
#include <memory>

#include "app/debugger_model.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"
#include "tests/app/app_fixture.h"
#include "workspace/calc_sheet.h"
#include "workspace/debug_run.h"

namespace torvan::test {
namespace {

struct FakeDebuggerWindow : IDebuggerWindowView {
  std::string caption;
  bool runActions = false;
  std::string text;
  int32_t reloads = 0;
  int32_t gotoLine = 0;
  int32_t rehighlights = 0;
  int32_t currentRow = 0;
  int32_t editorRow = -1;
  int32_t editorCaret = -1;
  int32_t shown = 0;
  TDebuggerSection geometry;
  // What the user does at each stop; a stop with nothing left runs on.
  std::deque<std::function<void()>> commands;
  struct TStopSeen {
    std::string Caption;
    int32_t Line;
    std::vector<std::string> Results;
  };
  std::vector<TStopSeen> stops;
  TDebuggerModel* model = nullptr;

  void SetCaption(std::string_view c) override { caption = c; }
  void EnableRunActions(bool on) override { runActions = on; }
  void SetSourceText(std::string_view t) override {
    text = t;
    ++reloads;
  }
  void GotoLine(int32_t line) override { gotoLine = line; }
  void Rehighlight() override { ++rehighlights; }
  void ShowWatches() override {}
  void ShowWatchResult(int32_t) override {}
  int32_t CurrentWatchRow() const override { return currentRow; }
  void SetCurrentWatchRow(int32_t row) override { currentRow = row; }
  bool WatchEditorOpenOn(int32_t row) const override { return row == editorRow; }
  void SetWatchEditorCaret(int32_t position) override { editorCaret = position; }
  void ShowWindow() override { ++shown; }
  void WaitForCommand(const std::function<bool()>& done) override {
    TStopSeen stop{caption, model->CurrentLine(), {}};
    for (const TWatchRow& row : model->Watches())
      stop.Results.push_back(row.Result.str());
    stops.push_back(stop);
    if (commands.empty()) {
      model->Run();
    } else {
      auto command = commands.front();
      commands.pop_front();
      command();
    }
    EXPECT_TRUE(done()) << "a command leaves the local loop";
  }
  void GetGeometry(TDebuggerSection& s) const override {
    s.Top = geometry.Top;
    s.Left = geometry.Left;
    s.Width = geometry.Width;
    s.Height = geometry.Height;
    s.WatchPanelHeight = geometry.WatchPanelHeight;
  }
  void SetGeometry(const TDebuggerSection& s) override {
    geometry.Top = s.Top;
    geometry.Left = s.Left;
    geometry.Width = s.Width;
    geometry.Height = s.Height;
    geometry.WatchPanelHeight = s.WatchPanelHeight;
  }
};

constexpr const char* kScratch = "a := 1;\r\nb := a + 1;\r\nb * 10";

class DebuggerModel : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    model = std::make_unique<TDebuggerModel>(w, view);
    view.model = model.get();
    model->InstallBreakHook();
    StopRequest.Reset();
  }
  void TearDown() override {
    model.reset();
    for (TCodes* c : codes)
      TCodes::Dispose(c);
    StopRequest.Reset();
    VMStack.Reset();
    AppTest::TearDown();
  }
  TCodes* Compile(const std::string& source, const std::string& name = "Scratchpad") {
    TCodes* c = CompileCode(source, name, 0, true, false, {}, 0, GetCalculationValue,
                            &CalculationValueNames());
    codes.push_back(c);
    return c;
  }
  // A debug run of `code` as the frame starts one; the result text, or
  // the error's message.
  std::string DebugRun(TCodes& code) {
    std::string result;
    try {
      debug.RunDebugged(&code, [&] { result = code.RunToText(nullptr, 0, 0).str(); });
    } catch (const TError& e) {
      result = e.Message();
    }
    VMStack.Reset();
    return result;
  }

  TDebug debug;
  FakeDebuggerWindow view;
  std::unique_ptr<TDebuggerModel> model;
  std::vector<TCodes*> codes;
};

TEST_F(DebuggerModel, ShownCodeOutsideASessionIsInactiveWithTheRunActionsOff) {
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  EXPECT_EQ(view.caption, "Scratchpad (Inactive)");
  EXPECT_FALSE(view.runActions);
  EXPECT_EQ(view.text, kScratch);
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(model->CurrentLine(), 0);

  // The same code again keeps the text (and the view's scroll position);
  // another code reloads.
  view.gotoLine = -1;
  model->ShowCodeAndWindow(*code);
  EXPECT_EQ(view.reloads, 1);
  EXPECT_EQ(view.gotoLine, -1);
  TCodes* other = Compile("1 + 1", "Other");
  model->ShowCodeAndWindow(*other);
  EXPECT_EQ(view.reloads, 2);
  EXPECT_EQ(view.caption, "Other (Inactive)");
}

TEST_F(DebuggerModel, LineInfoComesFromTheLineTable) {
  TCodes* code = Compile("a := 1; b := 2;\r\n\r\nc := a + b;\r\nc");
  model->ShowCodeAndWindow(*code);
  struct {
    int32_t Line;
    bool CanHold;
  } cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, false}, {0, false}};
  for (const auto& c : cases) {
    bool canHold = !c.CanHold;
    int32_t mode = -1;
    model->LineInfo(c.Line, canHold, mode);
    EXPECT_EQ(canHold, c.CanHold) << c.Line;
    EXPECT_EQ(mode, 0) << c.Line;
  }
  // Two statements on one line: the mark belongs to the line's last record
  // (the compiler gives a line one record; the rule holds either way).
  TDebugInfo& info = *code->DebugInfo;
  std::vector<int32_t> lineOne;
  for (int32_t i = 1; i <= info.Count(); ++i)
    if (info.Item(i).Line == 1) lineOne.push_back(i);
  ASSERT_FALSE(lineOne.empty());
  model->GutterClick(1);
  for (int32_t i : lineOne)
    EXPECT_EQ(info.Item(i).Breakpoint, i == lineOne.back() ? 1 : 0);
  bool canHold = false;
  int32_t mode = 0;
  model->LineInfo(1, canHold, mode);
  EXPECT_EQ(mode, 1);

  // A line that cannot hold a break: nothing changes.
  model->GutterClick(2);
  model->LineInfo(2, canHold, mode);
  EXPECT_FALSE(canHold);
  EXPECT_EQ(mode, 0);
  for (int32_t i = 1; i <= info.Count(); ++i)
    EXPECT_EQ(info.Item(i).Breakpoint, i == lineOne.back() ? 1 : 0) << i;

  model->GutterClick(1);
  model->LineInfo(1, canHold, mode);
  EXPECT_EQ(mode, 0);
}

// A gutter click outside a debug session only marks the line: the code may
// be running normally at that moment, and must not meet a break.
TEST_F(DebuggerModel, GutterClickOutsideASessionLeavesTheCodeRunnable) {
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  EXPECT_TRUE(code->DebugInfo->HasBreakpoint(2, false));
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "20");
  // The next debug run stops there.
  EXPECT_EQ(DebugRun(*code), "20");
  ASSERT_EQ(view.stops.size(), 1u);
  EXPECT_EQ(view.stops[0].Line, 2);
  EXPECT_EQ(view.stops[0].Caption, "Scratchpad (active)");
}

TEST_F(DebuggerModel, StepOverRunAndTheCaptions) {
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  view.commands = {[&] {
                     EXPECT_TRUE(view.runActions);
                     EXPECT_TRUE(model->Stopped());
                     EXPECT_EQ(RunState().Debug->State, 2);
                     int32_t mode = 0;
                     bool canHold = false;
                     model->LineInfo(2, canHold, mode);
                     EXPECT_EQ(mode, 2);
                     model->StepOver();
                     EXPECT_EQ(view.caption, "Running");
                     EXPECT_FALSE(view.runActions);
                     EXPECT_EQ(RunState().Debug->State, 1);
                   },
                   [&] { model->Run(); }};
  EXPECT_EQ(DebugRun(*code), "20");
  ASSERT_EQ(view.stops.size(), 2u);
  EXPECT_EQ(view.stops[0].Line, 2);
  EXPECT_EQ(view.stops[1].Line, 3);
  EXPECT_EQ(view.stops[1].Caption, "Scratchpad (active)");
  // The run ended: the window shows the code inactive, the actions off.
  model->ShowCode();
  EXPECT_EQ(view.caption, "Scratchpad (Inactive)");
  EXPECT_FALSE(view.runActions);
  EXPECT_EQ(model->CurrentLine(), 0);
}

TEST_F(DebuggerModel, TraceIntoStopsInALibraryFunction) {
  TFunction* f = AddFunction("Twice", "extern(x);\r\ny := x * 2;\r\ny");
  f->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded);
  ASSERT_NE(f->Code, nullptr);
  TCodes* code = Compile("a := 1;\r\nb := Twice(a);\r\nb * 10");
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  std::string caption;
  view.commands = {[&] { model->TraceInto(); },
                   [&] {
                     caption = view.caption;
                     EXPECT_EQ(model->Code(), f->Code);
                     model->Run();
                   }};
  EXPECT_EQ(DebugRun(*code), "20");
  EXPECT_EQ(caption, "Function Twice (active)");
}

TEST_F(DebuggerModel, StopPostsTheTerminateModeBeforeTheFlagAndEndsTheRun) {
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  view.commands = {[&] {
    model->Stop();
    EXPECT_TRUE(StopRequest.Pending());
    EXPECT_EQ(StopRequest.Mode(), smDebuggerTerminate);
  }};
  EXPECT_EQ(DebugRun(*code), "(RT) Terminated by user - Line 2");
  EXPECT_FALSE(StopRequest.Pending());
  EXPECT_FALSE(TDebug::SessionActive());
}

// Closing the window while stopped asks first; Yes ends the local loop and
// the run, No keeps both.
TEST_F(DebuggerModel, ClosingWhileStoppedTerminatesAndLeavesTheLoop) {
  EXPECT_TRUE(model->CloseQuery()) << "no session: the window simply closes";
  EXPECT_TRUE(messages.Shown.empty());
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  view.commands = {[&] {
    messages.Answer = false;
    EXPECT_FALSE(model->CloseQuery());
    EXPECT_FALSE(model->Running());
    messages.Answer = true;
    EXPECT_TRUE(model->CloseQuery());
  }};
  EXPECT_EQ(DebugRun(*code), "(RT) Terminated by user - Line 2");
  EXPECT_EQ(messages.Shown,
            (std::vector<std::string>{"Terminate debugging?", "Terminate debugging?"}));
}

TEST_F(DebuggerModel, ADisposedCodeIsForgottenButItsTextStays) {
  TCodes* code = Compile(kScratch);
  model->ShowCodeAndWindow(*code);
  model->GutterClick(2);
  codes.clear();
  TCodes::Dispose(code);
  EXPECT_EQ(model->Code(), nullptr);
  EXPECT_EQ(view.caption, "Scratchpad (Inactive)");
  EXPECT_EQ(view.text, kScratch);
  bool canHold = true;
  int32_t mode = 1;
  model->LineInfo(2, canHold, mode);
  EXPECT_FALSE(canHold);
  EXPECT_EQ(mode, 0);
  model->GutterClick(2); // ignored, nothing read
  // A new code, wherever it lands, is shown as new.
  TCodes* again = Compile(kScratch);
  model->ShowCodeAndWindow(*again);
  EXPECT_EQ(view.reloads, 2);
  EXPECT_FALSE(again->DebugInfo->HasBreakpoint(2, false));
}

// Clear all Breakpoints clears the marks as well as the handlers, in the
// expressions, the functions, the frame's slots and the shown code.
TEST_F(DebuggerModel, ClearAllBreakpointsClearsMarksEverywhere) {
  TExpression* e = AddExpression("E", "extern(x);\r\nx + 1", true);
  TFunction* f = AddFunction("Twice", "extern(x);\r\nx * 2");
  f->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded);
  e->Compile(cfExternalInterface);
  ASSERT_NE(e->Code, nullptr);
  ASSERT_NE(f->Code, nullptr);
  TCodes* slot = Compile("s := 1;\r\ns", "App");
  TCodes* shown = Compile(kScratch);
  model->FrameCodes = [&] { return std::vector<TCodes*>{nullptr, slot}; };
  std::vector<TCodes*> all = {e->Code, f->Code, slot, shown};
  for (TCodes* c : all)
    c->DebugInfo->SetBreakpoint(2, false, true);
  model->ShowCodeAndWindow(*shown);

  messages.Answer = false;
  model->ClearAllBreakpoints();
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Clear all breakpoints?"});
  for (TCodes* c : all)
    EXPECT_TRUE(c->DebugInfo->HasBreakpoint(2, false));

  messages.Answer = true;
  model->ClearAllBreakpoints();
  for (TCodes* c : all) {
    EXPECT_FALSE(c->DebugInfo->HasBreakpoint(2, false)) << c->DebugInfo->Title.str();
    // Handlers too: a normal run does not meet a break.
    EXPECT_EQ(c->RunToText(nullptr, 0, 0).str().find("xxDBG"), std::string::npos);
  }
  // The next debug run has no stop.
  EXPECT_EQ(DebugRun(*shown), "20");
  EXPECT_TRUE(view.stops.empty());
}

TEST_F(DebuggerModel, WatchesAtAStopSeeTheStoppedProgram) {
  TCodes* code =
      Compile("a := 1;\r\nfunction f(p);\r\nq := p + 5;\r\nq;\r\nend;\r\nb := f(a);\r\nb");
  model->ShowCodeAndWindow(*code);
  model->GutterClick(4);
  model->SetWatchExpression(0, "a * 3");
  model->InsertWatchRow();
  model->SetWatchExpression(1, "q");
  model->InsertWatchRow();
  model->SetWatchExpression(2, "nothing_known");
  model->InsertWatchRow(); // an empty row stays empty
  EXPECT_EQ(DebugRun(*code), "6");
  ASSERT_EQ(view.stops.size(), 1u);
  const auto& r = view.stops[0].Results;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], "3");
  EXPECT_EQ(r[1], "6");
  EXPECT_NE(r[2].find("nothing_known"), std::string::npos) << r[2];
  EXPECT_EQ(r[3], "");
}

TEST_F(DebuggerModel, EvaluateOutsideARunNamesEveryCalculation) {
  AddExpression("Twice", "extern(x); x * 2", true);
  AddRow("first", "Twice", {"21"});
  AddRow("second", "Twice", {"5"});
  Rows().RecalculateFrom(1);
  Rows().CurrentRow = 1;
  model->SetWatchExpression(0, "second + first");
  model->Evaluate();
  EXPECT_EQ(model->Watches()[0].Result, "52");
  EXPECT_EQ(Rows().CurrentRow, 1) << "the marker is put back";
}

TEST_F(DebuggerModel, AWatchErrorMovesTheOpenEditorsCaret) {
  model->SetWatchExpression(0, "1 +");
  view.editorRow = 1;
  model->Evaluate();
  EXPECT_EQ(view.editorCaret, -1) << "the editor is open on another row";
  view.editorRow = 0;
  model->Evaluate();
  EXPECT_GE(view.editorCaret, 0);
  EXPECT_FALSE(model->Watches()[0].Result.empty());
}

TEST_F(DebuggerModel, InsertAndDeleteWatchRows) {
  auto texts = [&] {
    std::string out;
    for (const TWatchRow& r : model->Watches())
      out += "[" + r.Expression.str() + "]";
    return out;
  };
  // Backspace on the only, empty row: one empty row stays.
  EXPECT_TRUE(model->DeleteWatchRow());
  EXPECT_EQ(texts(), "[]");
  // Enter in the last row appends and moves there.
  model->SetWatchExpression(0, "a");
  model->InsertWatchRow();
  EXPECT_EQ(view.currentRow, 1);
  model->SetWatchExpression(1, "c");
  // Enter in the middle inserts after the current row.
  view.currentRow = 0;
  model->InsertWatchRow();
  EXPECT_EQ(texts(), "[a][][c]");
  EXPECT_EQ(view.currentRow, 1);
  // Backspace on a row with text is not the model's.
  view.currentRow = 2;
  EXPECT_FALSE(model->DeleteWatchRow());
  // On the empty row: it goes and the row before becomes current.
  view.currentRow = 1;
  EXPECT_TRUE(model->DeleteWatchRow());
  EXPECT_EQ(texts(), "[a][c]");
  EXPECT_EQ(view.currentRow, 0);
  // The only row, emptied: it is just emptied (result too).
  model->SetWatchExpression(1, "");
  view.currentRow = 1;
  EXPECT_TRUE(model->DeleteWatchRow());
  model->SetWatchExpression(0, "");
  view.currentRow = 0;
  EXPECT_TRUE(model->DeleteWatchRow());
  EXPECT_EQ(texts(), "[]");
}

TEST_F(DebuggerModel, SectionFillAndApply) {
  TDebuggerSection in;
  in.Top = 10;
  in.Left = 20;
  in.Width = 700;
  in.Height = 500;
  in.WatchPanelHeight = 90;
  in.Watches = {{AnsiString("a"), AnsiString("1")},
                {AnsiString("b"), AnsiString("2")},
                {AnsiString("c"), AnsiString("3")}};
  model->ApplySection(in);
  ASSERT_EQ(model->Watches().size(), 3u);
  EXPECT_EQ(model->Watches()[2].Result, "3");
  TDebuggerSection out;
  model->FillSection(out);
  EXPECT_EQ(out.Top, 10);
  EXPECT_EQ(out.Left, 20);
  EXPECT_EQ(out.Width, 700);
  EXPECT_EQ(out.Height, 500);
  EXPECT_EQ(out.WatchPanelHeight, 90);
  ASSERT_EQ(out.Watches.size(), 3u);
  EXPECT_EQ(out.Watches[1].Expression, "b");

  // A count of 0: one empty row, where Enter and Backspace can act.
  in.Watches.clear();
  model->ApplySection(in);
  ASSERT_EQ(model->Watches().size(), 1u);
  EXPECT_TRUE(model->Watches()[0].Expression.empty());
}

TEST(DebuggerGeometry, DefaultsAndOffScreenPositions) {
  const TScreenRect primary{0, 0, 1920, 1080};
  const std::vector<TScreenRect> screens = {primary, {1920, 0, 1280, 1024}};
  struct {
    TDebuggerSection In;
    int32_t Left, Top, Width, Height, Watch;
  } cases[] = {
      // no size: 640 x 480 centred
      {{100, 100, 0, 0, 0, {}}, 640, 300, 640, 480, 120},
      {{100, 100, 800, -1, 50, {}}, 640, 300, 640, 480, 50},
      // as stored, also on the second screen
      {{100, 200, 800, 600, 90, {}}, 200, 100, 800, 600, 90},
      {{50, 2000, 800, 600, 90, {}}, 2000, 50, 800, 600, 90},
      // on no screen: onto the primary one
      {{-900, 5000, 800, 600, 90, {}}, 560, 240, 800, 600, 90},
  };
  for (auto& c : cases) {
    TDebuggerSection s = c.In;
    FitDebuggerGeometry(s, primary, screens);
    EXPECT_EQ(s.Left, c.Left) << c.In.Left << "," << c.In.Top;
    EXPECT_EQ(s.Top, c.Top);
    EXPECT_EQ(s.Width, c.Width);
    EXPECT_EQ(s.Height, c.Height);
    EXPECT_EQ(s.WatchPanelHeight, c.Watch);
  }
}

} // namespace
} // namespace torvan::test
