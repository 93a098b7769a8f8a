// The sheet's window with real mouse, key and drop events on the offscreen
// platform: what it paints, how it marks rows, what it takes from the
// calculations tree, and the sheet inside the main window.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/new_formula.h"
#include "app/sheet_delegate.h"
#include "app/sheet_model.h"
#include "app/sheet_page.h"
#include "app/sheet_view.h"
#include "app/tree_view.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "tests/app/app_fixture.h"

namespace torvan::test {
namespace {

// Drives a TSheetView with synthesized input and reads the outcome from the controller, the row
// list, the view and grabbed pixels. Open fills the problem, lets a TSheetPage install its seams,
// creates the view through them and replaces the controller's callbacks with ones that append to
// `calls`, so a test sees which request a key or click made. Rows are counted from 1 in the
// controller and the row list but from 0 in the view's model, and the tests cross that border
// often. SheetInMainWindowTest keeps the expressions and the saved naming options but builds a
// whole TMainForm around the page, so `view` stays null there and commands run for real.
class SheetViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // NamingOptions() is state that outlives a test, and some tests change it. The copy taken here
    // is put back in TearDown.
    naming = NamingOptions();
    expression = AddExpression("Area", "extern(w, h); w * h", true);
    AddExpression("Cut Off", "extern(f); f", true);
  }
  void TearDown() override {
    // The view was created without a parent, so the test has to delete it, and does so before the
    // page that holds its controller. In the main window tests the pointer is null and the delete
    // does nothing.
    delete view;
    page.reset();
    NamingOptions() = naming;
    AppTest::TearDown();
  }

  // Row i gets the arguments i and 1000, so once calculated its Area is i * 1000: row 3 shows
  // "3,000".
  void Open(int rows) {
    for (int i = 1; i <= rows; ++i)
      AddRow("r" + std::to_string(i), "Area", {std::to_string(i), "1000"});
    Rows();
    page = std::make_unique<TSheetPage>(w);
    page->Install(seams.Seams);
    view = static_cast<TSheetView*>(seams.Seams.CreateSheet(nullptr));
    TSheetController& c = page->Controller();
    // These are set after Install, so they take the place of anything it put there. They capture
    // the fixture, which lets a test flip `locked` after Open and have the next question see the
    // new value.
    c.DeleteRows = [this] { calls.push_back("delete"); };
    c.EditCalculation = [this] { calls.push_back("edit"); };
    c.Locked = [this] { return locked; };
    // A fixed size keeps the pixel positions the same on each run. The events are processed so
    // that the layout is done before a test asks for a cell's rectangle.
    view->resize(520, 260);
    view->show();
    view->setFocus();
    QApplication::processEvents();
  }
  TSheetController& Controller() { return page->Controller(); }
  QWidget* Port() { return view->viewport(); }
  // The middle of row r's name cell, in viewport coordinates.
  QPoint At(int32_t r, int column = 0) {
    // Takes the sheet's row number and turns it into the model's: row 3 is index 2.
    return view->visualRect(view->Model().index(r - 1, column)).center();
  }
  // A mouse move with buttons and keys held, as the platform sends it.
  void MoveHeld(const QPoint& position, Qt::KeyboardModifiers modifiers) {
    // No button caused this event, hence Qt::NoButton, while the left one is reported as held
    // down; that pair is what makes a move part of a drag.
    QMouseEvent move(QEvent::MouseMove, position, Port()->mapToGlobal(position), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    QApplication::sendEvent(Port(), &move);
  }
  // A drag of a calculations-tree node entering, moving over and dropped
  // on the sheet at `position`; true when the sheet took it.
  bool DropTreeNode(int kind, const std::string& name, const QPoint& position) {
    QMimeData data;
    // The payload is four fields split by tabs: the tree's page, the node's kind, the item type
    // and the name. The first three are written as decimal text.
    data.setData(kTreeNodeMime, QByteArray::number(tiCalc) + '\t' + QByteArray::number(kind) +
                                    '\t' + QByteArray::number(ntItem) + '\t' +
                                    QByteArray::fromStdString(name));
    QDragEnterEvent enter(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(Port(), &enter);
    // A target that refuses the enter event gets no drop, as in a real drag, so a false result can
    // come from either step.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(position), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(Port(), &drop);
    QApplication::processEvents();
    return drop.isAccepted();
  }

  TNamingOptions naming;
  TExpression* expression = nullptr;
  std::unique_ptr<TSheetPage> page;
  TSheetView* view = nullptr;
  std::vector<std::string> calls;
  bool locked = false;
};

TEST_F(SheetViewTest, ShowsThreeTitledColumnsAndRows20High) {
  Open(3);
  EXPECT_EQ(view->objectName(), "CalcList");
  EXPECT_EQ(view->horizontalHeader()->objectName(), "Header2");
  const char* titles[] = {"Name", "Result", "Description"};
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
  ASSERT_EQ(view->model()->rowCount(), 3);
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(view->rowHeight(r), 20);
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), "r2");
  EXPECT_EQ(view->model()->index(1, 2).data().toString(), "Area");
  // An empty problem has no rows at all.
  Rows().Clear();
  // The model empties with the row list, and the current row falls to 0, the value for no row.
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_EQ(Controller().CurrentRow(), 0);
}

TEST_F(SheetViewTest, ClicksAndKeysMarkAndMoveTheCurrentRow) {
  Open(6);
  // A plain click only moves the current row. Row 3 is absent from the marks read after the next
  // two clicks.
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, At(3));
  EXPECT_EQ(Controller().CurrentRow(), 3);
  EXPECT_EQ(view->currentIndex().row(), 2);
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::ControlModifier, At(5));
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::ControlModifier, At(1));
  // The marks are listed in row order, although row 5 was clicked before row 1.
  EXPECT_EQ(Marks(), "1,5");
  EXPECT_EQ(Controller().CurrentRow(), 1);
  // Ctrl-drag from row 5 up to row 2.
  QTest::mousePress(Port(), Qt::LeftButton, Qt::ControlModifier, At(5));
  for (int32_t r : {4, 3, 2})
    MoveHeld(At(r), Qt::ControlModifier);
  QTest::mouseRelease(Port(), Qt::LeftButton, Qt::ControlModifier, At(2));
  // The drag replaces the earlier marks instead of adding to them: row 1 was marked before it and
  // is not now. The current row follows the pointer to row 2.
  EXPECT_EQ(Marks(), "2,3,4,5");
  EXPECT_EQ(Controller().CurrentRow(), 2);
  // Delete keeps the marks and asks the window to delete.
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(Marks(), "2,3,4,5");
  EXPECT_EQ(calls, std::vector<std::string>{"delete"});
  // The arrow keys move the current row; any key without Ctrl clears.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(Controller().CurrentRow(), 3);
  EXPECT_EQ(Marks(), "");
  // Marks row 6 so that the plain click after it has something to clear.
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::ControlModifier, At(6));
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::NoModifier, At(4));
  EXPECT_EQ(Marks(), "") << "a plain click clears";
  QTest::mouseDClick(Port(), Qt::LeftButton, Qt::NoModifier, At(4));
  // `calls` still holds the "delete" from above, so the double click added exactly one entry.
  EXPECT_EQ(calls, (std::vector<std::string>{"delete", "edit"}));
}

TEST_F(SheetViewTest, PaintsMarksRedTheCurrentRowsFrameBlueAndTheResultOnTheRight) {
  Open(4);
  // The results must be calculated before the grab, because the checks further down look for the
  // drawn text of row 3.
  Rows().RecalculateFrom(1);
  Rows().Items(2)->SetSelected(true);
  // Only the middle byte is set, so the colour is green whether red or blue comes first. Mark,
  // colour and current row sit on rows 2, 3 and 4 so that their effects don't mix.
  Rows().Items(3)->Format.Columns[0].Colour = 0x008000; // green
  Controller().SetCurrentRow(4);
  // Grabs the viewport and not the whole view, so that the rectangles from visualRect can be used
  // as image coordinates directly.
  const QImage image = Port()->grab().toImage();
  auto pixel = [&](const QPoint& p) { return QColor(image.pixel(p)); };

  const QRect marked = view->visualRect(view->Model().index(1, 0));
  EXPECT_EQ(pixel(marked.topLeft() + QPoint(1, 2)), QColor(Qt::red));
  const QRect current = view->visualRect(view->Model().index(3, 1));
  // The frame is probed at the top edge of the middle column and at the last pixel column of the
  // viewport, which shows that it spans the row and not a single cell.
  EXPECT_EQ(pixel(QPoint(current.center().x(), current.top())), QColor(Qt::blue));
  EXPECT_EQ(pixel(QPoint(Port()->width() - 1, current.center().y())), QColor(Qt::blue));
  EXPECT_NE(pixel(view->visualRect(view->Model().index(0, 0)).topLeft() + QPoint(1, 2)),
            QColor(Qt::red));

  // The result "3,000" of row 3 ends 2 pixels left of its cell's right
  // edge; its name is drawn in green.
  const QRect result = view->visualRect(view->Model().index(2, 1));
  // The bounds start crossed over, and each dark pixel pulls them towards the text. If nothing was
  // drawn, `right` stays at the cell's left edge and the first check below fails.
  int left = result.right(), right = result.left();
  for (int x = result.left(); x <= result.right(); ++x)
    for (int y = result.top(); y <= result.bottom(); ++y)
      if (pixel(QPoint(x, y)).lightness() < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GE(right, result.right() - 4);
  EXPECT_LE(right, result.right() - 1);
  EXPECT_GT(left, result.center().x()) << "a short text stays on the right";
  const QRect name = view->visualRect(view->Model().index(2, 0));
  bool green = false;
  for (int x = name.left(); x <= name.right() && !green; ++x)
    for (int y = name.top(); y <= name.bottom() && !green; ++y) {
      const QColor c = pixel(QPoint(x, y));
      // Smoothed glyph edges blend with the background, so one pixel that is clearly green and has
      // little red or blue is enough.
      green = c.green() > 60 && c.red() < 60 && c.blue() < 60;
    }
  EXPECT_TRUE(green);
}

TEST_F(SheetViewTest, TheResultColumnIsBoldAndTheDescriptionUsesTheEditorFont) {
  Open(1);
  CFG().FontName = "Courier New";
  TSheetDelegate delegate(Controller());
  const TCalcFormat& f = Rows().Items(1)->Format;
  EXPECT_TRUE(delegate.CellFont(view->font(), 1, f.Columns[1].FontStyle).bold());
  EXPECT_FALSE(delegate.CellFont(view->font(), 0, f.Columns[0].FontStyle).bold());
  // The style bits 2, 4 and 8 together give italic, underline and strike-out. The family comes
  // from CFG() and not from the view's font passed in.
  const QFont description = delegate.CellFont(view->font(), 2, 2 | 4 | 8);
  EXPECT_EQ(description.family(), "Courier New");
  EXPECT_EQ(description.pointSize(), 10);
  EXPECT_TRUE(description.italic() && description.underline() && description.strikeOut());
}

TEST_F(SheetViewTest, TakesExpressionsFromTheCalculationsTreeOnly) {
  NamingOptions() = TNamingOptions();
  // With FastCreate on, a drop makes its row at once, so no dialog has to be answered here.
  NamingOptions().FastCreate = 1;
  Open(3);
  // "Area" does exist as an expression, so the node's kind alone is the reason for the refusal.
  // The next line turns this round: a right kind with an unknown name.
  EXPECT_FALSE(DropTreeNode(tkFunctionItem, "Area", At(2))) << "not an expression";
  EXPECT_FALSE(DropTreeNode(tkExpressionItem, "Gone", At(2))) << "no such expression";
  locked = true;
  EXPECT_FALSE(DropTreeNode(tkExpressionItem, "Cut Off", At(2))) << "a run holds the workspace";
  locked = false;
  EXPECT_TRUE(DropTreeNode(tkExpressionItem, "Cut Off", At(2)));
  // The new row goes in before the row it was dropped on. Its name is the expression's without the
  // space plus a number, so the second drop gives CutOff2.
  EXPECT_EQ(Order(), "r1 CutOff1 r2 r3");
  EXPECT_EQ(Controller().CurrentRow(), 2);
  EXPECT_EQ(view->currentIndex().row(), 1);
  // Below the last row it is appended.
  EXPECT_TRUE(DropTreeNode(tkExpressionItem, "Cut Off", QPoint(10, Port()->height() - 5)));
  EXPECT_EQ(Order(), "r1 CutOff1 r2 r3 CutOff2");
  EXPECT_EQ(Controller().CurrentRow(), 5);
}

TEST_F(SheetViewTest, ThePopUpListsItsNineItemsEnabledByTheController) {
  Open(0);
  QMenu menu;
  view->FillMenu(menu);
  const QList<QAction*> actions = menu.actions();
  // An ASSERT, since the lines below index the list up to 8.
  ASSERT_EQ(actions.size(), 9);
  EXPECT_EQ(actions[0]->text(), "Edit Calculation\tF2");
  EXPECT_EQ(actions[8]->text(), "Debug\tF8");
  for (QAction* a : actions)
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString() << " on an empty problem";
  AddRow("r1", "Area");
  // The enabled states are set when a menu is filled, so the added row is looked for in a newly
  // filled one.
  QMenu again;
  view->FillMenu(again);
  EXPECT_TRUE(again.actions()[0]->isEnabled());
  EXPECT_TRUE(again.actions()[3]->isEnabled()) << "Copy name";
  EXPECT_FALSE(again.actions()[8]->isEnabled()) << "no debugger window";
}

TEST_F(SheetViewTest, TheHeaderFollowsTheStoredWidthsAndTheUsersResizing) {
  // The widths are stored before Open, because the header takes them when the sheet is created.
  Rows().HeaderWidths[0] = 150;
  Rows().HeaderWidths[1] = 90;
  Open(1);
  EXPECT_EQ(view->horizontalHeader()->sectionSize(0), 150);
  EXPECT_EQ(view->horizontalHeader()->sectionSize(1), 90);
  // The first two columns take 150 + 90 = 240 pixels and the last gets what remains of the
  // viewport.
  EXPECT_EQ(view->horizontalHeader()->sectionSize(2), Port()->width() - 240)
      << "the last one stretches";
  view->horizontalHeader()->resizeSection(0, 70);
  EXPECT_EQ(Controller().HeaderWidths[0], 70);
  // A width written straight to the controller reaches the header through AdjustHeaderColumns,
  // whereas a resize of the header reaches the controller by itself.
  Controller().HeaderWidths[1] = 110;
  view->AdjustHeaderColumns();
  EXPECT_EQ(view->horizontalHeader()->sectionSize(1), 110);
}

// ---- the sheet in the main window ---------------------------------------------------------------

class SheetInMainWindowTest : public SheetViewTest {
 protected:
  void SetUp() override {
    SheetViewTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder = ::testing::TempDir() + "sheet_window_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The window goes first, while the page attached to it is still alive; the base TearDown then
    // releases the page.
    window.reset();
    std::filesystem::remove_all(folder);
    SheetViewTest::TearDown();
  }
  void OpenWindow(int rows) {
    for (int i = 1; i <= rows; ++i)
      AddRow("r" + std::to_string(i), "Area", {std::to_string(i), "2"});
    page = std::make_unique<TSheetPage>(w);
    TWindowSeams s;
    page->Install(s);
    // Set after Install and before the form and Attach receive the seams, so an edit command ends
    // up in `calls` instead of opening a window.
    s.ShowValuesWindow = [this](TCalculation* row) {
      calls.push_back("values " + row->Name.str());
    };
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    options.WatcherPeriod = std::chrono::milliseconds(20);
    window = std::make_unique<TMainForm>(w, s, options);
    page->Attach(*window, s);
    window->AfterLoad(false);
    window->ShowAtStart();
    // A widget gets the keyboard focus only in the active window, so the window is activated and
    // the calculations page brought up before setFocus.
    QApplication::setActiveWindow(window.get());
    window->Pages()->setCurrentIndex(tiCalc);
    page->View()->setFocus();
    QApplication::processEvents();
  }
  TSheetView* Sheet() { return page->View(); }

  std::string folder;
  std::unique_ptr<TMainForm> window;
};

TEST_F(SheetInMainWindowTest, InsertOpensTheDialogBeforeTheCurrentRowAndTheNewRowBecomesCurrent) {
  OpenWindow(3);
  ASSERT_EQ(window->Sheet(), Sheet());
  page->Controller().SetCurrentRow(2);
  bool sawDialog = false;
  // The key click below does not return while the modal dialog is open. The answer is therefore
  // queued first and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TNewFormula*>(QApplication::activeModalWidget());
    sawDialog = dialog != nullptr;
    if (!dialog) return;
    dialog->ExprCombo->setCurrentIndex(1);
    dialog->CalcNm->setText("fresh");
    QTest::mouseClick(dialog->AddButton, Qt::LeftButton);
  });
  QTest::keyClick(Sheet(), Qt::Key_F3);
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(Order(), "r1 fresh r2 r3");
  // The number is still 2, but it now means the new row, which pushed r2 down to 3.
  EXPECT_EQ(page->Controller().CurrentRow(), 2);
  EXPECT_EQ(Rows().Items(2)->ExpressionName, "Cut Off");
}

TEST_F(SheetInMainWindowTest,
       DeleteRemovesTheMarkedRowsAndTheCurrentOneAndTheLastRowBecomesCurrent) {
  OpenWindow(5);
  QTest::mouseClick(Sheet()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    Sheet()->visualRect(Sheet()->Model().index(1, 0)).center());
  QTest::mouseClick(Sheet()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    Sheet()->visualRect(Sheet()->Model().index(4, 0)).center());
  QTest::keyClick(Sheet(), Qt::Key_Delete);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Delete Calculation(s)?"});
  // The clicks marked r2 and r5, and r5 was also the current row. Three rows remain, so the
  // current number 5 comes down to 3.
  EXPECT_EQ(Order(), "r1 r3 r4");
  EXPECT_EQ(page->Controller().CurrentRow(), 3);
  EXPECT_EQ(Sheet()->currentIndex().row(), 2);
  // F2 and a double click edit the marked rows and the current one.
  calls.clear();
  QTest::mouseDClick(Sheet()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     Sheet()->visualRect(Sheet()->Model().index(0, 0)).center());
  EXPECT_EQ(calls, std::vector<std::string>{"values r1"});
}

TEST_F(SheetInMainWindowTest, TheTitleFollowsTheProblemsListAndASaveStoresTheColumnWidths) {
  OpenWindow(1);
  // A second problem makes the loop at the end show that one save writes the width into each
  // problem and not just the current one.
  AddProblem("Second", "Second problem");
  const int32_t current = w.Problems.IndexOfCurrent();
  // The replacement keeps the name and changes the description, which is the text the title shows.
  ASSERT_TRUE(w.Problems.Replace(new TProblem(w.Problems.CurrentName.view(), "Renamed"), current));
  EXPECT_EQ(window->CalcTitle()->text(), "Renamed");
  Sheet()->horizontalHeader()->resizeSection(0, 133);
  ASSERT_TRUE(window->SaveDataFile());
  for (int32_t i = 1; i <= w.Problems.Count(); ++i)
    EXPECT_EQ(w.Problems.Items(i)->Rows.HeaderWidths[0], 133) << i;
}

// The main window's sheet prints through the print command: it asks
// first, and a No prints nothing.
TEST_F(SheetInMainWindowTest, PrintProblemAsksBeforePrinting) {
  OpenWindow(2);
  TSheetController& c = page->Controller();
  ASSERT_TRUE(c.CommandEnabled(scPrintProblem));
  messages.Answer = false;
  // Run reports that the command was handled, even though the answer was No.
  EXPECT_TRUE(c.Run(scPrintProblem));
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Ok to print?"});
}

TEST_F(SheetInMainWindowTest, ARunningSheetRefusesDropsAndEveryPopUpCommand) {
  // Two billion turns of the loop keep the calculation busy until it is told to stop. The row is
  // added before OpenWindow, which adds none of its own.
  AddExpression("Spin", "extern(n); i := 0; WHILE (i < n); i++; END; i", true);
  AddRow("spin", "Spin", {"2000000000"});
  OpenWindow(0);
  NamingOptions().FastCreate = 1;
  bool refused = false;
  // F10 does not return until the run ends, so the checks are made from a timer that fires while
  // the run lets events through.
  QTimer::singleShot(100, window.get(), [&] {
    TSheetController& c = page->Controller();
    refused = window->RunActive() && !c.AcceptsDrop(TDragSource::Expression) &&
              !c.AcceptsDrop(TDragSource::Sheet) && !c.KeyDown(true, false);
    // The result is chained with &&, so one accepted command makes it false for good and the
    // remaining ones are not tried.
    for (const TSheetMenuItem& item : SheetMenu())
      refused = refused && !c.Run(item.Command);
    StopRequest.Post(smTerminate);
  });
  // A second stop request in case the run is still going after 20 seconds. Both timers are tied to
  // the window, so neither fires into a later test once it is gone.
  QTimer::singleShot(20000, window.get(), [] { StopRequest.Post(smTerminate); });
  QTest::keyClick(Sheet(), Qt::Key_F10);
  EXPECT_TRUE(refused);
  // No command added or removed a row, and the next line shows that the delete question was not
  // asked either.
  EXPECT_EQ(Rows().Count(), 1);
  EXPECT_TRUE(messages.Shown.empty());
}

} // namespace
} // namespace torvan::test
