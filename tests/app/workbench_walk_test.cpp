// The whole workbench as the program makes it, on the offscreen platform:
// real keys and clicks into every editor of every page, each run, and the
// program still there at the end; a fresh workspace's first build; F2 on a
// node whatever control holds the focus.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/editor_frames.h"
#include "app/exe_config.h"
#include "app/expression_editor.h"
#include "app/new_formula.h"
#include "app/program_windows.h"
#include "app/sheet_page.h"
#include "app/sheet_view.h"
#include "app/values_window.h"
#include "editor/code_edit.h"
#include "forms/designer_window.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// Answers the modal windows as they open: the step's handler gets each one
// and closes it; a window no handler takes is noted and closed, so that an
// unexpected box ends the step instead of the test run.
class ModalAnswers {
 public:
  ModalAnswers() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(10);
  }
  // `handler` returns false for a window it does not take.
  void Expect(std::function<bool(QWidget*)> handler) {
    handler_ = std::move(handler);
    taken_ = 0;
  }
  int Taken() const { return taken_; }
  std::vector<std::string> Unexpected;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == busy_) return;
    busy_ = modal;
    if (handler_ && handler_(modal)) {
      ++taken_;
    } else {
      Unexpected.push_back(modal->metaObject()->className() + std::string(" ") +
                           modal->windowTitle().toStdString());
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
    busy_ = nullptr;
  }

  QTimer timer_;
  std::function<bool(QWidget*)> handler_;
  QWidget* busy_ = nullptr;
  int taken_ = 0;
};

class WorkbenchTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "workbench_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Builds go to the data folder.
    setenv("TORVAN_DATA_DIR", folder.c_str(), 1);
    w.LoadFromFile(folder + "torvan.cdt"); // none yet: a new workspace
  }
  void TearDown() override {
    windows.reset();
    unsetenv("TORVAN_DATA_DIR");
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }
  void Open(bool newWorkspace) {
    windows = std::make_unique<TProgramWindows>(w, folder + "torvan.cdt", newWorkspace);
    Main().ShowAtStart();
    QApplication::setActiveWindow(&Main());
  }
  TMainForm& Main() { return windows->Main(); }
  TEditorFrames& Frames() { return windows->Frames(); }

  // Clicks a node of a page's tree.
  void Click(TTreeId id, const TTreeNode* node) {
    ASSERT_NE(node, nullptr);
    Main().Pages()->setCurrentIndex(id);
    TWorkspaceTree* tree = Main().TreeView(id);
    const QModelIndex index = tree->Model().IndexOf(node);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
  }
  TTreeNode* Root(TTreeId id, int n) { return Main().Ops().RootNode(id, n); }
  // Types into `widget` as a user does: a click into it, to the end of its
  // text, then the keys.
  static void TypeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
    if (qobject_cast<QLineEdit*>(widget))
      QTest::keyClick(widget, Qt::Key_End);
    else
      QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(widget, text);
  }
  static void Press(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }
  // The tool button of a frame's action.
  static QWidget* ButtonOf(QWidget* frame, const char* action) {
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (a->objectName() == QLatin1String(action)) return bar->widgetForAction(a);
    return nullptr;
  }
  std::string Output() { return Frames().App()->Output()->toPlainText().toStdString(); }

  std::string folder;
  ModalAnswers modals;
  std::unique_ptr<TProgramWindows> windows;
};

// A new workspace's scratch pages are named "App" + their number and titled
// "Torvan Application": the build dialog shows both and the first build
// writes the program into the data folder.
TEST_F(WorkbenchTest, AFreshWorkspaceBuildsItsFirstScratchPage) {
  EXPECT_EQ(w.AppFrameSection.Exe[0].FileName, "App1");
  EXPECT_EQ(w.AppFrameSection.Exe[9].FileName, "App10");
  EXPECT_EQ(w.AppFrameSection.Exe[3].Title, "Torvan Application");
  Open(true);
  Click(tiCodes, Root(tiCodes, 2));
  TypeInto(Frames().App()->Editor(0), "6*7");
  std::string name, title;
  modals.Expect([&](QWidget* modal) {
    auto* dialog = qobject_cast<TFExeConf*>(modal);
    if (!dialog) return false;
    name = dialog->FileName->text().toStdString();
    title = dialog->AppTitle->text().toStdString();
    dialog->Console->setChecked(true);
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    return true;
  });
  QWidget* build = ButtonOf(Frames().App(), "SpeedButton3");
  ASSERT_NE(build, nullptr);
  QTest::mouseClick(build, Qt::LeftButton);
  EXPECT_EQ(modals.Taken(), 1);
  EXPECT_EQ(name, "App1");
  EXPECT_EQ(title, "Torvan Application");
  EXPECT_TRUE(std::filesystem::exists(folder + "App1")) << "built into the data folder";
  EXPECT_TRUE(modals.Unexpected.empty()) << modals.Unexpected.front();
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();
}

// A click on an application's node leaves the focus in its editor; F2 there
// renames the node, and the name never reaches the program text.
TEST_F(WorkbenchTest, F2RenamesTheSelectedNodeWhateverHoldsTheFocus) {
  ASSERT_TRUE(w.Applications.Add(new TCalcApp("1", nullptr, "1 + 1", "First")));
  AddFunction("Twice", "extern(x); x * 2");
  Open(false);
  TTreeNode* app = Main().Ops().FindNodeByName(Root(tiCodes, 1), "1");
  Click(tiCodes, app);
  TCodeEdit* editor = Frames().App()->Editor(kAppSlot);
  editor->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), editor);
  Press(editor, Qt::Key_F2);
  QWidget* rename = QApplication::focusWidget();
  ASSERT_TRUE(ItemEditorOpen(rename)) << "a rename editor in the tree";
  QTest::keyClick(rename, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(rename, "Renamed");
  if (auto* line = qobject_cast<QLineEdit*>(rename)) {
    EXPECT_EQ(line->text(), "Renamed");
  }
  Press(rename, Qt::Key_Return);
  QApplication::processEvents(); // the view commits the edit in a posted call
  EXPECT_FALSE(ItemEditorOpen(QApplication::focusWidget())) << "Return ends the rename";
  EXPECT_EQ(Main().Ops().FindNodeByName(Root(tiCodes, 1), "1")->DisplayText(), "Renamed");
  EXPECT_EQ(w.Applications.Items(1)->Description, "Renamed");
  EXPECT_EQ(w.Applications.Items(1)->Name, "1") << "the unique name stays";
  EXPECT_EQ(editor->Text(), "1 + 1");

  // The Library page: a folder selected, the function frame has the focus;
  // Escape ends the rename, not the program.
  TTreeNode* twice = Main().Ops().FindNodeByName(Root(tiLib, 1), "Twice");
  Click(tiLib, twice);
  TTreeNode* folder = Main().Ops().NewFolder(twice);
  Main().TreeView(tiLib)->SelectNode(folder);
  QWidget* source = Frames().Function()->Editor();
  source->setFocus();
  Press(source, Qt::Key_F2);
  rename = QApplication::focusWidget();
  ASSERT_TRUE(ItemEditorOpen(rename));
  Press(rename, Qt::Key_Escape);
  EXPECT_FALSE(ItemEditorOpen(QApplication::focusWidget()));
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Frames().Function()->Editor()->Text(), "extern(x); x * 2");
}

// Every editor of every page typed into with real keys and run: the
// scratch page, an application, the expression editor (and the row that
// uses it), a function, a Class, the constants, the values window's memo
// and the designer's text view. The program is alive at the end and saves.
TEST_F(WorkbenchTest, EveryEditorOfEveryPageTakesKeysAndRuns) {
  ASSERT_TRUE(w.Applications.Add(new TCalcApp("1", nullptr, "", "First")));
  Open(false);

  // The constants.
  Click(tiLib, Root(tiLib, 3));
  TCodeEdit* constants = Frames().Constants()->Editor();
  ASSERT_TRUE(constants->isVisible());
  TypeInto(constants, "K = 5;");
  QTest::mouseClick(Frames().Constants()->findChild<QToolButton*>("AddButton"), Qt::LeftButton);
  EXPECT_EQ(Frames().Constants()->Status()->Panel(3), "");
  ASSERT_TRUE(Main().isVisible());

  // A function: F3 on the Functions root, its name and source, "Compile".
  Click(tiLib, Root(tiLib, 1));
  Press(Main().TreeView(tiLib), Qt::Key_F3);
  TFunctionFrame* function = Frames().Function();
  TypeInto(function->NameEdit(), "Twice");
  TypeInto(function->Editor(), "extern(x); x * 2");
  QTest::mouseClick(function->findChild<QToolButton*>("AddButton"), Qt::LeftButton);
  EXPECT_EQ(function->Status()->Panel(3), "");
  EXPECT_NE(w.Functions.IndexOfName("Twice"), 0);

  // A Class the same way.
  Click(tiLib, Root(tiLib, 2));
  Press(Main().TreeView(tiLib), Qt::Key_F3);
  TypeInto(function->NameEdit(), "Counter");
  TypeInto(function->Editor(), "n := 0; public(n); function Add(k); public; n := n + k; n; end; 0");
  QTest::mouseClick(function->findChild<QToolButton*>("AddButton"), Qt::LeftButton);
  EXPECT_EQ(function->Status()->Panel(3), "");
  EXPECT_NE(w.Functions.IndexOfName("Counter"), 0);

  // A scratch page uses them.
  Click(tiCodes, Root(tiCodes, 2));
  TCodeEdit* page = Frames().App()->Editor(0);
  TypeInto(page, "Twice(K) + 1");
  Press(page, Qt::Key_F10);
  EXPECT_EQ(Output(), "= 11\n");

  // An application.
  Click(tiCodes, Main().Ops().FindNodeByName(Root(tiCodes, 1), "1"));
  TCodeEdit* application = Frames().App()->Editor(kAppSlot);
  ASSERT_TRUE(application->isVisible());
  TypeInto(application, "Twice(20) + 2");
  Press(application, Qt::Key_F10);
  EXPECT_NE(Output().find("= 42\n"), std::string::npos) << Output();

  // The expression editor: F3 on the Expressions root.
  modals.Expect([](QWidget* modal) {
    auto* editor = qobject_cast<TEditExpr*>(modal);
    if (!editor) return false;
    TypeInto(editor->ExprNm, "Area");
    TypeInto(editor->ExprDt, "extern(a, b); a * b + K");
    QTest::mouseClick(editor->SaveButton, Qt::LeftButton);
    return true;
  });
  Click(tiCalc, Root(tiCalc, 1));
  Press(Main().TreeView(tiCalc), Qt::Key_F3);
  EXPECT_EQ(modals.Taken(), 1);
  ASSERT_NE(w.Expressions.IndexOfName("Area"), 0);

  // A row of it through the new-calculation dialog, run with F10.
  modals.Expect([](QWidget* modal) {
    auto* dialog = qobject_cast<TNewFormula*>(modal);
    if (!dialog) return false;
    dialog->ExprCombo->setCurrentIndex(dialog->ExprCombo->findText("Area"));
    TypeInto(dialog->CalcNm, "1");
    QTest::mouseClick(dialog->AddButton, Qt::LeftButton);
    return true;
  });
  Main().Pages()->setCurrentIndex(tiCalc);
  TSheetView* sheet = windows->Sheet().View();
  sheet->setFocus();
  Press(sheet, Qt::Key_F3);
  EXPECT_EQ(modals.Taken(), 1);
  ASSERT_EQ(Rows().Count(), 1);
  Rows().Items(1)->SetParamText(1, "2");
  Rows().Items(1)->SetParamText(2, "3");
  sheet->setFocus();
  Press(sheet, Qt::Key_F10);
  EXPECT_EQ(Rows().Items(1)->GetResultText(), "11");

  // The row's values window, with its output page: keys into its memo,
  // F10 runs the row again.
  Rows().Items(1)->Format.OutputToMemo = 1;
  QApplication::setActiveWindow(&Main());
  sheet->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), sheet);
  Press(sheet, Qt::Key_F2);
  ASSERT_EQ(windows->Values().Windows().size(), 1u);
  TValForm* values = windows->Values().Windows().front();
  QApplication::setActiveWindow(values);
  values->Memo()->setFocus();
  QTest::keyClicks(values->Memo(), "a note");
  Press(values->Grid(), Qt::Key_F10);
  EXPECT_EQ(Rows().Items(1)->GetResultText(), "11");
  Press(values->Grid(), Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::setActiveWindow(&Main());

  // The designer's text view.
  Main().Pages()->setCurrentIndex(tiCodes);
  Press(Main().TreeView(tiCodes), Qt::Key_F6);
  TFDesign* designer = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TFDesign*>(top); d && d->isVisible()) designer = d;
  ASSERT_NE(designer, nullptr);
  designer->Pages()->setCurrentWidget(designer->TextPage());
  TypeInto(designer->TextPage(), " ");
  designer->Pages()->setCurrentIndex(0);
  Press(designer->Desk(), Qt::Key_Escape);
  EXPECT_FALSE(designer->isVisible());
  QApplication::setActiveWindow(&Main());

  // Still alive, and the whole workspace saves.
  EXPECT_TRUE(Main().isVisible());
  EXPECT_TRUE(Main().SaveDataFile());
  EXPECT_TRUE(modals.Unexpected.empty()) << modals.Unexpected.front();
}

} // namespace
} // namespace torvan::test
