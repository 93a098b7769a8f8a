// The executor's fast paths against the general routines they stand in
// for, on many random operands: whole and fractional floats, 32-bit
// integers, zeros of both signs, values at the edges of the integer ranges,
// huge values, infinities and NaNs. A run must give the same value, to the
// bit, or the same error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "platform/floattext.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/ops_math.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

class TRandomValues {
public:
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // A value of one of the kinds the fast paths tell apart.
  TVar Value() {
    const uint64_t r = Next();
    const auto small = static_cast<int64_t>(Next() % 2001) - 1000;
    switch (r % 12) {
    case 0: return TVar::FromInt(static_cast<int32_t>(Next()));
    case 1: return TVar::FromInt(static_cast<int32_t>(small));
    case 2: return TVar::FromFloat(static_cast<long double>(small));
    case 3: return TVar::FromFloat(static_cast<long double>(static_cast<int64_t>(Next())));
    case 4: return TVar::FromFloat(std::ldexp(static_cast<long double>(small) + 0.5L, static_cast<int>(Next() % 70)));
    case 5: {
      // Near a power of two: the edges of 31, 32, 53, 62, 63 and 64 bits.
      static const int powers[] = {31, 32, 53, 62, 63, 64};
      const long double edge = std::ldexp(1.0L, powers[Next() % 6]);
      return TVar::FromFloat((Next() % 2 ? -edge : edge) + static_cast<long double>(small % 3));
    }
    case 6: return TVar::FromFloat(static_cast<long double>(small) / 7);
    case 7: return TVar::FromFloat(Next() % 2 ? 0.0L : -0.0L);
    case 8: return TVar::FromFloat(std::ldexp(static_cast<long double>(Next()), static_cast<int>(Next() % 200) - 100));
    case 9: {
      static const long double specials[] = {INFINITY, -INFINITY, NAN, LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN};
      return TVar::FromFloat(specials[Next() % 6]);
    }
    case 10: return TVar::FromInt(Next() % 2 ? 0 : -1);
    default: return TVar::FromFloat(static_cast<long double>(small) * 0.25L);
    }
  }

private:
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// The remainder as the general routine computes it: the truncated
// operands, an integer remainder below 2^63 and the quotient route above.
long double GeneralRemainder(long double a, long double b) {
  constexpr long double kLimit = 9223372036854775807.0L;
  if (std::fabs(a) < kLimit && std::fabs(b) < kLimit) {
    const auto x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
    if (y != 0 && y != -1) return static_cast<long double>(x % y);
  }
  const long double ta = std::trunc(a), tb = std::trunc(b);
  const long double quotient = ApplyOperator(opDIV, ta, tb);
  const long double r = ta - std::trunc(quotient) * tb;
  return IsFiniteFloat(r) ? r : CheckFloatResult(opMOD, a, b, r);
}

// The value of `op` as the general routines give it, as a float's bits or
// an error text.
std::string Expected(int op, long double a, long double b) {
  try {
    const long double r = op == opMOD ? GeneralRemainder(a, b) : ApplyOperator(op, a, b);
    return FloatToText(r, 18).str() + (std::signbit(r) ? " -" : " +");
  } catch (const Exception& e) {
    return e.what();
  }
}

// A compiled program with two EXTERN parameters, run on values.
class TTwoParameterProgram {
public:
  explicit TTwoParameterProgram(const char* source)
      : code_(CompileCode(source, "P", 16, false, false, {}, 0, nullptr)) {
    for (int32_t i = 1; i <= code_->Tokens->Count(); ++i)
      if (code_->Tokens->Item(i).SymbolClass == kParameterClass) parameters_.push_back(&code_->Tokens->Item(i));
  }
  ~TTwoParameterProgram() { TCodes::Dispose(code_); }

  std::string Run(const TVar& a, const TVar& b) {
    parameters_[0]->Operand = a;
    parameters_[1]->Operand = b;
    TVar result;
    std::string text;
    try {
      code_->Run(nullptr, 0, 0, result);
      if (result.Kind != vkFloat) return "not a float: " + result.GetString().str();
      const long double r = result.FloatValue();
      text = FloatToText(r, 18).str() + (std::signbit(r) ? " -" : " +");
    } catch (const Exception& e) {
      text = e.what();
      // The run's own prefix and line.
      if (text.rfind("(RT) ", 0) == 0) text = text.substr(5);
      if (size_t line = text.rfind(" - Line "); line != std::string::npos) text.resize(line);
    }
    result.Clear();
    VMStack.Reset();
    return text;
  }

private:
  TCodes* code_;
  std::vector<TToken*> parameters_;
};

long double AsFloat(const TVar& v) { return v.Kind == vkInt ? v.IntValue() : v.FloatValue(); }

TEST(FastPathsRandom, ArithmeticAgreesWithTheGeneralRoutines) {
  struct TCase {
    int Op;
    const char* Symbol;
  };
  const TCase operators[] = {{opADD, "+"}, {opSUB, "-"}, {opMUL, "*"}, {opDIV, "/"}, {opMOD, "%"}};
  for (const TCase& c : operators) {
    // A temporary result, a result written straight into a variable, into
    // a variable that held a structure, into a function's local, and an
    // argument.
    const std::string forms[] = {
        std::string("extern(a, b); a ") + c.Symbol + " b",
        std::string("extern(a, b); s := 0; s := a ") + c.Symbol + " b; s",
        std::string("extern(a, b); s.x := 1; s := a ") + c.Symbol + " b; s",
        std::string("extern(a, b); function f(x, y); r := 0; r := x ") + c.Symbol + " y; r; end; f(a, b)",
        // An argument: pushed as it is computed.
        std::string("extern(a, b); function g(x); x; end; g(a ") + c.Symbol + " b)",
    };
    for (const std::string& form : forms) {
      TTwoParameterProgram program(form.c_str());
      TRandomValues random;
      int mismatches = 0;
      for (int i = 0; i < 20000 && mismatches < 5; ++i) {
        const TVar a = random.Value(), b = random.Value();
        const std::string expected = Expected(c.Op, AsFloat(a), AsFloat(b));
        const std::string actual = program.Run(a, b);
        if (actual != expected) {
          ++mismatches;
          ADD_FAILURE() << form << " with a = " << FloatToText(AsFloat(a), 18).str()
                        << (a.Kind == vkInt ? " (integer)" : "") << ", b = " << FloatToText(AsFloat(b), 18).str()
                        << (b.Kind == vkInt ? " (integer)" : "") << ": " << actual << ", expected " << expected;
        }
      }
    }
  }
}

// A comparison tested by IF or WHILE runs fused with its jump; the
// relation must come out as the comparison alone gives it, for numbers,
// NaNs and texts alike.
TEST(FastPathsRandom, FusedComparisonsAgreeWithTheComparisons) {
  const char* relations[] = {"=", "<", ">", "<=", ">=", "<>"};
  for (const char* relation : relations) {
    const std::string plain = std::string("extern(a, b); 0 + (a ") + relation + " b)";
    const std::string fused =
        std::string("extern(a, b); r := 0; if (a ") + relation + " b); r := 1; end; r + 0";
    // OR tests the comparison with a jump when it holds.
    const std::string fusedOr =
        std::string("extern(a, b); r := 0; if (a ") + relation + " b or 0); r := 1; end; r + 0";
    TTwoParameterProgram reference(plain.c_str()), program(fused.c_str()), orProgram(fusedOr.c_str());
    TRandomValues random;
    for (int i = 0; i < 20000; ++i) {
      TVar a = random.Value(), b = random.Value();
      if (i % 10 == 0) a = TVar::FromString(i % 20 == 0 ? "12" : "abc");
      const std::string expected = reference.Run(a, b);
      ASSERT_EQ(program.Run(a, b), expected)
          << relation << " with a = " << a.GetString().str() << ", b = " << b.GetString().str();
      ASSERT_EQ(orProgram.Run(a, b), expected)
          << relation << " or 0 with a = " << a.GetString().str() << ", b = " << b.GetString().str();
    }
  }
}

// A statement that starts with a fused comparison: a breakpoint there stops
// on every pass and the run resumes with the fused instruction, also once
// the breakpoint is gone.
TEST(FastPathsRandom, ABreakpointOnAFusedComparisonStopsAndResumes) {
  static int breaks;
  static std::vector<int32_t> lines;
  breaks = 0;
  lines.clear();
  TDBGState state;
  RunState().Debug = &state;
  TCodes* code = CompileCode("i := 0; n := 0;\nwhile (i < 5);\nif (i < 3);\nn := n + 1;\nend;\ni := i + 1;\nend;\nn",
                             "P", 0, false, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(3, false, true);
  EnterBreakHook = [](TCodes& c) {
    int32_t line = 0, position = 0;
    c.GetSourcePos(line, position);
    lines.push_back(line);
    // The fourth stop takes the breakpoint away: the rest runs freely.
    if (++breaks == 4) c.DebugInfo->SetBreakpoint(3, false, false);
  };
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "3");
  EXPECT_EQ(breaks, 4);
  EXPECT_EQ(lines, (std::vector<int32_t>{3, 3, 3, 3}));
  EnterBreakHook = nullptr;
  RunState().Debug = nullptr;
  TCodes::Dispose(code);
  VMStack.Reset();
}

// Statements that start with an instruction of the executor's own (an
// argument pushed by its arithmetic, a function's closing return): a
// breakpoint on each stops and the run goes on with that instruction.
TEST(FastPathsRandom, BreakpointsOnFusedArgumentsAndOnAFunctionsEndStopAndResume) {
  static std::vector<int32_t> lines;
  lines.clear();
  TDBGState state;
  RunState().Debug = &state;
  TCodes* code = CompileCode("function f(x);\nx * 10;\nend;\na := 2;\nf(a + 3) + f(a - 1)",
                             "P", 0, false, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(3, false, true);
  code->DebugInfo->SetBreakpoint(5, false, true);
  EnterBreakHook = [](TCodes& c) {
    int32_t line = 0, position = 0;
    c.GetSourcePos(line, position);
    lines.push_back(line);
  };
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "60");
  EXPECT_EQ(lines, (std::vector<int32_t>{5, 3, 3}));
  EnterBreakHook = nullptr;
  RunState().Debug = nullptr;
  TCodes::Dispose(code);
  VMStack.Reset();
}

// `s := s & x` appends in place; it must give what joining into another
// variable and copying back gives, errors included, for every kind of value
// on either side, in a program and in a function's local.
TEST(FastPathsRandom, AppendingToTheVariableItselfAgreesWithAJoinAndACopy) {
  const char* values[] = {"'abc'", "''", "12", "2.5", "-0", "[1, 2]", "q", "'x' & 7"};
  for (const char* first : values) {
    for (const char* second : values) {
      const std::string setup = std::string("q.f := 1; ") +
                                (first[0] == '[' || first[0] == 'q' ? "SET s := " : "s := ") + first +
                                "; " + (second[0] == '[' || second[0] == 'q' ? "SET x := " : "x := ") +
                                second + "; ";
      const std::string forms[][2] = {
          {setup + "s := s & x; s := s & s; s", setup + "t := s & x; s := t; t := s & s; s := t; s"},
          {"function f(a, b); " + setup + "a := s; a := a & b; a; end; f(0, 'z')",
           "function f(a, b); " + setup + "a := s; t := a & b; a := t; a; end; f(0, 'z')"},
      };
      for (const auto& [fused, reference] : forms) {
        TRunOutcome a = EvaluateExpressionText(fused, nullptr, 0);
        VMStack.Reset();
        TRunOutcome b = EvaluateExpressionText(reference, nullptr, 0);
        VMStack.Reset();
        EXPECT_EQ(a.Text, b.Text) << fused;
        EXPECT_EQ(a.ErrorPosition >= 0, b.ErrorPosition >= 0) << fused;
      }
    }
  }
}

TEST(FastPathsRandom, RoundingToA32BitIntegerAgreesWithTheGeneralRoutine) {
  TRandomValues random;
  for (int i = 0; i < 1000000; ++i) {
    const long double x = AsFloat(random.Value());
    ASSERT_EQ(RoundToInt32(x), RoundToInt32Slow(x)) << FloatToText(x, 18).str();
  }
}

TEST(FastPathsRandom, WholeNumbersAreRecognisedExactly) {
  TRandomValues random;
  for (int i = 0; i < 1000000; ++i) {
    const long double x = AsFloat(random.Value());
    int64_t whole = 0;
    const bool expected = std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < 9223372036854775808.0L;
    ASSERT_EQ(WholeInt64(x, whole), expected) << FloatToText(x, 18).str();
    if (expected) {
      ASSERT_EQ(static_cast<long double>(whole), x) << FloatToText(x, 18).str();
    }
  }
}

} // namespace

// Conditions made of AND, OR, NOT, parentheses and comparisons, tested by
// IF, ELSEIF, WHILE, REPEAT, QIF and SELECT in a program and in a function:
// the tests jump where the statement goes instead of building 1 or 0 first.
// Each must choose as testing the value kept in a variable does, and fail
// with the same message where an operand cannot be tested.
TEST(FastPathsRandom, ConditionsTestedDirectlyChooseAsTheirValueDoes) {
  TRandomValues random;
  const char* atoms[] = {"a < b", "a = 1", "b <> c", "c >= a", "d", "a", "0", "1", "b > 1", "d <= c"};
  std::function<std::string(int)> condition = [&](int depth) -> std::string {
    const uint64_t r = random.Next();
    if (depth == 0 || r % 5 == 0) return atoms[random.Next() % 10];
    switch (r % 4) {
    case 0: return condition(depth - 1) + " and " + condition(depth - 1);
    case 1: return condition(depth - 1) + " or " + condition(depth - 1);
    case 2: return "not (" + condition(depth - 1) + ")";
    default:
      return "(" + condition(depth - 1) + (r % 8 < 4 ? " or " : " and ") + condition(depth - 1) +
             ") " + (r % 3 ? "and " : "or ") + condition(depth - 1);
    }
  };
  const char* values[] = {"0", "1", "2", "-1", "0.5", "'x'", "'1'"};
  for (int round = 0; round < 400; ++round) {
    const std::string e = condition(3);
    std::string setup;
    for (const char* name : {"a", "b", "c", "d"})
      setup += std::string(name) + " := " + values[random.Next() % (round % 4 ? 5 : 7)] + "; ";
    const std::string reference = setup + "v := " + e + "; if (v); r := 1; else r := 2; end; r";
    const std::string forms[] = {
        setup + "if (" + e + "); r := 1; else r := 2; end; r",
        setup + "if (0); r := 0; elseif (" + e + "); r := 1; else r := 2; end; r",
        setup + "r := 2; while (" + e + "); r := 1; break; end; r",
        setup + "r := 0; repeat; r := r + 1; if (r > 1); break; end; until (" + e + "); r",
        setup + "qif(" + e + ", 1, 2)",
        setup + "select case (" + e + "); r := 1; else r := 2; end; r",
        "function f(a, b, c, d); if (" + e + "); r := 1; else r := 2; end; r; end; " + setup +
            "f(a, b, c, d)",
        "function g(a, b, c, d); r := 0; while (not (" + e + ") and r < 1); r := r + 1; end; r; end; " +
            setup + "1 + g(a, b, c, d)",
    };
    TRunOutcome expected = EvaluateExpressionText(reference, nullptr, 0);
    VMStack.Reset();
    for (const std::string& form : forms) {
      TRunOutcome got = EvaluateExpressionText(form, nullptr, 0);
      VMStack.Reset();
      const std::string gotText = got.Text.str(), expectedText = expected.Text.str();
      ASSERT_EQ(got.Failed(), expected.Failed()) << form << "\n" << gotText;
      if (expected.Failed()) {
        // The message without its line: the statements differ.
        auto message = [](const std::string& t) { return t.substr(0, t.find(" - Line")); };
        EXPECT_EQ(message(gotText), message(expectedText)) << form;
      } else {
        ASSERT_EQ(gotText, expectedText) << form;
      }
    }
  }
}
