/*
 * Feeds short source texts to TCompData and checks the tokens, positions, errors and symbol
 * entries that come back. ScanToken leaves its result in data.Scan.Token, so the tests scan first
 * and then look at that state; the table-driven ones go through Lex, which turns the tokens into
 * one line of text. The Resolution tests put fakes behind the name lookup and check which source
 * answers for a name. NameSources() and RunState() are shared by the whole process, so a test that
 * sets a field there directly puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "tests/support/messages.h"

using namespace torvan;
using namespace torvan::test;

namespace {

// A token as the tables below write it: numbers "N" + value, strings
// "S" + text, names "code:name", anything else its code.
std::string Describe(const TToken& t) {
  // A literal's Name starts with its source text, so a leading quote marks a string and anything
  // else a number. Both the kind of the value and that first character must agree; a constant that
  // fits neither pair falls through to the code forms below.
  if (t.Code == tcConstant && t.Value.Kind == vkFloat && !t.Name.empty() &&
      !(t.Name[0] == '\'' || t.Name[0] == '"'))
    return "N" + FloatToText(t.Value.FloatValue()).str();
  // The text shown comes from the value, without the quotes: 'abc' is described as Sabc, and the
  // empty literal as a bare S.
  if (t.Code == tcConstant && t.Value.Kind == vkString && !t.Name.empty() &&
      (t.Name[0] == '\'' || t.Name[0] == '"'))
    return "S" + t.Value.Text.str();
  // The cast matters because isalpha is undefined for negative values, which a byte such as \xE9
  // would be where char is signed. A token without a name gets 0 and is shown by its code alone.
  const unsigned char first = t.Name.empty() ? 0 : static_cast<unsigned char>(t.Name[0]);
  // The blank is accepted so that a backquoted name that kept a leading blank would be shown with
  // it and fail its case, instead of shrinking to a bare code.
  if (std::isalpha(first) || first == '_' || first >= 128 || first == ' ')
    return std::to_string(t.Code) + ":" + t.Name.str();
  return std::to_string(t.Code);
}

// Builds a new TCompData for each call, so names declared by one case do not reach the next. The
// end-of-text token is left out of the result, and a scan error leaves the function as an
// exception.
std::string Lex(std::string_view source, bool memberMode = false) {
  TCompData data(source);
  std::string out;
  // Bounds the scan at 1000 tokens, so a scanner that stopped moving forward would give a wrong
  // string and not an endless loop.
  for (int guard = 0; guard < 1000; ++guard) {
    data.ScanToken(memberMode);
    if (data.Scan.Token.Code == tkEndOfText) break;
    if (!out.empty()) out += ' ';
    out += Describe(data.Scan.Token);
  }
  return out;
}

struct LexCase {
  const char* source;
  const char* tokens;
};

// Letter case decides a suffix: 2K is 2000, while 2k is the number 2 followed by the name k. An
// exponent rules out a suffix, so 1e3K splits after 1000. A $ without hex digits still yields a 0,
// whereas a # without binary digits becomes a token of its own, 41. Dates turn into day numbers:
// 25/12/2020 is 44190.
TEST(Lexer, ReadsNumbersInEveryNotation) {
  const LexCase cases[] = {
      {"12", "N12"},
      {"1.5", "N1.5"},
      {"1.5e-3", "N0.0015"},
      {"2e3 2E+3", "N2000 N2000"},
      {"2K 1MEG 1m 5% 3T", "N2000 N1000000 N0.001 N0.05 N3000000000000"},
      {"4f 4p 4n 4u 2G", "N4E-15 N4E-12 N4E-9 N4E-6 N2000000000"},
      {"$FF $ffff $000000001", "N255 N65535 N1"},
      {"#1010 #0", "N10 N0"},
      {"!25/12/2020", "N44190"},
      // Where a number ends, the next token starts.
      {"2k", "N2 20:k"},
      {"1e3K", "N1000 20:K"},
      {"12ab", "N12 20:ab"},
      {"$x", "N0 20:x"},
      {"#x", "41 20:x"},
      {"#2", "41 N2"},
      {"-5", "51 N5"},
      {"x.5", "20:x 6 N5"},
  };
  for (const LexCase& c : cases)
    EXPECT_EQ(Lex(c.source), c.tokens) << c.source;
}

// Pins where strings, names and comments end. The end of the text closes an open string,
// backquoted name or comment without an error; a line break inside a string is an error and has
// its cases in the error table further down. Backquotes allow blanks inside a name and drop those
// at its edges. A standard symbol comes back in its own spelling, so abs, ABS and Abs are the same
// token.
TEST(Lexer, ReadsStringsNamesAndComments) {
  const LexCase cases[] = {
      {"'abc'", "Sabc"},
      {"\"a'b\"", "Sa'b"},
      {"'it''s'", "Sit Ss"}, // no doubling
      {"''", "S"},
      {"'abc", "Sabc"}, // the end of the text ends the literal
      {"x 'a{b}//c'", "20:x Sa{b}//c"},
      {"`my var`", "20:my var"},
      {"` my var `", "20:my var"},
      {"`abc", "20:abc"},
      {"ab_1 \xE9t\xE9 _x", "20:ab_1 20:\xE9t\xE9 20:_x"},
      {"abs ABS Abs", "242:ABS 242:ABS 242:ABS"},
      {"a//b c\rd", "20:a 20:d"},
      {"a/b", "20:a 52 20:b"},
      {"a {b c} d", "20:a 20:d"},
      {"a {b\rc\r\nd} f", "20:a 20:f"},
      {"a {never closed", "20:a"},
      {"a //", "20:a"},
  };
  for (const LexCase& c : cases)
    EXPECT_EQ(Lex(c.source), c.tokens) << c.source;
}

TEST(Lexer, ReadsEveryOperatorAndPunctuation) {
  EXPECT_EQ(Lex("++ -- += -= *= /= &= +% -% <= <> >= >> << && || !! ^^ :="),
            "8 9 10 11 12 13 14 71 72 60 62 59 66 67 68 69 70 73 7");
  // A lone | is scanned without an error and has code 0. That is not the end-of-text code, or Lex
  // would have stopped before adding it.
  EXPECT_EQ(Lex("+ - / * % ^ & > < = ( ) [ ] , . ; @ : |"),
            "50 51 52 53 54 55 56 57 58 61 1 2 3 4 5 6 15 40 17 0");
  EXPECT_EQ(Lex("a:=b+=1"), "20:a 7 20:b 10 N1");
  EXPECT_EQ(Lex("x<>y"), "20:x 62 20:y");
  // The longest operator wins: the first two characters make ++ (8), and the one left over is a
  // plain + (50).
  EXPECT_EQ(Lex("+++"), "8 50");
}

// In member mode a name gets code 27 whatever it stands for elsewhere, so abs is not the standard
// symbol 242 here. Lex works on its own TCompData; the second object is there to show that such a
// scan declares nothing.
TEST(Lexer, MemberModeReadsNamesUnresolved) {
  TCompData data("abs.Top x");
  EXPECT_EQ(Lex("abs.Top x", true), "27:abs 6 27:Top 27:x");
  data.ScanToken(true);
  EXPECT_EQ(data.GlobalTable->Count(), 0);
}

// The position counts characters from 0 to the start of the offending token, with a line break of
// two bytes counted as one.
struct ErrorCase {
  const char* source;
  const char* message;
  int32_t position;
};

// In the row with three lines, each of the first two takes 6 characters and one for its line
// break, which makes 14, and "z := " adds 5, giving 19. A faulty literal is reported where it
// starts: an unclosed string at its opening quote, a bad number at its first character. Leading
// zeros do not make a hex number too big, as the nine digits of $000000001 in the number table
// show.
TEST(Lexer, ReportsErrorsWithTheirPositions) {
  const ErrorCase cases[] = {
      {"\t", "Syntax error", 0},
      {"a ?", "Syntax error", 2},
      {"a }", "Syntax error", 2},
      {"~", "Syntax error", 0},
      {"\x7f", "Syntax error", 0},
      {"a \\ b", "Syntax error", 2},
      {"x := 1\r\ny := 2\r\nz := \x01", "Syntax error", 19},
      // A Ctrl-Z byte inside the text is no end of text.
      {"a\x1a b", "Syntax error", 1},
      {"12\x1a", "Syntax error", 2},
      {"x 'abc\rdef'", "Literal string not closed by single quot character", 2},
      {"x 'abc\ndef'", "Literal string not closed by single quot character", 2},
      {"x \"abc\r\n", "Literal string not closed by single quot character", 2},
      {"a + ``", "illegal variable name", 4},
      {"a + `  `", "illegal variable name", 4},
      {"a + `\r`", "illegal variable name", 4},
      {"y := 1.e3", "Invalid numeric format", 5},
      {"y := 1M", "Invalid numeric format", 5},
      {"y := 2e", "Invalid numeric format", 5},
      {"y := $123456789", "Hexadecimal number too big", 5},
      {"y := #111111111111111111111111111111111", "Binary number too big", 5},
      {"y := !99/99/2020", "'99/99/2020' is not a valid date", 5},
  };
  for (const ErrorCase& c : cases) {
    TCompData data(c.source);
    // Stays in place when a source scans without an error, so that the comparison below fails with
    // a readable text.
    std::string message = "(nothing raised)";
    int32_t position = -1;
    try {
      // An error may come several tokens into the source, so the loop scans on until something is
      // raised. It also stops at the end of the text or after 100 tokens.
      for (int guard = 0; guard < 100 && data.Scan.Token.Code != tkEndOfText; ++guard)
        data.ScanToken();
    } catch (const TError& e) {
      message = e.what();
      // For errors raised while scanning, the exception's Number carries the text position.
      position = e.Number;
    }
    EXPECT_EQ(message, c.message) << c.source;
    EXPECT_EQ(position, c.position) << c.source;
  }
}

// One program, three line-end conventions.
std::string WithLineEnds(std::string text, const char* lineEnd) {
  // The programs are written with LF alone, and each LF is replaced by the wanted line end. The
  // result differs from the input in nothing else, so differences between scans come from the line
  // ends.
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += lineEnd;
    else
      out += c;
  }
  return out;
}

// The three vectors run in parallel, with one entry for each scanned token, the end of the text
// included. Index i therefore means the same token in all of them.
struct Scanned {
  std::string tokens;
  std::vector<int32_t> positions, lines;
  std::vector<bool> newLines;
  int32_t finalLine;
};

// Unlike Lex, this keeps the end-of-text token: the entries are added before the check that leaves
// the loop. A scan error passes to the caller.
Scanned ScanAll(const std::string& source) {
  TCompData data(source);
  Scanned s;
  for (;;) {
    data.ScanToken();
    s.tokens += Describe(data.Scan.Token) + " ";
    s.positions.push_back(data.TextPosition());
    s.lines.push_back(data.Scan.Line);
    s.newLines.push_back(data.Scan.BreakBeforeToken);
    if (data.Scan.Token.Code == tkEndOfText) break;
  }
  s.finalLine = data.Scan.Line;
  return s;
}

// The program mixes what can upset line counting: a line comment, a block comment over two lines
// with code after it, an empty line and a backquoted name. The same text is scanned with three
// line ends, and the tokens, positions, lines and flags must agree.
TEST(Lexer, PositionsAndLinesAreTheSameForCrCrLfAndLf) {
  const std::string program = "x := 1; // one\n"
                              "{ a comment\n"
                              "  over two lines } y := 'two'\n"
                              "\n"
                              "z := x + `a b` {c}\n"
                              "IF z > 1\n"
                              "  w := 2 END\n";
  const Scanned cr = ScanAll(WithLineEnds(program, "\r"));
  const Scanned crlf = ScanAll(WithLineEnds(program, "\r\n"));
  const Scanned lf = ScanAll(WithLineEnds(program, "\n"));
  EXPECT_EQ(cr.tokens, lf.tokens);
  EXPECT_EQ(cr.tokens, crlf.tokens);
  EXPECT_EQ(cr.positions, crlf.positions);
  EXPECT_EQ(cr.positions, lf.positions);
  EXPECT_EQ(cr.lines, crlf.lines);
  EXPECT_EQ(cr.lines, lf.lines);
  EXPECT_EQ(cr.newLines, crlf.newLines);
  EXPECT_EQ(cr.newLines, lf.newLines);
  EXPECT_EQ(cr.finalLine, 8);
  // Positions count the characters before a token, each line break as one.
  const std::string crText = WithLineEnds(program, "\r");
  // In the CR version a line break is a single byte, so byte offsets from find can be compared
  // with positions directly. Tokens count from 0: x is 0, := is 1, the semicolon 3, y 4, z 7, IF
  // 12 and w 16.
  EXPECT_EQ(cr.positions[1], static_cast<int32_t>(crText.find(":=")));
  EXPECT_EQ(cr.positions[4], static_cast<int32_t>(crText.find("y :=")));
  EXPECT_EQ(cr.lines[4], 3);
  // y follows a comment that ended a line: it starts the line's entry.
  EXPECT_TRUE(cr.newLines[4]);
  // The first token of each line carries the new-line flag, the others not.
  for (size_t i : {4u, 7u, 12u, 16u})
    EXPECT_TRUE(cr.newLines[i]) << i;
  for (size_t i : {0u, 5u, 11u, 13u, 17u})
    EXPECT_FALSE(cr.newLines[i]) << i;
}

// Each of the first two lines takes 6 characters and one for its break, together 14; "c := " adds
// 5, which puts the ? at 19 for all three line ends.
TEST(Lexer, ErrorPositionsAreTheSameForCrCrLfAndLf) {
  const std::string program = "a := 1\nb := 2\nc := ?\n";
  for (const char* lineEnd : {"\r", "\r\n", "\n"}) {
    TCompData data(WithLineEnds(program, lineEnd));
    int32_t position = -1;
    try {
      // Has no exit of its own: it relies on the ? raising an error.
      for (;;)
        data.ScanToken();
    } catch (const TError& e) {
      position = e.Number;
    }
    // Two earlier line breaks, one character each.
    EXPECT_EQ(position, 19) << "line end of " << std::string(lineEnd).size() << " characters";
    EXPECT_EQ(data.Scan.Line, 3);
  }
}

// A line break hidden in a block comment counts like one outside it. In "x {a", break, "b} y" the
// name y has eight characters before it, the break counted as one, so its position is 8 in all
// three versions.
TEST(Lexer, ACommentOverSeveralLinesStartsANewLine) {
  for (const char* source : {"x {a\rb} y", "x {a\r\nb} y", "x {a\nb} y"}) {
    TCompData data(source);
    data.ScanToken();
    data.ScanToken();
    EXPECT_EQ(data.Scan.Token.Name, "y") << source;
    EXPECT_TRUE(data.Scan.BreakBeforeToken) << source;
    EXPECT_EQ(data.Scan.Line, 2) << source;
    EXPECT_EQ(data.TextPosition(), 8) << source;
  }
  // The counterpart: a comment that stays on its line sets no flag and leaves the line number at
  // 1.
  TCompData same("x {a} y");
  same.ScanToken();
  same.ScanToken();
  EXPECT_FALSE(same.Scan.BreakBeforeToken);
  EXPECT_EQ(same.Scan.Line, 1);
}

TEST(Lexer, ARestAfterAnUnclosedQuoteIsNotSwallowed) {
  // With LF line ends the line break ends the literal's chance as it does
  // with CR: the error stands at the quote, not lines later.
  TCompData data("a := 'abc\nb := 1\nc := 2");
  // These two scans take a and :=, so the next token is the string that is not closed on its line.
  data.ScanToken();
  data.ScanToken();
  EXPECT_EQ(MessageOf<TError>([&] { data.ScanToken(); }),
            "Literal string not closed by single quot character");
  // The failed literal has not moved the scanner past the line break, so the line is still the one
  // with the quote.
  EXPECT_EQ(data.Scan.Line, 1);
  EXPECT_EQ(Lex("a // c\nb"), "20:a 20:b") << "a line comment ends at an LF too";
}

// Scanning an unknown name is what declares it. Table indexes start at 1 while registers start at
// 0, so the first variable has index 1 and register 0, and the second has register 1. A later
// mention returns the existing entry and uses up no new register.
TEST(Lexer, AnUndeclaredNameBecomesANewSimpleVariable) {
  TCompData data("first\rsecond first");
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tcSimpleVar);
  EXPECT_EQ(data.Scan.Token.SymbolClass, 0);
  EXPECT_EQ(data.Scan.Token.Owner, data.GlobalTable);
  EXPECT_EQ(data.Scan.Token.Index, 1);
  EXPECT_EQ(data.Scan.Token.Register, 0);
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Name, "second");
  EXPECT_EQ(data.Scan.Token.Register, 1);
  EXPECT_EQ(data.Scan.Token.Line, 2);
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Index, 1) << "a second mention finds the variable";
  EXPECT_EQ(data.Scan.Token.Register, 0);
  ASSERT_EQ(data.GlobalTable->Count(), 2);
  // The entry keeps the line where the name first appeared.
  EXPECT_EQ(data.GlobalTable->Item(2).Line, 2);
  EXPECT_EQ(data.GlobalTable->Item(2).SymbolClass, 0);
}

// The two variables live in separate tables, and each is entry 1 of its own. Their registers still
// differ, 0 for g and 1 for l, because the numbers are handed out for the whole program through
// TopTable. Numbering per table would make the two share a register.
TEST(Lexer, DeclaredVariablesShareTheProgramsRegisterSpace) {
  TCompData data;
  TTokens local;
  data.DeclareVariable(data.GlobalTable, "g");
  data.DeclareVariable(&local, "l");
  EXPECT_EQ(data.Scan.Token.Register, 1);
  EXPECT_EQ(data.Scan.Token.Owner, &local);
  EXPECT_EQ(local.Item(1).Register, 1);
  EXPECT_EQ(data.TopTable->NextRegister(), 2);
}

TEST(Lexer, LookaheadStackHoldsTenTokens) {
  TCompData data("a b");
  data.ScanToken();
  // SaveLookahead stacks the current token and makes its argument the current one. After ten calls
  // the stack holds a and 0 to 8, while 9 is current and not stacked.
  for (int i = 0; i < 10; ++i) {
    TToken t;
    t.Code = tkComma;
    t.Name = std::to_string(i).c_str();
    data.SaveLookahead(t);
  }
  // This call would have to stack token 9 as the eleventh entry, so it is refused.
  EXPECT_EQ(MessageOf<TError>([&] { data.SaveLookahead(TToken()); }), "Tokens stack overflow");
  // The stacked tokens come back last first, the first scanned one last.
  for (int i = 8; i >= 0; --i) {
    // ScanToken empties the stack before it reads on in the text. That gives 8 down to 0, then a,
    // and only then b from the source.
    data.ScanToken();
    EXPECT_EQ(data.Scan.Token.Name, std::to_string(i).c_str());
  }
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Name, "a");
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Name, "b");
}

// The scanner has already read past "second" when that token is stacked. Once it is current again,
// an error must point at its own start: 5 letters and 5 blanks before it make 10.
TEST(Lexer, AStackedTokenKeepsItsOwnPosition) {
  TCompData data("first     second");
  data.ScanToken();
  TToken first = data.Scan.Token;
  data.ScanToken();
  data.SaveLookahead(first); // "second" is stacked, "first" current again
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Name, "second");
  EXPECT_EQ(MessageOf<TError>([&] { data.Error("bad"); }), "bad");
  // Raised a second time because MessageOf hands back only the text, and the position has to be
  // read from the exception itself.
  try {
    data.Error("bad");
  } catch (const TError& e) {
    EXPECT_EQ(e.Number, 10);
  }
}

// Expect compares the current token, not the next one, and reads on only when it matches. On a
// mismatch it raises an error and leaves the token in place, which is why x can still be accepted
// after two failed attempts.
TEST(Lexer, ExpectReadsOnOrNamesWhatWasExpected) {
  TCompData data("( x ;");
  data.ScanToken();
  data.Expect(tkLParen);
  EXPECT_EQ(data.Scan.Token.Name, "x");
  EXPECT_EQ(MessageOf<TError>([&] { data.Expect(tkRParen); }), "expected ( ) )");
  EXPECT_EQ(MessageOf<TError>([&] { data.Expect(tkEND); }), "expected ( END )");
  data.Expect(tcSimpleVar);
  EXPECT_EQ(data.Scan.Token.Code, tkSemicolon);

  // ExpectToken resolves the next name in another table meanwhile.
  TCompData member(". m m");
  // With this list a name is looked up among the standard symbols and then through the global
  // table, the one that ExpectToken exchanges for the time of its scan.
  member.SetResolutionSources({rsStandard, rsGlobal});
  TTokens classTable;
  TToken m;
  m.Name = "m";
  m.Code = tcArray;
  classTable.Add(m);
  member.ScanToken();
  // The table swap covers just the one token after the dot: the first m is found in classTable as
  // an array, the second is looked up in the program's own table again and becomes a new variable.
  member.ExpectToken(tkDot, &classTable);
  EXPECT_EQ(member.Scan.Token.Code, tcArray);
  EXPECT_EQ(member.GlobalTable, member.TopTable);
  member.ScanToken();
  EXPECT_EQ(member.Scan.Token.Code, tcSimpleVar) << "the global table is back";
}

// NextToken differs from ScanToken when it meets a class variable: it calls ClassMemberReader, and
// the caller sees what the reader left as the current token, here x. With ClassFirstParam set, the
// class token itself is returned and the reader is not called.
TEST(Lexer, NextTokenHandsClassVariablesToTheMemberReader) {
  TCompData data("shape x shape");
  TToken instance;
  instance.Name = "shape";
  instance.Code = tcClass;
  data.GlobalTable->Add(instance);
  // Static, so the lambda can count without capturing anything. It is set to 0 separately because
  // a static keeps its value when the test is repeated in one process.
  static int calls;
  calls = 0;
  data.ClassMemberReader = [](TCompData& d) {
    ++calls;
    d.ScanToken(); // the reader consumes what follows the instance
  };
  data.NextToken();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(data.Scan.Token.Name, "x");
  data.ClassFirstParam = true;
  data.NextToken();
  EXPECT_EQ(data.Scan.Token.Code, tcClass);
  EXPECT_EQ(calls, 1);
}

// Look-aheads leave the scanner as they found it.
class LookAhead : public ::testing::Test {
 protected:
  // Saves the scan state, runs `look` and compares field by field. A parser can only look ahead
  // and then parse the same tokens again if nothing has moved, including the line counters and the
  // number of declared names.
  static void ExpectUnchanged(TCompData& data, const std::function<void()>& look) {
    // A copy, because the look-ahead may scan over data.Scan.Token while it works.
    const TToken token = data.Scan.Token;
    const int32_t position = data.Scan.Position, start = data.Scan.TokenStart,
                  feeds = data.Scan.LineFeeds, pos = data.TextPosition(), line = data.Scan.Line,
                  depth = data.Scan.LookaheadDepth, symbols = data.GlobalTable->Count();
    const bool newLine = data.Scan.NewLine, breakBefore = data.Scan.BreakBeforeToken;
    look();
    EXPECT_EQ(data.Scan.Token.Name, token.Name);
    EXPECT_EQ(data.Scan.Token.Code, token.Code);
    EXPECT_EQ(data.Scan.Position, position);
    EXPECT_EQ(data.Scan.TokenStart, start);
    EXPECT_EQ(data.Scan.LineFeeds, feeds);
    EXPECT_EQ(data.TextPosition(), pos);
    EXPECT_EQ(data.Scan.Line, line);
    EXPECT_EQ(data.Scan.LookaheadDepth, depth);
    EXPECT_EQ(data.Scan.NewLine, newLine);
    EXPECT_EQ(data.Scan.BreakBeforeToken, breakBefore);
    EXPECT_EQ(data.GlobalTable->Count(), symbols) << "a look-ahead declares nothing";
  }
};

// A semicolon ends the search, so the assignment in the second statement of "f(a, b); x := 1" does
// not count. A line break does not end it before +=, and in "p(q) x := 1" the assignment is found
// although a call stands in front of it. A plain = is a comparison.
TEST_F(LookAhead, FindsAnAssignmentBeforeTheStatementEnds) {
  struct Case {
    const char* source;
    bool assignment;
  };
  for (Case c : {Case{"a[1] := 2;", true}, Case{"x\r\n+= 1", true}, Case{"x++", true},
                 Case{"f(a, b); x := 1", false}, Case{"a = b", false}, Case{"a.b.c &= d", true},
                 Case{"p(q) x := 1", true}}) {
    TCompData data(c.source);
    data.ScanToken();
    // Starts the flag at false, so that one left set by a look across a line break, as in the
    // second case, would show up as a change.
    data.Scan.NewLine = false;
    ExpectUnchanged(data,
                    [&] { EXPECT_EQ(data.StatementHasAssignment(), c.assignment) << c.source; });
  }
}

// The answer depends on how the expression starts and what follows. SORT, REVERSE and the like
// count as arrays at once, while MID, LEFT and RIGHT depend on their first argument. A declared
// array counts as a whole but not when indexed: "list" is an array, "list(1)" an element. The
// undeclared name in "Right(fresh, 1)" also checks that the look-ahead declares nothing.
TEST_F(LookAhead, TellsArrayExpressions) {
  struct Case {
    const char* source;
    bool array;
  };
  const Case cases[] = {
      {"[1, 2]", true},
      {"ARR(3)", true},
      {"@x", true},
      {"SORT(a)", true},
      {"sortn(a)", true},
      {"READDIR('.')", true},
      {"Reverse(a)", true},
      {"Search(a, 1)", true},
      {"list", true},
      {"list(1)", false},
      {"list#(2)", false},
      {"list + 1", true},
      {"MID(list, 1, 2)", true},
      {"Left('abc', 1)", false},
      {"Right(fresh, 1)", false},
      {"((list))", true},
      {"(x)", false},
      {"mid x", false},
      {"x", false},
      {"5", false},
      {"'s'", false},
  };
  for (const Case& c : cases) {
    TCompData data(c.source);
    TToken list;
    list.Name = "list";
    list.Code = tcArray;
    // Added before the first scan; otherwise the name list would be declared as a simple variable
    // when it is read.
    data.GlobalTable->Add(list);
    data.ScanToken();
    ExpectUnchanged(data, [&] { EXPECT_EQ(data.IsArrayExpression(), c.array) << c.source; });
  }
}

// The global table holds an ABS of its own, and the scan still returns the standard symbol with
// code 242.
TEST(Resolution, StandardSymbolsComeFirstAndCannotBeRedefined) {
  TCompData data("abs");
  TToken shadow;
  shadow.Name = "ABS";
  shadow.Code = tcSimpleVar;
  data.GlobalTable->Add(shadow);
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, 242);
  EXPECT_EQ(data.Scan.Token.SymbolClass, 3);
}

// Calls ResolveSymbol with one source at a time, so the order of sources plays no part. A hit
// returns true and leaves the symbol in Scan.Token. The name dup is in the extra table as a file
// and in the global one as a form, so its code tells which table answered.
TEST(Resolution, EachSourceLooksWhereItShould) {
  FakeLibrary library;
  FakeFunction& area = library.Add("Area");
  TToken param;
  param.Name = "w";
  param.Code = tcSimpleVar;
  param.SymbolClass = 1;
  area.Descriptor.Table->Add(param);
  area.Descriptor.ParamCount = 1;
  FakeConstants constants;
  constants.Add("Rate", TVar::FromFloat(0.25L));
  constants.Add("Scratch", TVar::FromFloat(1), true);
  FakePaused paused;
  paused.Name = "live";
  // Declared after the fakes it is given, so it is destroyed before them.
  ScopedNameSources sources(&library, &constants, nullptr, &paused);

  TCompData data;
  TLFunction classContext;
  TToken member;
  member.Name = "field";
  member.Code = tcArray;
  classContext.Table->Add(member);
  data.ClassContext = &classContext;
  TToken extra;
  extra.Name = "dup";
  extra.Code = tcFile;
  data.ExtraTable->Add(extra);
  TToken global;
  global.Name = "dup";
  global.Code = tcForm;
  data.GlobalTable->Add(global);
  global.Name = "pub";
  global.Code = tcSimpleVar;
  // The same token object is changed and added again, so the mark set here also applies to
  // pubconst and has to be cleared for hidden. The entries already added are not touched: dup is
  // still found as a form below.
  SetMark(global, smPublic);
  data.GlobalTable->Add(global);
  global.Name = "pubconst";
  global.Code = tcConstant;
  data.GlobalTable->Add(global);
  global.Name = "hidden";
  SetMark(global, smPublic, false);
  data.GlobalTable->Add(global);

  EXPECT_TRUE(data.ResolveSymbol(rsClassMembers, "FIELD"));
  EXPECT_EQ(data.Scan.Token.Code, tcArray);
  EXPECT_TRUE(data.ResolveSymbol(rsGlobal, "dup"));
  EXPECT_EQ(data.Scan.Token.Code, tcFile) << "the extra table comes before the global one";
  EXPECT_EQ(data.Scan.Token.Owner, data.ExtraTable);
  EXPECT_TRUE(data.ResolveSymbol(rsCurrent, "dup"));
  EXPECT_EQ(data.Scan.Token.Code, tcForm);
  EXPECT_TRUE(data.ResolveSymbol(rsStandard, "while"));
  EXPECT_EQ(data.Scan.Token.Code, 75);
  EXPECT_FALSE(data.ResolveSymbol(6, "dup")) << "no such source";

  EXPECT_TRUE(data.ResolveSymbol(rsPublic, "pub"));
  // pub is the second entry of the global table, after dup.
  EXPECT_EQ(data.Scan.Token.Index, 2);
  EXPECT_TRUE(data.ResolveSymbol(rsPublic, "PUBCONST"));
  EXPECT_EQ(data.Scan.Token.Index, -1) << "a constant stands for its value alone";
  EXPECT_FALSE(data.ResolveSymbol(rsPublic, "hidden"));
  EXPECT_FALSE(data.ResolveSymbol(rsPublic, "dup"));

  EXPECT_TRUE(data.ResolveSymbol(rsConstants, "rate"));
  EXPECT_EQ(data.Scan.Token.Code, tcConstant);
  EXPECT_EQ(data.Scan.Token.SymbolClass, 3);
  EXPECT_EQ(data.Scan.Token.Value.FloatValue(), 0.25L);
  // Resolving a constant counts as a use, and one successful lookup has been made so far.
  EXPECT_EQ(constants.Entries["RATE"].Used, 1);
  EXPECT_FALSE(data.ResolveSymbol(rsConstants, "Scratch")) << "temporary constants are hidden";

  // The debugger's program only when asked for and while a debug run exists.
  EXPECT_FALSE(data.ResolveSymbol(rsDebugger, "live"));
  data.DebugLookup = true;
  EXPECT_FALSE(data.ResolveSymbol(rsDebugger, "live"));
  TDBGState debugRun;
  // The global state now points to a local object, so the pointer has to be cleared before the
  // test ends. The debugger source needs both this pointer and DebugLookup; the two failed lookups
  // above lacked one or both.
  RunState().Debug = &debugRun;
  EXPECT_TRUE(data.ResolveSymbol(rsDebugger, "live"));
  // The symbol refers to the paused program's own slot and does not hold a copy of its value.
  EXPECT_EQ(data.Scan.Token.Value.Referred(), &paused.Slot);
  EXPECT_TRUE(data.ResolveSymbol(rsDebugger, "dup")) << "then the current table";
  RunState().Debug = nullptr;
}

// The first mention copies the library's descriptor into an entry of the program's current table:
// the pointer differs, while the parameter table and Extra carry the same content. Area was added
// after Other, so its library index is 2.
TEST(Resolution, ALibraryFunctionBecomesAReferenceOfItsOwn) {
  FakeLibrary library;
  library.Add("Other");
  FakeFunction& area = library.Add("Area", true);
  TToken param;
  param.Name = "w";
  param.Code = tcSimpleVar;
  param.SymbolClass = 1;
  area.Descriptor.Table->Add(param);
  area.Descriptor.Extra = 77; // class data comes along
  ScopedNameSources sources(&library);

  TCompData data("area + area");
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tcLocalFunction);
  EXPECT_EQ(data.Scan.Token.SymbolClass, 3);
  EXPECT_EQ(LibraryIndex(data.Scan.Token), 2);
  ASSERT_NE(data.Scan.Token.Function, nullptr);
  EXPECT_NE(data.Scan.Token.Function, &area.Descriptor);
  EXPECT_EQ(data.Scan.Token.Function->Table->Count(), 1);
  EXPECT_EQ(data.Scan.Token.Function->Extra, 77);
  EXPECT_EQ(data.CurrentTable->Count(), 1);
  EXPECT_EQ(data.Scan.Token.Function, data.CurrentTable->Item(1).Function);
  data.ScanToken();
  // Noted after the + and before the second mention. An unchanged count shows that the name was
  // found in the program's table without asking the library again.
  const int lookups = library.Lookups;
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Index, 1) << "the second mention finds the reference";
  EXPECT_EQ(library.Lookups, lookups);
  EXPECT_EQ(data.CurrentTable->Count(), 1);
}

// A name the host knows becomes a function with library index 0, which sets it apart from library
// functions, counted from 1. A name it does not know becomes a variable as usual. The host is
// asked in capitals, once for each name here.
TEST(Resolution, TheHostIsAskedForNamesNoLibraryFunctionHas) {
  FakeHost host;
  host.Known = {"SHEETVALUE"};
  TCompData data("SheetValue unknown");
  data.ExternalNames = &host;
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tcLocalFunction);
  EXPECT_EQ(LibraryIndex(data.Scan.Token), 0);
  ASSERT_NE(data.Scan.Token.Function, nullptr);
  EXPECT_EQ(data.Scan.Token.Function->Table->Count(), 1);
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tcSimpleVar);
  EXPECT_EQ(host.Asked, (std::vector<std::string>{"SHEETVALUE", "UNKNOWN"}));

  // A process-wide switch, set back at the end so that later tests can still reach their hosts.
  NameSources().StandAlone = true;
  TCompData standAlone("SheetValue");
  standAlone.ExternalNames = &host;
  standAlone.ScanToken();
  EXPECT_EQ(standAlone.Scan.Token.Code, tcSimpleVar) << "a stand-alone runner has no host";
  NameSources().StandAlone = false;
}

// The comparison ignores letter case, and the message repeats the name as the source spells it.
// The first two scans pass; the error comes when the name itself is read.
TEST(Resolution, TheOwnNameCannotBeUsed) {
  TCompData data("x + shape");
  data.OwnName = "SHAPE";
  data.ScanToken();
  data.ScanToken();
  EXPECT_EQ(MessageOf<TError>([&] { data.ScanToken(); }),
            "Symbol \"shape\" cannot be used in this code");
}

TEST(Resolution, SourcesAreTriedInTheOrderSet) {
  TCompData data;
  data.SetResolutionSources({rsStandard, rsGlobal, 0, rsCurrent});
  // A 0 in the list keeps its place, and the sources after it stay in use.
  EXPECT_EQ(data.Sources[2], 0);
  EXPECT_EQ(data.Sources[3], rsCurrent);
  // Twelve values for ten places: the tenth is the second 2, and the last two are dropped.
  data.SetResolutionSources({1, 2, 3, 4, 5, 7, 9, 10, 1, 2, 3, 4});
  EXPECT_EQ(data.Sources[9], 2) << "at most ten";
  // Only the standard symbols: a form definition knows nothing else.
  TCompData form("abs dup");
  form.SetResolutionSources({rsStandard});
  TToken dup;
  dup.Name = "dup";
  dup.Code = tcFile;
  form.GlobalTable->Add(dup);
  form.ScanToken();
  EXPECT_EQ(form.Scan.Token.Code, 242);
  // The table already holds a dup, but the global source is not in the list, so the lookup misses
  // it and a second entry of that name is declared.
  form.ScanToken();
  EXPECT_EQ(form.Scan.Token.Code, tcSimpleVar);
  EXPECT_EQ(form.GlobalTable->Count(), 2);
}

// The three push calls leave constants on the operand stack in call order, with their values
// readable at once and the integer kept as an integer.
TEST(Resolution, ConstantsPushedForFoldingEmitNoCode) {
  TCompData data;
  data.PushStringConstant("abc");
  data.PushIntConstant(-7);
  data.PushFloatConstant(2.5L);
  ASSERT_EQ(data.OperandStack.size(), 3u);
  for (const TToken& t : data.OperandStack)
    EXPECT_EQ(t.Code, tcConstant);
  EXPECT_EQ(data.OperandStack[0].Value.GetString(), "abc");
  EXPECT_EQ(data.OperandStack[1].Value.Kind, vkInt);
  EXPECT_EQ(data.OperandStack[1].Value.IntValue(), -7);
  EXPECT_EQ(data.OperandStack[2].Value.FloatValue(), 2.5L);
  EXPECT_EQ(data.Word(7).Code, 24);
  EXPECT_EQ(data.TempToken.Code, tcTempRegister);
}

// Character positions count from 1 here, and a position outside the text reads as 26 on either
// side. The same byte inside a text is a syntax error, so the value alone does not prove that the
// text has ended.
TEST(Lexer, CharAtReadsTheEndMarkerBeyondTheText) {
  TCompData data("ab");
  EXPECT_EQ(data.CharAt(1), 'a');
  EXPECT_EQ(data.CharAt(2), 'b');
  EXPECT_EQ(data.CharAt(3), 26);
  EXPECT_EQ(data.CharAt(0), 26);
}

// Scanning again at the end returns the same token at the same place, so a caller may read once
// too often without harm. The position is 3, the full length, because the trailing blanks are
// skipped first.
TEST(Lexer, TheEndOfTextStaysPut) {
  TCompData data("a  ");
  data.ScanToken();
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tkEndOfText);
  const int32_t position = data.TextPosition();
  data.ScanToken();
  EXPECT_EQ(data.Scan.Token.Code, tkEndOfText);
  EXPECT_EQ(data.TextPosition(), position);
  EXPECT_EQ(position, 3);
}

} // namespace
