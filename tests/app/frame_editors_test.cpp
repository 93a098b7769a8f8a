// The code editors of the frames as a user meets them: typing into the
// constants editor, Tab inside an editor, a view restored before the
// editor was shown, the focus after a message box, the fonts the panes
// share with the editors, and the hints' time.
#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "app/expression_editor.h"
#include "app/function_frame_model.h"
#include "app/library_tree.h"
#include "app/options_dialogs.h"
#include "app/qt_host.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "editor/item_state.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_fakes.h"
#include "tests/app/windows_fixture.h"
#include "workspace/settings.h"

namespace torvan::test {
namespace {

// The editor's engine without a widget as a frame drives it: what it
// reports is what the widget reports.
struct CoreEditor : IFrameEditor {
  TCodeEditCore core;
  explicit CoreEditor(TFunctions& functions) {
    core.OnHighlight = [&functions] { return std::make_unique<THText>(&functions); };
    core.Loaded();
  }
  std::string Text() const override { return core.GetText(); }
  void SetText(std::string_view text) override { core.SetText(text); }
  void Clear() override { core.Clear(); }
  void InsertText(std::string_view text) override { core.InsertText(text); }
  void GotoLine(int32_t line) override { core.GotoLine(line); }
  int32_t GetCaretTextPos() const override { return core.GetCaretTextPos(); }
  void SetCaretTextPos(int32_t position) override { core.SetCaretTextPos(position); }
  void Rehighlight() override { core.Rehighlight(); }
  void SaveState(TEditorSlot& slot) const override {
    TEdState state;
    core.SaveState(state);
    SaveToSlot(std::move(state), slot);
  }
  void RestoreState(const TEditorSlot& slot) override { core.RestoreState(StateOfSlot(slot)); }
  bool ReadOnly() const override { return core.ReadOnly; }
  void SetFontSize(int32_t size) override { core.SetFontSize(size); }
  bool Focus() override { return true; }
};

class ConstantsOverTheEngine : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ops.BuildTrees();
  }
  TLibraryTreeOps tree{ops};
  FakeStatus status;
};

TEST_F(ConstantsOverTheEngine, TypingClearsTheListOnceAndAcceptCompilesIt) {
  w.Constants.Compile("A = 1;");
  CoreEditor editor(w.Functions);
  TConstantsFrameModel constants(w, editor, status, tree);
  int changes = 0;
  // The widget's change event, as the constants frame wires it.
  editor.core.OnChange = [&] {
    ++changes;
    constants.Changed();
  };
  constants.ShowConstants();
  changes = 0;
  // Ctrl+End, then a new line typed key by key.
  editor.core.Execute(3035, false);
  editor.core.Execute(2035, false);
  for (const char c : std::string("\rB = 2;"))
    editor.core.Execute(static_cast<unsigned char>(c), false);
  EXPECT_EQ(changes, 7) << "one change a key; the re-highlight reports none";
  EXPECT_EQ(w.Constants.Count(), 0) << "until the text compiles again there are none";
  EXPECT_FALSE(constants.Unchanged());
  constants.AcceptClicked();
  EXPECT_EQ(w.Constants.Count(), 2);
  EXPECT_EQ(w.Constants.Source, "A = 1;\r\nB = 2;");
  EXPECT_EQ(status.Panel(3), "");
}

TEST(EditorEngine, ARehighlightReportsNoChangeButANewTextDoes) {
  InitStandardSymbols();
  TFunctions functions;
  CoreEditor editor(functions);
  int changes = 0;
  editor.core.OnChange = [&] { ++changes; };
  editor.core.Rehighlight();
  EXPECT_EQ(changes, 0);
  editor.core.SetText("x := 1");
  EXPECT_EQ(changes, 1);
  editor.core.Clear();
  EXPECT_EQ(changes, 2);
}

// An item keeps its editor's state in its slot while another item is
// shown: the undo history comes back with it, also to a copy of the item,
// and a slot without one (a loaded item) brings its cells back alone.
TEST(EditorEngine, AnItemsSlotBringsItsUndoHistoryBack) {
  InitStandardSymbols();
  TFunctions functions;
  CoreEditor editor(functions);
  editor.core.SetText("abc");
  editor.core.Execute('d', false);
  ASSERT_EQ(editor.core.GetText(), "dabc");
  TEditorSlot item;
  editor.SaveState(item);
  ASSERT_TRUE(item.History);
  EXPECT_EQ(item.CaretX, 1);
  TEditorSlot copy = item;

  editor.core.SetText("other");
  TEditorSlot other;
  editor.SaveState(other);
  EXPECT_FALSE(other.History) << "a new text has no history to keep";

  for (const TEditorSlot* slot : {&item, &copy}) {
    editor.core.SetText("dabc");
    editor.RestoreState(*slot);
    EXPECT_EQ(editor.core.CaretX(), 1);
    editor.core.Execute(127, false); // Ctrl+Backspace: undo
    EXPECT_EQ(editor.core.GetText(), "abc");
  }
  TEditorSlot loaded;
  loaded.CaretX = 2;
  editor.core.SetText("dabc");
  editor.RestoreState(loaded);
  EXPECT_EQ(editor.core.CaretX(), 2);
  EXPECT_EQ(editor.core.UndoCount(), 0);
}

// ---- the frames in the program's windows ----------------------------------------------

class FrameEditors : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    savedCfg = CFG();
    folder = ::testing::TempDir() + "frame_editors_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    windows.Destroy();
    std::filesystem::remove_all(folder);
    CFG() = savedCfg;
    WorkspaceTest::TearDown();
  }
  void Open() { windows.Make(w, folder + "torvan.cdt", false); }
  TMainForm& Main() { return *windows.Main; }
  // Clicks the item node of that name below a root (the root itself when
  // `name` is empty).
  void ClickNode(TTreeId id, int root, const std::string& name = "") {
    Main().Pages()->setCurrentIndex(id);
    TTreeNode* node = Main().Ops().RootNode(id, root);
    if (!name.empty()) {
      TTreeNode* found = nullptr;
      for (const auto& child : node->Children)
        if (child->Data.Name == name) found = child.get();
      ASSERT_NE(found, nullptr) << name;
      node = found;
    }
    TWorkspaceTree* tree = Main().TreeView(id);
    if (node->Parent) tree->expand(tree->Model().IndexOf(node->Parent));
    const QRect r = tree->visualRect(tree->Model().IndexOf(node));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }

  TCFG savedCfg;
  std::string folder;
  ProgramWindows windows;
};

TEST_F(FrameEditors, TypingIntoTheConstantsEditorKeepsTheProgramAlive) {
  w.Constants.Compile("A = 1;");
  Open();
  ClickNode(tiLib, 3);
  TConstantsFrame* frame = windows.Frames->Constants();
  TCodeEdit* editor = frame->Editor();
  ASSERT_TRUE(editor->isVisible());
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "B = A + 1;");
  EXPECT_EQ(editor->Text(), "A = 1;\r\nB = A + 1;");
  EXPECT_EQ(w.Constants.Count(), 0);
  EXPECT_EQ(frame->Status()->Panel(1), "2");
  EXPECT_EQ(frame->Status()->Panel(2), "11");
  QTest::mouseClick(frame->findChild<QToolButton*>(QStringLiteral("AddButton")), Qt::LeftButton);
  ASSERT_EQ(w.Constants.Count(), 2);
  EXPECT_EQ(frame->Status()->Panel(3), "");
  const QString shots = QString::fromLocal8Bit(qgetenv("TORVAN_SHOTS"));
  if (!shots.isEmpty()) Main().grab().save(shots + QStringLiteral("/constants_typed.png"));
}

TEST_F(FrameEditors, TabKeepsTheFocusInEveryCodeEditor) {
  AddFunction("Twice", "extern(x); x * 2");
  Open();
  struct Case {
    TTreeId Tree;
    int Root;
    const char* Node;
    std::function<TCodeEdit*()> Editor;
  };
  const Case cases[] = {
      {tiCodes, 2, "", [&] { return windows.Frames->App()->Editor(0); }},
      {tiLib, 1, "Twice", [&] { return windows.Frames->Function()->Editor(); }},
      {tiLib, 3, "", [&] { return windows.Frames->Constants()->Editor(); }},
  };
  for (const Case& c : cases) {
    ClickNode(c.Tree, c.Root, c.Node);
    TCodeEdit* editor = c.Editor();
    editor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), editor) << c.Node;
    const std::string before = editor->Text();
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), editor) << c.Node;
    EXPECT_EQ(editor->Text(), before) << "Tab types nothing";
    // The next keys land in the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "7");
    EXPECT_EQ(editor->Text(), "7" + before) << c.Node;
  }
}

// Shows an information box and answers it with Return from inside its own
// loop, once it is up; whether it was answered so.
bool ShowAndAnswerBox(const char* text) {
  TQtMessages messages;
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QTest::keyClick(box, Qt::Key_Return);
    answered = true;
  });
  messages.ShowInformation(text);
  return answered;
}

TEST_F(FrameEditors, AMessageBoxGivesTheFocusBackToItsWindow) {
  Open();
  ClickNode(tiCodes, 2);
  TCodeEdit* editor = windows.Frames->App()->Editor(0);
  editor->setFocus();
  ASSERT_EQ(QApplication::activeWindow(), &Main());
  EXPECT_TRUE(ShowAndAnswerBox("Noted"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Main(); }));
  EXPECT_EQ(QApplication::focusWidget(), editor);
}

// A box over a modal dialog (F1's "No help is installed" over the
// expression editor): the dialog, not the main window below it, gets the
// focus back, and the next keys land in the editor they were typed into.
TEST_F(FrameEditors, ABoxOverAModalDialogGivesTheFocusBackToTheDialog) {
  Open();
  TEditExpr dialog(w, 0, &Main().Ops(), Main().Ops().RootNode(tiCalc, 1), &Main());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
  dialog.ExprDt->setFocus();
  QTest::keyClicks(dialog.ExprDt, "1+");
  ASSERT_EQ(QApplication::focusWidget(), dialog.ExprDt);
  EXPECT_TRUE(ShowAndAnswerBox("No help is installed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
  ASSERT_EQ(QApplication::focusWidget(), dialog.ExprDt);
  QTest::keyClicks(QApplication::focusWidget(), "2");
  EXPECT_EQ(dialog.ExprDt->Text(), "1+2");
  dialog.hide();
}

TEST_F(FrameEditors, AViewRestoredBeforeShowingKeepsItsLineAndDropsAScrollThatHidesTheCaret) {
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += "line_" + std::to_string(i) + " := " + std::string(i % 7 ? 10 : 150, 'x') + ";\r";
  QWidget window;
  window.resize(700, 900);
  auto* layout = new QVBoxLayout(&window);
  struct Case {
    int32_t Top, Left, CaretX, CaretY;
    int32_t WantTop, WantLeft;
  };
  const Case cases[] = {
      {30, 0, 3, 35, 30, 0},    // the stored line stays though the caret is far below a small view
      {30, 100, 3, 35, 30, 0},  // scrolled sideways past the caret: dropped
      {0, 5, 0, 0, 0, 0},       // the start of every line hidden: dropped
      {40, 60, 70, 41, 40, 60}, // the caret shows from the stored column: kept
  };
  std::vector<TCodeEdit*> editors;
  for (const Case& c : cases) {
    auto* editor = new TCodeEdit(&window);
    editor->OnHighlight = [this] { return std::make_unique<THText>(&w.Functions); };
    editor->Loaded();
    editor->SetText(text);
    TEdState state;
    state.TopLine = c.Top;
    state.LeftCol = c.Left;
    state.CaretX = c.CaretX;
    state.CaretY = c.CaretY;
    editor->RestoreState(state);
    layout->addWidget(editor);
    editors.push_back(editor);
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (size_t i = 0; i < editors.size(); ++i) {
    const Case& c = cases[i];
    TCodeEdit* e = editors[i];
    ASSERT_GE(e->Core().VisibleLines(), 6) << i;
    EXPECT_EQ(e->Core().TopLine(), c.WantTop) << i;
    EXPECT_EQ(e->Core().LeftCol(), c.WantLeft) << i;
    EXPECT_EQ(e->horizontalScrollBar()->value(), c.WantLeft) << i;
    EXPECT_EQ(e->Core().CaretX(), c.CaretX) << i;
    EXPECT_EQ(e->Core().CaretY(), c.CaretY) << i;
  }
  // A click in the first visible column puts the caret there.
  TCodeEdit* e = editors[2];
  QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(1, e->Core().LineHeight() / 2));
  EXPECT_EQ(e->Core().CaretX(), 0);
}

// ---- fonts and hints ----------------------------------------------------------------------

TEST_F(FrameEditors, TheValuesMemoFollowsTheCodeEditorFont) {
  AddExpression("Area", "extern(w, h); w * h", true);
  AddRow("r1", "Area", {"2", "3"});
  const std::vector<TFontEntry> fonts = FixedPitchFonts();
  ASSERT_FALSE(fonts.empty());
  CFG().FontName = AnsiString(fonts.front().Name);
  CFG().FontSize = 13;
  Open();
  ASSERT_TRUE(windows.Seams.ShowValuesWindow);
  windows.Seams.ShowValuesWindow(Rows().Items(1));
  QPlainTextEdit* memo = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<TValForm*>(top); form && form->isVisible()) memo = form->Memo();
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->font().family().toStdString(), fonts.front().Name);
  EXPECT_EQ(memo->font().pointSize(), 13);
  // The general options change it: the memo follows with the frames.
  CFG().FontSize = 15;
  windows.Seams.ApplyFonts();
  EXPECT_EQ(memo->font().pointSize(), 15);
  EXPECT_EQ(windows.Frames->App()->Output()->font().pointSize(), 15);
  EXPECT_EQ(windows.Frames->App()->Output()->font().family(), memo->font().family());
}

TEST(CodeEditorFonts, TheListHoldsEveryMonospacedFamilyFontconfigKnows) {
  const std::vector<TFontEntry> fonts = FixedPitchFonts();
  ASSERT_FALSE(fonts.empty()) << "the set-up installs a monospaced font";
  const QStringList families = QFontDatabase::families();
  for (const QString& family : MonospaceFamilies()) {
    if (!families.contains(family)) continue;
    const bool listed = std::any_of(fonts.begin(), fonts.end(), [&](const TFontEntry& f) {
      return f.Name == family.toStdString();
    });
    EXPECT_TRUE(listed) << family.toStdString();
  }
  // The system's fixed font is among them, and every entry is a real family.
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  EXPECT_TRUE(MonospaceFamilies().contains(fixed));
  for (const TFontEntry& f : fonts)
    EXPECT_TRUE(families.contains(QString::fromStdString(f.Name))) << f.Name;
}

TEST(Hints, AControlsHintStaysForTheHintHidePause) {
  const int saved = HintHidePause();
  SetHintHidePause(60000);
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Run"), &window);
  button->setToolTip(QStringLiteral("Compile and Execute Code"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(button, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), button->toolTip());
  QToolTip::hideText();
  SetHintHidePause(saved);
}

} // namespace
} // namespace torvan::test
