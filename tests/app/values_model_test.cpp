// The values window's name panel and the literal of an in-place evaluation.
#include <gtest/gtest.h>

#include "app/values_model.h"
#include "workspace/expressions.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// The panel shows the framed text while it stays below 100 characters, and the name alone from
// there on. A comment takes precedence and is cut at 255. The hint text is complete in each case,
// line breaks included.
TEST(NamePanel, CommentShortHintOrNameAlone) {
  // The frame with the name E takes 8 characters, so this is 90 times x. With the y added below,
  // the panel text has 99 characters, the longest still shown; the next constant leads to 100.
  const std::string text98(98 - std::string("E = [  ]").size(), 'x');
  const std::string text99(99 - std::string("E = [  ]").size(), 'x');
  const struct {
    std::string Text;
    bool ShowComment;
    std::string Comment;
    bool ShowHint;
    std::string Shown;
  } cases[] = {
      {"a+b", false, "", false, "E = [ a+b ]"},
      {"a\r\n+b\r\n", false, "", false, "E = [ a +b  ]"}, // CR to blank, LF dropped
      {"a\n+b", false, "", false, "E = [ a+b ]"},
      {text98 + "y", false, "", false, "E = [ " + text98 + "y ]"}, // 99 characters
      {text99 + "y", false, "", true, "E"},                        // 100 characters
      {"a+b", true, "my note", true, "my note"},
      {"a+b", true, std::string(300, 'c'), true, std::string(255, 'c')},
  };
  for (const auto& c : cases) {
    const TNamePanel p = NamePanelOf("E", c.Text, c.ShowComment, c.Comment);
    EXPECT_EQ(p.Hint, "E = [ " + c.Text + " ]");
    EXPECT_EQ(p.ShowHint, c.ShowHint) << c.Text;
    EXPECT_EQ(p.Text, c.Shown) << c.Text;
  }
}

using InPlaceLiteral = WorkspaceTest;

// Whatever the text holds, the literal reads back as the same text.
TEST_F(InPlaceLiteral, ReadsBackAsTheSameText) {
  // Each line gets its own quotes: single ones by default, double ones if it holds an apostrophe.
  // With both marks in it the line is split, the apostrophe becoming QUOT and the double quote
  // CHR(34). Line breaks stand between the pieces as CHR, and no empty piece is written beside
  // them.
  const struct {
    std::string Text;
    std::string Literal;
  } cases[] = {
      {"abc", "'abc'"},
      {"", "''"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "'it' & QUOT & 's ' & CHR(34) & 'x' & CHR(34)"},
      {"a\r\nb", "'a' & CHR(13) & CHR(10) & 'b'"},
      {"\n'\"", "CHR(10) & QUOT & CHR(34)"},
      {"l1\rit's\n", "'l1' & CHR(13) & \"it's\" & CHR(10)"},
  };
  for (const auto& c : cases) {
    const std::string literal = TextLiteral(c.Text);
    EXPECT_EQ(literal, c.Literal) << c.Text;
    const TRunOutcome back = EvaluateInWorkspace(literal);
    // Checked apart from the text because a failed run puts its message into Text.
    EXPECT_FALSE(back.Failed()) << literal << ": " << back.Text.str();
    EXPECT_EQ(back.Text, c.Text) << literal;
  }
}

// A number is written back bare, other text as a literal: '1' & 'x' gives 1x, which is no number
// and gets quotes.
TEST_F(InPlaceLiteral, NumbersStayTextsBecomeLiterals) {
  const struct {
    const char* Source;
    const char* Value;
  } cases[] = {{"1+1", "2"},          {"2.5*2", "5"},   {"-3/2", "-1.5"}, {"'ab' & 'c'", "'abc'"},
               {"'1' & 'x'", "'1x'"}, {"QUOT", "\"'\""}};
  for (const auto& c : cases) {
    const TRunOutcome r = EvaluateInWorkspace(c.Source);
    ASSERT_FALSE(r.Failed()) << c.Source << ": " << r.Text.str();
    EXPECT_EQ(InPlaceValue(r.Text.view()), c.Value) << c.Source;
  }
}

} // namespace
} // namespace torvan::test

namespace torvan::test {
namespace {

using ValueRows = WorkspaceTest;

// The parameter w declares no default and resets to 0; the default of d loses its quotes, so 'x'
// becomes x. Values already in the row are shown as typed, expressions included.
TEST_F(ValueRows, RowsShowZeroForEmptyAndResetTakesDeclaredDefaults) {
  TExpression* e = AddExpression("Vol", "EXTERN(w, h = 3, d = 'x'); w");
  ASSERT_EQ(e->ParamTokens->Count(), 3);
  TCalculation* row = AddRow("v1", "Vol", {"", "7", "y & 'z'"});
  const std::vector<TValueRow> rows = ValueRowsOf(*row);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "w");
  EXPECT_EQ(rows[0].Value, "0");
  EXPECT_EQ(rows[1].Value, "7");
  EXPECT_EQ(rows[2].Value, "y & 'z'");
  const std::vector<std::string> defaults = DefaultValuesOf(*row);
  EXPECT_EQ(defaults, (std::vector<std::string>{"0", "3", "x"}));
  EXPECT_EQ(row->ParamText(2), "7") << "the row itself changes only when stored";
}

// The new value is old text, operator and name in a row. R drops the old text, and an empty
// operator puts nothing between the two.
TEST(DropValue, OperatorAndQuotedName) {
  const struct {
    const char *Old, *Op, *Name, *Value;
  } cases[] = {
      {"2", "+", "net price", "2+`net price`"},
      {"2", "R", "net price", "`net price`"},
      {"2", "", "c1", "2c1"},
      {"a", "*", "c1", "a*c1"},
      {"", "(", "c1", "(c1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DropValue(c.Old, c.Op, c.Name), c.Value) << c.Op;
}

// Rows count from 1 and the second argument is the number of rows, so a single row has neither
// neighbour.
TEST(NavButtons, FirstHasNoPrevLastHasNoNext) {
  EXPECT_FALSE(CanGoPrev(1));
  EXPECT_TRUE(CanGoPrev(2));
  EXPECT_TRUE(CanGoNext(1, 2));
  EXPECT_FALSE(CanGoNext(2, 2));
  EXPECT_FALSE(CanGoNext(1, 1));
}

} // namespace
} // namespace torvan::test
