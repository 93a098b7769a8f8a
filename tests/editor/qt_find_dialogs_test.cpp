// The two find dialogs and the boxes of find and replace, opened by the
// editor's keys: captions, the values they show, Enter and Escape.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "editor/find_dialogs.h"
#include "tests/editor/qt_fixture.h"

namespace torvan::test {
namespace {

using FindDialogs = Widget;

// Execute blocks in a modal event loop, so the step that types into the dialog is queued first and
// runs from the script's timer while Execute waits. OK must write the edit back into text and
// return true; Escape must return false and leave text alone.
TEST_F(FindDialogs, FindStringShowsTheTextSelectedEnterIsOkEscapeCancel) {
  std::string text = "old";
  ModalScript script;
  // QPointer turns null when its widget is destroyed, so the isNull check after Execute proves
  // that the dialog was deleted and not just hidden.
  QPointer<QWidget> opened;
  script.Then([&](QWidget* w) {
    opened = w;
    auto* d = qobject_cast<TFFindDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Find String"));
    EXPECT_EQ(d->EditStr->selectedText(), QStringLiteral("old"));
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a fixed dialog";
    // The old text is selected, so typing replaces it: the result is "new", not "oldnew".
    QTest::keyClicks(d->EditStr, "new");
    QTest::keyClick(d->EditStr, Qt::Key_Return);
  });
  EXPECT_TRUE(TFFindDlg::Execute(text, editor));
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(opened.isNull()) << "deleted on close";

  // Queuing a step starts the timer again, which stopped when the first step emptied the queue.
  script.Then([&](QWidget* w) {
    auto* d = qobject_cast<TFFindDlg*>(w);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->EditStr, "other");
    QTest::keyClick(d->EditStr, Qt::Key_Escape);
  });
  EXPECT_FALSE(TFFindDlg::Execute(text, editor));
  // The edit held "other" when Escape closed the dialog, so "new" shows that nothing was copied
  // back.
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(script.Done());
}

TEST_F(FindDialogs, FindAndReplaceShowsAndReturnsItsThreeValues) {
  TFindReplace values{"a", "b", true};
  ModalScript script;
  script.Then([&](QWidget* w) {
    auto* d = qobject_cast<TFindReplaceDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Find and Replace"));
    std::vector<QString> labels;
    // The labels are gathered first and then searched, so the test does not depend on the order of
    // the children.
    for (QLabel* l : d->findChildren<QLabel*>())
      labels.push_back(l->text());
    EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("Find")), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("Replace with")),
              labels.end());
    EXPECT_EQ(d->Prompt->text(), QStringLiteral("Prompt on Replace"));
    EXPECT_TRUE(d->Prompt->isChecked());
    EXPECT_EQ(d->FindStr->selectedText(), QStringLiteral("a"));
    EXPECT_EQ(d->ReplaceStr->text(), QStringLiteral("b"));
    QTest::keyClicks(d->FindStr, "x");
    // The accented letter goes in at the cursor, after the typed "x". It must come back as the
    // single byte E9, not as the two bytes of UTF-8.
    d->FindStr->insert(QStringLiteral("\u00E9"));
    d->ReplaceStr->setText(QStringLiteral("y"));
    d->Prompt->setChecked(false);
    // Key_Enter is the keypad's key; the other tests press Key_Return, so both are seen to accept.
    QTest::keyClick(d->FindStr, Qt::Key_Enter);
  });
  EXPECT_TRUE(TFindReplaceDlg::Execute(values, editor));
  EXPECT_EQ(values.FindText, "x\xE9");
  EXPECT_EQ(values.ReplaceText, "y");
  EXPECT_FALSE(values.Prompt);

  script.Then([&](QWidget* w) {
    auto* d = qobject_cast<TFindReplaceDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->ReplaceStr->setText(QStringLiteral("lost"));
    QTest::keyClick(d->ReplaceStr, Qt::Key_Escape);
  });
  EXPECT_FALSE(TFindReplaceDlg::Execute(values, editor));
  EXPECT_EQ(values.ReplaceText, "y");
}

TEST_F(FindDialogs, CtrlFFindsAndAFailedFindSaysSo) {
  Load("alpha\rbeta gamma\rBETA", 0, 0);
  ModalScript script;
  script.Then([](QWidget* w) {
    auto* d = qobject_cast<TFFindDlg*>(w);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->EditStr, "beta");
    QTest::keyClick(d->EditStr, Qt::Key_Return);
  });
  QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Caret(), "4,1");
  QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier); // case is ignored
  EXPECT_EQ(Caret(), "4,2");

  std::string box;
  script.Then([&](QWidget* w) {
    auto* b = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(b, nullptr);
    box = (b->windowTitle() + ": " + b->text()).toStdString();
    b->button(QMessageBox::Ok)->click();
  });
  QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(box, "Information: String not found");
  EXPECT_EQ(Caret(), "4,2") << "a failed find leaves the caret";
}

TEST_F(FindDialogs, CtrlRReplacesWithTheConfirmBox) {
  Load("a-a-a-a", 0, 0);
  ModalScript script;
  script.Then([](QWidget* w) {
    auto* d = qobject_cast<TFindReplaceDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->FindStr->setText(QStringLiteral("A"));
    d->ReplaceStr->setText(QStringLiteral("b"));
    d->Prompt->setChecked(true);
    QTest::keyClick(d->FindStr, Qt::Key_Return);
  });
  std::vector<std::string> boxes;
  const auto answer = [&](QMessageBox::StandardButton button) {
    // The button is captured by value because the step runs long after answer has returned; boxes
    // outlives the steps and can be held by reference.
    script.Then([&boxes, button](QWidget* w) {
      auto* b = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(b, nullptr);
      boxes.push_back((b->windowTitle() + ": " + b->text()).toStdString());
      for (auto sb :
           {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::YesToAll})
        EXPECT_NE(b->button(sb), nullptr);
      b->button(button)->click();
    });
  };
  // The answers are used up in match order: the first "a" is replaced, the second kept, and
  // YesToAll replaces the third and, without another box, the fourth.
  answer(QMessageBox::Yes);
  answer(QMessageBox::No);
  answer(QMessageBox::YesToAll);
  QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(Text(), "b-a-b-b");
  // Four matches but three boxes; a fourth box would find no step to close it.
  EXPECT_EQ(boxes, std::vector<std::string>(3, "Confirm: Replace String?"));
  EXPECT_TRUE(script.Done());
  // One undo step takes the whole replace back.
  QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(Text(), "a-a-a-a");
}

} // namespace
} // namespace torvan::test
