// The main window's actions after a run that a script form's window ended:
// the run ends with no event left for the window, and its tool bar must
// not stay greyed.
#include "forms/qt_form_factory.h"
#include "forms/script_form.h"
#include "runtime/form_window.h"
#include "tests/app/scratch_page_fixture.h"
#include "tests/editor/qt_fixture.h"

namespace torvan::test {
namespace {

class RunEndTest : public ScratchPageTest {
 protected:
  void SetUp() override {
    ScratchPageTest::SetUp();
    previousForms = FormWindowFactory();
    InstallQtFormFactory();
  }
  void TearDown() override {
    windows.reset();
    SetFormWindowFactory(previousForms);
    ScratchPageTest::TearDown();
  }

  IFormWindowFactory* previousForms = nullptr;
};

TEST_F(RunEndTest, TheToolBarComesBackWhenAScriptFormsRunEnds) {
  TCodeEdit* page = OpenScratchPage();
  TMainForm& main = windows->Main();
  TWorkspaceTree* tree = Tree();
  page->SetText("SET F = FORM(FORMDEF(0, 0, 200, 150, 'Shown', CTREDIT('E', 8, 8, 100, '')), 'f'); "
                "SHOWFORM(F); 1");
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
  QWidget* button = RunButton();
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
