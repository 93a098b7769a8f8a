// The main window's actions after a run that a script form's window ended:
// the run ends with no event left for the window, and its tool bar must
// not stay greyed.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/editor_frames.h"
#include "app/program_windows.h"
#include "editor/CodeEdit.h"
#include "forms/qt_form_factory.h"
#include "forms/script_form.h"
#include "runtime/form_window.h"
#include "tests/editor/qt_fixture.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

class RunEndTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "run_end_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    previousForms = FormWindowFactory();
    InstallQtFormFactory();
    w.LoadFromFile(folder + "torvan.cdt"); // none yet: a new workspace
  }
  void TearDown() override {
    windows.reset();
    SetFormWindowFactory(previousForms);
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }

  std::string folder;
  IFormWindowFactory* previousForms = nullptr;
  std::unique_ptr<TProgramWindows> windows;
};

TEST_F(RunEndTest, TheToolBarComesBackWhenAScriptFormsRunEnds) {
  windows = std::make_unique<TProgramWindows>(w, folder + "torvan.cdt", true);
  TMainForm& main = windows->Main();
  main.ShowAtStart();
  QApplication::setActiveWindow(&main);
  main.Pages()->setCurrentIndex(tiCodes);
  TTreeNode* scratch = main.Ops().RootNode(tiCodes, 2);
  TWorkspaceTree* tree = main.TreeView(tiCodes);
  const QModelIndex index = tree->Model().IndexOf(scratch);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
  TCodeEdit* page = windows->Frames().App()->Editor(0);
  page->SetText("SET F = FORM(FORMDEF(0, 0, 200, 150, 'Shown', CTREDIT('E', 8, 8, 100, '')), 'f'); SHOWFORM(F); 1");
  QAction* run = main.Action(cmRun);
  ASSERT_TRUE(run->isEnabled());

  // The user closes the form; meanwhile the tool bar is greyed.
  bool greyedMeanwhile = false;
  ModalScript user;
  user.Then([&](QWidget* form) {
    EXPECT_NE(qobject_cast<TForm2*>(form), nullptr);
    // The form takes the focus, and the window greys its actions for the run.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    greyedMeanwhile = QTest::qWaitFor([&] { return !run->isEnabled(); });
    form->close();
  });
  QWidget* button = nullptr;
  for (QToolBar* bar : windows->Frames().App()->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->objectName() == QLatin1String("ActEval")) button = bar->widgetForAction(a);
  ASSERT_NE(button, nullptr);
  // The focus stays in the tree: the frame has none to give back after the run.
  tree->setFocus();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(user.Done());
  EXPECT_TRUE(greyedMeanwhile);
  // No mouse and no key after the run: the actions come back by themselves.
  EXPECT_TRUE(QTest::qWaitFor([&] { return run->isEnabled(); }));
  EXPECT_TRUE(main.Action(cmSave)->isEnabled());
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();
}

} // namespace
} // namespace torvan::test
