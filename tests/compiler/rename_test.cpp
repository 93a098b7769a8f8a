#include <gtest/gtest.h>

#include <string>

#include "fakes.h"

using namespace torvan;

namespace {

struct RenameCase {
  const char* source;
  const char* oldName;
  const char* newName;
  const char* expected;
};

TEST(RenameIdentifier, RenamesWholeNamesAsTheLexerReadsThem) {
  const RenameCase cases[] = {
      {"X + XX + X1", "X", "Y", "Y + XX + X1"},
      {"x + X", "X", "Y", "x + Y"}, // exact case
      {"X*2+f(X)", "X", "Total", "Total*2+f(Total)"},
      {"nothing here", "X", "Y", "nothing here"},
      // Names that are only parts of other tokens stay.
      {"_X + X", "X", "Y", "_X + Y"},
      {"5K + K", "K", "Z", "5K + Z"},
      {"1e3 + e3", "e3", "f", "1e3 + f"},
      {"$FF + FF", "FF", "G", "$FF + G"},
      {"#10 + x10", "x10", "y", "#10 + y"},
      {"a.X", "X", "Y", "a.Y"},
      // Backquoted names are whole names, whatever their blanks.
      {"`my var` + 1", "my var", "total", "total + 1"},
      {"` my var `+1", "my var", "total", "total+1"},
      {"`X`", "X", "Y", "Y"},
      // A new name the lexer would not read as one name goes in backquotes.
      {"X*2", "X", "a.b", "`a.b`*2"},
      {"X*2", "X", "net total", "`net total`*2"},
      {"X*2", "X", "2nd", "`2nd`*2"},
      // ... and so does one that would run into its neighbours.
      {"`X`5", "X", "Y", "`Y`5"},
      {"a`X`", "X", "Y", "a`Y`"},
      {"$X", "X", "FA", "$`FA`"}, // $FA would be a number
      {"$X", "X", "Q", "$Q"},
      {"1X", "X", "K", "1`K`"},
  };
  for (const RenameCase& c : cases)
    EXPECT_EQ(RenameIdentifier(c.source, c.oldName, c.newName), c.expected)
        << c.source << " : " << c.oldName << " -> " << c.newName;
}

TEST(RenameIdentifier, RenamesWordsInCommentsAndLiteralsToo) {
  const RenameCase cases[] = {
      {"X {X and X1} // X", "X", "Y", "Y {Y and X1} // Y"},
      {"'X and X1' + X", "X", "Y", "'Y and X1' + Y"},
      {"\"X\" & 'X'", "X", "Y", "\"Y\" & 'Y'"},
      {"{`my var`} 'my var'", "my var", "z", "{z} 'my var'"},
      {"'abc X", "X", "Y", "'abc Y"},
      {"X\r\n{X\r\nX}\r\nX", "X", "Y", "Y\r\n{Y\r\nY}\r\nY"},
      {"X\n// X\nX", "X", "Y", "Y\n// Y\nY"},
      // A new name that would end the comment or literal stays out of it.
      {"X {X}", "X", "a}b", "`a}b` {X}"},
      {"X // X", "X", "a}b", "`a}b` // `a}b`"},
      {"X 'X' \"X\"", "X", "it's", "`it's` 'X' \"`it's`\""},
  };
  for (const RenameCase& c : cases)
    EXPECT_EQ(RenameIdentifier(c.source, c.oldName, c.newName), c.expected)
        << c.source << " : " << c.oldName << " -> " << c.newName;
}

TEST(RenameIdentifier, GoesOnPastTextTheLexerRejects) {
  const RenameCase cases[] = {
      {"X\tX", "X", "Y", "Y\tY"},     {"X ? X", "X", "Y", "Y ? Y"}, {"X\x1aX", "X", "Y", "Y\x1aY"},
      {"1.e3 X", "X", "Y", "1.e3 Y"}, {"`` X", "X", "Y", "`` Y"},   {"'a\rX", "X", "Y", "'a\rY"},
  };
  for (const RenameCase& c : cases)
    EXPECT_EQ(RenameIdentifier(c.source, c.oldName, c.newName), c.expected) << c.source;
}

TEST(RenameIdentifier, ANameNoSourceCanHoldLeavesTheTextAlone) {
  for (const char* newName : {"", "a`b", "a\rb", "a\nb", " a", "a "})
    EXPECT_EQ(RenameIdentifier("X + 1", "X", newName), "X + 1") << newName;
  EXPECT_EQ(RenameIdentifier("X + 1", "", "Y"), "X + 1");
}

TEST(RenameIdentifier, HasNoLimitOfOccurrencesOrLength) {
  std::string source, expected;
  for (int i = 0; i < 150; ++i) {
    source += "X,";
    expected += "Longer,";
  }
  const std::string padding(70000, ' ');
  source += padding + "X";
  expected += padding + "Longer";
  EXPECT_EQ(RenameIdentifier(source, "X", "Longer").str(), expected);
}

} // namespace
