// The debugger window in the main window on the offscreen platform: a
// scratch page run under the debugger stops at its breakpoint with every
// other window disabled, steps, traces into a library function, runs on
// or stops; watches read the stopped run; the window's section.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/debugger_window.h"
#include "app/editor_frames.h"
#include "app/sheet_model.h"
#include "app/sheet_page.h"
#include "app/sheet_view.h"
#include "editor/code_edit.h"
#include "runtime/codes.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"
#include "tests/workspace/fixture.h"
#include "workspace/debug_run.h"

namespace torvan::test {
namespace {

class DebuggerWindow : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "debugger_window_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    StopRequest.Reset();
  }
  void TearDown() override {
    window.reset();
    debugger.reset();
    frames.reset();
    sheet.reset(); // the sheet outlives the main window that shows it
    std::filesystem::remove_all(folder);
    StopRequest.Reset();
    VMStack.Reset();
    WorkspaceTest::TearDown();
  }
  void Open(bool withSheet = false) {
    TWindowSeams seams;
    if (withSheet) {
      sheet = std::make_unique<TSheetPage>(w);
      sheet->Install(seams);
    }
    frames = std::make_unique<TEditorFrames>(w);
    frames->Install(seams);
    debugger = std::make_unique<TDebuggerWindow>(w);
    WireDebugger(*debugger, *frames, w, seams);
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    window = std::make_unique<TMainForm>(w, seams, options);
    if (sheet) sheet->Attach(*window, seams);
    frames->Attach(*window);
    debugger->ApplySection(w.DebuggerSection);
    window->AfterLoad(false);
    window->ShowAtStart();
    QApplication::setActiveWindow(window.get());
    if (withSheet) {
      window->Pages()->setCurrentIndex(tiCalc);
      sheet->View()->setFocus();
      return;
    }
    // The Scratchpad's first page.
    TWorkspaceTree* tree = window->TreeView(tiCodes);
    window->Pages()->setCurrentIndex(tiCodes);
    const QModelIndex index = tree->Model().IndexOf(window->Ops().RootNode(tiCodes, 2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
  }
  TAppFrame* Frame() { return frames->App(); }
  TCodeEdit* Editor() { return Frame()->Editor(0); }
  // The page's code shown in the debugger (Ctrl+F11), a breakpoint on `line`.
  void DropWithBreak(const char* text, int32_t line) {
    Editor()->SetText(text);
    debugger->Action(TDebuggerWindow::cmDropPad)->trigger();
    ASSERT_NE(debugger->Model().Code(), nullptr);
    debugger->CodeView()->OnGutterClick(line);
  }
  // What to do at the next stops, one step each, inside the local loop.
  void AtStops(std::vector<std::function<void()>> steps) {
    pending = std::move(steps);
    Next();
  }
  void Next() {
    if (pending.empty()) return;
    QTimer::singleShot(0, debugger.get(), [this] {
      if (!debugger->Waiting()) {
        Next(); // not stopped yet
        return;
      }
      auto step = pending.front();
      pending.erase(pending.begin());
      Next();
      step();
    });
  }
  int32_t Mode(int32_t line) {
    bool canHold = false;
    int32_t mode = 0;
    debugger->Model().LineInfo(line, canHold, mode);
    return mode;
  }
  bool AllEnabled() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && !widget->isEnabled()) return false;
    return true;
  }

  // The debugger shown, its watch grid focused on the first row.
  TWatchGrid* FocusWatches() {
    TWatchGrid* grid = debugger->Watches();
    debugger->ShowWindow();
    QApplication::setActiveWindow(debugger.get());
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    return grid;
  }
  // The watch grid's open in-place editor.
  QLineEdit* WatchEditor() {
    TWatchGrid* grid = debugger->Watches();
    return grid->Editing() ? grid->OpenEditor() : nullptr;
  }
  // A picture for the record when the environment names a file: the
  // screen under a real display, else the window.
  void Shot(const char* variable, QWidget* window) {
    const char* path = std::getenv(variable);
    if (!path) return;
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    QPixmap picture = QGuiApplication::platformName() == "offscreen" || !screen
                          ? window->grab()
                          : screen->grabWindow(0);
    picture.save(QString::fromLocal8Bit(path));
  }

  TDebug debug;
  std::string folder;
  std::unique_ptr<TSheetPage> sheet;
  std::unique_ptr<TEditorFrames> frames;
  std::unique_ptr<TDebuggerWindow> debugger;
  std::unique_ptr<TMainForm> window;
  std::vector<std::function<void()>> pending;
};

constexpr const char* kScratch = "a := 1;\rb := a + 1;\rb * 10";

TEST_F(DebuggerWindow, StopStepAndRunOnAScratchPage) {
  Open();
  DropWithBreak(kScratch, 2);
  EXPECT_EQ(debugger->windowTitle(), "Scratchpad (Inactive)");
  EXPECT_TRUE(debugger->isVisible());
  EXPECT_FALSE(debugger->Action(TDebuggerWindow::cmRun)->isEnabled());
  EXPECT_EQ(Mode(2), 1);
  debugger->Model().SetWatchExpression(0, "a * 3");
  debugger->Model().InsertWatchRow();
  debugger->Model().SetWatchExpression(1, "a + 10");
  debugger->ShowWatches();

  bool atLine2 = false, atLine3 = false;
  AtStops({[&] {
             EXPECT_EQ(debugger->windowTitle(), "Scratchpad (active)");
             EXPECT_EQ(debugger->Model().CurrentLine(), 2);
             EXPECT_EQ(Mode(2), 2);
             EXPECT_FALSE(window->isEnabled());
             EXPECT_TRUE(debugger->isEnabled());
             EXPECT_TRUE(debugger->Action(TDebuggerWindow::cmStepOver)->isEnabled());
             EXPECT_EQ(debugger->Watches()->item(0, 1)->text(), "3");
             atLine2 = true;
             debugger->Action(TDebuggerWindow::cmStepOver)->trigger();
           },
           [&] {
             EXPECT_EQ(debugger->Model().CurrentLine(), 3);
             EXPECT_EQ(debugger->Watches()->item(1, 1)->text(), "11");
             atLine3 = true;
             // A picture of the stop for the record, when asked for.
             if (const char* shot = std::getenv("TORVAN_DEBUGGER_SHOT")) {
               debugger->resize(640, 420);
               QApplication::processEvents();
               debugger->grab().save(QString::fromLocal8Bit(shot));
             }
             debugger->Action(TDebuggerWindow::cmRun)->trigger();
           }});
  Editor()->setFocus();
  QTest::keyClick(Editor(), Qt::Key_F8);
  EXPECT_TRUE(atLine2);
  EXPECT_TRUE(atLine3);
  EXPECT_NE(Frame()->Output()->toPlainText().toStdString().find("= 20"), std::string::npos)
      << Frame()->Output()->toPlainText().toStdString();
  EXPECT_EQ(debugger->windowTitle(), "Scratchpad (Inactive)");
  EXPECT_FALSE(debugger->Action(TDebuggerWindow::cmRun)->isEnabled());
  EXPECT_TRUE(AllEnabled());
}

TEST_F(DebuggerWindow, StopEndsTheRunAndEnablesEveryWindow) {
  Open();
  DropWithBreak(kScratch, 2);
  AtStops({[&] { debugger->Action(TDebuggerWindow::cmStop)->trigger(); }});
  QTest::keyClick(Editor(), Qt::Key_F8);
  EXPECT_EQ(Frame()->Status()->Panel(3), "(RT) Terminated by user - Line 2");
  EXPECT_TRUE(AllEnabled());
  EXPECT_FALSE(TDebug::SessionActive());
}

TEST_F(DebuggerWindow, ClosingWhileStoppedEndsTheLoop) {
  Open();
  DropWithBreak(kScratch, 2);
  messages.Answer = true;
  AtStops({[&] { debugger->close(); }});
  QTest::keyClick(Editor(), Qt::Key_F8);
  EXPECT_EQ(Frame()->Status()->Panel(3), "(RT) Terminated by user - Line 2");
  EXPECT_TRUE(AllEnabled());
  EXPECT_FALSE(debugger->isVisible());
}

TEST_F(DebuggerWindow, TraceIntoStopsInTheLibraryFunction) {
  AddFunction("Twice", "extern(x);\r\ny := x * 2;\r\ny");
  Open();
  DropWithBreak("a := 1;\rb := Twice(a);\rb * 10", 2);
  std::string caption;
  AtStops({[&] { debugger->Action(TDebuggerWindow::cmTraceInto)->trigger(); },
           [&] {
             caption = debugger->windowTitle().toStdString();
             debugger->Action(TDebuggerWindow::cmRun)->trigger();
           }});
  QTest::keyClick(Editor(), Qt::Key_F8);
  EXPECT_EQ(caption, "Function Twice (active)");
  EXPECT_NE(Frame()->Output()->toPlainText().toStdString().find("= 20"), std::string::npos);
}

// The shown code freed under the window (the page edited and run again):
// the window keeps its text and reads nothing of the freed code.
TEST_F(DebuggerWindow, ADroppedCodeIsNeverReadAgain) {
  Open();
  DropWithBreak(kScratch, 2);
  Editor()->SetText("x := 5;\rx");
  QTest::keyClick(Editor(), Qt::Key_F10);
  EXPECT_EQ(debugger->Model().Code(), nullptr);
  EXPECT_EQ(debugger->windowTitle(), "Scratchpad (Inactive)");
  EXPECT_EQ(debugger->CodeView()->Text(), "a := 1;\r\nb := a + 1;\r\nb * 10");
  debugger->CodeView()->OnGutterClick(2);
  debugger->repaint();
  QImage image(400, 300, QImage::Format_RGB32);
  QPainter painter(&image);
  debugger->CodeView()->PaintView(painter);
}

TEST_F(DebuggerWindow, WatchGridKeys) {
  Open();
  TWatchGrid* grid = FocusWatches();
  if (grid->Editing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::keyClick(grid, Qt::Key_Backspace);
  EXPECT_EQ(grid->rowCount(), 1);
  // Enter in the editor commits, inserts a row and edits it.
  grid->editItem(grid->item(0, 0));
  ASSERT_TRUE(grid->Editing());
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, grid);
  QTest::keyClicks(editor, "1 + 2");
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits queued, the grid inserts queued.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_TRUE(grid->Editing()) << "the editor opens on the new row";
  EXPECT_EQ(debugger->Model().Watches()[0].Expression, "1 + 2");
  debugger->Action(TDebuggerWindow::cmEvaluate)->trigger();
  EXPECT_EQ(grid->item(0, 1)->text(), "3");
  // The result column takes no selection and no edit.
  EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsSelectable);
  EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(DebuggerWindow, SectionRoundTripAndDefaults) {
  w.DebuggerSection.Width = 0;
  w.DebuggerSection.Height = 0;
  w.DebuggerSection.Watches = {{AnsiString("1"), AnsiString("1")},
                               {AnsiString("2"), AnsiString("2")},
                               {AnsiString("x"), AnsiString("bad")}};
  Open();
  EXPECT_EQ(debugger->width(), 640);
  EXPECT_EQ(debugger->height(), 480);
  EXPECT_EQ(debugger->Watches()->rowCount(), 3);
  EXPECT_EQ(debugger->Watches()->item(2, 1)->text(), "bad");
  TDebuggerSection out;
  debugger->StoreSection(out);
  EXPECT_EQ(out.Width, 640);
  EXPECT_EQ(out.Height, 480);
  ASSERT_EQ(out.Watches.size(), 3u);
  EXPECT_EQ(out.Watches[2].Result, "bad");
  // A count of 0 gives one empty row.
  TDebuggerSection empty;
  empty.Watches.clear();
  debugger->ApplySection(empty);
  EXPECT_EQ(debugger->Watches()->rowCount(), 1);
}

} // namespace
} // namespace torvan::test

namespace torvan::test {
namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file with three watch rows: the window shows them with their results
// and the next save writes the same file again.
TEST_F(DebuggerWindow, ThreeWatchRowsComeBackAndSaveByteIdentical) {
  Open();
  TDebuggerSection s;
  s.Top = 40;
  s.Left = 60;
  s.Width = 700;
  s.Height = 500;
  s.WatchPanelHeight = 150;
  s.Watches = {{AnsiString("a * 3"), AnsiString("3")},
               {AnsiString("b"), AnsiString("Unknown identifier")},
               {AnsiString(""), AnsiString("")}};
  debugger->ApplySection(s);
  const std::string first = folder + "first.cdt", second = folder + "second.cdt";
  w.SaveToFile(first);
  ASSERT_EQ(w.DebuggerSection.Watches.size(), 3u);
  EXPECT_EQ(w.DebuggerSection.WatchPanelHeight, 150);

  debugger->ApplySection(TDebuggerSection{});
  w.LoadFromFile(first);
  debugger->ApplySection(w.DebuggerSection);
  ASSERT_EQ(debugger->Watches()->rowCount(), 3);
  EXPECT_EQ(debugger->Watches()->item(0, 0)->text(), "a * 3");
  EXPECT_EQ(debugger->Watches()->item(0, 1)->text(), "3");
  EXPECT_EQ(debugger->Watches()->item(1, 1)->text(), "Unknown identifier");
  w.DebuggerSection = TDebuggerSection{};
  w.SaveToFile(second);
  EXPECT_TRUE(Bytes(first) == Bytes(second)) << "the second save differs";
}

} // namespace
} // namespace torvan::test

namespace torvan::test {
namespace {

// A key as the user presses it in the debugger window.
void PressInDebugger(TDebuggerWindow& debugger, Qt::Key key) {
  QApplication::setActiveWindow(&debugger);
  QTest::keyClick(debugger.CodeView(), key);
}

// F8 on a sheet row shows the row's expression in the debugger and runs
// the row under it: a breakpoint set there stops the next F8, the watches
// read the row's parameters, Run finishes the row and the sheet shows its
// result.
TEST_F(DebuggerWindow, F8OnASheetRowStopsAtItsExpressionsBreakpointAndRunShowsTheResult) {
  AddExpression("Sum3", "extern(a, b);\r\nt := a + b;\r\nt * 3", true);
  AddRow("first", "Sum3", {"1", "2"});
  AddRow("second", "Sum3", {"4", "5"});
  Open(true);
  TSheetView* view = sheet->View();
  sheet->Controller().SetCurrentRow(2);
  ASSERT_TRUE(window->Action(cmDebug)->isEnabled());

  // No breakpoint yet: the expression shows and the row is calculated.
  QTest::keyClick(view, Qt::Key_F8);
  EXPECT_TRUE(debugger->isVisible());
  EXPECT_EQ(debugger->windowTitle(), "Expression Sum3 (Inactive)");
  EXPECT_EQ(debugger->CodeView()->Text(), "extern(a, b);\r\nt := a + b;\r\nt * 3");
  EXPECT_EQ(view->Model().index(1, 1).data().toString(), "27");

  debugger->CodeView()->OnGutterClick(2);
  debugger->Model().SetWatchExpression(0, "a * 10 + b");
  debugger->ShowWatches();
  Rows().Items(2)->SetParamText(1, "6");
  QApplication::setActiveWindow(window.get());
  view->setFocus();
  const std::string firstBefore = Result("first");
  bool stopped = false;
  AtStops({[&] {
    stopped = true;
    EXPECT_EQ(debugger->windowTitle(), "Expression Sum3 (active)");
    EXPECT_EQ(debugger->Model().CurrentLine(), 2);
    EXPECT_EQ(debugger->Watches()->item(0, 1)->text(), "65");
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(window->Action(cmDebug)->isEnabled());
    debugger->resize(640, 420);
    Shot("TORVAN_SHEET_DEBUG_SHOT", debugger.get());
    PressInDebugger(*debugger, Qt::Key_F9);
  }});
  QTest::keyClick(view, Qt::Key_F8);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(Result("second"), "33");
  EXPECT_EQ(view->Model().index(1, 1).data().toString(), "33");
  EXPECT_EQ(Result("first"), firstBefore) << "only the current row runs";
  EXPECT_EQ(debugger->windowTitle(), "Expression Sum3 (Inactive)");
  EXPECT_FALSE(TDebug::SessionActive());
  EXPECT_TRUE(AllEnabled());
  EXPECT_TRUE(window->Action(cmDebug)->isEnabled());
}

// The sheet's pop-up carries the same command.
TEST_F(DebuggerWindow, TheSheetPopUpsDebugRunsTheCurrentRow) {
  AddExpression("Twice", "extern(x);\r\nx * 2", true);
  AddRow("only", "Twice", {"21"});
  Open(true);
  sheet->Controller().SetCurrentRow(1);
  ASSERT_TRUE(sheet->Controller().CommandEnabled(scDebug));
  EXPECT_TRUE(sheet->Controller().Run(scDebug));
  EXPECT_EQ(Result("only"), "42");
  EXPECT_EQ(debugger->windowTitle(), "Expression Twice (Inactive)");
}

constexpr const char* kLoop = "s := 0;\rfor(i, 1, 3);\r  s := s + i;\rend;\rs";

// A breakpoint in a loop's body stops on every pass: F9 runs to the next.
TEST_F(DebuggerWindow, ALoopBreakpointStopsOnEveryPass) {
  Open();
  DropWithBreak(kLoop, 3);
  debugger->Model().SetWatchExpression(0, "i");
  debugger->ShowWatches();
  std::vector<std::string> seen;
  auto stop = [&] {
    seen.push_back(std::to_string(debugger->Model().CurrentLine()) + ":" +
                   debugger->Watches()->item(0, 1)->text().toStdString());
    if (seen.size() == 3) {
      debugger->resize(640, 420);
      Shot("TORVAN_LOOP_SHOT", debugger.get());
    }
    PressInDebugger(*debugger, Qt::Key_F9);
  };
  AtStops({stop, stop, stop, stop});
  Editor()->setFocus();
  QTest::keyClick(Editor(), Qt::Key_F8);
  pending.clear();
  EXPECT_EQ(seen, (std::vector<std::string>{"3:1", "3:2", "3:3"}));
  EXPECT_NE(Frame()->Output()->toPlainText().toStdString().find("= 6"), std::string::npos);
}

// Step Over from the body stops on each line that runs: the loop's step
// on its END line, the body again, and at last the line after the loop.
TEST_F(DebuggerWindow, StepOverFromALoopBodyComesBackToIt) {
  Open();
  DropWithBreak(kLoop, 3);
  std::vector<int32_t> lines;
  auto step = [&] {
    lines.push_back(debugger->Model().CurrentLine());
    PressInDebugger(*debugger, Qt::Key_F8);
  };
  AtStops(std::vector<std::function<void()>>(9, step));
  Editor()->setFocus();
  QTest::keyClick(Editor(), Qt::Key_F8);
  pending.clear();
  EXPECT_EQ(lines, (std::vector<int32_t>{3, 4, 3, 4, 3, 4, 5}));
  EXPECT_NE(Frame()->Output()->toPlainText().toStdString().find("= 6"), std::string::npos);
}

// The watch grid's keys work with the cell editor open, as it always is
// after Enter: Backspace in an empty row deletes it and editing goes on
// at the end of the row before; F10 evaluates what is being typed.
TEST_F(DebuggerWindow, WatchGridKeysWithTheEditorOpen) {
  Open();
  TWatchGrid* grid = FocusWatches();
  grid->editItem(grid->item(0, 0));
  ASSERT_NE(WatchEditor(), nullptr);
  QTest::keyClicks(WatchEditor(), "1 + 2");
  QTest::keyClick(WatchEditor(), Qt::Key_Return);
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_NE(WatchEditor(), nullptr) << "the editor opens on the new row";

  QTest::keyClick(WatchEditor(), Qt::Key_Backspace);
  QApplication::processEvents();
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(debugger->Model().Watches().size(), 1u);
  EXPECT_EQ(grid->currentRow(), 0);
  EXPECT_EQ(debugger->Model().Watches()[0].Expression, "1 + 2");
  EXPECT_FALSE(grid->Editing());

  grid->editItem(grid->item(0, 0));
  QLineEdit* editor = WatchEditor();
  ASSERT_NE(editor, nullptr);
  editor->end(false);
  // Typed on, not yet left: F10 evaluates what the cell shows.
  QTest::keyClicks(editor, " * 4");
  QTest::keyClick(editor, Qt::Key_F10);
  EXPECT_EQ(debugger->Model().Watches()[0].Expression, "1 + 2 * 4");
  EXPECT_EQ(grid->item(0, 1)->text(), "9");
  EXPECT_EQ(WatchEditor(), editor) << "the editor stays open";

  // A Backspace in a row that is not empty edits the text.
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(editor->text(), "1 + 2 * ");
  EXPECT_EQ(grid->rowCount(), 1);
  // The only row, emptied: Backspace leaves one empty row.
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Backspace);
  QApplication::processEvents();
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_TRUE(debugger->Model().Watches()[0].Expression.empty());
}

} // namespace
} // namespace torvan::test
