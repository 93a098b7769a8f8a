// The application frame without widgets: which source shows and where
// applications are stored, the code slots, compiling, checking, running
// and debug-running with results in the output pane, errors in panel 3
// with the caret at them, and the frame's section of the data file.
#include <memory>

#include "app/app_frame_model.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_fakes.h"
#include "workspace/debug_run.h"

namespace torvan::test {
namespace {

std::vector<std::string>* warnings = nullptr;
void RecordWarning(const char* text) {
  if (warnings) warnings->push_back(text);
}

class AppFrame : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ops.BuildTrees();
    host.pane = &pane;
    warnings = &shownWarnings;
    previousWarning = HostHooks().ShowWarning;
    HostHooks().ShowWarning = RecordWarning;
    IFrameEditor* list[kCodeSlots];
    for (int k = 0; k < kCodeSlots; ++k) {
      list[k] = &editors[k];
      editors[k].onChange = [this, k] { frame->EditorChanged(k); };
    }
    frame = std::make_unique<TAppFrameModel>(w, view, list, status, pane, &debugger);
    seams.Seams.ShowApp = [this](const std::string& name, const std::string& display) {
      frame->ShowApp(name, display);
    };
    seams.Seams.ClearApp = [this] { frame->ClearApp(); };
    seams.Seams.StoreFrames = [this](bool) { frame->StoreCurrentApp(); };
  }
  void TearDown() override {
    frame.reset();
    HostHooks().ShowWarning = previousWarning;
    warnings = nullptr;
    AppTest::TearDown();
  }

  TCalcApp* AddApp(const std::string& name, const std::string& source,
                   const std::string& description = "New Application", int32_t position = 0) {
    auto* a = new TCalcApp(name, nullptr, source, description);
    EXPECT_TRUE(w.Applications.Add(a, position));
    return a;
  }
  TCalcApp* App(const std::string& name) {
    const int32_t i = w.Applications.IndexOfName(name);
    return i ? w.Applications.Items(i) : nullptr;
  }
  // Page `page` (0-based) shows `text`.
  void Page(int page, const std::string& text) {
    view.page = page;
    editors[page].Type(text);
  }

  PaneHost host;
  TScopedHost scopedHost{host};
  TDebug debug;
  FakeEditor editors[kCodeSlots];
  FakeStatus status;
  FakePane pane;
  FakeAppView view;
  FakeDebugger debugger;
  std::unique_ptr<TAppFrameModel> frame;
  std::vector<std::string> shownWarnings;
  void (*previousWarning)(const char*) = nullptr;
};

// ---- which source shows ------------------------------------------------------------------

TEST_F(AppFrame, ShowingAnApplicationStoresTheOneBeforeIt) {
  AddApp("1", "1 + 1", "First");
  AddApp("2", "2 + 2", "Second");
  editors[kAppSlot].state.CaretY = 0;
  App("1")->Editor.CaretY = 3;
  frame->ShowApp("1", "First");
  EXPECT_TRUE(view.appPanel);
  EXPECT_EQ(view.appName, "First");
  EXPECT_EQ(editors[kAppSlot].text, "1 + 1");
  EXPECT_EQ(editors[kAppSlot].state.CaretY, 3) << "its editor state is restored";
  EXPECT_EQ(frame->CurrentSlot(), kAppSlot);

  editors[kAppSlot].Type("10 + 1");
  editors[kAppSlot].state.CaretY = 7;
  frame->ShowApp("2", "Second");
  TCalcApp* first = App("1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Source, "10 + 1");
  EXPECT_EQ(first->Description, "First");
  EXPECT_EQ(first->Editor.CaretY, 7);
  EXPECT_EQ(first->GetIndex(), 1) << "stored in its own place";
  EXPECT_EQ(editors[kAppSlot].text, "2 + 2");

  // Showing it again stores nothing and keeps the editor's text.
  editors[kAppSlot].Type("changed");
  frame->ShowApp("2", "Second");
  EXPECT_EQ(App("2")->Source, "2 + 2");
  EXPECT_EQ(editors[kAppSlot].text, "changed");

  // The scratch pages: the application is stored once more.
  frame->ShowApp("", "");
  EXPECT_FALSE(view.appPanel);
  EXPECT_EQ(App("2")->Source, "changed");
  EXPECT_EQ(frame->CurrentSlot(), 0);
}

TEST_F(AppFrame, NewApplicationTakesItsDisplayNameAsExecutableName) {
  TTreeNode* node = ops.NewApplication(Root(tiCodes, 1));
  ASSERT_NE(node, nullptr);
  const std::string name = node->Data.Name.str();
  EXPECT_EQ(App(name)->Exe.FileName, "New Application");
  EXPECT_EQ(view.appName, "New Application");

  // A renamed node keeps the unique name; the display name and the
  // executable's still untouched name follow the text.
  ops.Rename(node, "Adder");
  EXPECT_EQ(node->Data.Name, name);
  ASSERT_NE(App(name), nullptr);
  EXPECT_EQ(App(name)->Description, "Adder");
  EXPECT_EQ(App(name)->Exe.FileName, "Adder");
  EXPECT_EQ(view.appName, "Adder");
  EXPECT_EQ(frame->CurrentApp(), name);

  // An executable named by the user keeps its name.
  App(name)->Exe.FileName = "adder-tool";
  ops.Rename(node, "Sum");
  EXPECT_EQ(App(name)->Exe.FileName, "adder-tool");
  EXPECT_EQ(App(name)->Description, "Sum");
}

// Positions shift under the shown application: it is stored by its name.
TEST_F(AppFrame, StoreFindsTheApplicationByItsUniqueName) {
  AddApp("1", "'one'", "One");
  AddApp("2", "'two'", "Two");
  frame->ShowApp("2", "Two");
  AddApp("3", "'three'", "Three", 1); // a new application at the top
  editors[kAppSlot].Type("'two, edited'");
  frame->ShowApp("1", "One");
  EXPECT_EQ(App("2")->Source, "'two, edited'");
  EXPECT_EQ(App("3")->Source, "'three'");
  EXPECT_EQ(App("1")->Source, "'one'");
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();

  // A deletion shifts the list as well.
  editors[kAppSlot].Type("'one, edited'");
  w.Applications.Delete(w.Applications.IndexOfName("3"));
  frame->StoreCurrentApp();
  EXPECT_EQ(App("1")->Source, "'one, edited'");
  EXPECT_EQ(App("2")->Source, "'two, edited'");
}

TEST_F(AppFrame, DeletedApplicationIsForgottenUnstored) {
  AddApp("1", "5 * 5", "One");
  TTreeNode* apps = Root(tiCodes, 1);
  TTreeNode* node = ops.AddItemNode(apps, -1, "1", "One", tkApplicationItem, pcApplication);
  ops.ShowNode(node);
  frame->SyntaxCheck();
  ASSERT_NE(frame->Code(kAppSlot), nullptr);
  messages.Answer = true;
  ops.DeleteNode(node);
  EXPECT_EQ(w.Applications.Count(), 0);
  EXPECT_EQ(frame->CurrentApp(), "");
  EXPECT_EQ(editors[kAppSlot].text, "");
  EXPECT_EQ(frame->Code(kAppSlot), nullptr) << "emptying the editor frees its code";
}

// ---- code slots --------------------------------------------------------------------------

TEST_F(AppFrame, EveryEditorsChangeFreesItsOwnSlotOnly) {
  Page(0, "1 + 1");
  frame->SyntaxCheck();
  Page(2, "2 + 2");
  frame->SyntaxCheck();
  AddApp("1", "3 + 3", "Three");
  frame->ShowApp("1", "Three");
  frame->SyntaxCheck();
  ASSERT_NE(frame->Code(0), nullptr);
  ASSERT_NE(frame->Code(2), nullptr);
  ASSERT_NE(frame->Code(kAppSlot), nullptr);

  // The application is current; page 2 changes (a command-selector insert).
  editors[2].InsertText(" + 1");
  EXPECT_EQ(frame->Code(2), nullptr);
  EXPECT_NE(frame->Code(0), nullptr);
  EXPECT_NE(frame->Code(kAppSlot), nullptr);

  // What runs is the text shown.
  frame->ShowApp("", "");
  view.page = 2;
  frame->Evaluate();
  EXPECT_EQ(pane.text, "= 5\r\n");
}

TEST_F(AppFrame, DiscardingAllCodeFreesTheSlotsAndRehighlights) {
  Page(0, "1");
  frame->SyntaxCheck();
  Page(9, "2");
  frame->SyntaxCheck();
  w.ResetCompiledCode(false);
  for (int k = 0; k < kCodeSlots; ++k) {
    EXPECT_EQ(frame->Code(k), nullptr) << k;
    EXPECT_EQ(editors[k].rehighlights, 1) << k;
  }
}

// ---- compiling and running ----------------------------------------------------------------

TEST_F(AppFrame, ResultsGoToThePane) {
  Page(0, "2+3");
  frame->Evaluate();
  EXPECT_EQ(pane.text, "= 5\r\n");
  EXPECT_EQ(status.panels[3], "");
  // F8 writes through the run's output with a line end of its own.
  frame->RunCurrent();
  EXPECT_EQ(status.panels[3], "");
  EXPECT_EQ(pane.text, "= 5\r\n= 5\r\n\r\n");
  // Output of the script itself comes first.
  Page(1, "print('hi'); 7");
  frame->Evaluate();
  EXPECT_EQ(pane.text, "= 5\r\n= 5\r\n\r\nhi\r\n= 7\r\n");
  // An empty result appends nothing.
  Page(3, "x := ''");
  frame->Evaluate();
  EXPECT_EQ(pane.text, "= 5\r\n= 5\r\n\r\nhi\r\n= 7\r\n");
  frame->ClearOutput();
  EXPECT_EQ(pane.text, "");
}

TEST_F(AppFrame, SyntaxOkOnlyWhenCodeWasMade) {
  struct Case {
    const char* Source;
    const char* Panel;
    bool Code;
  };
  const Case cases[] = {
      {"", "", false},
      {"x := 1; x + 1", "Syntax OK", true},
      {"x := ;", "Syntax error", false},
  };
  for (const Case& c : cases) {
    Page(4, c.Source);
    frame->SyntaxCheck();
    EXPECT_EQ(status.panels[3].substr(0, std::string(c.Panel).size()), c.Panel) << c.Source;
    EXPECT_EQ(frame->Code(4) != nullptr, c.Code) << c.Source;
  }
  EXPECT_EQ(pane.text, "") << "a check runs nothing";
}

TEST_F(AppFrame, ErrorsShowInPanelThreeWithTheCaretAtThem) {
  // A compile error: the caret on the offending token.
  Page(0, "x := 1;\r\ny := ;");
  status.panels[3] = "old";
  frame->Evaluate();
  EXPECT_NE(status.panels[3], "");
  EXPECT_NE(status.panels[3], "old");
  EXPECT_EQ(editors[0].caret, 13);
  EXPECT_EQ(frame->Code(0), nullptr);

  // A run-time error of F10 and of F8 alike: the message with the line, the
  // caret at the failing statement, and the run controls back on.
  for (bool debugRun : {false, true}) {
    Page(1, "a := 0;\r\nb := 1 / a;");
    editors[1].caret = -1;
    status.panels[3].clear();
    if (debugRun)
      frame->RunCurrent();
    else
      frame->Evaluate();
    EXPECT_NE(status.panels[3].find("(RT) "), std::string::npos) << status.panels[3];
    EXPECT_NE(status.panels[3].find("Line 2"), std::string::npos) << status.panels[3];
    EXPECT_EQ(editors[1].caret, 8) << debugRun;
    EXPECT_TRUE(view.runEnabled) << debugRun;
    EXPECT_FALSE(TDebug::SessionActive());
  }
  EXPECT_EQ(pane.text, "");
}

// A program that reads calculations by name runs alike under F10 and F8.
TEST_F(AppFrame, EveryCalculationReadsAsAnEarlierRow) {
  AddExpression("Twice", "extern(x); x * 2", true);
  AddRow("a", "Twice", {"21"});
  Rows().RecalculateFrom(1);
  ASSERT_EQ(Result("a"), "42");
  Page(0, "a + 1");
  frame->Evaluate();
  frame->RunCurrent();
  frame->SyntaxCheck();
  EXPECT_EQ(status.panels[3], "Syntax OK");
  frame->DebugCurrent();
  EXPECT_EQ(debugger.shown.size(), 1u);
  EXPECT_EQ(pane.text, "= 43\r\n= 43\r\n\r\n");
  EXPECT_EQ(Rows().CurrentRow, 0) << "the marker is put back";
}

TEST_F(AppFrame, StackIsCheckedBeforeAndAfter) {
  Page(0, "1");
  frame->Evaluate();
  EXPECT_TRUE(shownWarnings.empty());
  VMStack.Top = 1; // a run before left a value behind
  frame->SyntaxCheck();
  EXPECT_EQ(shownWarnings, (std::vector<std::string>{"WARNING: Stack Problem found!!!",
                                                     "WARNING: Stack Problem found!!!"}));
  VMStack.Reset();
}

// A run pumps events: a second F10 or F8 then must not start a nested run.
TEST_F(AppFrame, RunsFromTheFrameDoNotNest) {
  Page(0, "print('a'); print('b'); 1");
  int nested = 0;
  std::vector<bool> enabledDuringRun;
  host.OnEvent = [&] {
    enabledDuringRun.push_back(view.runEnabled);
    if (nested++ > 0) return;
    frame->Evaluate();
    frame->RunCurrent();
    frame->DebugCurrent();
    frame->SyntaxCheck();
  };
  frame->Evaluate();
  EXPECT_EQ(pane.text, "a\r\nb\r\n= 1\r\n");
  EXPECT_TRUE(shownWarnings.empty()) << shownWarnings.front();
  EXPECT_EQ(enabledDuringRun, (std::vector<bool>{false, false}));
  EXPECT_TRUE(view.runEnabled);
  EXPECT_TRUE(debugger.shown.empty());

  pane.text.clear();
  nested = 0;
  enabledDuringRun.clear();
  frame->RunCurrent();
  EXPECT_EQ(pane.text, "a\r\nb\r\n= 1\r\n\r\n");
  // The result line lets events in too.
  EXPECT_EQ(enabledDuringRun, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(view.runEnabled);
}

// Code freed while a run of it pumps events lives until the run ends.
TEST_F(AppFrame, CodeChangedDuringItsRunIsFreedAfterIt) {
  Page(0, "print('a'); 2");
  bool once = true;
  host.OnEvent = [&] {
    if (!once) return;
    once = false;
    editors[0].Type("3");
    w.ResetCompiledCode(false);
  };
  frame->RunCurrent();
  EXPECT_EQ(pane.text, "a\r\n= 2\r\n\r\n");
  EXPECT_EQ(frame->Code(0), nullptr);
  frame->Evaluate();
  EXPECT_EQ(pane.text, "a\r\n= 2\r\n\r\n= 3\r\n");
}

TEST_F(AppFrame, DropToDebuggerHandsOverTheCode) {
  Page(0, "1 + 2");
  frame->DebugCurrent();
  ASSERT_EQ(debugger.shown.size(), 1u);
  EXPECT_EQ(debugger.shown[0], frame->Code(0));
  EXPECT_EQ(debugger.showCalls, 1);
  EXPECT_EQ(pane.text, "") << "nothing runs";
  // Code that does not compile goes nowhere.
  Page(1, "1 +");
  frame->DebugCurrent();
  EXPECT_EQ(debugger.shown.size(), 1u);
  // Refused during a debug run, as F10 and F8 are.
  TDBGState session;
  RunState().Debug = &session;
  Page(2, "5");
  frame->DebugCurrent();
  frame->Evaluate();
  frame->RunCurrent();
  RunState().Debug = nullptr;
  EXPECT_EQ(debugger.shown.size(), 1u);
  EXPECT_EQ(pane.text, "");
}

TEST_F(AppFrame, ProgramNamesAndCaretPanels) {
  Page(0, "1 +");
  frame->SyntaxCheck();
  AddApp("1", "2 +", "Calc");
  frame->ShowApp("1", "Calc");
  TCodes* code = nullptr;
  // The names the code would carry: checked through a compile that works.
  editors[kAppSlot].Type("7");
  frame->SyntaxCheck();
  code = frame->Code(kAppSlot);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->SourceName(), "Application Calc");
  frame->ShowApp("", "");
  Page(0, "8");
  frame->SyntaxCheck();
  EXPECT_EQ(frame->Code(0)->SourceName(), "Scratchpad");
  frame->CaretMoved(3, 14);
  EXPECT_EQ(status.panels[1], "3");
  EXPECT_EQ(status.panels[2], "14");
}

// ---- the data file ----------------------------------------------------------------------

TEST_F(AppFrame, SectionRoundTripsThroughTheWidgets) {
  for (int k = 0; k < kScratchPages; ++k) {
    editors[k].text = "page " + std::to_string(k + 1);
    editors[k].state.CaretY = k;
  }
  view.page = 6;
  view.outputHeight = 150;
  pane.text = "= 1\r\n";
  w.AppFrameSection.Exe[3].IconFile = "four.ico";
  w.AppFrameSection.Exe[4].IconFile = "five.ico";
  w.StoreEditors = [this] { frame->StoreSection(); };
  const std::string path = ::testing::TempDir() + "app_frame_section.cdt";
  w.SaveToFile(path);

  TWorkspace loaded;
  loaded.LoadFromFile(path);
  std::remove(path.c_str());
  FakeEditor other[kCodeSlots];
  IFrameEditor* list[kCodeSlots];
  for (int k = 0; k < kCodeSlots; ++k)
    list[k] = &other[k];
  FakeAppView otherView;
  FakePane otherPane;
  FakeStatus otherStatus;
  TAppFrameModel second(loaded, otherView, list, otherStatus, otherPane);
  second.ApplySection();
  EXPECT_EQ(otherView.page, 6);
  EXPECT_EQ(otherView.outputHeight, 150);
  EXPECT_EQ(otherPane.text, "= 1\r\n");
  for (int k = 0; k < kScratchPages; ++k) {
    EXPECT_EQ(other[k].text, "page " + std::to_string(k + 1));
    EXPECT_EQ(other[k].state.CaretY, k);
    EXPECT_EQ(other[k].state.SelEnd, -1);
  }
  EXPECT_EQ(loaded.AppFrameSection.Exe[3].IconFile, "four.ico");
  EXPECT_EQ(loaded.AppFrameSection.Exe[4].IconFile, "five.ico");
  // The settings of the page shown are the page's.
  otherView.page = 4;
  EXPECT_EQ(second.CurrentExecutable()->IconFile, "five.ico");
}

// A page index the file should not hold (tag 108) shows the first page,
// and the output panel is never taller than the frame.
TEST_F(AppFrame, OutOfRangeSectionValuesAreClamped) {
  w.AppFrameSection.ActivePage = 12;
  w.AppFrameSection.OutputHeight = 5000;
  w.AppFrameSection.Sources[0] = "6 * 7";
  frame->ApplySection();
  EXPECT_EQ(view.page, 0);
  EXPECT_EQ(view.outputHeight, view.frameHeight);
  view.page = 12; // whatever the view says, a page's slot is current
  EXPECT_EQ(frame->CurrentSlot(), 0);
  frame->Evaluate();
  EXPECT_EQ(pane.text, "= 42\r\n");
  // No height at all keeps the pane's own.
  for (int32_t none : {0, -3}) {
    view.outputHeight = 90;
    w.AppFrameSection.OutputHeight = none;
    frame->ApplySection();
    EXPECT_EQ(view.outputHeight, 90) << none;
  }
}

} // namespace
} // namespace torvan::test
