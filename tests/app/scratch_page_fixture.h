// A new workspace in a folder of its own under the program's windows, with
// the scratch page opened by a click in its tree and its Run button at hand:
// the set-up of tests that run programs the way a user does.
#pragma once

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/editor_frames.h"
#include "app/program_windows.h"
#include "editor/code_edit.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {

class ScratchPageTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "scratch_page_" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    w.LoadFromFile(folder + "torvan.cdt"); // none yet: a new workspace
  }
  void TearDown() override {
    windows.reset();
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }

  // Makes the windows, shows the main window and clicks the scratch page's
  // node; returns the page's first editor.
  TCodeEdit* OpenScratchPage() {
    windows = std::make_unique<TProgramWindows>(w, folder + "torvan.cdt", true);
    TMainForm& main = windows->Main();
    main.ShowAtStart();
    QApplication::setActiveWindow(&main);
    main.Pages()->setCurrentIndex(tiCodes);
    TWorkspaceTree* tree = Tree();
    const QModelIndex index = tree->Model().IndexOf(main.Ops().RootNode(tiCodes, 2));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    return windows->Frames().App()->Editor(0);
  }
  TWorkspaceTree* Tree() const { return windows->Main().TreeView(tiCodes); }
  // The application frame's Run button on its tool bar.
  QWidget* RunButton() const {
    for (QToolBar* bar : windows->Frames().App()->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (a->objectName() == QLatin1String("ActEval")) return bar->widgetForAction(a);
    return nullptr;
  }

  std::string folder;
  std::unique_ptr<TProgramWindows> windows;
};

} // namespace torvan::test
