// The highlighter: how a scan splits text into coloured runs, pairs brackets
// and block words, remembers declared names, asks the library for members,
// and how positions, edits and bookmarks are kept.
#include <gtest/gtest.h>

#include <string>

#include "compiler/Uexpr.h"
#include "editor/highlighter.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

class Highlighter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
};

char ColorCode(const THighlightColors& c, uint32_t color, bool bold) {
  if (color == c.Keyword && bold) return 'K';
  if (color == c.Function) return 'F';
  if (color == c.Literal) return 'L';
  if (color == c.Comment) return 'C';
  if (color == c.Property) return 'P';
  if (color == c.Access) return 'A';
  if (color == c.Control) return 'S';
  if (color == c.Text && !bold) return 'T';
  return '?';
}

// Runs as TEXT~COLOUR[PAIR], joined by " | ", lines by " / ".
std::string Render(THText& hl) {
  std::string out;
  auto lines = hl.GetLines();
  for (size_t y = 0; y < lines.size(); ++y) {
    if (y) out += " / ";
    bool firstRun = true;
    for (const TEditorWords& w : hl.LineRuns(static_cast<int32_t>(y))) {
      if (!firstRun) out += " | ";
      firstRun = false;
      out += hl.GetTextRange(lines[y].Start + w.Column, w.Length) + "~" +
             ColorCode(hl.Colors, w.Color, w.Bold);
      if (w.Pair) out += std::to_string(w.Pair);
    }
  }
  return out;
}

std::string Scan(const std::string& source, THText** out = nullptr) {
  static std::string text;
  static int32_t marks[kBookmarkCount];
  text = source;
  static THText* hl = nullptr;
  delete hl;
  hl = new THText(&text, marks);
  bool full = false;
  hl->Highlight(full, 0);
  if (out) *out = hl;
  return Render(*hl);
}

TEST_F(Highlighter, ScanRulesAndColours) {
  struct Case {
    const char* source;
    const char* runs;
  } cases[] = {
      {"", ""},
      {"\r", " / "},
      // comments
      {"a // note\rb", "a ~T | // note~C / b~T"},
      {"x / y", "x / y~T"},
      {"{ one\rtwo } z", "{ one~C / two }~C |  z~T"},
      {"{ open", "{ open~C"},
      {"{\r\r}", "{~C /  / }~C"},
      // strings stop at their quote, a line end or the text's end
      {"'a\"b' \"c'd\"", "'a\"b'~L |  ~T | \"c'd\"~L"},
      {"'open\rx", "'open~L / x~T"},
      // numbers and their prefixes
      {"12 1.5E3 3K 2u", "12~L |  ~T | 1.5E3~L |  ~T | 3K~L |  ~T | 2u~L"},
      // brackets, dots and other characters
      {"a.b;c", "a.b;c~T"},
      // word colours
      {"alBottom CTRBUTTON atBYTE prPageIndex abs zz",
       "alBottom~L |  ~T | CTRBUTTON~S |  ~T | atBYTE~A |  ~T | prPageIndex~P |  ~T | abs~K |  "
       "zz~T"},
      // right after a dot (blanks between) a word is plain text; a line end
      // ends "right after"
      {"x.abs", "x.abs~T"},
      {"x. abs", "x. abs~T"},
      {"x.\rabs", "x.~T / abs~K"},
      {"`odd name` `cut\rq", "`odd name` `cut~T / q~T"},
      {"_a\xE9 b", "_a\xE9 b~T"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scan(c.source), c.runs) << c.source;
  // "#101" then the number "2" merge: both literals, unpaired.
  EXPECT_EQ(Scan("$FFg #1012 #9 !!x !1/2/2000"),
            "$FF~L | g ~T | #1012~L |  #~T | 9~L |  !!x ~T | !1/2/2000~L");
  EXPECT_EQ(Scan("#"), "#~T");
}

TEST_F(Highlighter, RunsMergeOnlyWithinALineAndNeverAfterAPairedRun) {
  EXPECT_EQ(Scan("a b"), "a b~T");
  EXPECT_EQ(Scan("a\rb"), "a~T / b~T");
  EXPECT_EQ(Scan("(a)b"), "(~T1 | a~T | )~T1 | b~T");
  EXPECT_EQ(Scan("f(x) + 1"), "f~T | (~T1 | x~T | )~T1 |  + ~T | 1~L");
}

TEST_F(Highlighter, PairingAcrossLines) {
  struct Case {
    const char* source;
    const char* runs;
  } cases[] = {
      // blocks pair over lines; END takes the innermost open block
      {"IF a\rWHILE b\rEND\rEND", "IF~K1 |  a~T / WHILE~K2 |  b~T / END~K2 / END~K1"},
      {"END", "END~K"},
      {"REPEAT\rFOR\rUNTIL\rEND", "REPEAT~K1 / FOR~K2 / UNTIL~K1 / END~K"},
      // a closer discards the openers of other kinds above its own
      {"( [ )", "(~T1 |  ~T | [~T2 |  ~T | )~T1"},
      {"( [ ) ]", "(~T1 |  ~T | [~T2 |  ~T | )~T1 |  ]~T"},
      // with nothing of its kind open a closer pairs with nothing and
      // leaves the stack alone
      {"( ] )", "(~T1 |  ] ~T | )~T1"},
      {"([\r])", "(~T1 | [~T2 / ]~T2 | )~T1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scan(c.source), c.runs) << c.source;
}

TEST_F(Highlighter, DeclaredNamesAreRememberedForTheRestOfTheScan) {
  THText* hl = nullptr;
  EXPECT_EQ(Scan("kk := 1\rCONST kk = 2\rkk + KK", &hl),
            "kk := ~T | 1~L / CONST~K |  ~T | kk~L |  = ~T | 2~L / kk~L |  + ~T | KK~L");
  // "KK" weighs 1*75 + 2*75, plus one per declaration.
  EXPECT_EQ(hl->DeclarationSum(), 226u);

  std::string text = "CONST a";
  int32_t marks[kBookmarkCount] = {};
  THText h(&text, marks);
  bool full = false;
  h.Highlight(full, 0);
  EXPECT_TRUE(full) << "the first scan differs from no scan";
  full = false;
  h.Highlight(full, 0);
  EXPECT_FALSE(full) << "nothing changed";
  text = "CONST b";
  h.Highlight(full, 0);
  EXPECT_TRUE(full) << "another declaration repaints every line";
  full = false;
  text = "CONST b\r";
  h.Highlight(full, 0);
  EXPECT_TRUE(full) << "another line count repaints every line";
}

TEST_F(Highlighter, TheDeclarationSumWrapsAsAnUnsignedSum) {
  const std::string name(10000, 'Z');
  uint64_t expected = 1;
  for (size_t i = 0; i < name.size(); ++i)
    expected += (i + 1) * uint64_t{'Z'};
  ASSERT_GT(expected, uint64_t{UINT32_MAX});
  THText* hl = nullptr;
  Scan("CONST " + name, &hl);
  EXPECT_EQ(hl->DeclarationSum(), static_cast<uint32_t>(expected));
}

TEST_F(Highlighter, MembersOfALibraryFunctionAfterItsDot) {
  TWorkspace w;
  w.Functions.Add(new TFunction("Shape", false, nullptr, "extern(side); CONST k = 2; side * k"));
  w.Functions.Add(new TFunction("Broken", false, nullptr, "extern(x); x +"));
  std::string text = "Shape.side Shape.nope Shape.k Shape .side Broken.x Broken.y";
  int32_t marks[kBookmarkCount] = {};
  THText hl(&text, marks, &w.Functions);
  bool full = false;
  ASSERT_NO_THROW(hl.Highlight(full, 0));
  EXPECT_EQ(Render(hl),
            "Shape~F | .side ~T | Shape~F | .~T | nope~C |  ~T | Shape~F | .~T | k~L |  ~T | "
            "Shape~F |  .side ~T | Broken~F | .~T | x~C |  ~T | Broken~F | .~T | y~C");
  EXPECT_EQ(hl.MemberCompiles, 2) << "each function once per scan, the failing one too";
  ASSERT_NO_THROW(hl.Highlight(full, 0));
  EXPECT_EQ(hl.MemberCompiles, 2);

  // The context word asks for the standard symbols alone.
  hl.Highlight(full, 1);
  EXPECT_EQ(Render(hl).substr(0, 10), "Shape.side");
}

TEST_F(Highlighter, PositionsAndCells) {
  std::string text = "abc\r\rde";
  int32_t marks[kBookmarkCount] = {};
  THText hl(&text, marks);
  EXPECT_EQ(hl.LineCount(), 3);
  EXPECT_EQ(hl.LastLineIndex(), 2);
  EXPECT_EQ(hl.LongestLine(), 3);
  struct Cell {
    int32_t p, x, y;
  } cells[] = {{1, 0, 0}, {3, 2, 0}, {4, 3, 0}, {5, 0, 1}, {6, 0, 2},
               {8, 2, 2}, {9, 0, 0}, {0, 0, 0}, {-7, 0, 0}};
  for (const Cell& c : cells) {
    int32_t x = -1, y = -1;
    hl.PositionToLine(c.p, x, y);
    EXPECT_EQ(x, c.x) << c.p;
    EXPECT_EQ(y, c.y) << c.p;
  }
  // Cells to positions: cut to the line without padding, clamped to the text.
  struct Pos {
    int32_t x, y, p;
  } positions[] = {{0, 0, 1}, {2, 0, 3},  {9, 0, 4},  {5, 1, 5},
                   {1, 2, 7}, {-3, 0, 1}, {0, 99, 6}, {0, -4, 1}};
  for (const Pos& c : positions)
    EXPECT_EQ(hl.LinePosition(c.x, c.y, true), c.p) << c.x << "," << c.y;
  EXPECT_EQ(text, "abc\r\rde");
  // With padding the line grows first.
  EXPECT_EQ(hl.LinePosition(3, 1, false), 8);
  EXPECT_EQ(text, "abc\r   \rde");
  EXPECT_EQ(hl.GetTextRange(2, 2), "bc");
  EXPECT_EQ(hl.GetTextRange(-5, 3), "abc");
  EXPECT_EQ(hl.GetTextRange(9, 100), "de");
  EXPECT_EQ(hl.GetTextRange(50, 1), "");

  THText empty;
  EXPECT_EQ(empty.LineCount(), 1);
  EXPECT_EQ(empty.LinePosition(5, 5, true), 1);
}

TEST_F(Highlighter, EditsKeepTheLineIndexAndTheBookmarks) {
  std::string text = "one\rtwo\rthree";
  int32_t marks[kBookmarkCount] = {1, 5, 6, 7, 9, 0, 14, 0, 0};
  THText hl(&text, marks);
  hl.DeleteText(5, 3); // "two" goes: 5 and 6 and 7 inside it, 9 after it
  EXPECT_EQ(text, "one\r\rthree");
  EXPECT_EQ(std::vector<int32_t>(marks, marks + 9),
            (std::vector<int32_t>{1, 0, 0, 0, 6, 0, 11, 0, 0}));
  EXPECT_EQ(hl.LinePosition(0, 2, true), 6);
  hl.InsertText("X\rY", 5); // at the bookmark's place: it moves on
  EXPECT_EQ(text, "one\rX\rY\rthree");
  EXPECT_EQ(marks[4], 9);
  EXPECT_EQ(hl.LineCount(), 4);
  EXPECT_EQ(hl.LinePosition(0, 3, true), 9);
  hl.DeleteText(4, 4); // across two line ends
  EXPECT_EQ(text, "one\rthree");
  EXPECT_EQ(hl.LineCount(), 2);
  EXPECT_EQ(hl.LinePosition(2, 1, true), 7);
  // Arguments outside the text are clamped.
  hl.DeleteText(-3, 2);
  EXPECT_EQ(text, "e\rthree");
  hl.DeleteText(5, 1000);
  EXPECT_EQ(text, "e\rth");
  hl.InsertText("!", 99);
  EXPECT_EQ(text, "e\rth!");
  hl.InsertText("<", -2);
  EXPECT_EQ(text, "<e\rth!");
  EXPECT_EQ(hl.LinePosition(3, 1, true), 7);
}

TEST_F(Highlighter, ScanRemovesTrailingBlanksWithTheirBookmarks) {
  std::string text = "ab  \r  \rc d ";
  //                  1234 5 67 8 9012
  int32_t marks[kBookmarkCount] = {2, 3, 4, 5, 6, 8, 9, 12, 13};
  THText hl(&text, marks);
  bool full = false;
  hl.Highlight(full, 0);
  EXPECT_EQ(text, "ab\r\rc d");
  EXPECT_EQ(std::vector<int32_t>(marks, marks + 9),
            (std::vector<int32_t>{2, 0, 0, 3, 0, 4, 5, 0, 8}));
  EXPECT_EQ(Render(hl), "ab~T /  / c d~T");
  EXPECT_EQ(hl.LongestLine(), 3);
  // A run emptied by the removal is dropped.
  text = "x := 1   ";
  hl.Highlight(full, 0);
  EXPECT_EQ(Render(hl), "x := ~T | 1~L");
}

TEST_F(Highlighter, RunFlagAtAnswersOnlyARunsFirstCharacter) {
  THText* hl = nullptr;
  Scan("IF (a)\rEND", &hl);
  EXPECT_EQ(hl->RunFlagAt(1), 1);
  EXPECT_EQ(hl->RunFlagAt(2), 0);
  EXPECT_EQ(hl->RunFlagAt(4), 2);
  EXPECT_EQ(hl->RunFlagAt(6), 2);
  EXPECT_EQ(hl->RunFlagAt(8), 1);
  EXPECT_EQ(hl->RunFlagAt(0), 0);
  EXPECT_EQ(hl->RunFlagAt(99), 0);
}

} // namespace
