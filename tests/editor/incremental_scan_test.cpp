// The highlighter rescans after edits only from the first changed line until
// a line starts as the previous scan left it. Random edit sequences run
// against a scan of the whole text after every edit: lines, runs with their
// colours and pairing numbers, the declarations, the text (trailing blanks
// gone) and the bookmarks must be the same. Then the editor engine under
// random commands (typing, line breaks, pastes of several lines, deletions,
// block indents, undo) against a whole scan of its text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "editor/editor_core.h"
#include "editor/highlighter.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

class IncrementalScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  void SetUp() override {
    library.Functions.Add(
        new TFunction("Shape", false, nullptr, "extern(side); CONST k = 2; side * k"));
    library.Functions.Add(new TFunction("Broken", false, nullptr, "extern(x); x +"));
  }
  TWorkspace library;
};

// Everything a scan leaves that the editor shows: per line its place and
// its runs as COLUMN+LENGTH COLOUR BOLD PAIR.
std::string Dump(IHighlight& hl) {
  std::string out = "longest " + std::to_string(hl.LongestLine()) + "\n";
  auto lines = hl.GetLines();
  for (int32_t y = 0; y < hl.LineCount(); ++y) {
    const TEditorLines& l = lines[static_cast<size_t>(y)];
    out += std::to_string(l.Start) + ":" + std::to_string(l.Length) + " ";
    for (const TEditorWords& w : hl.LineRuns(y))
      out += std::to_string(w.Column) + "+" + std::to_string(w.Length) + " " +
             std::to_string(w.Color) + (w.Bold ? "b" : "-") + std::to_string(w.Pair) + " | ";
    out += "\n";
  }
  return out;
}

// Pieces of text that open and close what a scan carries from line to line
// (comments, strings, brackets, blocks, declarations), the words the
// library knows and plain filler; CRs make pastes of several lines.
const char* const kPieces[] = {
    "{",      "}",     "{ note }",  "'",         "\"",      "'s'",         "(",
    ")",      "[",     "]",         "IF ",       "END",     "WHILE ",      "REPEAT",
    "UNTIL ", "FOR ",  "FUNCTION ", "CONST ",    "VAR ",    "CONST kk ",   "VAR zz\r",
    "kk",     "KK",    "zz",        "Shape.",    "Shape.k", "Broken.y",    "abs",
    "//",     " // c", "x := 1",    "$FF",       "#101",    "!1/2/20",     "!!",
    "`q r`",  "`",     ".",         " ",         "   ",     "\r",          "\r\r",
    "a\rb",   "1.5E3", "alBottom",  "CTRBUTTON", "atBYTE",  "prPageIndex", "y ",
    "\r  ",   " \r"};

std::string RandomSnippet(std::mt19937& rng, int most) {
  std::string s;
  const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
  for (int i = 0; i < n; ++i)
    s += kPieces[rng() % std::size(kPieces)];
  return s;
}

struct TConfig {
  const char* name;
  bool withLibrary;
  int32_t context;
};

TEST_F(IncrementalScan, RandomEditsScanAsTheWholeTextWould) {
  const TConfig configs[] = {{"plain", false, 0}, {"library", true, 0}, {"standard only", true, 1}};
  for (const TConfig& cfg : configs) {
    SCOPED_TRACE(cfg.name);
    TFunctions* functions = cfg.withLibrary ? &library.Functions : nullptr;
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(seed * 7919 + static_cast<unsigned>(cfg.context));
      std::string text;
      for (int i = 0; i < 30; ++i)
        text += RandomSnippet(rng, 6) + "\r";
      int32_t marks[kBookmarkCount] = {};
      THText hl(&text, marks, functions);
      bool full = false;
      hl.Highlight(full, cfg.context);
      for (int step = 0; step < 150; ++step) {
        // One to three edits, then a scan.
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
          const int32_t len = static_cast<int32_t>(text.size());
          const int32_t p = 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(len + 1));
          const unsigned kind = rng() % 10;
          if (kind < 4) {
            hl.InsertText(RandomSnippet(rng, kind == 0 ? 8 : 1), p);
          } else if (kind < 7) {
            hl.DeleteText(p, 1 + static_cast<int32_t>(rng() % (kind == 4 ? 40u : 3u)));
          } else if (kind < 8) {
            // Changed directly, as undo changes it.
            const int32_t n = std::min<int32_t>(static_cast<int32_t>(rng() % 6), len - p + 1);
            const std::string with = RandomSnippet(rng, 2);
            text.replace(static_cast<size_t>(p - 1), static_cast<size_t>(n), with);
            hl.TextChanged(p, n, static_cast<int32_t>(with.size()));
          } else if (kind < 9) {
            marks[rng() % kBookmarkCount] = p;
          } else {
            hl.LinePosition(static_cast<int32_t>(rng() % 12),
                            static_cast<int32_t>(rng() % static_cast<unsigned>(hl.LineCount())),
                            false);
          }
        }
        std::string copy = text;
        int32_t copyMarks[kBookmarkCount];
        std::copy(marks, marks + kBookmarkCount, copyMarks);
        hl.Highlight(full, cfg.context);
        THText whole(&copy, copyMarks, functions);
        whole.Highlight(full, cfg.context);
        ASSERT_EQ(text, copy) << "seed " << seed << " step " << step;
        ASSERT_EQ(std::vector<int32_t>(marks, marks + kBookmarkCount),
                  std::vector<int32_t>(copyMarks, copyMarks + kBookmarkCount))
            << "seed " << seed << " step " << step;
        ASSERT_EQ(Dump(hl), Dump(whole)) << "seed " << seed << " step " << step << "\n" << text;
        ASSERT_EQ(hl.DeclarationSum(), whole.DeclarationSum())
            << "seed " << seed << " step " << step;
        for (int32_t q = 0; q <= static_cast<int32_t>(text.size()) + 1; q += 7)
          ASSERT_EQ(hl.RunFlagAt(q), whole.RunFlagAt(q)) << q;
      }
    }
  }
}

// A whole scan of a copy of `text`.
std::string WholeScan(const std::string& text, TFunctions* functions = nullptr,
                      int32_t context = 0) {
  std::string copy = text;
  int32_t marks[kBookmarkCount] = {};
  THText whole(&copy, marks, functions);
  bool full = false;
  whole.Highlight(full, context);
  return Dump(whole);
}

// A text with its highlighter, scanned once.
struct TScanned {
  explicit TScanned(std::string source) : text(std::move(source)), hl(&text, marks) { Scan(); }
  bool Scan() {
    bool full = false;
    hl.Highlight(full, 0);
    return full;
  }
  std::string text;
  int32_t marks[kBookmarkCount] = {};
  THText hl;
};

// Numbering of pairs: an opener added or taken away early renumbers every
// later pair, and entries left open over the scanned lines keep pairing
// with their closers further down.
TEST_F(IncrementalScan, PairsKeepPairingWhenEarlierOpenersComeAndGo) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "IF (a[" + std::to_string(i) + "])\r  x := (1)\rEND\r";
  TScanned s(text);
  const std::string edits[] = {"(", "FUNCTION f\r", "[", "END\r", "REPEAT ", ")"};
  for (const std::string& e : edits) {
    s.hl.InsertText(e, 1 + static_cast<int32_t>(s.text.size() / 3));
    s.Scan();
    EXPECT_EQ(Dump(s.hl), WholeScan(s.text)) << e;
  }
}

// A brace opened on the first line turns every later line into comment;
// closing it brings the colours back. A keystroke inside a line scans that
// line alone.
TEST_F(IncrementalScan, ABraceAtTheTopRecoloursEveryLineAndClosingItRestores) {
  std::string text = "x := 1";
  for (int i = 0; i < 200; ++i)
    text += "\rIF (a = 'b') y := 2 END";
  TScanned s(text);
  THText& hl = s.hl;
  const std::string before = Dump(hl);
  const uint32_t comment = hl.Colors.Comment;
  auto allComment = [&] {
    for (int32_t y = 1; y < hl.LineCount(); ++y)
      for (const TEditorWords& w : hl.LineRuns(y))
        if (w.Color != comment) return false;
    return true;
  };

  hl.InsertText("y", 1);
  s.Scan();
  EXPECT_EQ(hl.ScannedLines, 1) << "a keystroke inside a line scans that line";

  hl.InsertText("{", 1);
  s.Scan();
  EXPECT_EQ(hl.ScannedLines, hl.LineCount());
  EXPECT_TRUE(allComment());
  EXPECT_EQ(hl.RunFlagAt(hl.GetLines()[5].Start + 3), 0) << "brackets in a comment do not pair";

  hl.InsertText("}", 3);
  s.Scan();
  EXPECT_FALSE(allComment());
  hl.DeleteText(1, 1);
  hl.DeleteText(2, 1);
  hl.DeleteText(1, 1);
  s.Scan();
  EXPECT_EQ(Dump(hl), before);

  // A quote left open ends at its line: only that line changes.
  hl.InsertText("'", hl.GetLines()[100].Start);
  s.Scan();
  EXPECT_EQ(hl.ScannedLines, 1);
}

// A name declared further up colours its later uses; typing the
// declaration recolours them (only the lines that mention it are scanned),
// and taking it away again restores them.
TEST_F(IncrementalScan, ADeclarationRecoloursItsLaterUses) {
  std::string text = "a := 1";
  for (int i = 0; i < 50; ++i)
    text += "\rlimit := Limit + 1\rother := 2";
  TScanned s(text);
  THText& hl = s.hl;
  const std::string before = Dump(hl);
  const uint32_t literal = hl.Colors.Literal;
  EXPECT_NE(hl.LineRuns(41)[0].Color, literal);

  hl.InsertText("CONST limit = 5\r", 1);
  EXPECT_TRUE(s.Scan()) << "another declaration repaints every line";
  EXPECT_EQ(hl.LineRuns(42)[0].Color, literal);
  EXPECT_EQ(hl.ScannedLines, 2 + 50) << "the two changed lines and the 50 uses";
  hl.DeleteText(1, 16);
  s.Scan();
  EXPECT_EQ(Dump(hl), before);
  // Declared again further down: only the uses before that line change.
  hl.InsertText("CONST limit = 5\r", hl.GetLines()[80].Start);
  s.Scan();
  hl.InsertText("CONST limit = 5\r", 1);
  s.Scan();
  EXPECT_EQ(hl.ScannedLines, 2 + 40 + 1) << "the 40 uses above the second declaration and its line";
}

// Lines scanned again for a changed declaration still see every name
// declared before them, those of lines not scanned again included.
TEST_F(IncrementalScan, LinesRecolouredForOneNameSeeEveryOtherDeclaration) {
  std::string text = "a := 1\rCONST y = 1\rCONST other = 3";
  for (int i = 0; i < 20; ++i)
    text += "\rlimit := y + other\rz := 0";
  TScanned s(text);
  s.hl.InsertText("CONST limit = 5\r", 1);
  s.Scan();
  EXPECT_EQ(s.hl.ScannedLines, 2 + 20);
  EXPECT_EQ(Dump(s.hl), WholeScan(s.text));
}

// The editor engine: random commands, each followed by a comparison of its
// highlighter with a whole scan of its text.
TEST_F(IncrementalScan, EditorCommandsAgreeWithAWholeScan) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    TRecordingEditorHost host;
    TCodeEditCore editor(&host);
    editor.SetCellSize(8, 16);
    editor.SetClientSize(80 * 8, 25 * 16);
    editor.OnHighlight = [] { return std::make_unique<THText>(); };
    editor.Loaded();
    std::string start;
    for (int i = 0; i < 40; ++i)
      start += RandomSnippet(rng, 5) + "\r\n";
    editor.SetText(start);
    host.HasClipboard = true;
    const int32_t moves[] = {3037, 3038, 3039, 3040, 2035, 2036};
    const int32_t edits[] = {8, 13, 2046, 20, 25, 127, 127, 1004, 1005, 22, 24};
    for (int step = 0; step < 400; ++step) {
      const unsigned kind = rng() % 10;
      if (kind < 4) {
        const std::string piece = kPieces[rng() % std::size(kPieces)];
        for (char c : piece)
          editor.Execute(c == '\r' ? 13 : static_cast<unsigned char>(c), false);
      } else if (kind < 6) {
        const int n = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i)
          editor.Execute(moves[rng() % std::size(moves)], rng() % 3 == 0);
      } else if (kind < 9) {
        const int32_t code = edits[rng() % std::size(edits)];
        if (code == 22) host.Clipboard = RandomSnippet(rng, 6);
        editor.Execute(code, false);
      } else {
        editor.InsertText(RandomSnippet(rng, 6));
      }
      std::string copy = editor.RawText();
      int32_t marks[kBookmarkCount] = {};
      THText whole(&copy, marks);
      bool full = false;
      whole.Highlight(full, 0);
      ASSERT_EQ(copy, editor.RawText())
          << "no trailing blanks left; seed " << seed << " step " << step;
      ASSERT_EQ(Dump(*editor.Highlighter()), Dump(whole)) << "seed " << seed << " step " << step;
      ASSERT_EQ(editor.MatchValue(), whole.RunFlagAt(editor.GetCaretTextPos()));
    }
  }
}

} // namespace
