// Save, exit and a new start: a workspace whose windows were opened,
// resized, split and scrolled is saved, the windows are destroyed and made
// again from the data file, and everything comes back as it was left.
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "editor/code_edit.h"
#include "tests/app/windows_fixture.h"
#include "tests/workspace/fixture.h"
#include "workspace/settings.h"

namespace torvan::test {
namespace {

// `count` lines of a program (`op` ":=") or of constants ("="), each
// naming its number.
std::string Lines(const std::string& prefix, int count, const char* op = ":=") {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += prefix + std::to_string(i) + " " + op + " " + std::to_string(i) + ";\r\n";
  return text;
}

// What a user sees of an editor's view and caret.
struct View {
  int32_t Top = -1, Left = -1, CaretX = -1, CaretY = -1;
  bool operator==(const View&) const = default;
};
std::ostream& operator<<(std::ostream& out, const View& v) {
  return out << "top " << v.Top << " left " << v.Left << " caret " << v.CaretX << "," << v.CaretY;
}
View ViewOf(const TCodeEdit* e) {
  return {e->Core().TopLine(), e->Core().LeftCol(), e->Core().CaretX(), e->Core().CaretY()};
}

class Restart : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    savedCfg = CFG();
    folder = ::testing::TempDir() + "restart_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    windows.Destroy();
    next.reset();
    std::filesystem::remove_all(folder);
    CFG() = savedCfg;
    WorkspaceTest::TearDown();
  }
  std::string DataFile() const { return folder + "torvan.cdt"; }
  TMainForm& Main() { return *windows.Main; }
  TAppFrame& App() { return *windows.Frames->App(); }

  // Saves, takes every window down and starts again from the data file.
  void SaveAndStartAgain() {
    ASSERT_TRUE(Main().SaveDataFile());
    windows.Destroy();
    next = std::make_unique<TWorkspace>();
    next->LoadFromFile(DataFile());
    windows.Make(*next, DataFile(), false);
  }
  // Clicks the node `match` picks below root `root` of tree `id` (the root
  // itself when `match` is empty).
  void ClickNode(TTreeId id, int root, const std::function<bool(const TTreeNode&)>& match = {}) {
    Main().Pages()->setCurrentIndex(id);
    TTreeNode* node = Main().Ops().RootNode(id, root);
    if (match) {
      TTreeNode* found = nullptr;
      for (const auto& child : node->Children)
        if (match(*child)) found = child.get();
      ASSERT_NE(found, nullptr);
      node = found;
    }
    TWorkspaceTree* tree = Main().TreeView(id);
    if (node->Parent) tree->expand(tree->Model().IndexOf(node->Parent));
    const QRect r = tree->visualRect(tree->Model().IndexOf(node));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }
  static std::function<bool(const TTreeNode&)> Named(const char* name) {
    return [name](const TTreeNode& node) { return node.Data.Name == name; };
  }
  // Scrolls an editor as its bar would, then clicks at a cell of the view.
  static void ScrollAndClick(TCodeEdit* e, int top, int row, int column) {
    e->verticalScrollBar()->setValue(top);
    const int x = e->Core().GutterWidth() + column * e->Core().CharWidth() + 1;
    const int y = row * e->Core().LineHeight() + e->Core().LineHeight() / 2;
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(x, y));
  }
  QSplitter* Panel(TTreeId id) {
    return qobject_cast<QSplitter*>(Main().TreeView(id)->parentWidget());
  }
  QSplitter* OutputSplitter() { return qobject_cast<QSplitter*>(App().Output()->parentWidget()); }
  TValForm* ValuesWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TValForm*>(top); form && form->isVisible()) return form;
    return nullptr;
  }
  void Shot(const char* name) {
    const QString shots = QString::fromLocal8Bit(qgetenv("TORVAN_SHOTS"));
    if (!shots.isEmpty()) Main().grab().save(shots + QLatin1Char('/') + QLatin1String(name));
  }

  TCFG savedCfg;
  std::string folder;
  std::unique_ptr<TWorkspace> next;
  ProgramWindows windows;
};

TEST_F(Restart, EveryWindowComesBackAsItWasLeft) {
  AddExpression("Area", "extern(w, h); w * h", true);
  AddRow("r1", "Area", {"2", "3"});
  AddRow("r2", "Area", {"4", "5"});
  AddFunction("Twice", "extern(x);\r\n" + Lines("t", 70) + "x * 2");
  w.Constants.Compile(Lines("C", 80, "="));
  w.AppFrameSection.Sources[2] = AnsiString(Lines("v", 90) + "extern(x); x * 2");
  windows.Make(w, DataFile(), false);
  // Within the offscreen screen (800 x 800): a window off the screen is
  // moved onto it.
  Main().resize(760, 580);
  Main().move(20, 16);
  QApplication::processEvents();

  // The scratch pages: page 3, the output pane split off, scrolled down and
  // sideways past the caret.
  ClickNode(tiCodes, 2);
  QTabBar* tabs = App().Pages()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  ASSERT_EQ(App().Pages()->currentIndex(), 2);
  QSplitter* output = OutputSplitter();
  const int total = output->sizes().value(0) + output->sizes().value(1);
  output->setSizes({total - 230, 230});
  TCodeEdit* page = App().Editor(2);
  ScrollAndClick(page, 40, 3, 2);
  page->horizontalScrollBar()->setValue(6);
  const View pageView{40, 0, 2, 43};
  ASSERT_EQ(page->Core().CaretY(), 43);

  // The Library: the function scrolled, then the constants.
  ClickNode(tiLib, 1, Named("Twice"));
  TCodeEdit* function = windows.Frames->Function()->Editor();
  ScrollAndClick(function, 30, 2, 4);
  const View functionView = ViewOf(function);
  ASSERT_EQ(functionView, (View{30, 0, 4, 32}));
  ClickNode(tiLib, 3);
  TCodeEdit* constants = windows.Frames->Constants()->Editor();
  ScrollAndClick(constants, 50, 5, 1);
  const View constantsView = ViewOf(constants);
  ASSERT_EQ(constantsView, (View{50, 0, 1, 55}));

  // The three pages' tree panels.
  const int widths[kTreeCount] = {280, 260, 310};
  for (int id = 0; id < kTreeCount; ++id) {
    QSplitter* panel = Panel(static_cast<TTreeId>(id));
    const int sum = panel->sizes().value(0) + panel->sizes().value(1);
    panel->setSizes({widths[id], sum - widths[id]});
  }

  // The debugger window moved, resized and split.
  windows.Debugger->Show();
  windows.Debugger->resize(560, 420);
  windows.Debugger->move(150, 110);
  QApplication::processEvents();
  auto* watchSplit = windows.Debugger->findChild<QSplitter*>();
  ASSERT_NE(watchSplit, nullptr);
  const int debugTotal = watchSplit->sizes().value(0) + watchSplit->sizes().value(1);
  watchSplit->setSizes({debugTotal - 170, 170});
  const QRect debuggerGeometry = windows.Debugger->geometry();
  const int watchHeight = windows.Debugger->WatchPanel()->height();

  // A values window placed, sized and its column widened, then closed.
  windows.Seams.ShowValuesWindow(Rows().Items(1));
  TValForm* values = ValuesWindow();
  ASSERT_NE(values, nullptr);
  values->resize(520, 300);
  values->move(220, 160);
  values->Grid()->horizontalHeader()->resizeSection(0, 135);
  QApplication::processEvents();
  const QRect valuesGeometry = values->geometry();
  values->Action("vExit")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(ValuesWindow(), nullptr);

  Main().activateWindow();
  const QRect mainGeometry = Main().geometry();
  const int outputHeight = output->sizes().value(1);
  ASSERT_EQ(outputHeight, 230);
  ASSERT_EQ(Main().Pages()->currentIndex(), int(tiLib));

  SaveAndStartAgain();

  EXPECT_EQ(Main().geometry(), mainGeometry);
  EXPECT_EQ(Main().Pages()->currentIndex(), int(tiLib));
  for (int id = 0; id < kTreeCount; ++id)
    EXPECT_EQ(Panel(static_cast<TTreeId>(id))->sizes().value(0), widths[id]) << "panel " << id;
  // The Library shows the constants as they were scrolled.
  TCodeEdit* constantsAgain = windows.Frames->Constants()->Editor();
  EXPECT_TRUE(constantsAgain->isVisible());
  EXPECT_EQ(ViewOf(constantsAgain), constantsView);

  // The Applications page: scratch page 3 with the pane split as it was,
  // the editor at its line and its first column.
  Main().Pages()->setCurrentIndex(tiCodes);
  QApplication::processEvents();
  EXPECT_EQ(App().Pages()->currentIndex(), 2);
  EXPECT_EQ(OutputSplitter()->sizes().value(1), outputHeight);
  TCodeEdit* pageAgain = App().Editor(2);
  ASSERT_TRUE(pageAgain->isVisible());
  EXPECT_GE(pageAgain->height(), 8 * pageAgain->Core().LineHeight());
  EXPECT_TRUE(App().Pages()->tabBar()->isVisible());
  EXPECT_GT(App().Pages()->tabBar()->height(), 0);
  EXPECT_EQ(ViewOf(pageAgain), pageView);
  EXPECT_EQ(pageAgain->horizontalScrollBar()->value(), 0);
  Shot("scratch_after_restart.png");

  ClickNode(tiLib, 1, Named("Twice"));
  EXPECT_EQ(ViewOf(windows.Frames->Function()->Editor()), functionView);

  windows.Debugger->Show();
  QApplication::processEvents();
  EXPECT_EQ(windows.Debugger->geometry(), debuggerGeometry);
  EXPECT_EQ(windows.Debugger->WatchPanel()->height(), watchHeight);
  windows.Debugger->hide();

  windows.Seams.ShowValuesWindow(next->Problems.CurrentCalculations()->Items(1));
  TValForm* valuesAgain = ValuesWindow();
  ASSERT_NE(valuesAgain, nullptr);
  EXPECT_EQ(valuesAgain->geometry(), valuesGeometry);
  EXPECT_EQ(valuesAgain->Grid()->horizontalHeader()->sectionSize(0), 135);
  valuesAgain->Action("vExit")->trigger();
}

// A caret far along a line that the full editor shows from its first
// column: the window is laid out narrow first, and the view must not stay
// scrolled to where the caret showed in that narrow editor.
TEST_F(Restart, AWideEditorComesBackUnscrolledWithItsCaretFarAlong) {
  CFG().ActivePage = tiCodes;
  windows.Make(w, DataFile(), false);
  Main().resize(760, 580);
  Main().Pages()->setCurrentIndex(tiCodes);
  QApplication::processEvents();
  TCodeEdit* editor = App().Editor(0);
  ASSERT_TRUE(editor->isVisible());
  const int columns = editor->Core().VisibleColumns();
  ASSERT_GT(columns, 50);
  ScrollAndClick(editor, 0, 0, 40);
  QTest::keyClicks(editor, "x := 6;");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "x * 7");
  const View shown = ViewOf(editor);
  ASSERT_EQ(shown.Left, 0);
  ASSERT_GE(shown.CaretX, 45);

  SaveAndStartAgain();
  Main().resize(760, 580);
  QApplication::processEvents();
  ASSERT_EQ(Main().Pages()->currentIndex(), tiCodes);
  editor = App().Editor(0);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(ViewOf(editor), shown);
  EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
  Shot("restart_wide_editor.png");
}

// What an editor paints on line y, a character a cell: "L" in the literal
// colour (numbers, the constants of the list), "F" in a function's, "-" in
// the default colour (operators, plain names), "?" in any other, and a
// blank where nothing is drawn.
std::string Colours(TCodeEdit* e, int y) {
  TPaintLine line;
  e->Core().PaintLine(y, line);
  std::string out;
  for (const TPaintPiece& p : line.Pieces) {
    out.resize(static_cast<size_t>(p.Column), ' ');
    const char c = p.Color == 0x008000 ? 'L' : p.Color == 0xC80000 ? 'F' : p.Color == 0 ? '-' : '?';
    for (char ch : p.Text)
      out += ch == ' ' ? ' ' : c;
  }
  return out;
}

// Constants typed, saved, and the program started again on the data file:
// the constants editor draws its text as it did before, where the list
// that the text compiles to does not colour the names (only the standard
// symbols take a colour there); the other editors colour the list's
// constants and the library's functions, before and after alike.
TEST_F(Restart, EachEditorColoursTheConstantsAsItDidBefore) {
  AddFunction("Twice", "Answer * 2");
  AddClass("Box", "extern(side);\r\nside * Answer");
  w.AppFrameSection.Sources[0] = AnsiString("Twice(Answer) / 2");
  windows.Make(w, DataFile(), false);
  Main().resize(760, 580);
  QApplication::processEvents();
  ClickNode(tiLib, 3);
  TCodeEdit* typed = windows.Frames->Constants()->Editor();
  QTest::keyClicks(typed, "Answer = 42;");
  QTest::keyClick(typed, Qt::Key_Return);
  QTest::keyClicks(typed, "Half = Answer / clRed;");
  ASSERT_EQ(typed->Text(), "Answer = 42;\r\nHalf = Answer / clRed;");
  const std::string typedColours[] = {Colours(typed, 0), Colours(typed, 1)};
  EXPECT_EQ(typedColours[0], "------ - LL-");
  EXPECT_EQ(typedColours[1], "---- - ------ - LLLLL-");

  SaveAndStartAgain();
  Main().resize(760, 580);
  QApplication::processEvents();
  TVar answer;
  ASSERT_TRUE(next->Constants.FindConstant("Answer", answer)) << "the list came back compiled";

  struct Page {
    const char* Name;
    std::function<TCodeEdit*()> Show;
    int Line;
    const char* Text;
    const char* Colours;
  };
  const auto constants = [&] {
    ClickNode(tiLib, 3);
    return windows.Frames->Constants()->Editor();
  };
  const Page pages[] = {
      {"constants", constants, 0, "Answer = 42;", typedColours[0].c_str()},
      {"constants", constants, 1, "Half = Answer / clRed;", typedColours[1].c_str()},
      {"function",
       [&] {
         ClickNode(tiLib, 1, Named("Twice"));
         return windows.Frames->Function()->Editor();
       },
       0, "Answer * 2", "LLLLLL - L"},
      {"class",
       [&] {
         ClickNode(tiLib, 2, Named("Box"));
         return windows.Frames->Function()->Editor();
       },
       1, "side * Answer", "---- - LLLLLL"},
      {"scratch page",
       [&] {
         ClickNode(tiCodes, 2);
         return App().Editor(0);
       },
       0, "Twice(Answer) / 2", "FFFFF-LLLLLL- - L"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.Name);
    TCodeEdit* e = page.Show();
    ASSERT_TRUE(e->isVisible());
    const TEditorLines line = e->Core().Highlighter()->GetLines()[static_cast<size_t>(page.Line)];
    ASSERT_EQ(e->Core().RawText().substr(static_cast<size_t>(line.Start - 1),
                                         static_cast<size_t>(line.Length)),
              page.Text);
    EXPECT_EQ(Colours(e, page.Line), page.Colours);
  }
}

TEST_F(Restart, AnOutputPaneThatWouldCoverTheEditorGivesWay) {
  w.AppFrameSection.OutputHeight = 5000;
  w.AppFrameSection.Sources[0] = AnsiString(Lines("v", 20));
  CFG().ActivePage = tiCodes;
  windows.Make(w, DataFile(), false);
  Main().Pages()->setCurrentIndex(tiCodes);
  QApplication::processEvents();
  TCodeEdit* editor = App().Editor(0);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_GE(editor->Core().VisibleLines(), 4);
  EXPECT_GT(App().Pages()->tabBar()->height(), 0);
  EXPECT_GT(OutputSplitter()->sizes().value(1), 0) << "the pane keeps the rest";
  // Stored again, the height is the one shown.
  App().Model().StoreSection();
  EXPECT_EQ(w.AppFrameSection.OutputHeight, OutputSplitter()->sizes().value(1));
}

} // namespace
} // namespace torvan::test
