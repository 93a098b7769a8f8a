/*
 * Checks the pattern engine from compiling to replacing, with tables of cases for matches and
 * error messages and direct looks at the compiled node table. Most tests go through small helpers
 * that run a pattern on a fresh engine object; those about reuse, failure and callbacks keep one
 * object across calls, because what it remembers of the last pattern is the point. The later tests
 * use global state: pending stop requests, the message-pump hook and the VM stack, which they
 * reset themselves. The last one sends matches through a function in a hand-assembled program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/regexpr.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/tokens.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;

namespace {

using Items = std::vector<std::string>;

const std::string kMarker(TRegExpr::kMatchMarker);

// FindAll into a fresh array; the items as texts.
Items Find(TRegExpr& rx, std::string_view pattern, std::string_view text, char separator = '|') {
  // The array is not temporary, so the holder is cleared on both ways out; a failing pattern then
  // leaves no array behind and its error still reaches the caller.
  TVar holder;
  TMemArr* array = TMemArr::Create(holder, false);
  Items items;
  try {
    int32_t n = rx.FindAll(pattern, text, separator, *array);
    for (int32_t i = 1; i <= array->Count(); ++i)
      items.push_back(array->GetString(i).str());
    EXPECT_EQ(n, array->Count()) << "FindAll answers the number of items";
  } catch (...) {
    holder.Clear();
    throw;
  }
  holder.Clear();
  return items;
}

// Each call gets its own object, so no compiled pattern carries over from one case to the next.
Items Find(std::string_view pattern, std::string_view text, char separator = '|') {
  TRegExpr rx;
  return Find(rx, pattern, text, separator);
}

// Setting the expression is enough to compile it; no text is needed to bring out the error.
std::string CompileError(std::string_view pattern) {
  TRegExpr rx;
  return MessageOf([&] { rx.SetExpression(pattern); });
}

std::string Replaced(std::string_view pattern, std::string_view text, std::string_view with) {
  TRegExpr rx;
  AnsiString result;
  rx.Replace(pattern, text, result, with);
  return result.str();
}

// ---- matching ----------------------------------------------------------------------------

struct FindCase {
  // Items are written as "position|text" with positions counted from 1. Texts holding a code 0 are
  // built with an explicit length, as a plain literal would be cut there.
  std::string pattern;
  std::string text;
  Items items;
};

// The test framework finds this by argument-dependent lookup and uses it to show a case in its
// messages.
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.pattern << " on " << c.text;
}

class FindAllCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindAllCases, GiveEveryMatchWithItsPosition) {
  const FindCase& c = GetParam();
  EXPECT_EQ(Find(c.pattern, c.text), c.items) << "pattern " << c.pattern << " on " << c.text;
}

// Two rules explain most of the surprising rows. Taken characters are never given back, so "a*ab"
// finds nothing in "aab". A failing alternative restarts at the entry of its own group: "x(ab|)c"
// on "xac" matches "a", fails on "b", goes back to the empty alternative, and then fails because
// "c" meets "a". In "a{2,1}" the lower count wins, so "aaa" gives one "aa" and the single letter
// left is too short.
INSTANTIATE_TEST_SUITE_P(
    Engine, FindAllCases,
    ::testing::Values(
        // Literals, positions, non-overlapping matches.
        FindCase{"b", "abcb", {"2|b", "4|b"}}, FindCase{"aa", "aaaaa", {"1|aa", "3|aa"}},
        FindCase{"z", "aaaaaaaaaaz", {"11|z"}},
        // Greedy, never given back.
        FindCase{"a*a", "aaa", {}}, FindCase{"a*ab", "aab", {}},
        FindCase{"[a-z]+[0-9]", "ab1 c", {"1|ab1"}}, FindCase{"a+|b", "aab", {"1|aa", "3|b"}},
        // Empty matches move on by one character.
        FindCase{"a*", "bab", {"1|", "2|a", "3|"}}, FindCase{"x*", "ab", {"1|", "2|"}},
        FindCase{"()", "ab", {"1|", "2|"}},
        // Quantifiers and counts.
        FindCase{"colou!r", "colour color colouur", {"1|colour", "8|color"}},
        FindCase{"a!b", "b ab", {"1|b", "3|ab"}}, FindCase{"a{2}", "aaaaa", {"1|aa", "3|aa"}},
        FindCase{"a{2,}", "aaaaa", {"1|aaaaa"}}, FindCase{"a{2,3}", "aaaaaaa", {"1|aaa", "4|aaa"}},
        FindCase{"ba{0}", "ba", {"1|b"}}, FindCase{"a{2,1}", "aaa", {"1|aa"}},
        FindCase{"a{99999999999}", "aaa", {}}, FindCase{"a{1,99999999999}", "aaa", {"1|aaa"}},
        FindCase{"x{0,1}y", "y xy", {"1|y", "3|xy"}},
        // Alternatives restart where their own group was entered.
        FindCase{"(ab|ac)", "ac", {"1|ac"}}, FindCase{"x(ab|ac)", "xac", {"1|xac"}},
        FindCase{"cat|dog|bird", "dogbirdcat", {"1|dog", "4|bird", "8|cat"}},
        FindCase{"a(b|c)|d", "ad", {"2|d"}},
        FindCase{"(a(b|c)|d)e", "abe ace de ae", {"1|abe", "5|ace", "9|de"}},
        FindCase{"(a|b)c", "ac bc ad", {"1|ac", "4|bc"}}, FindCase{"((a|b)|c)d", "cd", {"1|cd"}},
        // Empty alternatives and trailing groups end in a complete match.
        FindCase{"x(a|)b", "xb xab", {"1|xb", "4|xab"}}, FindCase{"x(ab|)c", "xac", {}},
        FindCase{"a|", "ba", {"1|", "2|a"}}, FindCase{"(a|)", "ba", {"1|", "2|a"}},
        FindCase{"a()", "a", {"1|a"}}, FindCase{"a()b", "ab", {"1|ab"}},
        FindCase{"(a|)(b|)", "bc", {"1|b", "2|"}},
        // The first alternative that gets through wins, an empty one too.
        FindCase{"(|a)b", "ab", {"2|b"}}, FindCase{"x(a|)|c", "xc", {"1|x", "2|c"}},
        // Classes: lists, ranges, negation.
        FindCase{"[a-z,0-9]", "A1b-", {"2|1", "3|b"}}, FindCase{"[xyz]+", "axzyb", {"2|xzy"}},
        FindCase{"[^a-c]", "abcd", {"4|d"}}, FindCase{"[^ab]+", "abxyab", {"3|xy"}},
        FindCase{"[\\]\\-]+", "a]-]b", {"2|]-]"}},
        // Letter case.
        FindCase{"(?u)abc", "AbC", {"1|AbC"}}, FindCase{"(?U)ABC", "AbC", {"1|AbC"}},
        FindCase{"abc", "AbC", {}}, FindCase{"?uabc", "xABC", {"2|ABC"}},
        FindCase{"(?u)[a-c]+", "xAbCy", {"2|AbC"}}, FindCase{"(?u)[xyz]", "aYb", {"2|Y"}},
        FindCase{"[xyz]", "aYb", {}}, FindCase{"(?u)[^a]", "aAb", {"3|b"}},
        // An option holds on after its group closes, until another one.
        FindCase{"((?u)a)b", "AB", {"1|AB"}}, FindCase{"(?u)a((?c)b)c", "Abc ABC AbC", {"1|Abc"}},
        // Windows-1252 letters fold by the code page's own table.
        FindCase{"(?u)\xE9", "\xC9\xE9", {"1|\xC9", "2|\xE9"}},
        FindCase{"(?u)\x9A", "\x8A", {"1|\x8A"}},
        FindCase{"(?u)[\xE0-\xFE]+", "a\xC0\xDE\xFE", {"2|\xC0\xDE\xFE"}},
        // "." is every character but code 0, whatever the letter case.
        FindCase{".", "a\xFF", {"1|a", "2|\xFF"}}, FindCase{"(?u).+", "\xE9\xFF!", {"1|\xE9\xFF!"}},
        // "\" makes any character a literal.
        FindCase{"\\d", "1d", {"2|d"}}, FindCase{"\\.", "a.b", {"2|."}},
        FindCase{"a\\*", "aa*", {"2|a*"}}, FindCase{"\\\\", "a\\b", {"2|\\"}},
        FindCase{"\\(\\)", "f()", {"2|()"}},
        // The scan ends at the first code 0 of the text.
        FindCase{"b", std::string("ab\0b", 4), {"2|b"}},
        FindCase{".*", std::string("ab\0cd", 5), {"1|ab"}},
        FindCase{"[^x]*", std::string("\0a", 2), {}},
        // Nothing happens for an empty pattern or an empty text.
        FindCase{"", "abc", {}}, FindCase{"a*", "", {}}));

TEST(RegExpr, FindAllPutsTheSeparatorBetweenPositionAndText) {
  EXPECT_EQ(Find("b+", "abbcb", ';'), (Items{"2;bb", "5;b"}));
}

TEST(RegExpr, EachAlternativeResumesAtTheGroupWhoseBarMadeIt) {
  // a(b|c)|d: b fails over to c at the inner group's entry, c (and a) over
  // to d at the whole pattern's entry.
  auto program = CompileRegExpr("a(b|c)|d");
  // The table in order: 1 the whole pattern, 2 "a", 3 the inner group, 4 "b", 5 "c", 6 "d".
  ASSERT_EQ(program->NodeCount(), 6);
  EXPECT_EQ(program->Node(4).Alt, 5);
  EXPECT_EQ(program->Node(4).GroupLink, 3);
  EXPECT_EQ(program->Node(5).Alt, 6);
  EXPECT_EQ(program->Node(5).GroupLink, 1);
  // "a" itself fails over to "d" as well, at the entry of the whole pattern: on "ad" the "a"
  // matches, "b" and "c" fail, and "d" is tried at the first character again.
  EXPECT_EQ(program->Node(2).Alt, 6);
  EXPECT_EQ(program->Node(2).GroupLink, 1);
}

TEST(RegExpr, CaseInsensitiveClassesKeepUpperCasedTexts) {
  auto program = CompileRegExpr("(?u)[a-c,x-z]b(?c)d");
  // Option groups take nodes too: 1 is the whole pattern, 2 "(?u)", 3 the class, 4 "b", 5 "(?c)"
  // and 6 "d".
  const TRENode& cls = program->Node(3);
  EXPECT_TRUE(cls.Range);
  EXPECT_TRUE(cls.CaseInsensitive);
  EXPECT_EQ(cls.ClassText, "ACXZ");
  // A single literal is stored as a pair, its low and high bound being the same character. It is
  // upper-cased only while the option is on, hence "BB" here but "dd" for the last node.
  EXPECT_EQ(program->Node(4).ClassText, "BB");
  EXPECT_FALSE(program->Node(6).CaseInsensitive);
  EXPECT_EQ(program->Node(6).ClassText, "dd");
}

TEST(RegExpr, EveryLinkLeadsForwardSoAnAttemptNeverBacktracks) {
  for (const char* pattern : {"a(b|c)|d", "((a|)|b)c", "(a(b|c)e|d)f", "x(a|)b", "(|a)b|c*()"}) {
    auto program = CompileRegExpr(pattern);
    for (int32_t n = 1; n <= program->NodeCount(); ++n) {
      const TRENode& node = program->Node(n);
      // Zero and below lead to no other node. With every other link going to a higher number, one
      // attempt takes no more steps from node to node than the table has nodes.
      EXPECT_TRUE(node.Next <= 0 || node.Next > n) << pattern << " node " << n;
      EXPECT_TRUE(node.Alt <= 0 || node.Alt > n) << pattern << " node " << n;
    }
  }
}

// ---- compile errors --------------------------------------------------------------------

struct ErrorCase {
  // The message is given without its ending; the test adds " - " and the pattern, so every case
  // also checks that the pattern is quoted.
  std::string pattern;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.pattern;
}

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, NameTheFaultAndThePattern) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(CompileError(c.pattern), c.message + " - " + c.pattern);
}

// The message depends on where reading stops, not only on the fault. A second "*" ends the
// sequence, so "a**" reports "Expected end of text" while "(a**)" reports the missing ")". In a
// class of ranges a comma must come between two ranges: "[a-z0-9]" lacks it and wants "]", whereas
// "[a-z,b]" has begun a new range and wants "-".
INSTANTIATE_TEST_SUITE_P(
    Engine, CompileErrors,
    ::testing::Values(
        ErrorCase{"abc\\", "Expected character after (\\)"}, ErrorCase{"[", "Expected character"},
        ErrorCase{"[]", "Expected character"}, ErrorCase{"[^]", "Expected character"},
        ErrorCase{"[.]", "Expected character"}, ErrorCase{"[a-]", "Expected character"},
        ErrorCase{"[a-z,]", "Expected character"}, ErrorCase{"[a-z,b-]", "Expected character"},
        ErrorCase{"[a-z,b]", "Expected (-)"}, ErrorCase{"[a-z0-9]", "Expected (])"},
        ErrorCase{"[abc", "Expected (])"}, ErrorCase{"[abc-]", "Expected (])"},
        ErrorCase{"a{", "Expected numeric digit"}, ErrorCase{"a{,3}", "Expected numeric digit"},
        ErrorCase{"a{x}", "Expected numeric digit"}, ErrorCase{"a{\\1}", "Expected numeric digit"},
        ErrorCase{"a{3", "Expected (})"}, ErrorCase{"a{3,4", "Expected (})"},
        ErrorCase{"a{3x}", "Expected (})"}, ErrorCase{"a{3,x}", "Expected (})"},
        ErrorCase{"(a", "Expected )"}, ErrorCase{"(a**)", "Expected )"},
        ErrorCase{"((ab)*)", "Expected )"}, ErrorCase{"(?x)", "?u or ?c is expected"},
        ErrorCase{"(?", "?u or ?c is expected"}, ErrorCase{"?", "?u or ?c is expected"},
        ErrorCase{"colou?r", "Expected end of text"}, ErrorCase{"(ab)*", "Expected end of text"},
        ErrorCase{"a**", "Expected end of text"}, ErrorCase{"a!+", "Expected end of text"},
        ErrorCase{"*a", "Expected end of text"}, ErrorCase{")", "Expected end of text"},
        ErrorCase{"a|b)", "Expected end of text"}, ErrorCase{"a]", "Expected end of text"},
        ErrorCase{"a}", "Expected end of text"}, ErrorCase{"a,b", "Expected end of text"},
        ErrorCase{"a-b", "Expected end of text"}, ErrorCase{"a^", "Expected end of text"}));

TEST(RegExpr, TheTableHoldsFiveHundredNodes) {
  // The whole pattern's group node and 499 literals fill the table.
  std::string fits(499, 'a');
  auto program = CompileRegExpr(fits);
  EXPECT_EQ(program->NodeCount(), 500);
  EXPECT_EQ(Find(fits, "b" + fits), Items{"2|" + fits});
  // 500 literals and the whole pattern's group make 501 nodes, one too many.
  std::string over(500, 'a');
  EXPECT_EQ(CompileError(over), "Regular Expression too big - " + over);
  // Group nodes count as well.
  std::string groups;
  // Each "(abcd)" takes five nodes, so 100 of them and the whole pattern's group make 501 as well.
  for (int i = 0; i < 100; ++i)
    groups += "(abcd)";
  EXPECT_EQ(CompileError(groups), "Regular Expression too big - " + groups);
}

TEST(RegExpr, APatternHoldsTwoHundredFiftyGroups) {
  // The whole pattern is one of them.
  std::string side, nested;
  // 249 groups and the whole pattern make 250. The empty groups add no other nodes, so the table
  // stays half empty and only the group limit can be what fails.
  for (int i = 0; i < 249; ++i)
    side += "()";
  EXPECT_EQ(CompileRegExpr(side)->GroupCount, 250);
  EXPECT_EQ(CompileError(side + "()"), "Regular Expression too complex - " + side + "()");
  // The same limit reached by nesting, with a match to show that the deepest group is still
  // entered.
  nested = std::string(249, '(') + "a" + std::string(249, ')');
  EXPECT_EQ(Find(nested, "ba"), Items{"2|a"});
  std::string deeper = "(" + nested + ")";
  EXPECT_EQ(CompileError(deeper), "Regular Expression too complex - " + deeper);
}

TEST(RegExpr, AClassTextHoldsTwoHundredFiftyFiveCharacters) {
  // 254 times "a" and one "b" fill the class exactly. Searching for the "b" shows that the last
  // character was kept.
  std::string list255 = "[" + std::string(254, 'a') + "b]";
  EXPECT_EQ(Find(list255, "cb"), Items{"2|b"});
  std::string list256 = "[" + std::string(256, 'a') + "]";
  EXPECT_EQ(CompileError(list256), "Regular Expression too big - " + list256);
  // Ranges take two characters each: 127 fit, 128 do not.
  std::string ranges = "[a-a";
  // The first range and 126 more make 127, or 254 characters. One more would need 256, above the
  // limit of 255.
  for (int i = 1; i < 127; ++i)
    ranges += ",b-c";
  EXPECT_EQ(CompileRegExpr(ranges + "]")->Node(2).ClassText.size(), 254u);
  EXPECT_EQ(CompileError(ranges + ",x-y]"), "Regular Expression too big - " + ranges + ",x-y]");
}

TEST(RegExpr, AFailedPatternLeavesNothingCompiled) {
  TRegExpr rx;
  rx.SetExpression("ab");
  // Kept for the comparison below: the same program object after a second call shows that nothing
  // was compiled anew.
  auto before = rx.Program();
  rx.SetExpression("ab");
  EXPECT_EQ(rx.Program(), before) << "the same pattern is not compiled again";
  EXPECT_EQ(MessageOf([&] { rx.SetExpression("(ab"); }), "Expected ) - (ab");
  // Expression and program are both dropped on failure. If the bad pattern were remembered,
  // setting it again would look like no change and raise no error.
  EXPECT_EQ(rx.Expression(), "");
  EXPECT_EQ(rx.Program(), nullptr);
  EXPECT_EQ(MessageOf([&] { rx.SetExpression("(ab"); }), "Expected ) - (ab")
      << "the failed pattern is compiled (and fails) again";
  EXPECT_EQ(Find(rx, "b", "abc"), Items{"2|b"});
}

TEST(RegExpr, FindAllEmptiesTheArrayEvenWhenThePatternFails) {
  TRegExpr rx;
  TVar holder;
  TMemArr* array = TMemArr::Create(holder, false);
  // An old item makes the emptying visible: the count must be 0 although the pattern failed before
  // any search.
  array->AddString("old");
  EXPECT_EQ(MessageOf([&] { rx.FindAll("[", "abc", '|', *array); }), "Expected character - [");
  EXPECT_EQ(array->Count(), 0);
  // A pattern or text held in the array itself is read before it is emptied.
  array->AddString("b");
  array->AddString("abcb");
  EXPECT_EQ(rx.FindAll(array->Element(1).Text, array->Element(2).Text, '|', *array), 2);
  EXPECT_EQ(array->GetString(2), "4|b");
  holder.Clear();
}

// ---- replacing ---------------------------------------------------------------------------

TEST(RegExpr, ReplaceTakesTheMarkerForTheMatchedText) {
  // Each "o" becomes two, one for each marker: "f", "oo", "oo".
  EXPECT_EQ(Replaced("o", "foo", kMarker + kMarker), "foooo");
  EXPECT_EQ(Replaced("o", "foo", "0"), "f00");
  EXPECT_EQ(Replaced("[0-9]+", "a12b345", "<" + kMarker + ">"), "a<12>b<345>");
  EXPECT_EQ(Replaced("o", "fo", "\x01\x02"), "f\x01\x02") << "an incomplete marker is text";
  // The marker is the three codes 1, 2, 1 and is looked for from the left. The first three codes
  // become the matched "o", and the 2 and 1 left over are too short for another marker and stay as
  // text.
  EXPECT_EQ(Replaced("o", "fo", "\x01\x02\x01\x02\x01"), "fo\x02\x01");
  EXPECT_EQ(Replaced("o", "foo", ""), "f");
}

TEST(RegExpr, ReplaceNeverScansItsOwnReplacement) {
  // If the output were scanned again, replacing "a" by "aa" would never come to an end.
  EXPECT_EQ(Replaced("a", "aa", "aa"), "aaaa");
  EXPECT_EQ(Replaced("a+", "baab", "x" + kMarker), "bxaab");
}

TEST(RegExpr, ReplaceOfEmptyMatchesKeepsEveryCharacter) {
  // An empty match is found in front of each character, and that character is then copied. There
  // is none at the end of the text, so no "-" follows the "b".
  EXPECT_EQ(Replaced("x*", "ab", "-"), "-a-b");
  EXPECT_EQ(Replaced("a*", "bab", "<" + kMarker + ">"), "<>b<a><>b");
}

TEST(RegExpr, ReplaceStopsAtCodeZeroAndKeepsTheRest) {
  // The second "b" lies behind the code 0, so it is copied unchanged along with the rest.
  EXPECT_EQ(Replaced("b", std::string("ab\0b", 4), "X"), std::string("aX\0b", 4));
}

TEST(RegExpr, ReplaceWithNothingToDoGivesTheTextBack) {
  TRegExpr rx;
  AnsiString result = "old";
  // Zero replacements still assign the result: the old value gives way to the unchanged text.
  EXPECT_EQ(rx.Replace("", "abc", result, "X"), 0);
  EXPECT_EQ(result, "abc");
  EXPECT_EQ(rx.Replace("a", "", result, "X"), 0);
  EXPECT_EQ(result, "");
  EXPECT_EQ(rx.Replace("q", "abc", result, "X"), 0);
  EXPECT_EQ(result, "abc");
  EXPECT_EQ(rx.Replace("[a-b]", "abc", result, "X"), 2);
  EXPECT_EQ(result, "XXc");
}

TEST(RegExpr, ReplaceAssignsItsResultOnceAtTheEnd) {
  TRegExpr rx;
  AnsiString v = "foo";
  // One variable is text, result and replacement at once. Both "o" become "foo", which gives "f",
  // "foo", "foo"; writing into the result during the scan would spoil the other two.
  rx.Replace("o", v, v, v);
  EXPECT_EQ(v, "ffoofoo") << "text, result and replacement may be one variable";
  AnsiString result = "keep";
  EXPECT_EQ(MessageOf([&] { rx.Replace("(", "abc", result, "x"); }), "Expected ) - (");
  EXPECT_EQ(result, "keep");
}

TEST(RegExpr, ReplaceWithCallbackCallsOncePerMatch) {
  TRegExpr rx;
  Items calls;
  AnsiString result;
  // The four matches are "ab", an empty one before the comma, an empty one before the space, and
  // "cd". The comma and the space are copied after their empty matches.
  int32_t n = rx.ReplaceWithCallback("[a-z]*", "ab, cd", result, [&](const AnsiString& m) {
    calls.push_back(m.str());
    return AnsiString("<" + m.str() + ">");
  });
  EXPECT_EQ(n, 4);
  EXPECT_EQ(calls, (Items{"ab", "", "", "cd"}));
  EXPECT_EQ(result, "<ab><>,<> <cd>");
}

TEST(RegExpr, ACallbackErrorPassesOnAndLeavesTheResult) {
  TRegExpr rx;
  AnsiString result = "keep";
  int calls = 0;
  EXPECT_EQ(MessageOf([&] {
              rx.ReplaceWithCallback("b", "abcb", result, [&](const AnsiString&) -> AnsiString {
                // Fails on the second match, when one replacement has already been made. That
                // partial text must be dropped, so the result still reads "keep".
                if (++calls == 2) throw Exception("callback failed");
                return "x";
              });
            }),
            "callback failed");
  EXPECT_EQ(result, "keep");
  EXPECT_EQ(calls, 2);
}

TEST(RegExpr, ACallbackMayUseTheSameObjectWithAnotherPattern) {
  TRegExpr rx;
  AnsiString result;
  rx.ReplaceWithCallback("[a-z]+", "ab ce xyz", result, [&](const AnsiString& word) {
    AnsiString inner;
    // Compiles another pattern in the object while the outer scan is running. The outer scan must
    // go on with "[a-z]+" and reach all three words, of which "xyz" has no vowel and stays as it
    // is.
    rx.Replace("[aeiou]", word, inner, "*");
    return inner;
  });
  EXPECT_EQ(result, "*b c* xyz") << "the outer scan keeps its own table";
  // The object is left with the inner pattern; the outer call does not put its own back.
  EXPECT_EQ(rx.Expression(), "[aeiou]");
  // A bad pattern inside the callback leaves the outer scan running too.
  rx.ReplaceWithCallback("[0-9]", "1a2", result, [&](const AnsiString& digit) {
    // This failure leaves the object with nothing compiled, and yet the second digit must still be
    // found, so the callback runs and fails in the same way twice.
    EXPECT_EQ(MessageOf([&] { rx.SetExpression("[0-9"); }), "Expected (]) - [0-9");
    return AnsiString("<" + digit.str() + ">");
  });
  EXPECT_EQ(result, "<1>a<2>");
}

TEST(RegExpr, ACallbackMayUseTheSameObjectWithTheSamePattern) {
  TRegExpr rx;
  AnsiString result;
  // Each word is replaced by the count of words in the word doubled.
  rx.ReplaceWithCallback("[a-z]+", "ab cd e", result, [&](const AnsiString& word) {
    TVar holder;
    TMemArr* array = TMemArr::Create(holder, false);
    // The doubled word always holds two words, so each replacement begins with 2: "ab" is searched
    // as "ab ab" and gives "2ab".
    int32_t n = rx.FindAll("[a-z]+", word + " " + word, '|', *array);
    holder.Clear();
    return AnsiString(std::to_string(n) + word.str());
  });
  EXPECT_EQ(result, "2ab 2cd 2e");
  // Recursion with the same pattern, two levels deep.
  std::function<AnsiString(const AnsiString&)> upper = [&](const AnsiString& m) -> AnsiString {
    // Subtracting 32 turns an ASCII lower-case letter into its capital, 97 into 65. It holds
    // because both patterns match nothing but a to z. A single letter ends the recursion.
    if (m.size() <= 1) return AnsiString(std::string(1, static_cast<char>(m[0] - 32)));
    AnsiString inner;
    rx.ReplaceWithCallback("[a-z]", m, inner, upper);
    return "(" + inner + ")";
  };
  // "ab" goes one level down, where each letter comes back as a capital, and returns as "(AB)".
  // "c" has one character and is answered at once, without parentheses.
  rx.ReplaceWithCallback("[a-z]+", "ab c", result, upper);
  EXPECT_EQ(result, "(AB) C");
}

// ---- stop requests ---------------------------------------------------------------------

class RegExprStops : public ::testing::Test {
 protected:
  // The stop request is global, so one left over from elsewhere would end or disturb the first
  // scan here.
  void SetUp() override { StopRequest.Reset(); }
  // The pump hook is global as well and must not outlive the test that set it.
  void TearDown() override {
    StopRequest.Reset();
    HostHooks().PumpMessages = nullptr;
  }
  // Every start tries the whole rest of the text: a long scan.
  const std::string text = std::string(200000, 'a');
};

TEST_F(RegExprStops, ATerminateRequestEndsALongScan) {
  TRegExpr rx;
  // Posted before the scan starts, so the scan has to notice it by itself. Without that, "a*b"
  // would read the rest of the text from each of 200000 starts, about 20 billion characters in
  // all.
  StopRequest.Post(smTerminate);
  EXPECT_EQ(MessageOf([&] { Find(rx, "a*b", text); }), "Terminated by user");
  // Acting on a request uses it up, which is why the next part posts a new one. That one is of the
  // debugger's kind and ends the scan with the same message.
  EXPECT_FALSE(StopRequest.Pending());
  AnsiString result = "keep";
  StopRequest.Post(smDebuggerTerminate);
  EXPECT_EQ(MessageOf([&] { rx.Replace("a*b", text, result, "x"); }), "Terminated by user");
  EXPECT_EQ(result, "keep");
  EXPECT_EQ(Find(rx, "a*b", "aab"), Items{"1|aab"}) << "the object works on afterwards";
}

TEST_F(RegExprStops, APumpRequestLetsTheScanGoOn) {
  // Static, so that the hook's lambda can count without capturing anything. It is set to 0 each
  // time because it keeps its value when the test is repeated in one process.
  static int pumped;
  pumped = 0;
  HostHooks().PumpMessages = [] { ++pumped; };
  TRegExpr rx;
  StopRequest.Post(smPumpMessages);
  // Every start but the last fails after reading the rest of the text.
  EXPECT_EQ(Find(rx, "a*c|b", std::string(3000, 'a') + "b"), Items{"3001|b"});
  EXPECT_EQ(pumped, 1);
  EXPECT_FALSE(StopRequest.Pending());
}

// ---- the callback through a script function ------------------------------------------

// A program whose function 1 answers "called" for any argument.
struct CalledProgram {
  torvan::test::TAssembler a;
  TLFunction descriptor;
  CalledProgram() {
    // The program jumps over the function's body, so running it from the start goes straight to
    // the end; the body is reached only by a call.
    int skip = a.NewLabel();
    a.Emit(opJUMP, {a.To(skip)});
    // The entry is noted as an offset while code is still being added. It is turned into an
    // address only after linking, at the end of this constructor.
    int32_t entry = a.code.CodeSize();
    a.Emit(opENTER, {0});
    a.Emit(opRESULT, {a.Str("called")});
    a.Emit(opLEAVE, {2, 2, 1});
    a.Emit(opRET, {1});
    a.Bind(skip);
    a.Emit(opEND);
    a.Link();
    TToken f;
    f.Name = "f";
    f.Code = tcLocalFunction;
    descriptor.ParamCount = 1;
    f.Function = &descriptor;
    a.code.DebugInfo->Functions.Add(f);
    // The local token lets go of the descriptor once it has been added; from here on the function
    // is reached through the list.
    f.Function = nullptr;
    a.code.DebugInfo->Functions.Item(1).Function->CodeStart =
        reinterpret_cast<intptr_t>(a.code.CodeAt(entry));
  }
};

TEST(RegExpr, ReplaceWithCallbackCallsTheScriptFunction) {
  VMStack.Reset();
  CalledProgram p;
  TRegExpr rx;
  AnsiString result;
  // Functions are chosen by number, counted from 1. Both matches are answered with "called"
  // whatever their text, so "foo" gives "f" and twice "called".
  EXPECT_EQ(rx.ReplaceWithCallback("o", "foo", result, 1, &p.a.code), 2);
  EXPECT_EQ(result, "fcalledcalled");
  EXPECT_EQ(VMStack.Top, 0) << "every call took its argument off the stack";
  // The list holds one function, so number 2 is refused by its number.
  EXPECT_EQ(MessageOf([&] { rx.ReplaceWithCallback("o", "foo", result, 2, &p.a.code); }),
            "Invalid function (2)");
  // The next call names no program, and its expected failure also depends on no program being
  // current at that point, so this is checked first.
  ASSERT_EQ(RunState().CurrentCode, nullptr);
  EXPECT_EQ(MessageOf([&] { rx.ReplaceWithCallback("o", "foo", result, 1, nullptr); }),
            "Invalid function (1)");
  // Both refused calls must have left the earlier result untouched.
  EXPECT_EQ(result, "fcalledcalled");
  VMStack.Reset();
}

} // namespace
