// The main window with real keys and clicks on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/function_frame_model.h"
#include "tests/app/frame_fakes.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "tests/workspace/fixture.h"
#include "workspace/watcher.h"

namespace torvan::test {
namespace {

// The later windows as the main window sees them: focusable stand-ins
// that count what they are asked to do.
struct Stand {
  // A log in call order. Tests clear it before the step they want to observe.
  std::vector<std::string> Calls;
  QPointer<QListWidget> Sheet;
  QPointer<QLineEdit> AppFrame;
  QPointer<QLineEdit> FunctionFrame;
  // Counted from 1, like Rows().Items(), so the default means r1.
  int32_t CurrentRow = 1;

  // The functions capture this, so the Stand must not be moved or copied while a window uses its
  // seams. A test that passes no seams gets a window without these parts.
  TWindowSeams Seams() {
    TWindowSeams s;
    s.CreateSheet = [this](QWidget* parent) { return Sheet = new QListWidget(parent); };
    s.SheetCurrentRow = [this] { return CurrentRow; };
    s.SheetShowRows = [this](TCalculations* rows) {
      Calls.push_back(rows ? "sheet rows" : "sheet none");
    };
    s.CreateAppFrame = [this](QWidget* parent) { return AppFrame = new QLineEdit(parent); };
    s.AppFrameKey = [this](int key) {
      Calls.push_back(key == Qt::Key_F10  ? "frame F10"
                      : key == Qt::Key_F8 ? "frame F8"
                                          : "frame ?");
      return true;
    };
    // Logs the application's name and not its title: the one titled First appears as "app 1".
    s.ShowApp = [this](const std::string& name, const std::string&) {
      Calls.push_back("app " + name);
    };
    s.CreateFunctionFrame = [this](QWidget* parent) {
      return FunctionFrame = new QLineEdit(parent);
    };
    s.ShowFunction = [this](const std::string& name, bool, bool, int32_t) {
      Calls.push_back("function " + name);
    };
    s.ShowValuesWindow = [this](TCalculation* row) {
      Calls.push_back("values " + row->Name.str());
    };
    s.DebugCalculation = [this](TCalculation* row, int32_t) {
      Calls.push_back("debug " + row->Name.str());
    };
    return s;
  }
};

class MainWindowTest : public WorkspaceTest {
 protected:
  // The folder name joins the process number and the test's name, and leftovers are deleted, so a
  // check that the data file exists cannot be met by an older run.
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "main_window_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  // The window works on the workspace and writes into the folder, so it goes before both.
  void TearDown() override {
    window.reset();
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }

  // The order counts, because stored indexes start at 1: Twice is function 1 and Half 2, r1 is row
  // 1 and r2 row 2.
  void Fill() {
    AddExpression("Area", "extern(w, h); w * h", true);
    AddFunction("Twice", "extern(x); x * 2");
    AddFunction("Half", "extern(x); x / 2");
    ASSERT_TRUE(w.Applications.Add(new TCalcApp("1", nullptr, "", "First")));
    AddRow("r1", "Area", {"2", "3"});
    AddRow("r2", "Area", {"4", "5"});
  }
  // Fill() and changes to CFG() belong before this call, since the window takes its trees, sizes
  // and selections from them while it opens. AfterLoad() comes before ShowAtStart(), and the
  // window is made active last so that its widgets can take the focus.
  void Open(TWindowSeams seams = {}, bool newWorkspace = false) {
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    options.WatcherPeriod = std::chrono::milliseconds(20);
    window = std::make_unique<TMainForm>(w, std::move(seams), options);
    window->AfterLoad(newWorkspace);
    window->ShowAtStart();
    QApplication::setActiveWindow(window.get());
  }
  TWorkspaceTree* Tree(TTreeId id) { return window->TreeView(id); }
  // Roots are counted from 1, and an empty text asks for the root itself. Only direct children are
  // searched, the first match wins, and a missing text gives null.
  TTreeNode* Node(TTreeId id, int root, const std::string& text) {
    TTreeNode* r = window->Ops().RootNode(id, root);
    if (text.empty()) return r;
    for (const auto& child : r->Children)
      if (child->DisplayText().str() == text) return child.get();
    return nullptr;
  }
  // Puts the focus on `widget` on page `page`.
  void FocusOn(int page, QWidget* widget) {
    // The page is turned first, because a widget on a hidden page cannot take the focus.
    window->Pages()->setCurrentIndex(page);
    widget->setFocus();
    QApplication::processEvents();
  }

  std::string folder;
  std::unique_ptr<TMainForm> window;
};

TEST_F(MainWindowTest, OpensWithItsCaptionPagesAndTrees) {
  Fill();
  Open({}, true);
  EXPECT_EQ(window->windowTitle(), "Torvan 10.4");
  // With the new-workspace flag set, page 1 is opened instead of a stored one.
  ASSERT_EQ(window->Pages()->count(), 3);
  EXPECT_EQ(window->Pages()->tabText(0), "Applications");
  EXPECT_EQ(window->Pages()->tabText(1), "Calculations");
  EXPECT_EQ(window->Pages()->tabText(2), "Library");
  // A new workspace opens the Calculations page with its current problem.
  EXPECT_EQ(window->Pages()->currentIndex(), 1);
  TTreeModel& model = Tree(tiCalc)->Model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0, 0).data().toString(), "Expressions");
  EXPECT_EQ(model.index(1, 0).data().toString(), "Problems");
  EXPECT_EQ(model.index(0, 0, model.index(1, 0)).data().toString(), "Various Calculations");
  EXPECT_EQ(Tree(tiCalc)->SelectedNode(), Node(tiCalc, 2, "Various Calculations"));
  EXPECT_EQ(window->CalcTitle()->text(), "Various Calculations");
  EXPECT_EQ(Tree(tiLib)->Model().rowCount(), 3);
  EXPECT_EQ(Tree(tiCodes)->Model().rowCount(), 2);
  // Nothing stands in for the windows that are not there.
  EXPECT_FALSE(window->Action(cmDebug)->isEnabled());
  EXPECT_FALSE(window->Action(cmShowDebugger)->isEnabled());
  EXPECT_FALSE(window->Action(cmDesigner)->isEnabled());
}

TEST_F(MainWindowTest, EachKeyRunsOneActionForThePageAndTheFocus) {
  Fill();
  Stand stand;
  Open(stand.Seams());
  TTreeOps& ops = window->Ops();
  // Nodes F2 can rename on the calculations and library pages.
  TTreeNode* exprFolder = ops.NewFolder(Node(tiCalc, 1, "Area"));
  TTreeNode* funcFolder = ops.NewFolder(Node(tiLib, 1, "Twice"));
  TTreeNode* app = Node(tiCodes, 1, "First");

  struct Case {
    int Page;
    const char* Focus; // "tree", "sheet", "frame"
    Qt::Key Key;
    const char* Effect; // the one thing that happens
  };
  const Case cases[] = {
      {1, "tree", Qt::Key_F2, "editor"},      {1, "tree", Qt::Key_F10, "run"},
      {1, "tree", Qt::Key_F8, "debug r1"},    {1, "sheet", Qt::Key_F2, "values r1"},
      {1, "sheet", Qt::Key_F10, "run"},       {1, "sheet", Qt::Key_F8, "debug r1"},
      {0, "tree", Qt::Key_F2, "editor"},      {0, "tree", Qt::Key_F10, "frame F10"},
      {0, "tree", Qt::Key_F8, "frame F8"},    {0, "frame", Qt::Key_F2, "editor"},
      {0, "frame", Qt::Key_F10, "frame F10"}, {0, "frame", Qt::Key_F8, "frame F8"},
      {2, "tree", Qt::Key_F2, "editor"},      {2, "tree", Qt::Key_F10, "run"},
      {2, "tree", Qt::Key_F8, "debug r1"},    {2, "frame", Qt::Key_F2, "editor"},
      {2, "frame", Qt::Key_F10, "run"},       {2, "frame", Qt::Key_F8, "debug r1"},
  };
  for (const Case& c : cases) {
    const std::string where =
        std::to_string(c.Page) + " " + c.Focus + " " + QKeySequence(c.Key).toString().toStdString();
    // The cast relies on tree ids and page numbers being the same: 0 for Applications, 1 for
    // Calculations and 2 for Library.
    TWorkspaceTree* tree = Tree(static_cast<TTreeId>(c.Page));
    window->Pages()->setCurrentIndex(c.Page);
    // The node is selected again for each case, so that F2 has something it can rename whatever
    // the previous key did.
    tree->SelectNode(c.Page == 1 ? exprFolder : c.Page == 2 ? funcFolder : app);
    QWidget* target = std::string(c.Focus) == "tree"    ? static_cast<QWidget*>(tree)
                      : std::string(c.Focus) == "sheet" ? static_cast<QWidget*>(stand.Sheet)
                      : c.Page == 0                     ? static_cast<QWidget*>(stand.AppFrame)
                                    : static_cast<QWidget*>(stand.FunctionFrame);
    // The function frame is given a function to show before the focus is sent there.
    if (target == stand.FunctionFrame) ops.ShowNode(Node(tiLib, 1, "Twice"));
    FocusOn(c.Page, target);
    ASSERT_EQ(QApplication::focusWidget(), target) << where;
    // Empty results are how a run is recognised: if row 1 has text after the key, the problem was
    // calculated.
    for (int32_t i = 1; i <= Rows().Count(); ++i)
      Rows().Items(i)->ResultText = "";
    // Turning the page and selecting a node also log calls, so the log is emptied only just before
    // the key.
    stand.Calls.clear();
    QTest::keyClick(target, c.Key);
    std::vector<std::string> effects;
    for (const std::string& call : stand.Calls)
      if (call.rfind("sheet", 0) != 0 && call.rfind("app", 0) != 0 &&
          call.rfind("function", 0) != 0)
        effects.push_back(call);
    if (!Rows().Items(1)->ResultText.empty()) effects.push_back("run");
    // An item editor takes the focus when it opens, so the focus widget tells whether there is
    // one.
    if (ItemEditorOpen(QApplication::focusWidget())) {
      effects.push_back("editor");
      // Escape cancels the open editor, not the window.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      EXPECT_FALSE(ItemEditorOpen(QApplication::focusWidget())) << where;
      EXPECT_TRUE(window->isVisible()) << where;
    }
    const std::vector<std::string> expected =
        *c.Effect ? std::vector<std::string>{c.Effect} : std::vector<std::string>{};
    // Comparing whole lists also catches a key that does two things, such as "frame F10" together
    // with "run".
    EXPECT_EQ(effects, expected) << where;
  }
  EXPECT_TRUE(messages.Shown.empty());

  // Escape anywhere else closes the window, saving the workspace.
  QSignalSpy closed(window.get(), &TMainForm::Closed);
  FocusOn(2, stand.FunctionFrame);
  QTest::keyClick(stand.FunctionFrame, Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(std::filesystem::exists(folder + "torvan.cdt"));
}

TEST_F(MainWindowTest, TreeKeysDeleteCreateAndMoveThroughTheCommandTable) {
  Fill();
  Open();
  window->Pages()->setCurrentIndex(2);
  TWorkspaceTree* tree = Tree(tiLib);
  tree->SelectNode(Node(tiLib, 1, "Twice"));
  FocusOn(2, tree);
  // Twice starts as child 0 of the functions root and moves down to 1, behind Half.
  QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(window->LastKeyCommand(), cmMoveDown);
  TTreeNode* functions = Node(tiLib, 1, "");
  EXPECT_EQ(functions->Children[1]->DisplayText(), "Twice");
  // F4 asks, deletes and selects the item beside the deleted one.
  QTest::keyClick(tree, Qt::Key_F4);
  // The message fixture records the question and answers it, and the deletion goes ahead. That
  // leaves Half as the only neighbour to select.
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Delete Function?"});
  EXPECT_EQ(w.Functions.Count(), 1);
  EXPECT_EQ(tree->SelectedNode(), Node(tiLib, 1, "Half"));
  // Ctrl+F12: the clean-up report.
  messages.Shown.clear();
  QTest::keyClick(tree, Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"No Clean up problems found"});
  // F3 on an application makes a new one.
  window->Pages()->setCurrentIndex(0);
  Tree(tiCodes)->SelectNode(Node(tiCodes, 1, "First"));
  FocusOn(0, Tree(tiCodes));
  QTest::keyClick(Tree(tiCodes), Qt::Key_F3);
  EXPECT_EQ(w.Applications.Count(), 2);
  EXPECT_EQ(Tree(tiCodes)->SelectedNode()->DisplayText(), "New Application");
}

// The Calculations page has a run button of its own, beside the title.
TEST_F(MainWindowTest, TheCalculationsPageRunsItsProblemFromItsOwnButton) {
  AddExpression("Twice", "extern(n); n * 2", true);
  AddRow("r1", "Twice", {"21"});
  Open();
  auto* bar = window->findChild<QToolBar*>(QStringLiteral("CalcBar"));
  ASSERT_NE(bar, nullptr);
  auto* run = window->findChild<QAction*>(QStringLiteral("CalcRun"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text(), "Run");
  // Both buttons are compared in their enabled state, so the page's own button must follow the Run
  // command.
  EXPECT_EQ(run->isEnabled(), window->Action(cmRun)->isEnabled());
  QWidget* button = bar->widgetForAction(run);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  // Twice is an expression here, and 21 * 2 gives 42 in the first row.
  EXPECT_EQ(Rows().Items(1)->ResultText, "42");
}

TEST_F(MainWindowTest, ALongSheetRunRefusesCommandsAndAClosingWindowWaitsForTheStop) {
  // Both rows would run for minutes; the close stops the first and the
  // second never starts.
  AddExpression("Spin", "extern(n); i := 0; WHILE (i < n); i++; END; i", true);
  AddRow("r1", "Spin", {"2000000000"});
  AddRow("r2", "Spin", {"2000000000"});
  Open();
  FocusOn(1, Tree(tiCalc));
  Tree(tiCalc)->SelectNode(Node(tiCalc, 1, "Spin"));
  QSignalSpy closed(window.get(), &TMainForm::Closed);
  bool sawRun = false;
  // The F10 below does not return until the run is over. This timer fires inside it, from the
  // events the run lets through, so everything in the block happens in the middle of a
  // calculation.
  QTimer::singleShot(200, window.get(), [&] {
    // Remembers that the run was really under way. Without it, a run that ended early would let
    // the refusal checks pass for the wrong reason.
    sawRun = RunState().Nesting > 0 && window->RunActive();
    TWorkspaceTree* tree = Tree(tiCalc);
    // Delete, insert, clean-up report and a second run are all tried during the run. The unchanged
    // expression count and the empty message list afterwards show that none was carried out.
    QTest::keyClick(tree, Qt::Key_F4);
    QTest::keyClick(tree, Qt::Key_F3);
    QTest::keyClick(tree, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyClick(tree, Qt::Key_F10);
    // A save requested during the run must write nothing; the missing file is checked once the run
    // has returned.
    window->SaveDataFile();
    // The close only asks the run to stop and leaves the window open, because the calculation
    // below it on the stack still uses the window.
    window->close();
    EXPECT_TRUE(window->isVisible()); // not before the run stopped
  });
  // A safety net: a stop that never arrives must not hang the suite.
  QTimer::singleShot(20000, window.get(), [] { StopRequest.Post(smTerminate); });
  QTest::keyClick(Tree(tiCalc), Qt::Key_F10);
  EXPECT_TRUE(sawRun);
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_EQ(w.Expressions.Count(), 1);
  EXPECT_EQ(Rows().Items(1)->ErrorText, "(RT) Terminated by user - Line 1");
  EXPECT_TRUE(Rows().Items(1)->Failed);
  // Row 2 has neither an error nor a result, which tells a row that never started from one that
  // was stopped.
  EXPECT_FALSE(Rows().Items(2)->Failed);
  EXPECT_TRUE(Rows().Items(2)->ResultText.empty());
  // This check has to come before the wait below, because the delayed close saves the workspace
  // and creates the file.
  EXPECT_FALSE(std::filesystem::exists(folder + "torvan.cdt")); // no save under the run
  // The real close follows from the event loop after the run has unwound, so it is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 5000));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(std::filesystem::exists(folder + "torvan.cdt"));
}

TEST_F(MainWindowTest, AFailedSaveAsksBeforeClosingAndNoKeepsTheWindow) {
  Fill();
  Open();
  // The data file's folder is a file: nothing can be written there.
  const std::string blocker = folder + "blocked";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  std::fclose(f);
  // The window Open() made has a usable data path. It is dropped and another built by hand on the
  // same workspace, with a path that runs through the plain file.
  window.reset();
  TMainForm::TOptions options;
  options.DataFile = blocker + "/torvan.cdt";
  options.WatcherPeriod = std::chrono::milliseconds(20);
  window = std::make_unique<TMainForm>(w, TWindowSeams{}, options);
  window->AfterLoad(false);
  window->ShowAtStart();
  QSignalSpy closed(window.get(), &TMainForm::Closed);
  // False is the answer No to the closing question.
  messages.Answer = false;
  window->close();
  // The order is part of the check: first the write error, then the question that depends on it.
  EXPECT_EQ(messages.Shown,
            (std::vector<std::string>{"Problem in writing on disk",
                                      "The workspace could not be saved. Close anyway?"}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closed.count(), 0);
  // The watcher still runs: a long run still gets its pumps.
  messages.Answer = true;
  messages.Shown.clear();
  // The save fails again, but with Yes as the answer the window closes without a saved file.
  window->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, RestoresGeometryPageAndTheStoredSelections) {
  Fill();
  // A reference to the live settings, so the values set here are what the next Open() reads.
  TCFG& c = CFG();
  c.Width = 700;
  c.Height = 500;
  c.Left = 40;
  c.Top = 30;
  c.Panel6Width = 180;
  c.ActivePage = 2;
  c.AppLastKind = 5;
  c.AppItemIndex = 1;
  c.LibLastKind = 2;
  // The second function is Half, which both the tree and the function frame must come up with.
  c.LibItemIndex = 2;
  Stand stand;
  Open(stand.Seams());
  EXPECT_EQ(window->size(), QSize(700, 500));
  EXPECT_EQ(window->Pages()->currentIndex(), 2);
  EXPECT_EQ(Tree(tiCodes)->SelectedNode(), Node(tiCodes, 1, "First"));
  EXPECT_EQ(Tree(tiLib)->SelectedNode(), Node(tiLib, 1, "Half"));
  // Selecting the node is not enough: the restored item must also be shown in its frame. The log
  // is searched because other calls may surround it.
  EXPECT_NE(std::find(stand.Calls.begin(), stand.Calls.end(), "function Half"), stand.Calls.end());
  EXPECT_NE(std::find(stand.Calls.begin(), stand.Calls.end(), "app 1"), stand.Calls.end());
  EXPECT_EQ(Tree(tiLib)->width(), 180);
  window.reset();

  // Zero sizes keep the designed ones; a page out of range opens the
  // Calculations page; stored indexes past their lists select nothing.
  c.Width = c.Height = 0;
  c.Panel6Width = 0;
  c.ActivePage = 7;
  c.LibItemIndex = 9;
  c.AppItemIndex = 9;
  stand.Calls.clear();
  Open(stand.Seams());
  // The designed width is larger than the 700 stored before, which tells the two apart.
  EXPECT_GT(window->width(), 700);
  EXPECT_EQ(window->Pages()->currentIndex(), 1);
  EXPECT_EQ(Tree(tiLib)->SelectedNode(), nullptr);
  // With an index past its list, the Applications tree ends on its second root, while the Library
  // tree has no selection at all.
  EXPECT_EQ(Tree(tiCodes)->SelectedNode(), Node(tiCodes, 2, ""));
  EXPECT_GT(Tree(tiLib)->width(), 180);
}

TEST_F(MainWindowTest, AHiddenMainWindowShowsWhenNoValuesWindowCanStandIn) {
  Fill();
  CFG().MainWindowVisible = 0;
  // Index 2 is row r2, whose values window takes the main window's place.
  CFG().ValuesCalcIndex = 2;
  Stand stand;
  Open(stand.Seams());
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(std::find(stand.Calls.begin(), stand.Calls.end(), "values r2"), stand.Calls.end());
  // The flag is set back to 1 although the window stays hidden.
  EXPECT_EQ(CFG().MainWindowVisible, 1);
  window.reset();

  // No values window, or none to show: the main window shows.
  CFG().MainWindowVisible = 0;
  Open();
  EXPECT_TRUE(window->isVisible());
  window.reset();
  CFG().MainWindowVisible = 0;
  // There are two rows, so index 5 names none. The seam for a values window exists, but there is
  // nothing to show in it.
  CFG().ValuesCalcIndex = 5;
  Open(stand.Seams());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, FollowsBothShiftKeysByTheirScanCodes) {
  Open();
  TShiftKeyState& keys = window->ShiftKeys();
  auto shift = [&](QEvent::Type type, quint32 code) {
    // Both Shift keys arrive as Qt::Key_Shift; only the native scan code tells them apart. In this
    // test 50 is the left key and 62 the right.
    QKeyEvent event(type, Qt::Key_Shift, Qt::ShiftModifier, code, 0, 0);
    QApplication::sendEvent(Tree(tiCalc), &event);
  };
  shift(QEvent::KeyPress, 50);
  EXPECT_TRUE(keys.LeftShiftDown());
  EXPECT_FALSE(keys.RightShiftDown());
  shift(QEvent::KeyPress, 62);
  EXPECT_TRUE(keys.RightShiftDown());
  shift(QEvent::KeyRelease, 50);
  EXPECT_FALSE(keys.LeftShiftDown());
  // A key let go while another program is active sends no release here, so deactivation has to
  // clear the state.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_FALSE(keys.RightShiftDown());
}

TEST_F(MainWindowTest, StoresTreesGeometryPageAndShownItemsBeforeSaving) {
  Fill();
  Stand stand;
  Open(stand.Seams());
  TTreeOps& ops = window->Ops();
  ops.NewFolder(Node(tiCalc, 1, "Area"));
  window->Pages()->setCurrentIndex(2);
  Tree(tiLib)->SelectNode(Node(tiLib, 1, "Half"));
  // A real click on the selected row, as a user would make it, and the last call logged must be
  // the one that shows Half.
  QTest::mouseClick(Tree(tiLib)->viewport(), Qt::LeftButton, {},
                    Tree(tiLib)->visualRect(Tree(tiLib)->currentIndex()).center());
  EXPECT_EQ(stand.Calls.back(), "function Half");
  // The shown function moves: its index is found by name.
  w.Functions.Delete(w.Functions.IndexOfName("Twice"));
  ASSERT_TRUE(window->SaveDataFile());
  const TCFG& c = CFG();
  EXPECT_EQ(c.ActivePage, 2);
  EXPECT_EQ(c.LibLastKind, 2);
  EXPECT_EQ(c.LibItemIndex, 1);
  // The stored text must equal a fresh dump of the tree, and the search for "Folder" proves that
  // the folder made above is in it.
  EXPECT_EQ(c.CalcTreeText, SaveTreeToText(w.CalcTree));
  EXPECT_NE(c.CalcTreeText.str().find("Folder"), std::string::npos);
  EXPECT_EQ(c.Width, window->width());
  EXPECT_GT(c.Panel6Width, 0);
}

TEST_F(MainWindowTest, TheProblemDialogHasThreeCaptionsAndStaysOpenOnADuplicate) {
  Fill();
  ASSERT_TRUE(w.Problems.Add(new TProblem("P1", "First")));
  Open();
  TTreeOps& ops = window->Ops();
  ops.SetCurrentProblem("VAR");
  const char* captions[] = {"New Problem", "Edit Problem", "Copy Problem"};
  for (int mode = 1; mode <= 3; ++mode) {
    // The cast follows the mode numbers, with 1 for new, 2 for edit and 3 for copy. Only edit
    // fills in the current problem's name.
    TProbForm dialog(ops, static_cast<TProblemMode>(mode), nullptr);
    EXPECT_EQ(dialog.windowTitle(), captions[mode - 1]);
    EXPECT_EQ(dialog.ID->text(), mode == 2 ? "VAR" : "");
    EXPECT_EQ(dialog.ID->maxLength(), 15);
  }
  {
    TProbForm dialog(ops, pmNew, Node(tiCalc, 2, ""));
    dialog.show();
    EXPECT_FALSE(dialog.OkButt->isEnabled());
    // Typed in lower case on purpose: p1 is refused because of P1, so names are compared without
    // regard to case.
    QTest::keyClicks(dialog.ID, "p1");
    EXPECT_TRUE(dialog.OkButt->isEnabled());
    QTest::mouseClick(dialog.OkButt, Qt::LeftButton);
    EXPECT_EQ(messages.Shown, std::vector<std::string>{"p1 allready exists"});
    EXPECT_TRUE(dialog.isVisible());
    dialog.ID->clear();
    EXPECT_FALSE(dialog.OkButt->isEnabled());
    QTest::keyClicks(dialog.ID, "P9");
    QTest::keyClicks(dialog.Descr, "Ninth");
    QTest::mouseClick(dialog.OkButt, Qt::LeftButton);
    // Accepting does three things at once: it creates the tree node, makes P9 the current problem
    // and puts its description in the page title.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_NE(dialog.NewNode(), nullptr);
    EXPECT_EQ(dialog.NewNode()->DisplayText(), "Ninth");
    EXPECT_EQ(w.Problems.CurrentName, "P9");
    EXPECT_EQ(window->CalcTitle()->text(), "Ninth");
  }
  {
    messages.Shown.clear();
    // Editing works on the current problem, now P9. Renaming it to P1 collides with the other
    // problem, and Escape afterwards leaves the name P9 untouched.
    TProbForm dialog(ops, pmEdit, nullptr);
    dialog.show();
    dialog.ID->setText("P1");
    QTest::mouseClick(dialog.OkButt, Qt::LeftButton);
    EXPECT_EQ(messages.Shown, std::vector<std::string>{"P1 already exists"});
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.ID, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(w.Problems.CurrentName, "P9");
  }
}

// The function frame changes the Library tree through the window: the
// tree's view shows the stored item and its members, and selects it.
TEST_F(MainWindowTest, TheLibraryTreeFollowsTheFunctionFrame) {
  Fill();
  Open();
  FakeNameField name;
  FakeEditor editor;
  FakeStatus status;
  // Name field, editor and status line are fakes, but the tree is the real window's, so what the
  // model changes must show up in the view.
  TFunctionFrameModel frame(w, name, editor, status, window->LibraryTree());
  Tree(tiLib)->SelectNode(Node(tiLib, 2, ""));
  frame.ShowFunction("", true, true);
  name.text = "Pair";
  // The code makes a, b and Total public, and compiling it files Pair under the classes, not the
  // functions.
  editor.text = "a := 1; b := 2; public(a, b); function Total; public; a + b; end; 0";
  frame.CompileClicked();
  TTreeModel& model = Tree(tiLib)->Model();
  // Model rows count from 0, so row 1 is the same root that Node() calls 2.
  const QModelIndex classes = model.index(1, 0);
  ASSERT_EQ(model.rowCount(classes), 1);
  const QModelIndex pair = model.index(0, 0, classes);
  EXPECT_EQ(pair.data().toString(), "Pair");
  EXPECT_EQ(Tree(tiLib)->SelectedNode(), model.NodeOf(pair));
  EXPECT_EQ(status.panels[3], "");
  ASSERT_EQ(model.rowCount(pair), 3);
  // Row 0 is b although a is declared first, so members are not listed in the order of their
  // declaration.
  EXPECT_EQ(model.index(0, 0, pair).data().toString(), "b");
  EXPECT_EQ(model.index(2, 0, pair).data().toString(), "Total");
}

} // namespace
} // namespace torvan::test
