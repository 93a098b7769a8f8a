// The script's text, conversion and date functions, the statements that
// edit a text variable in place, patterns, and member access on the value
// a function or a built-in gives, from source text to result.
#include <gtest/gtest.h>

#include "compiler/Uexpr.h"
#include "tests/support/source_runs.h"

using namespace torvan;
using test::Case;
using test::Evaluate;

namespace {

class TextFunctions : public test::SourceRunTest {};

// Positions count from 1. The second argument of RIGHT is a start, not a length: RIGHT('abcdef',
// 5) is "ef", and -2 starts at the second character from the end. MID reads a start of 0 as 1 and
// cuts a length that runs past the end, even the largest 32-bit one. FIND gives 0 for no match and
// for an empty search text; results are joined, so "241" is three answers.
TEST_F(TextFunctions, SubstringsAndSearch) {
  const Case cases[] = {
      {"LEN('abc') & LEN('')", "30"},
      {"MID('abcdef', 2, 3) & '|' & MID('abcdef', 4) & '|' & MID('abc', 0, 2)", "bcd|def|ab"},
      {"MID('abc', 2, 2147483647) & '|' & MID('abc', 5, 1) & '|'", "bc||"},
      {"LEFT('abcdef', 3) & '|' & RIGHT('abcdef', 5) & '|' & RIGHT('abcdef', -2)", "abc|ef|ef"},
      // FIND (text, sub [, start]); a start below 0 counts from the end.
      {"FIND('abcb', 'b') & FIND('abcb', 'b', 3) & FIND('abc', 'a', 0)", "241"},
      {"FIND('abc', '') & FIND('abc', 'z') & FIND('abcabc', 'c', -2) & FIND('ab', 'b', 9)", "0060"},
      {"x := 'Bz'; y := 67; CHR(65) & ASC(x) & CHR(y)", "A66C"},
      {"UPCASE('ab\xe9') & LOCASE('AB\xc9')", "AB\xc9"
                                              "ab\xe9"},
      {"TRIM('  ab  ') & '|' & TRIM('xxabxx', 'x') & '|' & LTRIM('xxabxx', 'x') & '|' & "
       "RTRIM('xxabxx', 'x') & '|' & TRIM('xxabxx', '')",
       "ab|ab|abxx|xxab|xxabxx"},
      {"TRIM('xxxx', 'x') & '|' & TRIM(CHR(0) & CHR(0), CHR(0)) & '|'", "||"},
      {"LEN(GETUTF8(CHR(233))) & GETANSI(CHR(195) & CHR(169))", "2\xe9"},
      {"ISNUMERIC('12.5') & ISNUMERIC('x') & ISNUMERIC('')", "101"}, // an empty text reads as 0
      {"PARTSCOUNT('a|b|c') & PARTSCOUNT('a;b', ';')", "32"},
      {"LADJ('ab', 5, '*') & '|' & RADJ('ab', 5) & '|' & CADJ('ab', 6, '-')", "ab***|   ab|--ab--"},
      {"STR(1, 'a', 2.5)", "1a2.5"},
      {"STRF('%-%', [1, 2]) & '|' & STRF('100%%', [])", "1-2|100%"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // ASC of an empty variable fails while running and carries the (RT) prefix and the line; ASC of
  // an empty literal is refused with the bare text, as compile errors are.
  const Case errors[] = {
      {"x := ''; ASC(x)", "(RT) No character to convert - Line 1"},
      {"ASC('')", "No character to convert"},
      {"STRF('a% and b%', [1])", "(RT) Not enough supplied values by array expression - Line 1"},
      {"s := 'abc'; s[0]", "(RT) invalid character index - Line 1"},
      {"s := 'abc'; s[1] := ''; s", "(RT) invalid character index - Line 1"},
      {"s := 'a|b'; s#(3)", "(RT) Part of Delimited text not found - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

// DELETE takes one character when no count is given, cuts a count that is too large, and does
// nothing for position 0 or one past the end. INSERT puts the text before the given character and
// clamps instead: 0 means the front and 99 the end. For both, -1 names the last character, so
// INSERT gives "hell!o". The array case shows that an element can be edited in place like a
// variable.
TEST_F(TextFunctions, EditsInPlace) {
  const Case cases[] = {
      {"s := 'hello'; DELETE(s, 2, 2); s", "hlo"},
      {"s := 'hello'; DELETE(s, -1); s", "hell"},
      {"s := 'hello'; DELETE(s, 9); DELETE(s, 0); DELETE(s, 2, 0); s", "hello"},
      {"s := 'hello'; DELETE(s, 4, 100); s", "hel"},
      {"s := 'hello'; INSERT('XY', s, 3); s", "heXYllo"},
      {"s := 'hello'; INSERT('!', s, 0); INSERT('?', s, 99); s", "!hello?"},
      {"s := 'hello'; INSERT('!', s, -1); s", "hell!o"},
      {"s := 'banana'; REPLACE(s, 'an', 'AN'); s", "bANANa"},
      // What a replacement inserts is not searched again.
      {"s := 'aXa'; REPLACE(s, 'a', 'aa'); s", "aaXaa"},
      {"s := 'abc'; REPLACE(s, '', 'x'); s", "abc"},
      {"SET a := ['hello']; DELETE(a(1), 1, 1); REPLACE(a(1), 'l', 'L'); a(1)", "eLLo"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// DATE takes day, month, year. 5 March 2024, a Tuesday, is day number 45356 and weekday 3, so the
// week starts with Sunday as 1. VALIDDATE stores into x only when it succeeds: 'zz' leaves the 7,
// while '12.5' is accepted as a number. Values from the clock are checked by range or against each
// other, as they differ from run to run.
TEST_F(TextFunctions, Dates) {
  // The short date format is "dd/mm/yyyy" unless the settings say otherwise.
  const Case cases[] = {
      {"DATE(5, 3, 2024)", "45356"},
      {"DATESTR(45356) & '|' & STRDATE('05/03/2024')", "05/03/2024|45356"},
      {"YEAR(45356) & '-' & MONTH(45356) & '-' & DAY(45356)", "2024-3-5"},
      // The day is the integer part: an afternoon is still that day.
      {"WEEKDAY(45356) & WEEKDAY(45356.75) & DAY(45356.75)", "335"},
      {"x := 0; VALIDDATE('05/03/2024', x) & ',' & x", "1,45356"},
      {"x := 0; VALIDDATE('12.5', x) & ',' & x", "1,12.5"},
      {"x := 7; VALIDDATE('zz', x) & ',' & x", "0,7"},
      {"TODAY.DS = DATESTR(TODAY.DT)", "1"},
      {"QIF(TODAY.Y > 2000 AND TODAY.WD >= 1 AND TODAY.WD <= 7, 'ok', 'no')", "ok"},
      {"QIF(TIME.H >= 0 AND TIME.H < 24 AND LEN(TIME.DS) = 8, 'ok', 'no')", "ok"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // 31 February is refused both as a text and as three numbers, with a different message for each
  // way.
  const Case errors[] = {
      {"STRDATE('31/02/2024')", "(RT) '31/02/2024' is not a valid date - Line 1"},
      {"DATE(31, 2, 2024)", "(RT) Invalid argument to date encode - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

// The last expression of a function is its value, so f() hands back p and the member is read from
// that result without a variable in between.
TEST_F(TextFunctions, MembersOfResults) {
  const Case cases[] = {
      {"function f(); p.a := 7; p; end; f().a", "7"},
      {"function f(); p.a := 7; p.b := 'x'; p; end; f().a & f().b", "7x"},
      {"VCS('x').V & '|' & VCS('x').C & '|' & VCS('x', 255, 'B').S", "x|536870911|B"},
      {"LEN(TODAY.DS)", "10"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// Each REFIND element is the match's position and text, joined by the current DELIMITER: "6|a", or
// "2;b" once it is ";". In a pattern "!" makes the character before it optional, so colou!r finds
// both spellings. The replacement is worked out anew for each match: with MATCH as "o", 'foo'
// becomes "f", "xoo", "xoo". A nested REREPLACE must leave the outer search where it was, or the
// second X of 'aXbX' would be lost.
TEST_F(TextFunctions, Patterns) {
  const Case cases[] = {
      {"SET r := REFIND('[a-z]+', 'sing a song'); r(1) & '/' & r(2) & '/' & SIZE(r)",
       "1|sing/6|a/3"},
      {"DELIMITER := ';'; SET r := REFIND('b', 'abcb'); r(1) & r(2)", "2;b4;b"},
      {"SET r := REFIND('colou!r', 'color colour'); r(1) & ' ' & r(2)", "1|color 7|colour"},
      {"s := 'foo'; REREPLACE(s, 'o', 'x' & MATCH & MATCH); s", "fxooxoo"},
      {"FUNCTION up(m); '<' & m & '>'; END; s := 'a1b22'; REREPLACE(s, '[0-9]+', up); s",
       "a<1>b<22>"},
      // A callback may run patterns of its own, the same statement's too.
      {"FUNCTION f(m); s := 'zz'; REREPLACE(s, 'z', 'y'); s & m; END; t := 'aXbX'; "
       "REREPLACE(t, 'X', f); t",
       "ayyXbyyX"},
      {"FUNCTION later(m); UPCASE(m); END; s := 'abc'; REREPLACE(s, 'b', later); s", "aBc"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // The "?" is not the optional sign here, and a bracket with a second range after a-z is refused;
  // both errors quote the pattern. A callback with two parameters is rejected without the (RT)
  // prefix, and the message shows the signature it needs.
  const Case errors[] = {
      {"s := 'abc'; REREPLACE(s, 'colou?r', 'x'); s",
       "(RT) Expected end of text - colou?r - Line 1"},
      {"SET r := REFIND('[a-z0-9]', 'x')", "(RT) Expected (]) - [a-z0-9] - Line 1"},
      {"FUNCTION two(a, b); a; END; s := 'abc'; REREPLACE(s, 'b', two)",
       "Local function with the following interface is needed: AnyName(p1)"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

} // namespace
