// Source text through the compile and run entry points: expressions,
// folding, statements, assignments, built-ins and the error positions.
#include <gtest/gtest.h>

#include "compiler/Uexpr.h"
#include "runtime/disassembler.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class CompileRun : public test::SourceRunTest {};

TEST_F(CompileRun, EvaluatesExpressions) {
  const Case cases[] = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"2 ^ 10", "1024"},
      {"-2 ^ 2", "4"},
      {"7 % 3", "1"},
      {"-7 % 3", "-1"},
      {"10 - 2 - 3", "5"},
      {"100 +% 10", "110"},
      {"'ab' & 'cd' & 1", "abcd1"},
      {"1K + 1m", "1000.001"},
      {"$FF && 15", "15"},
      {"1 << 4", "16"},
      {"!!0", "4294967295"},
      {"1 < 2", "1"},
      {"1 < 2 < 3", "1"},
      {"'abc' LS 'abd'", "1"},
      {"2 = 2.0", "1"},
      {"0 OR 0 OR 1", "1"},
      {"0 OR 0 OR 0", "0"},
      {"1 AND 1 AND 0", "0"},
      {"1 AND 2", "1"},
      {"NOT 0", "1"},
      {"NOT 5", "0"},
      {"x := 5; x * 2", "10"},
      {"x := 5; x += 3; x", "8"},
      {"x := 5; x++; x++; x--; x", "6"},
      {"s := 'a'; s &= 'b'; s", "ab"},
      {"s := 1; s &= 2; s", "12"},
      {"3 > 2 > 1", "0"}, // comparisons are never folded away
      {"x := 3; x > 2 > 1", "0"},
      {"(3.14159 : '8.2R') & '|'", "    3.14|"},
      {"x := 'abc'; (x : '6C*')", "*abc**"},
      {"(1234567 : '10,') & '|'", "1,234,567 |"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, -1) << c.Source << ": " << outcome.Text.str();
  }
}

TEST_F(CompileRun, BuiltInFunctions) {
  const Case cases[] = {
      {"SQRT(16)", "4"},
      {"ABS(-3)", "3"},
      {"INT(-2.7)", "-2"},
      {"FRAC(2.5)", "0.5"},
      {"LOG(1000)", "3"},
      {"LOG(8, 2)", "3"},
      {"ROUND(1.25, 1)", "1.3"},
      {"ROUND(2.5, 0)", "3"},
      {"ROUND(-2.5, 0)", "-2"},
      {"ROUND(-2.7, 0)", "-3"},
      {"RGB(1, 2, 3)", "197121"},
      {"QIF(1 > 2, 'yes', 'no')", "no"},
      {"QIF(2 > 1, 'yes', 'no')", "yes"},
      {"SUM(1, 2, 3)", "6"},
      {"MAX(3, 9, 2)", "9"},
      {"MIN(3, 9, 2)", "2"},
      {"AVRG(1, 2, 3)", "2"},
      {"SIN(90)", "1"},
      {"CHR(65) & ASC('a')", "A97"},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
  }
}

TEST_F(CompileRun, ControlStatements) {
  const Case cases[] = {
      {"s := 0; for(i, 1, 10); s := s + i; end; s", "55"},
      {"s := 0; for(i, 10, 1, -2); s := s + i; end; s", "30"},
      {"i := 0; while(i < 5); i := i + 1; end; i", "5"},
      {"i := 0; repeat i := i + 1; until(i >= 3); i", "3"},
      {"x := 2; if(x = 1); r := 'one'; elseif(x = 2); r := 'two'; else r := 'many'; end; r", "two"},
      {"x := 7; if(x = 1); r := 'one'; else r := 'other'; end; r", "other"},
      {"s := 0; for(i, 1, 10); if(i = 4); break; end; s := s + i; end; s", "6"},
      {"s := 0; for(i, 1, 5); if(i = 3); continue; end; s := s + i; end; s", "12"},
      {"for(i, 1, 3); for(j, 1, 3); if(j = 2); breakall; end; end; end; i * 10 + j", "12"},
      {"exit(42); 7", "42"},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, -1) << c.Source << ": " << outcome.Text.str();
  }
}

TEST_F(CompileRun, LineEndsDoNotChangeLinesOrPositions) {
  for (const char* eol : {"\r", "\r\n", "\n"}) {
    std::string source = std::string("x := 1;") + eol + "y := 2;" + eol + "error('stop')";
    TRunOutcome outcome = Evaluate(source);
    EXPECT_EQ(outcome.Text, "(RT) stop - Line 3") << static_cast<int>(eol[0]);
    EXPECT_EQ(outcome.ErrorPosition, 16) << static_cast<int>(eol[0]);
  }
}

TEST_F(CompileRun, ErrorsComeBackWithTheirPositions) {
  struct ErrorCase {
    const char* Source;
    const char* Message;
    int32_t Position;
  };
  const ErrorCase cases[] = {
      {"y + 1", "Variable used before initialization(y)", 0},
      {"x := 1;\r1/0", "Floating point division by zero", 9},
      {"2 ^ 3 ^ 2", "expected ( ; )", 6},
      {"ASC('')", "No character to convert", 6},
      {"break", "BREAK/BREAKALL/CONTINUE can be used only inside loops", 0},
      {"x := 1;\rerror('bad ', x)", "(RT) bad 1 - Line 2", 8},
      {"(1 + ", "Syntax error", 5},
      {"x := 1;\r2 + 1/0", "Floating point division by zero", 13}, // at the operator
      {"'a' + 1", "Invalid numeric format (a)", 4},
      {"x := 1; -(1e4932 * 10)", "Floating point overflow", 17},
      {"5; ELSE garbage (", "Syntax error", 3},
      {"x := 5; x : '0.0'", "expected ( ; )", 10}, // the format form needs parentheses
      {"x := 'z'; (x : '.2')", "(RT) 'z' is not a valid floating point value - Line 1", 0},
      // A program whose first instruction is a jump on a constant: jumps
      // carry no line entry, so the error takes the first entry's line and
      // position (here the IF's body, on the IF's line).
      {"IF('abc'); 1; end", "(RT) Invalid numeric format (abc) - Line 1", 11},
      {"\r\rQIF('abc', 1, 2)", "(RT) Invalid numeric format (abc) - Line 3", 2},
  };
  for (const ErrorCase& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Message) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, c.Position) << c.Source;
  }
}

// The scanner's quick paths through whole programs: names read as views
// of the source (plain, backquoted with blanks, new ones declared, ones the
// look-ahead only peeks at, members), and number literals of every
// notation where a plain decimal ends at an operator, a blank, a point or
// the end, or goes on into an exponent or a suffix.
TEST_F(CompileRun, ScannedNamesAndNumbersCompileAsWritten) {
  const Case cases[] = {
      {"abc := 2; ABC * 3", "6"},
      {"` my value ` := 4; `my value`", "4"},
      {"a1 := 1.5; a1*2", "3"},
      {"a := [1, 2]; a(2) := 7; a(2)", "7"},
      {"x := 2.5;x", "2.5"},
      {"1.5e2", "150"},
      {"1.5E+2 + 1e-2", "150.01"},
      {"2.5K", "2500"},
      {"1.5MEG", "1500000"},
      {"4%", "0.04"},
      {"$1F + #11", "34"},
      {"-5 + 2", "-3"},
      {"0.000000000000000000000000000001 * 1e30", "1"},
      {"123456789012345678 - 123456789012345677", "1"},
      {"12345678901234567890123 / 1e22", "1.23456789012346"},
      {"10 / 4", "2.5"},
      {"FUNCTION Twice(v); EXIT(v * 2); END; Twice(1.25)", "2.5"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // Where a literal stops (a blank, a second point, a letter that is no
  // suffix) and literals that are no numbers stay errors where they were.
  const std::string huge = "1" + std::string(5000, '0');
  struct ErrorCase {
    std::string Source, Message;
    int32_t Position;
  };
  const ErrorCase errors[] = {
      {"3 m", "expected ( ; )", 2},
      {"2.5.3", "expected ( ; )", 3},
      {"x := 3k; x", "expected ( ; )", 6},
      {"x := 5.;", "Invalid numeric format", 5},
      {"1.2e", "Invalid numeric format", 0},
      {"x := .5", "Syntax error", 5},
      {"x := 1e4933;", "'1e4933' is not a valid floating point value", 5},
      {"x := " + huge + ";", "'" + huge.substr(0, 60) + "...' is not a valid floating point value",
       5},
  };
  for (const ErrorCase& e : errors) {
    TRunOutcome outcome = Evaluate(e.Source);
    EXPECT_EQ(outcome.Text, e.Message) << e.Source;
    EXPECT_EQ(outcome.ErrorPosition, e.Position) << e.Source;
  }
}

// A whole arithmetic expression keeps a countdown of its own in its
// program word while it runs (how long it stays off the whole numbers
// after it left them); the listing shows the program as compiled.
TEST_F(CompileRun, AnExpressionsListingIsTheSameAfterItRan) {
  TCodes* code = CompileCode("s := 0; for(i, 1, 4); s := s + i * 2 - i / 2; end; s", "", 0, false,
                             false, {}, 0, nullptr);
  const std::string before = Disassemble(*code);
  EXPECT_NE(before.find("opCALC"), std::string::npos) << before;
  EXPECT_EQ(code->RunToText(nullptr, 0, 0).str(), "15");
  EXPECT_EQ(Disassemble(*code), before);
  TCodes::Dispose(code);
}

TEST_F(CompileRun, ConstantsFoldWithoutCode) {
  TCodes* code = CompileCode("2 * 3 + 4", "", 0, false, false, {}, 0, nullptr);
  EXPECT_EQ(Disassemble(*code), "0000 opRESULT C0\n0002 opEND\n");
  EXPECT_EQ(code->Constants[0].GetString(), "10");
  TCodes::Dispose(code);

  code = CompileCode("x := 1; x + 2 * 3", "", 0, false, false, {}, 0, nullptr);
  std::string listing = Disassemble(*code);
  EXPECT_NE(listing.find("opADD R0, C1, T0"), std::string::npos) << listing;
  EXPECT_EQ(code->Constants[1].GetString(), "6");
  TCodes::Dispose(code);
}

TEST_F(CompileRun, DeepNestingIsRefusedNotOverflowed) {
  std::string parentheses = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(Evaluate(parentheses).Text, "Nesting too deep");
  std::string blocks;
  for (int i = 0; i < 50000; ++i)
    blocks += "if(1); ";
  EXPECT_EQ(Evaluate(blocks + "1").Text, "Nesting too deep");
  std::string fine = std::string(100, '(') + "1" + std::string(100, ')');
  EXPECT_EQ(Evaluate(fine).Text, "1");
}

TEST_F(CompileRun, EveryInstructionHasItsOperandCount) {
  // Several word operands in one instruction stay distinct (the step loop
  // carries a jump target and a frame offset).
  TCodes* code = CompileCode("s := 0; for(i, 10, 1, -2); s := s + i; end; s", "", 0, false, false,
                             {}, 0, nullptr);
  std::string listing = Disassemble(*code);
  EXPECT_NE(listing.find("opFORNEXT R1, @"), std::string::npos) << listing;
  TCodes::Dispose(code);
  EXPECT_EQ(Evaluate("s := 0; for(i, 10, 1, -2); s := s + i; end; s").Text, "30");
}

TEST_F(CompileRun, EmptySourceCompilesNothing) {
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun("", "Scratchpad", nullptr, 0, nullptr, true, code);
  EXPECT_EQ(outcome.Text, "");
  EXPECT_EQ(outcome.ErrorPosition, -1);
  EXPECT_EQ(code, nullptr);
}

TEST_F(CompileRun, AStoredProgramIsReusedUnchanged) {
  TCodes* code = nullptr;
  EXPECT_EQ(CompileAndRun("1 + 1", "", nullptr, 0, nullptr, true, code).Text, "2");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(CompileAndRun("5 + 5", "", nullptr, 0, nullptr, true, code).Text, "2");
  TCodes::Dispose(code);
}

TEST_F(CompileRun, ParametersOfARun) {
  TVar values[2] = {TVar::FromInt(3), TVar::FromString("4")};
  TCodes* code = nullptr;
  const char* source = "extern(a, b = 10); a * b";
  EXPECT_EQ(RunCodeWithParams(source, code, 2, values, 0, nullptr).Text, "12");
  EXPECT_EQ(RunCodeWithParams(source, code, 1, values, 0, nullptr).Text, "30")
      << "the second parameter keeps its declared start value";
  TCodes::Dispose(code);
  EXPECT_EQ(RunCodeWithParamArray("extern(a); a & '!'", 1, values, 0, nullptr).Text, "3!");
  EXPECT_EQ(Evaluate("extern(a); a").Text, "External parameters not permited");
}

TEST_F(CompileRun, ExpressionParametersByAssignment) {
  // In an expression a variable updated before it is assigned is its
  // parameter; in a program it is an error.
  TCodes* code = CompileCode("extern(a); t += a; t", "", 1, false, false, {}, 0, nullptr);
  int parameters = 0;
  for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
    if (code->Tokens->Item(i).SymbolClass == kParameterClass) ++parameters;
  EXPECT_EQ(parameters, 2);
  TCodes::Dispose(code);
  EXPECT_EQ(Evaluate("t += 1; t").Text, "Variable used before initialization(t)");
  EXPECT_THROW(CompileCode("1 + 2", "", 1, false, false, {}, 0, nullptr), TError)
      << "Expression with no variables";
}

} // namespace

namespace {

struct HookCounts {
  int Begin = 0, End = 0, Disarm = 0, Output = 0;
};
HookCounts counts;

TEST_F(CompileRun, EntryPointsUseTheInstalledHooks) {
  counts = {};
  TEntryPointHooks saved = HostHooks().EntryPoints;
  HostHooks().EntryPoints.BeginBusy = [] { ++counts.Begin; };
  HostHooks().EntryPoints.EndBusy = [] { ++counts.End; };
  HostHooks().EntryPoints.DisarmBreakpoints = [](TCodes&) { ++counts.Disarm; };
  HostHooks().EntryPoints.DefaultOutput = []() -> intptr_t {
    ++counts.Output;
    return 0;
  };
  EXPECT_EQ(Evaluate("1 +").ErrorPosition, 3);
  EXPECT_EQ(Evaluate("6 * 7").Text, "42");
  HostHooks().EntryPoints = saved;
  EXPECT_EQ(counts.Begin, 2);
  EXPECT_EQ(counts.End, 2) << "the busy cursor is reset after a failure too";
  EXPECT_EQ(counts.Disarm, 1) << "only a compiled program is disarmed before it runs";
  EXPECT_EQ(counts.Output, 2);
}

} // namespace
