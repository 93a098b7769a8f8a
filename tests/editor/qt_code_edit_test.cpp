// The editor widget with real key, mouse and wheel events: the key table,
// the keys it leaves to the window, selection by mouse, scrolling, the
// popup, the clipboard, F1, switching documents and the last editor that
// lost the focus.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>
#include <stdexcept>

#include "tests/editor/qt_fixture.h"
#include "ui/my_form.h"
#include "platform/help.h"

namespace torvan::test {
namespace {

using Keys = std::function<void(TCodeEdit*)>;

// Sends the press and the release straight to the widget. QTest derives the text from the key, so
// Qt::Key_A without Shift types a small a, and it sends the modifiers as key presses of their own.
void Key(TCodeEdit* e, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(e, key, mods);
}

TEST_F(Widget, KeyTable) {
  // Lines in text and want are separated by CR. x and y are the 0-based column and line where the
  // caret starts, and caret is the expected "column,line" after the keys.
  struct Case {
    const char* name;
    std::string text;
    int x, y;
    Keys keys;
    std::string want, caret;
  };
  const std::vector<Case> cases = {
      {"typing", "", 0, 0, [](TCodeEdit* e) { QTest::keyClicks(e, "ab c"); }, "ab c", "4,0"},
      {"typing past the line end pads", "ab", 4, 0, [](TCodeEdit* e) { QTest::keyClicks(e, "x"); },
       "ab  x", "5,0"},
      {"Enter keeps the indentation", "  ab", 3, 0, [](TCodeEdit* e) { Key(e, Qt::Key_Return); },
       "  a\r  b", "2,1"},
      {"Backspace joins lines", "ab\rcd", 0, 1, [](TCodeEdit* e) { Key(e, Qt::Key_Backspace); },
       "abcd", "2,0"},
      {"Delete", "abc", 1, 0, [](TCodeEdit* e) { Key(e, Qt::Key_Delete); }, "ac", "1,0"},
      {"Ctrl+Backspace undoes twice", "x", 1, 0,
       [](TCodeEdit* e) {
         // Each typed character is an undo step of its own: "xyz" goes back to "xy" and then to
         // "x".
         QTest::keyClicks(e, "yz");
         Key(e, Qt::Key_Backspace, Qt::ControlModifier);
         Key(e, Qt::Key_Backspace, Qt::ControlModifier);
       },
       "x", "1,0"},
      {"Ctrl+Y deletes the line", "a\rb\rc", 0, 1,
       [](TCodeEdit* e) { Key(e, Qt::Key_Y, Qt::ControlModifier); }, "a\rc", "0,1"},
      {"Ctrl+T deletes a word", "abc def", 0, 0,
       [](TCodeEdit* e) { Key(e, Qt::Key_T, Qt::ControlModifier); }, " def", "0,0"},
      {"Ctrl+End and Ctrl+Home", "a\rb\rc", 0, 0,
       [](TCodeEdit* e) {
         // Ctrl+End and Ctrl+Home change the line but keep the column. From 0,0 the caret goes to
         // 0,2 and the "1" lands before "c"; from 1,2 it goes to 1,0 and the "2" lands after "a".
         Key(e, Qt::Key_End, Qt::ControlModifier);
         QTest::keyClicks(e, "1");
         Key(e, Qt::Key_Home, Qt::ControlModifier);
         QTest::keyClicks(e, "2");
       },
       "a2\rb\r1c", "2,0"},
      {"End and Home", "abc", 1, 0,
       [](TCodeEdit* e) {
         // Unlike the Ctrl forms, these move within the line: "!" goes after the last character
         // and "?" before the first.
         Key(e, Qt::Key_End);
         QTest::keyClicks(e, "!");
         Key(e, Qt::Key_Home);
         QTest::keyClicks(e, "?");
       },
       "?abc!", "1,0"},
      {"Ctrl+Shift+3 sets the bookmark, Ctrl+3 goes there", "abc\rdef", 2, 1,
       [](TCodeEdit* e) {
         Key(e, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
         Key(e, Qt::Key_Home, Qt::ControlModifier);
         Key(e, Qt::Key_3, Qt::ControlModifier);
       },
       "abc\rdef", "2,1"},
      {"Ctrl+Shift+3 as X11 sends it: '#' with scan code 12", "abc\rdef", 1, 1,
       [](TCodeEdit* e) {
         // The key is '#', not 3, so the digit has to be found from the scan code. The event is
         // built by hand because QTest::keyClick has no parameter for a scan code.
         QKeyEvent press(QEvent::KeyPress, Qt::Key_NumberSign,
                         Qt::ControlModifier | Qt::ShiftModifier, 12, '#', 0, QStringLiteral("#"));
         QApplication::sendEvent(e, &press);
         Key(e, Qt::Key_Home, Qt::ControlModifier);
         Key(e, Qt::Key_3, Qt::ControlModifier);
       },
       "abc\rdef", "1,1"},
      {"Ctrl+Shift+I indents the selected lines", "a\rb\rc", 0, 0,
       [](TCodeEdit* e) {
         // The selection runs from 0,0 to 1,1 and so touches the first two lines. Both get one
         // blank, the third stays as it is, and the caret keeps column 1 although its line grew.
         Key(e, Qt::Key_Down, Qt::ShiftModifier);
         Key(e, Qt::Key_Right, Qt::ShiftModifier);
         Key(e, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
       },
       " a\r b\rc", "1,1"},
      {"AltGr as Ctrl+Alt types its character", "", 0, 0,
       [](TCodeEdit* e) {
         // The euro sign is the single byte 0x80 in Windows-1252. Printable text counts as typing
         // even with Ctrl and Alt both down, though the key map has no command for that pair.
         QTest::sendKeyEvent(QTest::Click, e, Qt::Key_E, QStringLiteral("\u20AC"),
                             Qt::ControlModifier | Qt::AltModifier);
       },
       "\x80", "1,0"},
      {"AltGr without modifiers types its character", "", 0, 0,
       [](TCodeEdit* e) {
         QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Q, QStringLiteral("@"), Qt::NoModifier);
       },
       "@", "1,0"},
      {"a character outside Windows-1252 is dropped", "", 0, 0,
       [](TCodeEdit* e) {
         // Nothing is inserted and the caret stays. Pasting differs: there the same character
         // becomes "?".
         QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QStringLiteral("\u0436"),
                             Qt::NoModifier);
       },
       "", "0,0"},
      {"an input method's commit types", "", 0, 0,
       [](TCodeEdit* e) {
         // A commit can bring several characters at once. The middle one has no Windows-1252 byte
         // and is dropped alone, so the two around it are typed and the caret ends at column 2.
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("\u00E9\u0436\u00FC"));
         QApplication::sendEvent(e, &commit);
       },
       "\xE9\xFC", "2,0"},
  };
  for (const Case& c : cases) {
    // Loading afresh gives each row its own text and caret, so rows can be added or moved without
    // affecting the others.
    Load(c.text, c.x, c.y);
    c.keys(editor);
    EXPECT_EQ(Text(), c.want) << c.name;
    EXPECT_EQ(Caret(), c.caret) << c.name;
  }
}

// Sel gives the first and last selected positions, counted from 1 through the whole text, with
// each line end as one position. In "abc\rdef" the selection from column 1 to column 2 is "2,2",
// and going down a line extends it to "2,6". An empty selection reads "0,-1".
TEST_F(Widget, ShiftArrowsSelectAndPlainArrowsClear) {
  Load("abc\rdef", 1, 0);
  Key(editor, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Sel(), "2,2");
  Key(editor, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Sel(), "2,6");
  Key(editor, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(Sel(), "2,7");
  Key(editor, Qt::Key_Right);
  EXPECT_EQ(Sel(), "0,-1");
}

TEST_F(Widget, ClipboardRoundTripUsesLfAndTakesAnyLineEnd) {
  QClipboard* clip = QGuiApplication::clipboard();
  Load("one\rtwo\rthree", 1, 0);
  // From 1,0 to 1,1 the selection is "ne", the line end and "t", which are positions 2 to 5.
  Key(editor, Qt::Key_Down, Qt::ShiftModifier);
  Key(editor, Qt::Key_Insert, Qt::ControlModifier); // Ctrl+Insert copies
  EXPECT_EQ(clip->text(), QStringLiteral("ne\nt"));
  EXPECT_EQ(Sel(), "2,5") << "copying keeps the selection";
  Key(editor, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Text(), "owo\rthree");
  // The LF from the clipboard must come back as the CR the editor holds, or the text would not
  // match the one before the cut.
  Key(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text(), "one\rtwo\rthree");

  // CR LF, a lone CR and a lone LF each have to give exactly one line end. Treating the CR LF pair
  // as two would add an empty line.
  clip->setText(QStringLiteral("a\r\nb\rc\nd\u0436"));
  Load("", 0, 0);
  Key(editor, Qt::Key_Insert, Qt::ShiftModifier); // Shift+Insert pastes
  EXPECT_EQ(Text(), "a\rb\rc\rd?") << "a character outside the code page pastes as ?";
  EXPECT_EQ(Caret(), "2,3");
}

TEST_F(Widget, KeysTheEditorDoesNotUseGoToTheWindow) {
  // Qt passes a key press that a widget ignores on to its parent, so a filter on the window sees
  // just the keys the editor left alone.
  struct Counter : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(e)->key();
      // The modifiers arrive as separate key presses and would otherwise mix with the keys under
      // test.
      if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift) keys.push_back(key);
      // Returning false lets the event go on, so counting does not change how the window handles
      // it.
      return false;
    }
  } counter;
  window->installEventFilter(&counter);
  Load("abc", 1, 0);
  Key(editor, Qt::Key_Escape);
  Key(editor, Qt::Key_F5);
  Key(editor, Qt::Key_Z, Qt::ControlModifier);
  // Ctrl+Alt+X as X11 sends it: its text is the control character.
  QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_X, QStringLiteral("\x18"),
                      Qt::ControlModifier | Qt::AltModifier);
  Key(editor, Qt::Key_A); // the editor's
  // Qt::Key_A is not in the list because the editor consumed it; its effect is the extra "a" in
  // the text.
  EXPECT_EQ(counter.keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_F5, Qt::Key_Z, Qt::Key_X}));
  EXPECT_EQ(Text(), "aabc");
  // Tab does nothing in the editor and the focus stays: what is typed next
  // lands in the editor.
  Key(editor, Qt::Key_Tab);
  // Qt would normally use Tab to move the focus to the next widget.
  EXPECT_TRUE(editor->hasFocus()) << "Tab keeps the focus";
  EXPECT_FALSE(next->hasFocus());
  EXPECT_EQ(Text(), "aabc");
}

TEST_F(Widget, TheEditorsKeysBeatTheWindowsShortcuts) {
  int copies = 0, deletes = 0, undos = 0;
  // Adds a window action with the given shortcut and counts how often it fires. A count of 0 means
  // that the editor claimed the key before the shortcut could.
  const auto action = [&](QKeySequence keys, int& count) {
    auto* a = new QAction(window);
    a->setShortcut(keys);
    window->addAction(a);
    QObject::connect(a, &QAction::triggered, [&count] { ++count; });
  };
  action(QKeySequence(Qt::CTRL | Qt::Key_C), copies);
  action(QKeySequence(Qt::Key_Delete), deletes);
  action(QKeySequence(Qt::CTRL | Qt::Key_Z), undos);
  Load("abc", 0, 0);
  // Selects "a", so the copy puts "a" on the clipboard and Delete removes the selection, leaving
  // "bc".
  Key(editor, Qt::Key_Right, Qt::ShiftModifier);
  Key(editor, Qt::Key_C, Qt::ControlModifier);
  Key(editor, Qt::Key_Delete);
  Key(editor, Qt::Key_Z, Qt::ControlModifier); // the editor does nothing with it
  EXPECT_EQ(Text(), "bc");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(undos, 1);
  // Read-only, Delete does nothing in the editor and is the window's again.
  editor->SetReadOnly(true);
  // The key map gives no command for Delete when read-only, so the editor must stop claiming the
  // key and the shortcut fires.
  Key(editor, Qt::Key_Delete);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(Text(), "bc");
}

TEST_F(Widget, MouseSelectsWithTheLeftButtonOnly) {
  Load("alpha beta\rgamma delta");
  QWidget* vp = editor->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, Cell(2, 0));
  EXPECT_EQ(Caret(), "2,0");
  QTest::mouseMove(vp, Cell(3, 1));
  // The first line takes positions 1 to 10 and its line end 11, so the second starts at 12. A
  // caret at column 3 there makes 14 the last selected position.
  EXPECT_EQ(Sel(), "3,14");
  QTest::mouseMove(vp, Cell(40, 1)); // past the line end: cut to it
  // "gamma delta" has 11 characters, so column 40 becomes 11.
  EXPECT_EQ(Caret(), "11,1");
  QTest::mouseRelease(vp, Qt::LeftButton, {}, Cell(40, 1));
  EXPECT_EQ(Sel(), "3,22");
  // The right button keeps the selection and the caret for the popup.
  QTest::mousePress(vp, Qt::RightButton, {}, Cell(0, 0));
  QTest::mouseRelease(vp, Qt::RightButton, {}, Cell(0, 0));
  EXPECT_EQ(Sel(), "3,22");
  EXPECT_EQ(Caret(), "11,1");
  // Moves without the button select nothing.
  QTest::mousePress(vp, Qt::LeftButton, {}, Cell(1, 0));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, Cell(1, 0));
  QTest::mouseMove(vp, Cell(4, 1));
  // The press at 1,0 dropped the old selection, and the later move without a button must not start
  // a new one.
  EXPECT_EQ(Sel(), "0,-1");
  EXPECT_EQ(Caret(), "1,0");
}

TEST_F(Widget, DoubleClickSelectsTheWordAndLeavesNothingBehind) {
  Load("foo bar_9 x");
  QWidget* vp = editor->viewport();
  QTest::mouseDClick(vp, Qt::LeftButton, {}, Cell(5, 0));
  // "bar_9" is selected whole: the underscore and the digit count as parts of a word. It takes
  // positions 5 to 9.
  EXPECT_EQ(Sel(), "5,9");
  // The next key clears it as any key does: no clearing is skipped.
  Key(editor, Qt::Key_Right);
  EXPECT_EQ(Sel(), "0,-1");
  QTest::mouseDClick(vp, Qt::LeftButton, {}, Cell(3, 0)); // a blank
  EXPECT_EQ(Sel(), "0,-1");
}

TEST_F(Widget, GutterClicksReachTheOwnerOnlyWithForDbg) {
  Load("a\rb\rc");
  QWidget* vp = editor->viewport();
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(1, Core().LineHeight() + 2));
  EXPECT_TRUE(gutter.empty());
  EXPECT_EQ(Caret(), "0,1") << "without a gutter the left edge is text";
  Core().SetCaret(0, 0);
  editor->SetForDbg(true);
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, Core().LineHeight() + 2));
  // The gutter is 20 pixels wide: x = 19 is its last pixel, and the click at x = 20 below already
  // reaches the text.
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(19, 2 * Core().LineHeight() + 2));
  EXPECT_EQ(gutter, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Caret(), "0,0") << "a gutter click moves no caret";
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, Core().LineHeight() + 2));
  EXPECT_EQ(Caret(), "0,1") << "the gutter's right edge is text";
}

TEST_F(Widget, WheelAndScrollBars) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "line " + std::to_string(i) + "\r";
  text += std::string(300, 'w');
  Load(text);
  QScrollBar* v = editor->verticalScrollBar();
  QScrollBar* h = editor->horizontalScrollBar();
  // A hundred short lines and the long one make 101 lines, so the last index is 100. The widest
  // line has 300 characters, so the last column is 299.
  EXPECT_EQ(v->maximum(), 100);
  EXPECT_EQ(h->maximum(), 299);
  EXPECT_EQ(v->pageStep(), Core().VisibleLines());
  EXPECT_TRUE(v->isEnabled());

  // The delta is the vertical wheel angle, where 120 is one notch. A notch scrolls one line, and a
  // negative delta scrolls down.
  const auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(50, 50), editor->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor->viewport(), &e);
  };
  wheel(-120);
  EXPECT_EQ(Core().TopLine(), 1);
  wheel(-60); // half a notch: nothing yet
  EXPECT_EQ(Core().TopLine(), 1);
  // The first half notch must be kept: -60 and -60 add up to one line. Rounding each event by
  // itself would lose slow scrolling.
  wheel(-60);
  EXPECT_EQ(Core().TopLine(), 2);
  wheel(240);
  EXPECT_EQ(Core().TopLine(), 0);
  EXPECT_EQ(v->value(), 0);

  // The bars follow the view...
  editor->GotoLine(80);
  EXPECT_EQ(v->value(), Core().TopLine());
  EXPECT_GT(v->value(), 0);
  // ... and drive it.
  v->setValue(10);
  EXPECT_EQ(Core().TopLine(), 10);
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Core().TopLine(), 11);
  h->setValue(7);
  EXPECT_EQ(Core().LeftCol(), 7);
  EXPECT_EQ(Caret(), "0,79") << "scrolling leaves the caret alone";

  // A caret beyond the longest line widens the range, so the bar keeps the view.
  Load("short", 0, 0);
  // Column 200 lies far beyond the five characters of the text. Were the range taken from the text
  // alone, the bar would cut its value and pull the view back.
  Core().SetCaret(200, 0);
  editor->GotoLine(1);
  EXPECT_GT(Core().LeftCol(), 100);
  EXPECT_EQ(h->value(), Core().LeftCol());
  EXPECT_GE(h->maximum(), Core().LeftCol());
  // One line, and nothing wider than the view: both bars without range are disabled.
  Load("x");
  EXPECT_FALSE(v->isEnabled());
  EXPECT_FALSE(h->isEnabled());
  // The bars are disabled rather than hidden.
  EXPECT_TRUE(v->isVisible());
}

// Opens the popup as a right click does and returns its items (separators
// as "-", disabled items in brackets).
std::vector<std::string> OpenPopup(TCodeEdit* editor, QPoint at) {
  std::vector<std::string> items;
  // The step is set up before the event is sent, because the list has to be filled by the time
  // sendEvent returns.
  ModalScript script;
  script.Then([&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    // A window that is not a menu leaves the list empty, and the callers' comparisons then fail.
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      const std::string caption = a->isSeparator() ? "-" : a->text().toStdString();
      items.push_back(a->isEnabled() ? caption : "[" + caption + "]");
    }
    // Closes the menu once its items are read, so that no popup stays open for the rest of the
    // test.
    menu->close();
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
  QApplication::sendEvent(editor->viewport(), &e);
  return items;
}

TEST_F(Widget, PopupItemsCaptionsAndEnabling) {
  Load("abc\rdef", 0, 0);
  QGuiApplication::clipboard()->clear();
  // Index 4 is Paste in the full list below, where separators count as items too.
  EXPECT_EQ(OpenPopup(editor, Cell(1, 0))[4], "[Paste]") << "nothing to paste";
  QGuiApplication::clipboard()->setText(QStringLiteral("x"));
  EXPECT_EQ(OpenPopup(editor, Cell(1, 0)),
            (std::vector<std::string>{"[Undo]", "-", "[Copy]", "[Cut]", "Paste", "[Clear]", "-",
                                      "Select All", "-", "Command Selector", "-", "Find",
                                      "[Find Next]", "Replace"}));
  // A selection made with the mouse survives the right click that opens the popup.
  QWidget* vp = editor->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, Cell(1, 0));
  // Selects from 1,0 to 2,1, which is "bc", the line end and "de". Cutting that leaves "af".
  QTest::mouseMove(vp, Cell(2, 1));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, Cell(2, 1));
  QTest::mousePress(vp, Qt::RightButton, {}, Cell(0, 1));
  const std::vector<std::string> items = OpenPopup(editor, Cell(0, 1));
  ASSERT_EQ(items.size(), 14u);
  EXPECT_EQ(items[2], "Copy");
  EXPECT_EQ(items[3], "Cut");
  EXPECT_EQ(items[5], "Clear");

  // An item acts: Cut, then Undo is enabled and brings the text back.
  QAction* cut = editor->PopupMenu()->actions()[3];
  cut->trigger();
  EXPECT_EQ(Text(), "af");
  // Brings the enabled states up to date without opening the menu. Undo was disabled before the
  // cut and must be enabled now.
  editor->PreparePopup();
  QAction* undo = editor->PopupMenu()->actions()[0];
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(Text(), "abc\rdef");

  // Read-only: the first nine.
  editor->SetReadOnly(true);
  // The cut left text on the clipboard, so Paste is disabled here because of the read-only state
  // and not for want of content.
  EXPECT_EQ(OpenPopup(editor, Cell(1, 0)),
            (std::vector<std::string>{"[Undo]", "-", "[Copy]", "[Cut]", "[Paste]", "[Clear]", "-",
                                      "Select All", "-"}));
  editor->SetReadOnly(false);
  // The five items dropped for read-only must come back when it is switched off.
  EXPECT_EQ(editor->PopupMenu()->actions().size(), 14);
}

TEST_F(Widget, F1AsksHelpForTheWordAtTheCaret) {
  Help().SetHelpFolder(std::string());
  Load("print(x)", 2, 0);
  Key(editor, Qt::Key_F1);
  EXPECT_EQ(Help().LastRequest().Command, THelp::hcKeywordLookup);
  EXPECT_EQ(Help().LastRequest().Data, "print");
  EXPECT_EQ(messages.Shown, (std::vector<std::string>{THelp::kNoHelpMessage}));
  // On a line end nothing happens.
  Help().HtmlHelpCall(THelp::hcDisplayTopic, "marker");
  Core().SetCaret(8, 0);
  Key(editor, Qt::Key_F1);
  EXPECT_EQ(Help().LastRequest().Data, "marker");
  // The owner's hook takes the word instead.
  std::vector<std::string> words;
  editor->OnHelp = [&](const std::string& w) { words.push_back(w); };
  // Column 6 is the "x" between the brackets.
  Core().SetCaret(6, 0);
  Key(editor, Qt::Key_F1);
  EXPECT_EQ(words, (std::vector<std::string>{"x"}));
}

TEST_F(Widget, F1InADialogIsTheEditorsNotTheDialogsTopic) {
  Help().SetHelpFolder(std::string());
  TMyForm dialog;
  // The dialog has a help topic of its own, so F1 would ask for that topic if the key got past the
  // editor.
  dialog.HelpContext = 42;
  auto* layout = new QVBoxLayout(&dialog);
  auto* inner = new TCodeEdit(&dialog);
  layout->addWidget(inner);
  inner->OnHighlight = [] { return std::make_unique<THText>(); };
  inner->Loaded();
  inner->SetText("value");
  dialog.show();
  dialog.activateWindow();
  // Without an active window the editor may not get the focus, and the checks below would say
  // nothing about F1.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  inner->setFocus();
  QTest::keyClick(inner, Qt::Key_F1);
  EXPECT_EQ(Help().LastRequest().Command, THelp::hcKeywordLookup);
  EXPECT_EQ(Help().LastRequest().Data, "value");
}

TEST_F(Widget, SwitchingDocumentsKeepsEachUndoHistoryAndCaret) {
  TEdState a, b;
  Load("first", 5, 0);
  QTest::keyClicks(editor, "AB");
  // Keeps the caret at column 7 and the two undo steps of "AB". The text is not part of the state
  // as used here, so it is stored beside it.
  editor->SaveState(a);
  const std::string textA = editor->Text();

  editor->SetText("second\rdoc");
  EXPECT_EQ(Core().UndoCount(), 0) << "a new text starts a new history";
  Core().SetCaret(3, 1);
  QTest::keyClicks(editor, "Z");
  editor->SaveState(b);
  const std::string textB = editor->Text();

  editor->SetText(textA);
  // The text has to be set first. SetText starts a new history, so in the other order it would
  // throw away the one just restored.
  editor->RestoreState(a);
  EXPECT_EQ(Caret(), "7,0");
  EXPECT_TRUE(editor->hasFocus());
  Key(editor, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(Text(), "firstA");
  // Saves again after the undo, so the state now belongs to "firstA" with one step left. That step
  // leads to "first" at the end of the test.
  editor->SaveState(a);

  editor->SetText(textB);
  editor->RestoreState(b);
  EXPECT_EQ(Caret(), "4,1");
  EXPECT_EQ(Text(), "second\rdocZ");
  Key(editor, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(Text(), "second\rdoc");
  EXPECT_EQ(editor->Text(), "second\r\ndoc") << "Text gives CR LF";

  editor->SetText("firstA");
  editor->RestoreState(a);
  Key(editor, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(Text(), "first");
}

TEST_F(Widget, LastFocusedEditorFollowsTheFocusAndClearsItself) {
  auto* other = new TCodeEdit(window);
  window->layout()->addWidget(other);
  other->show();
  editor->setFocus();
  QApplication::processEvents();
  other->setFocus();
  // At this point the focus has moved from editor to other, and LastFocused names the one that
  // lost it, not the one that has it now.
  QApplication::processEvents();
  EXPECT_EQ(TCodeEdit::LastFocused(), editor);
  editor->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(TCodeEdit::LastFocused(), other);
  // The deleted editor is the one LastFocused points to, so its destruction has to reset the
  // pointer or it would dangle.
  delete other;
  EXPECT_EQ(TCodeEdit::LastFocused(), nullptr);
}

TEST_F(Widget, EventsReachTheOwner) {
  int changes = 0;
  std::vector<std::string> cursor;
  editor->OnChange = [&] { ++changes; };
  editor->OnCursorChange = [&](int32_t x, int32_t y) {
    cursor.push_back(std::to_string(x) + "," + std::to_string(y));
  };
  Load("ab\rcd");
  // Loading may raise events itself, so the counts restart here and cover only the user's actions
  // below.
  changes = 0;
  cursor.clear();
  QTest::keyClicks(editor, "x");
  EXPECT_EQ(changes, 1);
  ASSERT_FALSE(cursor.empty());
  // The caret stands at 1,0 after the "x", which the owner receives as 2,1.
  EXPECT_EQ(cursor.back(), "2,1") << "1-based column and line";
  Key(editor, Qt::Key_Down);
  EXPECT_EQ(changes, 1) << "moving changes no text";
  EXPECT_EQ(cursor.back(), "2,2");
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, Cell(0, 0));
  EXPECT_EQ(cursor.back(), "1,1");
}

TEST_F(Widget, AnErrorInAnEventHandlerIsShownAndTheEditorGoesOn) {
  Load("ab", 2, 0);
  bool fail = true;
  editor->OnChange = [&] {
    // The exception must not leave through Qt's event dispatch, so the widget has to catch it and
    // show its text after "error: ".
    if (fail) throw std::runtime_error("owner failed");
  };
  QTest::keyClicks(editor, "c");
  EXPECT_EQ(messages.Shown, (std::vector<std::string>{"error: owner failed"}));
  fail = false;
  QTest::keyClicks(editor, "d");
  Key(editor, Qt::Key_Left);
  QTest::keyClicks(editor, "e");
  // The "c" stays although the handler threw after it was typed. Then "d" follows, the caret steps
  // back over it, and "e" goes in between.
  EXPECT_EQ(Text(), "abced");
  editor->OnLineInfo = [](int32_t, bool&, int32_t&) { throw std::runtime_error("no line info"); };
  // OnLineInfo is asked only when there is a gutter, so ForDbg has to be on for the handler to
  // throw.
  editor->SetForDbg(true);
  // repaint paints at once, whereas update would only queue the painting and the message could be
  // missing at the check.
  editor->viewport()->repaint();
  EXPECT_EQ(messages.Shown.back(), "error: no line info");
}

TEST_F(Widget, DragAndDropGoToTheOwner) {
  QMimeData data;
  data.setText(QStringLiteral("dropped"));
  std::vector<std::string> seen;
  // Qt sends the moves and the drop to the widget that accepted the enter.
  const auto enter = [&] {
    QDragEnterEvent e(QPoint(30, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &e);
    return e.isAccepted();
  };
  EXPECT_FALSE(enter()) << "without OnDragOver nothing is accepted";
  // The answer of this handler decides whether the drag is accepted.
  editor->OnDragOver = [&](QObject*, const QMimeData* d, QPoint at) {
    seen.push_back("over " + d->text().toStdString() + " " + std::to_string(at.x()));
    return d->text() == QStringLiteral("dropped");
  };
  editor->OnDragDrop = [&](QObject*, const QMimeData* d, QPoint) {
    seen.push_back("drop " + d->text().toStdString());
  };
  EXPECT_TRUE(enter());
  // A drop is preceded by an enter and moves, and the owner is asked again for each move. That is
  // why "over dropped 30" is expected twice before the drop.
  QDragMoveEvent move(QPoint(30, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(30, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->viewport(), &drop);
  EXPECT_EQ(seen, (std::vector<std::string>{"over dropped 30", "over dropped 30", "drop dropped"}));
}

} // namespace
} // namespace torvan::test
