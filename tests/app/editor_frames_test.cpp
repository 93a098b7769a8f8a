// The editor frames in the main window on the offscreen platform: keys
// into the application frame's editor and the pane, errors in the status
// bar, and the function frame's member nodes in the Library tree.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/editor_frames.h"
#include "editor/code_edit.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

class EditorFrames : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    folder = ::testing::TempDir() + "editor_frames_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    window.reset();
    frames.reset();
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }
  void Open() {
    TWindowSeams seams;
    frames = std::make_unique<TEditorFrames>(w);
    frames->Install(seams);
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    window = std::make_unique<TMainForm>(w, seams, options);
    frames->Attach(*window);
    window->AfterLoad(false);
    window->ShowAtStart();
    QApplication::setActiveWindow(window.get());
  }
  // Clicks a top-level node of a tree by its text.
  void ClickRoot(TTreeId id, int root) {
    TWorkspaceTree* tree = window->TreeView(id);
    window->Pages()->setCurrentIndex(id);
    const QModelIndex index = tree->Model().IndexOf(window->Ops().RootNode(id, root));
    const QRect r = tree->visualRect(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }

  std::string folder;
  std::unique_ptr<TEditorFrames> frames;
  std::unique_ptr<TMainForm> window;
};

TEST_F(EditorFrames, F10PutsTheResultInThePane) {
  Open();
  ClickRoot(tiCodes, 2); // the Scratchpad
  TAppFrame* frame = frames->App();
  TCodeEdit* editor = frame->Editor(0);
  editor->setFocus();
  QTest::keyClicks(editor, "2+3");
  QTest::keyClick(editor, Qt::Key_F10);
  EXPECT_EQ(frame->Output()->toPlainText(), "= 5\n");
  // The run took the pages off and on again: typing goes on in the editor.
  EXPECT_EQ(QApplication::focusWidget(), editor);
  // F8 writes through the host: its line end and one of its own.
  QTest::keyClick(editor, Qt::Key_F8);
  EXPECT_EQ(frame->Output()->toPlainText(), "= 5\n= 5\n\n");
  EXPECT_EQ(frame->Text(), "= 5\r\n= 5\r\n\r\n") << "kept with CR LF line ends";
  EXPECT_TRUE(frame->Pages()->isEnabled());
}

TEST_F(EditorFrames, CompileErrorShowsInPanelThreeWithTheCaretAtTheToken) {
  Open();
  ClickRoot(tiCodes, 2);
  TAppFrame* frame = frames->App();
  TCodeEdit* editor = frame->Editor(0);
  editor->SetText("x := 1;\ry := ;");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F10);
  TStatusPanels* status = frame->Status();
  EXPECT_NE(status->Panel(3), "");
  EXPECT_EQ(status->Panel(1), "2");
  EXPECT_EQ(status->Panel(2), "6");
  EXPECT_EQ(frame->Output()->toPlainText(), "");
}

TEST_F(EditorFrames, ClassMembersAppearUnderTheClassNode) {
  Open();
  window->Pages()->setCurrentIndex(tiLib);
  TWorkspaceTree* tree = window->TreeView(tiLib);
  tree->SelectNode(window->Ops().RootNode(tiLib, 2));
  TFunctionFrame* frame = frames->Function();
  ASSERT_NE(frame->Model(), nullptr);
  frame->Model()->ShowFunction("", true, true);
  frame->NameEdit()->setText("Counter");
  frame->Editor()->SetText("n := 0; public(n);\r"
                           "public const Limit = 9;\r"
                           "function Add(k); public; n := n + k; end;\r"
                           "property Value; public; getvalue: n; setvalue: n := result; end;\r"
                           "0");
  frame->Model()->CompileClicked();
  EXPECT_EQ(frame->Status()->Panel(3), "");
  TTreeModel& model = tree->Model();
  const QModelIndex counter = model.index(0, 0, model.index(1, 0));
  EXPECT_EQ(counter.data().toString(), "Counter");
  std::vector<int32_t> pictures;
  for (int r = 0; r < model.rowCount(counter); ++r)
    pictures.push_back(model.NodeOf(model.index(r, 0, counter))->ImageIndex);
  EXPECT_EQ(pictures, (std::vector<int32_t>{20, 18, 16, 15}));
  EXPECT_EQ(model.NodeOf(counter)->ImageIndex, pcClass);
  ASSERT_NE(w.Functions.IndexOfName("Counter"), 0);
}

} // namespace
} // namespace torvan::test
