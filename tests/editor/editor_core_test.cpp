// The editor engine: text conversions, undo, bookmarks, mouse and view
// arithmetic, the command executor, find and replace, the popup menu and
// restoring a saved state.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Editor = EditorTest;

TEST_F(Editor, TextConversions) {
  struct Case {
    std::string in, stored, read;
  } cases[] = {
      {"a\nb\tc", "a\rb c", "a\r\nb c"},
      {"a\r\nb", "a\rb", "a\r\nb"},
      {"a\n\nb", "a\r\rb", "a\r\n\r\nb"}, // LF-only lines are not joined
      {"a\rb", "a\rb", "a\r\nb"},
      {std::string("ab\0cd", 5), "ab", "ab"},
      {"\n", "\r", "\r\n"},
  };
  for (const Case& c : cases) {
    editor->SetText(c.in);
    EXPECT_EQ(Text(), c.stored) << c.stored;
    EXPECT_EQ(editor->GetText(), c.read) << c.stored;
  }
  // Insertion and paste convert the same way.
  Load("xy", 1, 0);
  editor->InsertText("1\n2\t3");
  EXPECT_EQ(Text(), "x1\r2 3y");
  EXPECT_EQ(Caret(), "3,1");
  host.HasClipboard = true;
  host.Clipboard = "p\r\nq\nr";
  Keys({22});
  EXPECT_EQ(Text(), "x1\r2 3p\rq\rry");
}

TEST_F(Editor, WritingTextClearingAndUndoDropTheSelection) {
  Load("abcdef");
  editor->PopupCommand(7);
  EXPECT_EQ(Sel(), "1,6");
  editor->SetText("x");
  EXPECT_EQ(Sel(), "0,-1");
  EXPECT_EQ(editor->UndoCount(), 0);
  Type("yz");
  editor->PopupCommand(7);
  editor->Execute(127, false);
  EXPECT_EQ(Sel(), "0,-1");
  editor->PopupCommand(7);
  editor->Clear();
  EXPECT_EQ(Sel(), "0,-1");
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Caret(), "0,0");
}

TEST_F(Editor, UndoRing) {
  Load("");
  Type("a");
  EXPECT_EQ(editor->UndoCount(), 1);
  Keys({3039, 3040, 3037}); // moves change nothing: no entries
  EXPECT_EQ(editor->UndoCount(), 1);
  for (int i = 0; i < 500; ++i)
    Type("b");
  EXPECT_EQ(editor->UndoCount(), 500);
  EXPECT_EQ(editor->UndoText(0), "a") << "the oldest entry (the empty text) was dropped";
  // Ctrl+Backspace twice undoes two steps and pushes nothing.
  Keys({127, 127});
  EXPECT_EQ(editor->UndoCount(), 498);
  EXPECT_EQ(Text(), "a" + std::string(498, 'b'));
  EXPECT_EQ(Caret(), "499,0");
  // Undo with an empty history does nothing.
  Load("q");
  Keys({127});
  EXPECT_EQ(Text(), "q");
  // Typing a blank at a line end changes nothing once the scan removes it.
  Load("ab", 2, 0);
  Type(" ");
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(editor->UndoCount(), 0);
  EXPECT_EQ(Caret(), "3,0");
  // InsertText always records.
  editor->InsertText("");
  EXPECT_EQ(editor->UndoCount(), 1);
}

TEST_F(Editor, Bookmarks) {
  Load("one\rtwo\rthree", 1, 1);
  Keys({5050}); // bookmark 2 at "w"
  editor->SetCaret(0, 2);
  Keys({6050});
  EXPECT_EQ(Caret(), "1,1");
  editor->SetCaret(0, 2);
  Keys({6053}); // unset: nothing
  EXPECT_EQ(Caret(), "0,2");
  // Edits before it move it; deleting its character clears it.
  editor->SetCaret(0, 0);
  Type("xx");
  EXPECT_EQ(editor->Bookmarks()[1], 8);
  editor->SetCaret(1, 1);
  Keys({2046});
  EXPECT_EQ(editor->Bookmarks()[1], 0);
  // Trailing blanks removed by the scan take their bookmarks with them.
  Load("ab", 4, 0);
  Type("c");
  editor->SetCaret(3, 0);
  Keys({5049}); // on the blank before "c"
  editor->SetCaret(4, 0);
  Keys({2046}); // "c" goes: the blanks before it are trailing now
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(editor->Bookmarks()[0], 0);
}

TEST_F(Editor, MouseArithmetic) {
  Load("abcdef\rgh\rijklmnop");
  // A press rounds to the nearest cell boundary, a move truncates.
  editor->MouseDown(12, 20); // (12 + 4) / 8 = 2, line 1
  EXPECT_EQ(Caret(), "2,1");
  editor->MouseMove(12, 36); // 12 / 8 = 1, line 2
  EXPECT_EQ(Caret(), "1,2");
  EXPECT_EQ(Sel(), "10,11") << "anchor at 10 (after \"gh\"), caret at 12";
  editor->MouseMove(60, 0); // cut to the line's length
  EXPECT_EQ(Caret(), "6,0");
  EXPECT_EQ(Sel(), "7,9");
  editor->MouseUp();
  editor->MouseMove(0, 0);
  EXPECT_EQ(Caret(), "6,0") << "no selecting after the button is up";
  // Below the text and off the control the caret stays inside the text.
  editor->MouseDown(40, 5000);
  EXPECT_EQ(Caret(), "5,2");
  editor->MouseMove(-50, -70);
  EXPECT_EQ(Caret(), "0,0");
  ExpectInside();
  editor->MouseUp();
  EXPECT_TRUE(gutter.empty()) << "no gutter without ForDbg";
}

TEST_F(Editor, GutterClicks) {
  Make(true);
  Load("a\rb\rc");
  editor->MouseDown(19, 17); // inside the gutter: line 2
  editor->MouseDown(5, 40);  // line 3
  editor->MouseDown(5, 48);  // below the last line: no such line
  editor->MouseDown(5, -3);
  EXPECT_EQ(gutter, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Caret(), "0,0") << "a gutter press does nothing else";
  editor->MouseDown(20, 17); // the gutter's right edge belongs to the text
  EXPECT_EQ(Caret(), "0,1");
  EXPECT_EQ(gutter.size(), 2u);
}

TEST_F(Editor, DoubleClickSelectsTheWordAtTheCaret) {
  Load("foo bar_9\xE9 x");
  editor->MouseDown(6 * 8, 0);
  editor->MouseUp();
  editor->DoubleClick(6 * 8, 0);
  EXPECT_EQ(Sel(), "5,10");
  editor->MouseUp();
  EXPECT_EQ(Sel(), "5,10");
  Keys({3039}); // the next clearing is skipped once
  EXPECT_EQ(Sel(), "5,10");
  Keys({3039});
  EXPECT_EQ(Sel(), "0,-1");
  // On a blank, and past the line end, nothing is selected.
  for (int x : {3 * 8, 30 * 8}) {
    editor->MouseDown(x, 0);
    editor->DoubleClick(x, 0);
    EXPECT_EQ(Sel(), "0,-1") << x;
  }
  // F1 asks help for the same word, nothing on a blank.
  editor->SetCaret(1, 0);
  editor->HelpKey();
  editor->SetCaret(3, 0);
  editor->HelpKey();
  EXPECT_EQ(host.Events, (std::vector<std::string>{"help foo"}));
}

TEST_F(Editor, KeepInViewAndScrollRanges) {
  Make(false, 10, 5);
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += "line" + std::to_string(i) + "\r";
  text += std::string(25, 'w');
  Load(text);
  EXPECT_EQ(editor->VScrollMax(), 30);
  EXPECT_EQ(editor->HScrollMax(), 24);
  Keys({3040, 3040, 3040, 3040, 3040});
  EXPECT_EQ(editor->TopLine(), 1) << "the caret is the last visible line";
  Keys({3035});
  EXPECT_EQ(Caret(), "0,30");
  EXPECT_EQ(editor->TopLine(), 26);
  Keys({2035});
  EXPECT_EQ(editor->LeftCol(), 16);
  Keys({3036});
  EXPECT_EQ(editor->TopLine(), 0);
  EXPECT_EQ(editor->LeftCol(), 16) << "the column keeps";
  Keys({2036});
  EXPECT_EQ(editor->LeftCol(), 0);
  // Page down and up move the view and the caret together.
  Keys({2034});
  EXPECT_EQ(editor->TopLine(), 5);
  EXPECT_EQ(Caret(), "0,5");
  Keys({2034, 2033});
  EXPECT_EQ(editor->TopLine(), 5);
  editor->SetTopLine(3);
  Keys({2033});
  EXPECT_EQ(editor->TopLine(), 0) << "less than a page left";
  EXPECT_EQ(Caret(), "0,0");
  // Scrolling stops at the ends; the wheel moves one line a message.
  editor->ScrollLines(-4);
  EXPECT_EQ(editor->TopLine(), 0);
  editor->ScrollLines(500);
  EXPECT_EQ(editor->TopLine(), 30);
  editor->Wheel(120);
  EXPECT_EQ(editor->TopLine(), 29);
  editor->Wheel(-120);
  EXPECT_EQ(editor->TopLine(), 30);
  editor->ScrollColumns(100);
  EXPECT_EQ(editor->LeftCol(), 25);
  // A short text has no page to go down.
  Load("a\rb");
  Keys({2034});
  EXPECT_EQ(editor->TopLine(), 0);
  ExpectInside();
}

TEST_F(Editor, CommandCodes) {
  struct Case {
    const char* text;
    int x, y;
    std::vector<int> codes;
    const char* result;
    const char* caret;
  } cases[] = {
      // Backspace
      {"abc", 0, 0, {8}, "abc", "0,0"},
      {"ab\rcd", 0, 1, {8}, "abcd", "2,0"},
      {"ab\rcd", 1, 1, {8}, "ab\rd", "0,1"},
      {"ab", 5, 0, {8}, "ab", "4,0"}, // past the line end: only the caret moves
      // Enter with auto-indent
      {"  abcd", 4, 0, {13}, "  ab\r  cd", "2,1"},
      {"  ab\r\rx", 0, 1, {13}, "  ab\r\r\rx", "2,2"}, // an empty line takes the indent above
      {"  ab", 4, 0, {13}, "  ab\r", "2,1"},           // no blanks on an empty new line
      {"ab", 9, 0, {13}, "ab\r", "0,1"},
      // printable characters, with padding past the line end
      {"abc", 10, 0, {'X'}, "abc       X", "11,0"},
      {"abc", 1, 0, {0xE9, '~'}, "a\xE9~bc", "3,0"},
      {"abc", 1, 0, {9, 26, 127}, "abc", "1,0"},                // TAB and Ctrl+Z do nothing
      {"abc\rd", 1, 0, {4033, 4034, 1000, 0}, "abc\rd", "1,0"}, // codes without an action
      // Delete, Ctrl+T, Ctrl+Y
      {"ab\rcd", 2, 0, {2046}, "abcd", "2,0"},
      {"ab\rcd", 4, 0, {2046}, "ab  cd", "4,0"},
      {"ab", 2, 0, {2046}, "ab", "2,0"},
      {"a   b", 1, 0, {20}, "ab", "1,0"},
      {"a\r\r  b", 1, 0, {20}, "a\r  b", "1,0"},
      {"ab\xFF\x7F_c d", 0, 0, {20}, "_c d", "0,0"},
      {"a+b", 1, 0, {20}, "ab", "1,0"},
      {"one\rtwo\rsix", 1, 1, {25}, "one\rsix", "1,1"},
      {"one\rtwo", 2, 1, {25}, "one\r", "2,1"}, // the last line keeps its line end before it
      {"one", 2, 0, {25}, "", "2,0"},
      // moves, Home and End
      {"abc\rd", 1, 0, {2035}, "abc\rd", "3,0"},
      {"abc\rd", 2, 0, {2036}, "abc\rd", "0,0"},
      {"abc\rd", 0, 0, {3037, 3038}, "abc\rd", "0,0"},
      {"abc\rd", 0, 1, {3040, 3039, 3039}, "abc\rd", "2,1"},
  };
  for (const Case& c : cases) {
    Load(c.text, c.x, c.y);
    for (int code : c.codes)
      editor->Execute(code, false);
    EXPECT_EQ(Text(), c.result) << c.text << " " << c.codes[0];
    EXPECT_EQ(Caret(), c.caret) << c.text << " " << c.codes[0];
    ExpectInside();
  }
}

TEST_F(Editor, ShiftSelectionCopyCutPaste) {
  Load("abcdef", 1, 0);
  Keys({3039}, true);
  EXPECT_EQ(Sel(), "2,2") << "Shift+Right selects one character";
  Keys({3039, 3039}, true);
  EXPECT_EQ(Sel(), "2,4");
  Keys({3037, 3037, 3037, 3037}, true);
  EXPECT_EQ(Sel(), "1,1") << "back over the anchor";
  Keys({4035}, true);
  EXPECT_EQ(Sel(), "2,6");
  Keys({3});
  EXPECT_EQ(Sel(), "2,6") << "copy keeps the selection";
  EXPECT_EQ(host.Clipboard, "bcdef");
  Keys({3039});
  EXPECT_EQ(Sel(), "0,-1") << "a plain move clears it";
  // Cut, then paste over a selection; clipboard text is CR LF.
  Load("ab\rcd", 1, 0);
  Keys({3040}, true);
  Keys({24});
  EXPECT_EQ(host.Clipboard, "b\r\nc");
  EXPECT_EQ(Text(), "ad");
  EXPECT_EQ(Caret(), "1,0");
  Keys({3039}, true);
  Keys({22});
  EXPECT_EQ(Text(), "ab\rc");
  EXPECT_EQ(editor->UndoCount(), 2);
  // Typing replaces a selection.
  Keys({3036, 2036});
  Keys({3040}, true);
  Type("Z");
  EXPECT_EQ(Text(), "Zc");
}

TEST_F(Editor, BlockIndent) {
  Load("ab\r\rcd\ref");
  editor->SetCaret(1, 0);
  Keys({3040, 3040, 3040}, true); // "b" .. "e"'s end of cell
  EXPECT_EQ(Sel(), "2,8");
  Keys({1004});
  EXPECT_EQ(Text(), " ab\r\r cd\r ef");
  EXPECT_EQ(Sel(), "3,11") << "the same characters stay selected";
  Keys({1005, 1005});
  EXPECT_EQ(Text(), "ab\r\rcd\ref");
  EXPECT_EQ(Sel(), "2,8");
  // Unindenting from column 0 leaves the selection's start on the line.
  Load(" ab\r c");
  Keys({3040, 3039}, true);
  EXPECT_EQ(Sel(), "1,5");
  Keys({1005});
  EXPECT_EQ(Text(), "ab\rc");
  EXPECT_EQ(Sel(), "1,3");
  // Without a selection nothing happens.
  Load(" a");
  Keys({1004});
  EXPECT_EQ(Text(), " a");
}

TEST_F(Editor, FindNext) {
  Load("xx abc\rABC abc");
  host.HasFind = true;
  host.FindAnswer = "abc";
  Keys({6});
  EXPECT_EQ(Caret(), "6,0");
  Keys({14});
  EXPECT_EQ(Caret(), "3,1") << "finding abc finds ABC";
  Keys({14, 14});
  EXPECT_EQ(Caret(), "7,1") << "a failed find leaves the caret";
  EXPECT_EQ(host.Events, (std::vector<std::string>{"beep", "info String not found"}));
  // An empty find text never matches at the caret.
  host.Events.clear();
  host.FindAnswer = "";
  Load("abc", 1, 0);
  Keys({6});
  EXPECT_EQ(Caret(), "1,0");
  EXPECT_EQ(host.Events, (std::vector<std::string>{"beep", "info String not found"}));
  // A cancelled dialog does nothing.
  host.Events.clear();
  host.HasFind = false;
  Keys({6});
  EXPECT_TRUE(host.Events.empty());
}

TEST_F(Editor, ReplaceWithoutPrompt) {
  host.HasReplace = true;
  host.ReplaceAnswer = {"a", "aa", false};
  Load("a.A\ra", 1, 0);
  Keys({18});
  EXPECT_EQ(Text(), "a.aa\raa")
      << "from the caret on, ignoring case, never again over a replacement";
  EXPECT_EQ(editor->UndoCount(), 1);
  // Bookmarks move as the text does; one inside a replaced word is cleared.
  Load("cat dog cat", 0, 0);
  editor->SetCaret(9, 0);
  Keys({5049});
  editor->SetCaret(5, 0);
  Keys({5050});
  editor->SetCaret(0, 0);
  host.ReplaceAnswer = {"CAT", "lion", false};
  Keys({18});
  EXPECT_EQ(Text(), "lion dog lion");
  EXPECT_EQ(editor->Bookmarks()[0], 0);
  EXPECT_EQ(editor->Bookmarks()[1], 7);
  // The popup's Replace is recorded as Ctrl+R is.
  Load("x", 0, 0);
  host.ReplaceAnswer = {"x", "y", false};
  editor->PopupCommand(13);
  EXPECT_EQ(Text(), "y");
  EXPECT_EQ(editor->UndoCount(), 1);
  // An empty find text replaces nothing.
  host.ReplaceAnswer = {"", "z", false};
  Keys({18});
  EXPECT_EQ(Text(), "y");
}

TEST_F(Editor, ReplaceWithPrompt) {
  host.HasReplace = true;
  host.ReplaceAnswer = {"a", "aa", true};
  host.Answers = {TReplaceAnswer::Yes, TReplaceAnswer::No, TReplaceAnswer::Yes};
  Load("a a a a");
  Keys({18});
  EXPECT_EQ(Text(), "aa a aa a");
  // Three questions, then Cancel for want of answers.
  EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "confirm Replace String?"), 4);
  EXPECT_EQ(Caret(), "9,0");
  host.Events.clear();
  host.Answers = {TReplaceAnswer::No, TReplaceAnswer::YesToAll};
  Load("ab ab ab ab");
  Keys({18});
  EXPECT_EQ(Text(), "ab aab aab aab");
  EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "confirm Replace String?"), 2);
  // Yes to every question ends at the text's end.
  host.Events.clear();
  host.Answers = {TReplaceAnswer::Yes, TReplaceAnswer::Yes, TReplaceAnswer::Yes};
  Load("a\ra");
  Keys({18});
  EXPECT_EQ(Text(), "aa\raa");
  EXPECT_EQ(host.Events.back(), "info String not found");
}

TEST_F(Editor, PopupEnabling) {
  auto enabled = [&] {
    std::string s;
    for (const TPopupItem& i : editor->PopupItems())
      s += i.Enabled ? '1' : '0';
    return s;
  };
  Load("abc");
  //                 tags: 0123456789ABCD
  EXPECT_EQ(enabled(), "00000001010101");
  Type("x");
  editor->PopupCommand(7);
  host.HasClipboard = true;
  host.HasFind = true;
  host.FindAnswer = "b";
  editor->PopupCommand(11);
  editor->PopupCommand(7);
  EXPECT_EQ(enabled(), "10111101010111");
  EXPECT_STREQ(editor->PopupItems()[9].Caption, "Command Selector");
  editor->ReadOnly = true;
  EXPECT_EQ(editor->PopupItems().size(), 9u);
  EXPECT_EQ(enabled(), "001000010") << "read-only: copy and Select All only";
  editor->PopupCommand(5); // disabled: nothing
  EXPECT_EQ(Text(), "xabc");
  editor->ReadOnly = false;
  editor->PopupCommand(5);
  EXPECT_EQ(Text(), "");
  editor->PopupCommand(0);
  EXPECT_EQ(Text(), "xabc");
  editor->PopupCommand(9);
  Keys({19});
  EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "selector"), 2);
}

TEST_F(Editor, MatchingValueFollowsTheCaret) {
  Load("IF (a)\rEND");
  EXPECT_EQ(editor->MatchValue(), 1);
  Keys({3039, 3039, 3039});
  EXPECT_EQ(editor->MatchValue(), 2);
  Keys({3039});
  EXPECT_EQ(editor->MatchValue(), 0);
  Keys({3040});
  EXPECT_EQ(editor->MatchValue(), 0) << "past the line end no run starts";
  Keys({2036});
  EXPECT_EQ(editor->MatchValue(), 1);
}

TEST_F(Editor, RestoreStateClampsWhatADataFileHolds) {
  Load("ab\rcd");
  TEdState s;
  editor->SaveState(s);
  s.LeftCol = -3;
  s.TopLine = -1;
  s.CaretX = 1000000;
  s.CaretY = 99;
  s.SelStart = -5;
  s.SelEnd = 400;
  s.UndoCount = 9999;
  editor->RestoreState(s);
  EXPECT_EQ(editor->TopLine(), 0);
  EXPECT_EQ(editor->LeftCol(), 4096 - 79) << "the caret's column in view";
  EXPECT_EQ(Caret(), "4096,1");
  EXPECT_EQ(Sel(), "1,5");
  EXPECT_EQ(editor->UndoCount(), 0) << "a count beyond the history it has";
  ExpectInside();
  s.SelStart = 0;
  s.SelEnd = -1;
  editor->RestoreState(s);
  Type("x");
  EXPECT_EQ(Text().size(), 4096u + 4u) << "padding stops at the clamp";
  s.SelStart = 9000;
  s.SelEnd = 9500;
  editor->RestoreState(s);
  EXPECT_EQ(Sel(), "0,-1") << "a selection wholly past the text is cleared";
  // What is saved comes back.
  Load("one\rtwo", 2, 1);
  Keys({3037}, true);
  editor->SaveState(s);
  Load("one\rtwo");
  editor->RestoreState(s);
  EXPECT_EQ(Caret(), "1,1");
  EXPECT_EQ(Sel(), "6,6");
}

TEST_F(Editor, FontSizeAndCellsNeverZero) {
  editor->SetFontSize(0);
  EXPECT_EQ(editor->CharWidth(), 8);
  EXPECT_EQ(editor->LineHeight(), 16);
  editor->FontMetrics = [](int32_t, int32_t& w, int32_t& h) { w = 0, h = -2; };
  editor->SetFontSize(-4);
  EXPECT_EQ(editor->CharWidth(), 1);
  EXPECT_EQ(editor->LineHeight(), 1);
  Load("abc\rd");
  editor->MouseDown(2, 1);
  EXPECT_EQ(Caret(), "2,1");
}

TEST_F(Editor, WithoutAHighlighterNothingHappens) {
  TCodeEditCore bare(&host);
  bare.SetText("abc");
  bare.Execute('x', false);
  EXPECT_EQ(bare.RawText(), "abc");
  EXPECT_EQ(bare.GetCaretTextPos(), 1);
}

TEST_F(Editor, GotoAndTextPositions) {
  Load("a\rbcd\re");
  editor->GotoLine(2);
  EXPECT_EQ(Caret(), "0,1");
  editor->GotoLine(50);
  EXPECT_EQ(Caret(), "0,2");
  editor->SetCaretTextPos(4); // the 0-based character index 4: "d"
  EXPECT_EQ(Caret(), "2,1");
  EXPECT_EQ(editor->GetCaretTextPos(), 5);
  editor->SetCaret(9, 1);
  EXPECT_EQ(editor->GetCaretTextPos(), 6) << "reading never pads";
  EXPECT_EQ(Text(), "a\rbcd\re");
}

} // namespace
