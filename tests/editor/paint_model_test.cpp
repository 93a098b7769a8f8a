// The line-paint model: what the widget draws for each line, by the rules
// of the gutter, the line modes, the selection and the matching tokens.
#include <map>

#include "tests/editor/fixture.h"
#include "workspace/UGlobals.h"

namespace torvan::test {
namespace {

class PaintModel : public EditorTest {
 protected:
  TPaintLine Paint(int32_t line) {
    TPaintLine out;
    editor->PaintLine(line, out);
    return out;
  }
  // "col:text" of every piece, with "*" for the selection style, "!" for
  // the matching style (red, bold) and "w" for white text.
  static std::string Pieces(const TPaintLine& l) {
    std::string s;
    for (const TPaintPiece& p : l.Pieces) {
      if (!s.empty()) s += ' ';
      s += std::to_string(p.Column) + ":" + p.Text;
      if (p.Background == kEdSelectionBack && p.Color == kEdSelectionText) s += '*';
      if (p.Color == kEdMatchColor && p.Bold) s += '!';
      if (p.Color == 0xFFFFFF && p.Background != kEdSelectionBack) s += 'w';
    }
    return s;
  }
};

TEST_F(PaintModel, SelectionColoursOnlyTheSelectedCharactersOfARun) {
  Load("alpha beta\rgamma");
  // "pha be" and the line end: the selection crosses runs and the line.
  editor->MouseDown(2 * 8, 0);
  editor->MouseMove(1 * 8 + 4, 16);
  editor->MouseUp();
  EXPECT_EQ(Pieces(Paint(0)), "0:al 2:pha beta*");
  EXPECT_EQ(Pieces(Paint(1)), "0:g* 1:amma");
  const TPaintLine l = Paint(0);
  EXPECT_EQ(l.Background, kEdWindowColor) << "the rest of a line is never selected";
}

TEST_F(PaintModel, BothPartnersOfABracketMatchAndNothingElse) {
  Load("x = (a + [b])\rif y then\r  z\rend", 4, 0);
  EXPECT_NE(editor->MatchValue(), 0);
  EXPECT_EQ(Pieces(Paint(0)), "0:x =  4:(! 5:a +  9:[ 10:b 11:] 12:)!");
  // A caret on no bracket matches nothing: the unpaired runs have value 0.
  editor->SetCaret(1, 0);
  EXPECT_EQ(editor->MatchValue(), 0);
  EXPECT_EQ(Pieces(Paint(0)).find('!'), std::string::npos);
  EXPECT_EQ(Pieces(Paint(2)).find('!'), std::string::npos);
  // A mouse click moves the match as a key does.
  editor->MouseDown(0, 16);
  editor->MouseUp();
  EXPECT_EQ(Pieces(Paint(1)).substr(0, 5), "0:if!");
  EXPECT_EQ(Pieces(Paint(3)), "0:end!");
}

TEST_F(PaintModel, GutterModesAndMarksComeFromOnLineInfo) {
  Make(true);
  Load("one\r\rthree\rfour");
  std::vector<int32_t> asked;
  editor->OnLineInfo = [&](int32_t line, bool& valid, int32_t& mode) {
    asked.push_back(line);
    valid = line != 2;
    mode = line == 3 ? 1 : line == 4 ? 2 : 0;
  };
  struct Case {
    int32_t line;
    bool mark;
    uint32_t markColor, background;
    std::string pieces;
  };
  for (const Case& c : std::vector<Case>{{0, true, 0x000000, kEdWindowColor, "0:one"},
                                         {1, false, 0x000000, kEdWindowColor, ""},
                                         {2, true, kEdBreakColor, kEdBreakColor, "0:threew"},
                                         {3, true, kEdCurrentColor, kEdCurrentColor, "0:fourw"},
                                         {4, false, 0x000000, kEdWindowColor, ""}}) {
    const TPaintLine l = Paint(c.line);
    EXPECT_TRUE(l.Gutter) << c.line;
    EXPECT_EQ(l.Mark, c.mark) << c.line;
    if (l.Mark) {
      EXPECT_EQ(l.MarkColor, c.markColor) << c.line;
    }
    EXPECT_EQ(l.Background, c.background) << c.line;
    EXPECT_EQ(Pieces(l), c.pieces) << c.line;
  }
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3, 4})) << "never asked past the last line";

  // The selection wins over a line's mode.
  editor->SetCaret(0, 2);
  Keys({3039, 3039}, true);
  EXPECT_EQ(Pieces(Paint(2)), "0:th* 2:reew");
}

TEST_F(PaintModel, WithoutGutterOnLineInfoIsNeverAsked) {
  Load("one\rtwo");
  int asked = 0;
  editor->OnLineInfo = [&](int32_t, bool& valid, int32_t& mode) {
    ++asked;
    valid = true;
    mode = 1;
  };
  for (int32_t l = 0; l < 3; ++l) {
    const TPaintLine line = Paint(l);
    EXPECT_FALSE(line.Gutter);
    EXPECT_FALSE(line.Mark);
    EXPECT_EQ(line.Background, kEdWindowColor);
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(PaintModel, PiecesKeepTheirCellsAndAreCutToTheView) {
  Make(true, 10, 5);
  Load("function f(a) dim longname = 1", 9, 0);
  // Bold keyword first: every later piece still starts at its own column.
  const TPaintLine l = Paint(0);
  ASSERT_GE(l.Pieces.size(), 2u);
  EXPECT_TRUE(l.Pieces[0].Bold);
  EXPECT_EQ(Pieces(l), "0:function 8: f 10:(");
  // Scrolled right: nothing left of the first visible column.
  editor->SetLeftCol(13);
  EXPECT_EQ(Pieces(Paint(0)), "13: dim longna");
  // Lines past the text are empty; no highlighter, nothing at all.
  EXPECT_TRUE(Paint(7).Pieces.empty());
  TCodeEditCore bare;
  TPaintLine none;
  bare.PaintLine(0, none);
  EXPECT_TRUE(none.Pieces.empty());
  EXPECT_FALSE(none.Gutter);
}

// The word the owner hands to the highlighter with every scan: with 1 (the
// constants editor's) only the standard symbols are coloured, so the names
// of the library's functions and constants are drawn as plain text, as is
// every operator. A new word scans the text again at once, and later edits
// keep it.
TEST_F(PaintModel, TheHighlightContextDecidesWhichNamesTakeAColour) {
  TWorkspace w;
  w.Functions.Add(new TFunction("Shape", false, nullptr, "extern(side); side * 2"));
  w.Constants.Compile("Answer = 42;");
  functions = &w.Functions;
  Make(false);
  Load("Half = Shape(Answer) / clRed;");
  // "[text]colour" of every piece: F a function's, L the literal colour,
  // . the default colour.
  const auto colours = [&] {
    std::string s;
    for (const TPaintPiece& p : Paint(0).Pieces) {
      const char c = p.Color == 0xC80000   ? 'F'
                     : p.Color == 0x008000 ? 'L'
                     : p.Color == 0        ? '.'
                                           : '?';
      s += "[" + p.Text + "]" + c;
    }
    return s;
  };
  EXPECT_EQ(editor->HighlightContext(), 0);
  EXPECT_EQ(colours(), "[Half = ].[Shape]F[(].[Answer]L[)].[ / ].[clRed]L[;].");
  editor->SetHighlightContext(1);
  EXPECT_EQ(editor->HighlightContext(), 1);
  EXPECT_EQ(colours(), "[Half = Shape].[(].[Answer].[)].[ / ].[clRed]L[;].");
  editor->SetCaret(0, 0);
  Type("Shape ");
  EXPECT_EQ(colours(), "[Shape Half = Shape].[(].[Answer].[)].[ / ].[clRed]L[;].");
  editor->SetHighlightContext(0);
  EXPECT_EQ(colours(), "[Shape]F[ Half = ].[Shape]F[(].[Answer]L[)].[ / ].[clRed]L[;].");
  // A new text is scanned with the word already set.
  editor->SetHighlightContext(1);
  Load("Answer + 1");
  EXPECT_EQ(colours(), "[Answer + ].[1]L");
}

} // namespace
} // namespace torvan::test
