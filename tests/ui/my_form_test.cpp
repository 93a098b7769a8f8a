// The base dialog: Escape closes it before any control sees the key, and
// F1 asks for the window's help topic.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>

#include "ui/my_form.h"
#include "ui/guarded.h"
#include "platform/help.h"
#include "tests/support/recorded_messages.h"
#include "workspace/user_messages.h"

namespace torvan {
namespace {

using Messages = test::RecordedMessages;

// Counts the key presses that reach a control.
class KeyCounter : public QObject {
 public:
  int Escapes = 0, F1s = 0;

 protected:
  // The filter counts a key press only when it arrives at the watched object, so a key the dialog
  // takes first leaves the counts at 0. Returning false lets the event go on to the control, which
  // keeps typing working while it is counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) ++Escapes;
      if (key == Qt::Key_F1) ++F1s;
    }
    return false;
  }
};

// Each test gets a shown dialog with a focused line edit, a recorder in place of the message boxes
// and a counter on the edit. The recorder and the help settings are global, so TearDown has to put
// them back.
class MyFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetUserMessages(&messages);
    dialog = new TMyForm;
    auto* layout = new QVBoxLayout(dialog);
    edit = new QLineEdit(dialog);
    layout->addWidget(edit);
    edit->installEventFilter(&counter);
    dialog->show();
    // A widget takes the keyboard focus only inside the active window, so the dialog is activated
    // before the edit asks for the focus.
    QApplication::setActiveWindow(dialog);
    edit->setFocus();
  }
  void TearDown() override {
    // Deleting the dialog also deletes the edit and any list a test added, as they are its
    // children. It goes while the recorder is still installed.
    delete dialog;
    SetUserMessages(previous_);
    Help().SetHelpFolder(std::string());
    // A test's ShowTopic refers to that test's local variables, so it must not outlive the test.
    Help().ShowTopic = nullptr;
  }

  Messages messages;
  KeyCounter counter;
  TMyForm* dialog = nullptr;
  QLineEdit* edit = nullptr;

 private:
  IUserMessages* previous_ = nullptr;
};

TEST_F(MyFormTest, EscapeRejectsADialogWithoutCancelButtonBeforeTheControlSeesIt) {
  edit->setText("typed");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(counter.Escapes, 0);
  EXPECT_EQ(edit->text(), "typed");
  // Other keys reach the control.
  dialog->show();
  // This drops any selection and puts the cursor last, so the next letter is appended and gives
  // "typeda" instead of replacing text.
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(edit->text(), "typeda");
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MyFormTest, EscapeInAnOpenItemEditorCancelsTheEditOnly) {
  auto* list = new QListWidget(dialog);
  dialog->layout()->addWidget(list);
  auto* item = new QListWidgetItem("one", list);
  // List items are not editable by default, and without this flag editItem would open no editor.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  list->setCurrentItem(item);
  list->editItem(item);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(ItemEditorOpen(editor));
  QTest::keyClicks(editor, "two");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(item->text(), "one");
  EXPECT_FALSE(ItemEditorOpen(list));
  // The first Escape went to the item editor. With that closed, the same key on the list is the
  // dialog's again.
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MyFormTest, F1AsksForTheWindowsHelpContextEvenZero) {
  const std::string folder =
      ::testing::TempDir() + "my_form_help_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  FILE* index = std::fopen((folder + "contents.md").c_str(), "w");
  ASSERT_NE(index, nullptr);
  std::fclose(index);
  std::vector<std::string> opened;
  Help().SetHelpFolder(folder);
  Help().ShowTopic = [&](const THelpShow& show) { opened.push_back(show.Topic); };
  // Zero is a context like any other here: the requests carry the texts "0" and "122", and each
  // opens a topic, which makes two.
  for (int context : {0, 122}) {
    dialog->HelpContext = context;
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(Help().LastRequest().Command, THelp::hcHelpContext);
    EXPECT_EQ(Help().LastRequest().Data, std::to_string(context));
  }
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(counter.F1s, 0);
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_TRUE(dialog->isVisible());
  std::filesystem::remove_all(folder);
}

TEST_F(MyFormTest, F1WithoutHelpSaysSoAndAControlWithItsOwnHelpKeepsTheKey) {
  Help().SetHelpFolder(::testing::TempDir() + "no_such_help_folder/");
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"No help is installed"});
  messages.Shown.clear();
  // The property hands F1 back to the control. The first press was taken by the dialog and gave
  // the message; this second one reaches the edit, so the count is 1 and no message follows.
  edit->setProperty(kOwnHelpProperty, true);
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(counter.F1s, 1);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{});
}

TEST(Guarded, AnErrorBecomesAnErrorBoxAndNothingLeavesTheHandler) {
  Messages messages;
  IUserMessages* previous = SetUserMessages(&messages);
  Guarded([] { throw std::runtime_error("Division by zero"); });
  // An int carries no message text, so the box falls back to "Unknown error".
  Guarded([] { throw 42; });
  // The 7 is the value handed back when the function throws; the error is still shown.
  EXPECT_EQ(GuardedValue(7, []() -> int { throw std::runtime_error("no"); }), 7);
  EXPECT_EQ(messages.Shown, (std::vector<std::string>{"error: Division by zero",
                                                      "error: Unknown error", "error: no"}));
  SetUserMessages(previous);
}

} // namespace
} // namespace torvan
