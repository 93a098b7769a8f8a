// The code editor factory of the windows under the editor's layer: the
// installed factory makes the editors, and without one (or when it makes
// none) the plain stand-in does, keeping text, line ends and read-only as
// the script editor does.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "ui/code_editor.h"

namespace torvan {
namespace {

// Tests the factory setting shared by the whole process, then the plain editor on its own. The
// fixture removes the installed factory before each test and restores it afterwards, so tests do
// not affect each other. Its two static factories record their calls in shared counters, one
// making a marked editor and the other none. The remaining tests drive the plain editor directly
// through its text, key events and font, and need the QApplication to exist already.
class CodeEditorFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old factory must be read before it is cleared, or TearDown would restore null. The
    // statics outlive each fixture object, so they are reset here.
    previous_ = CodeEditorFactory();
    SetCodeEditorFactory(nullptr);
    Made = 0;
    LastParent = nullptr;
  }
  void TearDown() override { SetCodeEditorFactory(previous_); }

  static inline int Made = 0;
  static inline QWidget* LastParent = nullptr;
  static TCodeEditorWidget* CountingFactory(QWidget* parent) {
    ++Made;
    LastParent = parent;
    auto* editor = new TPlainCodeEditor(parent);
    editor->setObjectName(QStringLiteral("made"));
    return editor;
  }
  static TCodeEditorWidget* RefusingFactory(QWidget* parent) {
    ++Made;
    LastParent = parent;
    return nullptr;
  }

 private:
  TCodeEditorFactory previous_ = nullptr;
};

TEST_F(CodeEditorFactoryTest, WithoutAFactoryThePlainEditorStandsInUnderItsParent) {
  QWidget owner;
  TCodeEditorWidget* editor = MakeCodeEditor(&owner);
  ASSERT_NE(qobject_cast<TPlainCodeEditor*>(editor), nullptr);
  EXPECT_EQ(editor->parent(), &owner);
  // An editor without a parent has no widget to delete it, so the test owns it; the one above goes
  // with `owner`.
  const std::unique_ptr<TCodeEditorWidget> alone(MakeCodeEditor());
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->parent(), nullptr);
}

TEST_F(CodeEditorFactoryTest, TheInstalledFactoryMakesTheEditorsUntilItIsTakenAway) {
  QWidget owner;
  SetCodeEditorFactory(CountingFactory);
  EXPECT_EQ(CodeEditorFactory(), &CountingFactory);
  TCodeEditorWidget* editor = MakeCodeEditor(&owner);
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(LastParent, &owner);
  EXPECT_EQ(editor->objectName(), QStringLiteral("made"));

  SetCodeEditorFactory(nullptr);
  editor = MakeCodeEditor(&owner);
  EXPECT_EQ(Made, 1);
  // The name "made" is set only by CountingFactory, so its absence, with the count still 1, shows
  // that the factory was not asked.
  EXPECT_NE(editor->objectName(), QStringLiteral("made"));
}

TEST_F(CodeEditorFactoryTest, AFactoryThatMakesNoEditorGetsThePlainOne) {
  QWidget owner;
  SetCodeEditorFactory(RefusingFactory);
  TCodeEditorWidget* editor = MakeCodeEditor(&owner);
  EXPECT_EQ(Made, 1);
  // The cast gives null for a null editor as well as for another type, so this guards the parent
  // check below.
  ASSERT_NE(qobject_cast<TPlainCodeEditor*>(editor), nullptr);
  EXPECT_EQ(editor->parent(), &owner);
}

TEST(PlainCodeEditor, TakesAnyLineEndsAndGivesCrLfInWindows1252) {
  struct Case {
    std::string In, Out;
  };
  // The spaces after the hex escapes end them, as an escape takes every hex digit that follows.
  // Byte 80 is the euro only in Windows-1252, so a Latin-1 conversion would fail that case.
  const Case cases[] = {
      {"", ""},
      {"a", "a"},
      {"a\r\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\nb", "a\r\nb"},
      {"a\n\rb", "a\r\n\r\nb"}, // LF then CR: two line ends
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {"\r", "\r\n"},
      {"caf\xE9 \x80 \xA3", "caf\xE9 \x80 \xA3"}, // e acute, euro, pound
  };
  // One editor serves all cases, so SetText must also replace what the case before left.
  TPlainCodeEditor editor;
  for (const Case& c : cases) {
    editor.SetText(c.In);
    EXPECT_EQ(editor.Text(), c.Out) << c.In;
  }
}

TEST(PlainCodeEditor, TypedKeysEditTheTextUnlessItIsReadOnly) {
  QWidget window;
  TPlainCodeEditor* editor = new TPlainCodeEditor(&window);
  window.resize(300, 200);
  editor->resize(300, 200);
  window.show();
  QApplication::setActiveWindow(&window);
  // Focus is given only within an active window, so the test waits for activation before asking
  // for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  editor->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), editor->Edit()) << "the focus goes to the text";

  editor->SetText("x := 1;");
  // Ctrl+End puts the cursor behind the text wherever SetText left it; otherwise Return and "x"
  // could land in front.
  QTest::keyClick(editor->Edit(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor->Edit(), Qt::Key_Return);
  QTest::keyClicks(editor->Edit(), "x");
  EXPECT_EQ(editor->Text(), "x := 1;\r\nx");

  editor->SetReadOnly(true);
  QTest::keyClicks(editor->Edit(), "yz");
  QTest::keyClick(editor->Edit(), Qt::Key_Backspace);
  EXPECT_EQ(editor->Text(), "x := 1;\r\nx");
  // Read-only stops the keys, not the program: SetText still replaces the text.
  editor->SetText("set while read-only");
  EXPECT_EQ(editor->Text(), "set while read-only");

  editor->SetReadOnly(false);
  QTest::keyClick(editor->Edit(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor->Edit(), Qt::Key_Backspace);
  EXPECT_EQ(editor->Text(), "set while read-onl");
}

TEST(PlainCodeEditor, TheFontIsFixedPitchAndTakesPointSizesAboveZero) {
  TPlainCodeEditor editor;
  EXPECT_EQ(editor.Edit()->font().pointSize(), 10);
  // QFontInfo describes the font really in use, not the one requested, so a substituted
  // proportional font would fail here.
  EXPECT_TRUE(QFontInfo(editor.Edit()->font()).fixedPitch());
  editor.SetFontSize(14);
  EXPECT_EQ(editor.Edit()->font().pointSize(), 14);
  // Zero is ignored, and the size stays at 14 instead of returning to 10.
  editor.SetFontSize(0);
  EXPECT_EQ(editor.Edit()->font().pointSize(), 14);
}

} // namespace
} // namespace torvan
