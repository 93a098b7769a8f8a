// Values windows on the offscreen platform beside a real main window:
// F10, the display modes, Next and Prev, the stored place, a row replaced
// or deleted under its window, and the program that is only a values
// window: closing the last one saves and ends, the next start shows it
// alone.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/dialog_models.h"
#include "app/values_window.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// Three rows are calculated before a window opens: r1 = 2 * 3 = 6, r2 = 6 * 5 = 30 and r3 = hi. As
// r2 uses r1, a change in the first row shows in the second.
class ValuesWindowTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // Process id and test name keep tests that run at the same time out of each other's data file.
    folder = ::testing::TempDir() + "values_window_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    AddExpression("Area", "extern(w, h); w * h", true);
    AddExpression("Say", "extern(s); print(s); s");
    AddRow("r1", "Area", {"2", "3"});
    AddRow("r2", "Area", {"r1", "5"});
    AddRow("r3", "Say", {"'hi'"});
    Rows().RecalculateFrom(1);
  }
  // The order is the reverse of OpenMain: the main window goes before the windows object whose
  // seams it was given, and the workspace that both use goes last.
  void TearDown() override {
    main.reset();
    windows.reset();
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }
  // Install has to fill the seams before the main window is built with them, and SetMainWindow can
  // follow only when that window exists. ShowAtStart comes last because it may open a values
  // window instead of showing the main one.
  void OpenMain(TWorkspace& workspace) {
    windows = std::make_unique<TValuesWindows>(workspace);
    TWindowSeams seams;
    windows->Install(seams);
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    main = std::make_unique<TMainForm>(workspace, seams, options);
    windows->SetMainWindow(main.get());
    main->AfterLoad(false);
    main->ShowAtStart();
  }
  TValForm* Show(const char* row) { return windows->Show(Rows().Items(Rows().IndexOfName(row))); }
  static void Trigger(TValForm* form, const char* action) { form->Action(action)->trigger(); }

  std::string folder;
  std::unique_ptr<TValuesWindows> windows;
  std::unique_ptr<TMainForm> main;
};

// F10 stores 16 and runs: 16 * 3 = 48, then 48 * 5 = 240 for r2. The 48 reads $30 in hexadecimal
// and #110000 in binary.
TEST_F(ValuesWindowTest, RecalculatesOnF10ShowsHexAndBinAndStepsNextAndPrev) {
  OpenMain(w);
  TValForm* form = Show("r1");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->parent(), nullptr) << "a window of its own";
  EXPECT_EQ(form->windowTitle(), "r1=6");
  EXPECT_FALSE(form->Action("vPrev")->isEnabled());
  EXPECT_FALSE(form->Grid()->item(0, 0)->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(form->Grid()->item(1, 1)->text(), "3");

  form->Grid()->item(0, 1)->setText("16");
  QTest::keyClick(form->Grid(), Qt::Key_F10);
  EXPECT_EQ(form->windowTitle(), "r1=48");
  EXPECT_EQ(Result("r2"), "240") << "the rows after it recalculate";
  EXPECT_EQ(form->ResultPanel()->text(), "48");

  QTest::mouseClick(form->ModeButton(1), Qt::LeftButton);
  EXPECT_EQ(form->ResultPanel()->text(), "$30");
  QTest::mouseClick(form->ModeButton(2), Qt::LeftButton);
  EXPECT_EQ(form->ResultPanel()->text(), "#110000");
  EXPECT_FALSE(form->ModeButton(0)->isChecked());
  EXPECT_EQ(Rows().Items(1)->DisplayMode, 0) << "shown, not stored";

  // A step stores the row it leaves, so the binary mode that was only shown now reaches r1 as
  // DisplayMode 2.
  Trigger(form, "vNext");
  EXPECT_EQ(form->windowTitle(), "r2=240");
  EXPECT_EQ(form->Grid()->item(0, 1)->text(), "r1");
  EXPECT_EQ(Rows().Items(1)->DisplayMode, 2) << "stored on the way";
  EXPECT_TRUE(form->Action("vPrev")->isEnabled());
  Trigger(form, "vNext");
  EXPECT_EQ(form->windowTitle(), "r3=hi");
  QApplication::processEvents();
  EXPECT_FALSE(form->ModeButton(0)->isVisibleTo(form)) << "no modes for a text";
  EXPECT_FALSE(form->Action("vNext")->isEnabled());
  Trigger(form, "vPrev");
  EXPECT_EQ(form->windowTitle(), "r2=240");
  QApplication::processEvents();
  EXPECT_TRUE(form->ModeButton(0)->isVisibleTo(form));
  // The same form has served all the steps, so the pointer from Show stayed valid throughout.
  EXPECT_EQ(windows->Windows().size(), 1u);
}

TEST_F(ValuesWindowTest, ClosesWithItsPlaceStoredAndReopensThere) {
  OpenMain(w);
  TValForm* form = Show("r2");
  form->resize(380, 270);
  form->move(60, 70);
  form->Grid()->horizontalHeader()->resizeSection(0, 77);
  QApplication::processEvents();
  // Read back from the form, since the platform decides where a moved window ends up.
  const QPoint at = form->pos();
  QPointer<TValForm> closing(form);
  QTest::keyClick(form->Grid(), Qt::Key_Escape);
  QApplication::processEvents();
  // Processing events does not carry out deferred deletes by itself, so they are sent explicitly;
  // the QPointer turns null once the form is really gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closing.isNull()) << "freed on close";
  const int16_t* words = Rows().Items(2)->Format.Words;
  // The top comes before the left, the opposite of the usual x and y order.
  EXPECT_EQ(words[0], at.y());
  EXPECT_EQ(words[1], at.x());
  EXPECT_EQ(words[2], 380);
  EXPECT_EQ(words[3], 270);
  EXPECT_EQ(words[4], 77);

  TValForm* again = Show("r2");
  EXPECT_EQ(again->size(), QSize(380, 270));
  EXPECT_EQ(again->pos(), at);
  EXPECT_EQ(again->Grid()->horizontalHeader()->sectionSize(0), 77);

  // A place off every screen comes back onto one.
  Trigger(again, "vExit");
  // A top of -20000 and a left of 30000 lie outside the screen in both directions. The check below
  // covers the form's top left corner.
  Rows().Items(2)->Format.Words[0] = -20000;
  Rows().Items(2)->Format.Words[1] = 30000;
  TValForm* lost = Show("r2");
  EXPECT_TRUE(QApplication::primaryScreen()->availableGeometry().contains(lost->pos()));
}

TEST_F(ValuesWindowTest, OutlivesItsRowBeingReplacedFromTheSheetAndGoesWithItsDeletion) {
  OpenMain(w);
  TValForm* form = Show("r3");
  // Off at first, so that ShowOutput is a real change and the page has to follow it while the form
  // is open.
  Rows().Items(3)->Format.OutputToMemo = 0;
  // The sheet's options: a changed copy replaces the row and the old one
  // is freed.
  TCalcOptionsModel options(Rows(), *Rows().Items(3));
  options.ShowOutput = true;
  ASSERT_TRUE(options.Accept(&w));
  EXPECT_EQ(form->Controller().Calculation(), Rows().Items(3));
  EXPECT_TRUE(form->Page()->isVisibleTo(form)) << "the output page follows the new option";
  // Say prints its parameter and also returns it, so one run fills both the memo and the title.
  // The memo is compared by its start alone, leaving open what print adds behind the text.
  form->Grid()->item(0, 1)->setText("'memo text'");
  QTest::keyClick(form->Grid(), Qt::Key_F10);
  EXPECT_EQ(form->windowTitle(), "r3=memo text");
  EXPECT_TRUE(form->Memo()->toPlainText().startsWith("memo text"))
      << form->Memo()->toPlainText().toStdString();
  EXPECT_EQ(Rows().Items(3)->OutputText.str().rfind("memo text", 0), 0u);

  QPointer<TValForm> gone(form);
  Rows().Delete(3);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_TRUE(windows->Windows().empty());
}

TEST_F(ValuesWindowTest, DropsARowDraggedFromTheSheet) {
  OpenMain(w);
  TValForm* form = Show("r2");
  QMimeData data;
  data.setData(kCalculationMime, "r1");
  const QPoint over = form->Grid()->visualItemRect(form->Grid()->item(1, 1)).center();
  // A drop from another process has no source: refused.
  QDropEvent drop(over, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Grid()->viewport(), &drop);
  EXPECT_EQ(form->Grid()->item(1, 1)->text(), "5");

  // Ours: the operator menu pops up at the drop point; "Multiply" is
  // chosen, and a dismissed menu later keeps it.
  QTimer::singleShot(0, form, [form] {
    for (QAction* a : form->OperatorMenu()->actions())
      if (a->text() == "Multiply") a->trigger();
    // Closing the menu lets the signal below return; for a dismissed menu this is the whole
    // answer.
    form->OperatorMenu()->close();
  });
  // The drop handler waits while the menu is open, so the timer has to be set beforehand and fires
  // inside that wait. Grid rows count from 0, so 1 is the second parameter.
  emit form->Grid()->Dropped(1, "r1", form->Grid()->mapToGlobal(over));
  EXPECT_EQ(form->Grid()->item(1, 1)->text(), "5*r1");
  QTimer::singleShot(0, form, [form] { form->OperatorMenu()->close(); });
  emit form->Grid()->Dropped(0, "my row", form->Grid()->mapToGlobal(over));
  EXPECT_EQ(form->Grid()->item(0, 1)->text(), "r1*`my row`");
  // The first value now names a row the fixture does not have, yet the second is stored all the
  // same: storing does not depend on the run succeeding.
  QTest::keyClick(form->Grid(), Qt::Key_F10);
  EXPECT_EQ(Rows().Items(2)->ParamText(2), "5*r1") << "the drop is stored with the rows";
}

// HideBut hides the main window while two forms are open, so the first exit changes nothing.
// Saving the second stores its 7, closes the last form and with it the program, which writes the
// data file.
TEST_F(ValuesWindowTest, TheLastWindowOfAHiddenMainWindowSavesEndsAndStartsAlone) {
  OpenMain(w);
  TValForm* one = Show("r1");
  TValForm* two = Show("r2");
  QSignalSpy closed(main.get(), &TMainForm::Closed);
  Trigger(one, "HideBut");
  EXPECT_FALSE(main->isVisible());
  Trigger(one, "vExit");
  EXPECT_TRUE(closed.isEmpty());
  two->Grid()->item(1, 1)->setText("7");
  Trigger(two, "vSave");
  EXPECT_EQ(closed.size(), 1) << "the program ends";
  ASSERT_TRUE(std::filesystem::exists(folder + "torvan.cdt"));
  // Both are released before the restart, main window first, because OpenMain puts new objects
  // into the same members.
  main.reset();
  windows.reset();

  {
    // This workspace lives only inside the block, so the main window and the forms that use it are
    // reset before the closing brace and not left to TearDown.
    TWorkspace next;
    next.LoadFromFile(folder + "torvan.cdt");
    EXPECT_EQ(next.Settings.MainWindowVisible, 0);
    EXPECT_EQ(next.Settings.ValuesCalcIndex, 2);
    OpenMain(next);
    // The stored 0 keeps the main window hidden, and the stored index 2 opens r2 in its place.
    EXPECT_FALSE(main->isVisible());
    ASSERT_EQ(windows->Windows().size(), 1u);
    TValForm* alone = windows->Windows()[0];
    EXPECT_TRUE(alone->isVisible());
    // The expected title is built from the loaded row, so the check holds the form to whatever
    // result that row has after the start.
    EXPECT_EQ(alone->windowTitle(),
              "r2=" + QString::fromStdString(
                          next.Problems.CurrentCalculations()->Items(2)->GetResultText().str()));
    EXPECT_EQ(alone->Grid()->item(1, 1)->text(), "7") << "stored by OK before the end";
    main.reset();
    windows.reset();
  }
}

} // namespace
} // namespace torvan::test
