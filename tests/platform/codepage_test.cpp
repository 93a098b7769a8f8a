// The Windows-1252 code page: UTF-8 in and out, malformed UTF-8 read as
// "?" and never as another character, and the fixed case table.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

using namespace torvan;

namespace {

TEST(CodePage, EveryByteSurvivesTheTripThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << b;
  }
  EXPECT_EQ(Cp1252ToUtf8("\x80\xe9"), "\xe2\x82\xac\xc3\xa9"); // euro sign, e acute
}

TEST(CodePage, MalformedUtf8BecomesOneQuestionMarkPerSequence) {
  struct Case {
    const char* Utf8;
    const char* Cp1252;
  };
  const Case cases[] = {
      {"\xc3\xa9", "\xe9"},
      {"\xe2\x82\xac", "\x80"},
      {"A\x80"
       "B",
       "A?B"},       // a stray continuation byte
      {"\xc3", "?"}, // cut short
      {"\xc3"
       "A",
       "?A"},                    // a lead byte without its continuation
      {"\xc0\x80", "?"},         // overlong NUL
      {"\xc1\x81", "?"},         // overlong "A"
      {"\xe0\x80\x80", "?"},     // overlong in three bytes
      {"\xed\xa0\x80", "?"},     // a surrogate
      {"\xf4\x90\x80\x80", "?"}, // past U+10FFFF
      {"\xf0\x9f\x98\x80", "?"}, // a real character with no Windows-1252 form
      {"\xff", "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8ToCp1252(c.Utf8), c.Cp1252) << c.Utf8;
}

TEST(CodePage, CaseTable) {
  EXPECT_EQ(AnsiUpperCase("ab\xe9\xff").str(), "AB\xc9\x9f");
  EXPECT_EQ(AnsiLowerCase("AB\xc9\x9f").str(), "ab\xe9\xff");
  EXPECT_TRUE(AnsiSameText("\xc9t\xc9", "\xe9T\xe9"));
}

} // namespace
