// The executor's fast paths against the general routines they stand in
// for, on many random operands: whole and fractional floats, 32-bit
// integers, zeros of both signs, values at the edges of the integer ranges,
// huge values, infinities and NaNs. A run must give the same value, to the
// bit, or the same error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compdata.h"
#include "compiler/compile.h"
#include "platform/floattext.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/handler_table.h"
#include "runtime/run_state.h"
#include "runtime/ops_math.h"
#include "runtime/vmstack.h"
#include "tests/support/random_bits.h"

using namespace torvan;

namespace {

class TRandomValues : public test::TRandomBits {
 public:
  // A value of one of the kinds the fast paths tell apart.
  TVar Value() {
    const uint64_t r = Next();
    const auto small = static_cast<int64_t>(Next() % 2001) - 1000;
    switch (r % 12) {
    case 0: return TVar::FromInt(static_cast<int32_t>(Next()));
    case 1: return TVar::FromInt(static_cast<int32_t>(small));
    case 2: return TVar::FromFloat(static_cast<long double>(small));
    case 3: return TVar::FromFloat(static_cast<long double>(static_cast<int64_t>(Next())));
    case 4:
      return TVar::FromFloat(
          std::ldexp(static_cast<long double>(small) + 0.5L, static_cast<int>(Next() % 70)));
    case 5: {
      // Near a power of two: the edges of 31, 32, 53, 62, 63 and 64 bits.
      static const int powers[] = {31, 32, 53, 62, 63, 64};
      const long double edge = std::ldexp(1.0L, powers[Next() % 6]);
      return TVar::FromFloat((Next() % 2 ? -edge : edge) + static_cast<long double>(small % 3));
    }
    case 6: return TVar::FromFloat(static_cast<long double>(small) / 7);
    case 7: return TVar::FromFloat(Next() % 2 ? 0.0L : -0.0L);
    case 8:
      return TVar::FromFloat(
          std::ldexp(static_cast<long double>(Next()), static_cast<int>(Next() % 200) - 100));
    case 9: {
      static const long double specials[] = {INFINITY, -INFINITY, NAN,
                                             LDBL_MAX, LDBL_MIN,  LDBL_TRUE_MIN};
      return TVar::FromFloat(specials[Next() % 6]);
    }
    case 10: return TVar::FromInt(Next() % 2 ? 0 : -1);
    default: return TVar::FromFloat(static_cast<long double>(small) * 0.25L);
    }
  }

  // An expression of `size` operators over the leaves and the constants
  // (one leaf in four a constant), a right operand in brackets now and
  // then; `pick` chooses each operator: 0 to 4 for + - * / %.
  std::string Expression(int size, const std::vector<std::string>& leaves,
                         const std::vector<std::string>& constants,
                         const std::function<int()>& pick) {
    static const char* const operators[] = {" + ", " - ", " * ", " / ", " % "};
    if (size == 0)
      return Next() % 4 == 0 ? constants[Next() % constants.size()]
                             : leaves[Next() % leaves.size()];
    const int left = static_cast<int>(Next() % static_cast<uint64_t>(size));
    std::string l = Expression(left, leaves, constants, pick);
    std::string r = Expression(size - 1 - left, leaves, constants, pick);
    if (Next() % 3 == 0) r = "(" + r + ")";
    return l + operators[pick()] + r;
  }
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
      if (code_->Tokens->Item(i).SymbolClass == kParameterClass)
        parameters_.push_back(&code_->Tokens->Item(i));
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

  // Whether an instruction of `opcode` starts somewhere in the code.
  bool Holds(int opcode) const {
    return Any([&](int op, const TCodeCell*) { return op == opcode; });
  }
  // Whether an opCALC makes the comparison and jump after it as well.
  bool CalcMakesItsTest() const {
    return Any([](int op, const TCodeCell* cell) {
      return op == opCALC && (static_cast<uint64_t>(cell[1]) >> kCalcTestShift) != 0;
    });
  }

  // Clears every opCALC's countdown, so that its next run tries the whole
  // numbers first; the number of countdowns that were running.
  int ResetCalcCountdowns() {
    int running = 0;
    Any([&](int op, const TCodeCell* cell) {
      if (op == opCALC && (static_cast<uint64_t>(cell[1]) & kCalcRetryMask)) {
        ++running;
        const_cast<TCodeCell*>(cell)[1] &= ~static_cast<TCodeCell>(kCalcRetryMask);
      }
      return false;
    });
    return running;
  }

 private:
  // Whether `holds` is true of an instruction of the code.
  template <typename F> bool Any(F holds) const {
    for (int32_t at = 0; at < code_->CodeSize();) {
      const intptr_t handler = *code_->CodeAt(at);
      int op = 1;
      while (op <= kOpcodeCount && HandlerTable()[op] != handler)
        ++op;
      if (op > kOpcodeCount) return false;
      if (holds(op, code_->CodeAt(at))) return true;
      at += 1 + OperandCount(op);
    }
    return false;
  }

  TCodes* code_;
  std::vector<TToken*> parameters_;
};

// Compiles with opCALC or without it while it lives.
struct TArithmeticFusionScope {
  explicit TArithmeticFusionScope(bool on) : before(TCompData::ArithmeticFusion()) {
    TCompData::ArithmeticFusion() = on;
  }
  ~TArithmeticFusionScope() { TCompData::ArithmeticFusion() = before; }
  bool before;
};

// The program compiled with opCALC (programs[1]) and without it
// (programs[0]); the two compile errors, which must be the same (two
// constants meeting fold while compiling, faults included).
std::pair<std::string, std::string>
CompileBoth(const std::string& form, std::unique_ptr<TTwoParameterProgram> (&programs)[2]) {
  std::string compileError[2];
  for (int on = 0; on < 2; ++on) {
    TArithmeticFusionScope fusion(on == 1);
    try {
      programs[on] = std::make_unique<TTwoParameterProgram>(form.c_str());
    } catch (const Exception& e) {
      compileError[on] = e.what();
    }
  }
  return {compileError[0], compileError[1]};
}

long double AsFloat(const TVar& v) {
  return v.Kind == vkInt ? v.IntValue() : v.FloatValue();
}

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
    std::vector<std::string> forms = {
        std::string("extern(a, b); a ") + c.Symbol + " b",
        std::string("extern(a, b); s := 0; s := a ") + c.Symbol + " b; s",
        std::string("extern(a, b); s.x := 1; s := a ") + c.Symbol + " b; s",
        std::string("extern(a, b); function f(x, y); r := 0; r := x ") + c.Symbol +
            " y; r; end; f(a, b)",
        // An argument: pushed as it is computed.
        std::string("extern(a, b); function g(x); x; end; g(a ") + c.Symbol + " b)",
    };
    // A compound assignment to a float variable and to a function's local.
    if (c.Op == opADD || c.Op == opSUB) {
      forms.push_back(std::string("extern(a, b); s := a * 1; s ") + c.Symbol + "= b; s");
      forms.push_back(std::string("extern(a, b); function f(x, y); r := x * 1; r ") + c.Symbol +
                      "= y; r; end; f(a, b)");
    }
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
                        << (a.Kind == vkInt ? " (integer)" : "")
                        << ", b = " << FloatToText(AsFloat(b), 18).str()
                        << (b.Kind == vkInt ? " (integer)" : "") << ": " << actual << ", expected "
                        << expected;
        }
      }
    }
  }
}

// A whole arithmetic expression runs as one opCALC with its instructions
// behind it: on random expressions of + - * / % over parameters, constants,
// a function's parameters and locals and array elements, and on random
// values (texts, empty texts and arrays among them, which send it to the
// instructions), it must give what the instructions alone give, to the
// bit, or the same error.
TEST(FastPathsRandom, WholeExpressionsAgreeWithTheirInstructions) {
  TRandomValues random;
  const std::vector<std::string> constants = {"2", "7", "0", "-3", "0.5", "1e4000", "3.25"};
  auto expression = [&](int size, const std::vector<std::string>& leaves) {
    return random.Expression(size, leaves, constants,
                             [&] { return static_cast<int>(random.Next() % 5); });
  };
  int fusedPrograms = 0, testingPrograms = 0;
  for (int round = 0; round < 160; ++round) {
    const int size = 1 + static_cast<int>(random.Next() % 6);
    const std::string e = expression(size, {"a", "b"});
    const std::string local = expression(size, {"x", "y", "z"});
    const std::string elements = expression(size, {"v(1)", "v(2)", "a"});
    const std::string forms[] = {
        "extern(a, b); " + e,
        "extern(a, b); s := 0; s := " + e + "; s",
        "extern(a, b); s := a; s := " + e + "; s",
        "extern(a, b); function f(x, y); z := x; r := 0; r := " + local + "; r; end; f(a, b)",
        "extern(a, b); function g(x); x; end; g(" + e + ")",
        "extern(a, b); r := 0; if (" + e + " > 0); r := 1; end; r + 0.5",
        // The comparison that tests the expression's value, made by its
        // opCALC: jumps when the test fails and (before an OR) when it holds,
        // against a leaf that may be no number.
        "extern(a, b); r := 0; if (" + e + " <= b); r := 1; end; r + 0.5",
        "extern(a, b); r := 0; if (" + e + " = a or " + e + " <> b); r := 1; end; r + 0.5",
        "extern(a, b); n := 0; while (" + e + " >= n and n < 3); n := n + 1; end; n + 0.5",
        "extern(a, b); SET v := [a, b]; " + elements,
    };
    for (const std::string& form : forms) {
      std::unique_ptr<TTwoParameterProgram> programs[2];
      const auto [plainError, fusedError] = CompileBoth(form, programs);
      ASSERT_EQ(fusedError, plainError) << form;
      if (!programs[0]) continue;
      TTwoParameterProgram* plain = programs[0].get();
      TTwoParameterProgram* fused = programs[1].get();
      ASSERT_FALSE(plain->Holds(opCALC)) << form;
      if (fused->Holds(opCALC)) ++fusedPrograms;
      if (fused->CalcMakesItsTest()) ++testingPrograms;
      for (int i = 0; i < 300; ++i) {
        TVar a = random.Value(), b = random.Value();
        if (i % 25 == 0) a = TVar::FromString(i % 50 == 0 ? "12" : "abc");
        if (i % 40 == 1) b = TVar::FromString("");
        const std::string expected = plain->Run(a, b);
        ASSERT_EQ(fused->Run(a, b), expected)
            << form << " with a = " << FloatToText(a.Kind == vkString ? 0 : AsFloat(a), 18).str()
            << (a.Kind == vkString ? " (text " + a.GetString().str() + ")" : "")
            << ", b = " << FloatToText(b.Kind == vkString ? 0 : AsFloat(b), 18).str();
      }
    }
  }
  EXPECT_GT(fusedPrograms, 300) << "most forms run as opCALC";
  EXPECT_GT(testingPrograms, 100) << "most comparisons of an expression are made by its opCALC";
}

// An opCALC over whole numbers computes with integer instructions where
// they give what the x87 gives, and leaves the rest to the x87 from the
// start of the expression: on leaves that are mostly small whole numbers
// (zeros of both signs, the edges of 2^52 and of 32 bits, factors whose
// products reach 2^53, a fraction now and then), each run taking the
// whole numbers first, it must give what the instructions alone give, to
// the bit, or the same error.
TEST(FastPathsRandom, WholeNumberExpressionsAgreeWithTheirInstructions) {
  TRandomValues random;
  auto whole = [&]() -> TVar {
    const auto small = static_cast<int64_t>(random.Next() % 41) - 20;
    const long double edge = std::ldexp(1.0L, random.Next() % 2 ? 52 : 26);
    switch (random.Next() % 10) {
    case 0: return TVar::FromInt(static_cast<int32_t>(small));
    case 1: return TVar::FromFloat(static_cast<long double>(small));
    case 2:
      return TVar::FromFloat((random.Next() % 2 ? -edge : edge) + static_cast<long double>(small));
    case 3: return random.Next() % 2 ? TVar::FromInt(0) : TVar::FromFloat(0.0L);
    case 4: return TVar::FromFloat(-0.0L);
    case 5:
      return TVar::FromInt(random.Next() % 2 ? INT32_MAX - static_cast<int32_t>(random.Next() % 3)
                                             : INT32_MIN + static_cast<int32_t>(random.Next() % 3));
    case 6: return TVar::FromFloat(static_cast<long double>(small) + 0.5L);
    default:
      return TVar::FromFloat(
          static_cast<long double>(static_cast<int64_t>(random.Next() % 2001) - 1000));
    }
  };
  const std::vector<std::string> constants = {"2", "7", "0", "-3", "1", "1000"};
  // Quotients seldom: an expression with one never takes the whole numbers.
  auto expression = [&](int size, const std::vector<std::string>& leaves) {
    return random.Expression(size, leaves, constants, [&] {
      return random.Next() % 10 == 0  ? 3
             : random.Next() % 5 == 3 ? 4
                                      : static_cast<int>(random.Next() % 5);
    });
  };
  int wholeRuns = 0, runs = 0;
  for (int round = 0; round < 120; ++round) {
    const int size = 1 + static_cast<int>(random.Next() % 5);
    const std::string e = expression(size, {"a", "b"});
    const std::string local = expression(size, {"x", "y", "z"});
    const std::string forms[] = {
        "extern(a, b); " + e,
        "extern(a, b); s := a; s := " + e + "; s",
        "extern(a, b); function f(x, y); z := x; r := 0; r := " + local + "; r; end; f(a, b)",
        "extern(a, b); r := 0; if (" + e + " <= b); r := 1; end; r + 0.5",
        "extern(a, b); n := 0; while (" + e + " >= n and n < 3); n := n + 1; end; n + 0.5",
    };
    for (const std::string& form : forms) {
      std::unique_ptr<TTwoParameterProgram> programs[2];
      const auto [plainError, fusedError] = CompileBoth(form, programs);
      ASSERT_EQ(fusedError, plainError) << form;
      if (!programs[0] || !programs[1]->Holds(opCALC)) continue;
      for (int i = 0; i < 200; ++i) {
        const TVar a = whole(), b = whole();
        const std::string expected = programs[0]->Run(a, b);
        programs[1]->ResetCalcCountdowns();
        ASSERT_EQ(programs[1]->Run(a, b), expected)
            << form << " with a = " << FloatToText(AsFloat(a), 18).str()
            << (a.Kind == vkInt ? " (integer)" : "")
            << ", b = " << FloatToText(AsFloat(b), 18).str()
            << (b.Kind == vkInt ? " (integer)" : "");
        ++runs;
        if (programs[1]->ResetCalcCountdowns() == 0) ++wholeRuns;
      }
    }
  }
  // Enough of them were computed on whole numbers from start to end (the
  // rest met a fraction, a zero, a quotient or a value past 2^52).
  EXPECT_GT(wholeRuns, runs / 20) << wholeRuns << " of " << runs;
}

// A FOR loop with a step of its own adds small whole numbers with integer
// instructions: on starts and steps that are mostly small whole numbers
// (zeros of both signs, the edges of 2^52, fractions now and then), the
// counter must pass through what the x87's sums give, to the bit, and the
// loop must stop where the x87's comparison with the limit stops it.
TEST(FastPathsRandom, SteppedLoopsCountAsTheFloatSumsDo) {
  TRandomValues random;
  auto value = [&]() -> TVar {
    const auto small = static_cast<int64_t>(random.Next() % 21) - 10;
    const long double edge = std::ldexp(1.0L, random.Next() % 2 ? 52 : 51);
    switch (random.Next() % 8) {
    case 0: return TVar::FromInt(static_cast<int32_t>(small));
    case 1:
      return TVar::FromFloat((random.Next() % 2 ? -edge : edge) + static_cast<long double>(small));
    case 2: return TVar::FromFloat(random.Next() % 2 ? 0.0L : -0.0L);
    case 3: return TVar::FromFloat(static_cast<long double>(small) + 0.5L);
    default: return TVar::FromFloat(static_cast<long double>(small));
    }
  };
  // The counter after the loop, as the x87's sums and comparisons give it
  // (the limit is at most eight steps away: every loop ends).
  auto expected = [](long double start, long double step, long double limit) {
    long double x = start;
    while (!(step <= 0 ? x < limit : x > limit))
      x = x + step;
    return FloatToText(x, 18).str() + (std::signbit(x) ? " -" : " +");
  };
  // A counter that is a variable and one that is a function's local. A
  // loop that passes the limit unseen stops after twenty passes, with a
  // counter that tells it.
  const char* forms[] = {
      "extern(a, b); n := 0; for(i, a, a + b * 7 + 0.25, b); n := n + 1; if (n > 20); break; "
      "end; end; i",
      "extern(a, b); function f(x, y); n := 0; for(i, x, x + y * 7 + 0.25, y); n := n + 1; "
      "if (n > 20); break; end; end; i; end; f(a, b)",
  };
  for (const char* form : forms) {
    TTwoParameterProgram program(form);
    for (int i = 0; i < 3000; ++i) {
      const TVar a = value(), b = value();
      const long double start = AsFloat(a), step = AsFloat(b);
      if (step == 0) continue; // a loop that never ends
      ASSERT_EQ(program.Run(a, b), expected(start, step, start + step * 7 + 0.25L))
          << form << " with a = " << FloatToText(start, 18).str()
          << ", b = " << FloatToText(step, 18).str();
    }
  }
}

// Whole arithmetic expressions whose leaves or steps leave the fast path,
// run through compile and run: the value or the error the instructions
// alone give, with the same message and position.
TEST(FastPathsRandom, WholeExpressionsFailAsTheirInstructionsDo) {
  struct TCase {
    const char* Source;
    const char* Expected;
  };
  const TCase cases[] = {
      {"a := 2; b := 0; y := a * 3 / b + 1; y", "(RT) Floating point division by zero - Line 1"},
      {"a := 0; b := 0; a / b + 1 * a", "(RT) Invalid floating point operation - Line 1"},
      {"a := 7; b := 0; a % b + 1 * a", "(RT) Floating point division by zero - Line 1"},
      {"a := 1e4900; a * a * 2 + 1", "(RT) Floating point overflow - Line 1"},
      // An overflow that a later step would bring back into range.
      {"a := 1e4900; 1 / (a * a * 10) + a * 0", "(RT) Floating point overflow - Line 1"},
      {"a := 'abc'; y := a * 2 + 1; y", "(RT) Invalid numeric format (abc) - Line 1"},
      {"a := '12'; y := a * 2 + 1 - a; y", "13"},
      {"a := ''; a * 2 + 1 - a", "1"},
      {"SET a := [1]; b := 2; y := b * 2 + a; y", ""},
      {"SET v(3); v(1) := 4; v(2) * 3 + v(1) * 2", "8"},
      {"SET v(3); v(5) * 3 + v(1)", "(RT) Invalid array index (5). Valid range (1-3) - Line 1"},
      {"function f(x); z := x; z * 2 + z % 3; end; f(7) + f('a')",
       "(RT) Invalid numeric format (a) - Line 1"},
      {"s.x := 1; a := 2; s := a * 3 + 1; s", "7"},
      // A NaN or an infinity that comes in as a leaf passes quietly.
      {"a := 1e4900; b := a * a; c := 1; b * c + 1 - c", ""},
  };
  for (const TCase& c : cases) {
    TRunOutcome outcome[2];
    for (int on = 0; on < 2; ++on) {
      TArithmeticFusionScope fusion(on == 1);
      outcome[on] = EvaluateExpressionText(c.Source, nullptr, 0);
      VMStack.Reset();
    }
    EXPECT_EQ(outcome[1].Text, outcome[0].Text) << c.Source;
    EXPECT_EQ(outcome[1].ErrorPosition, outcome[0].ErrorPosition) << c.Source;
    if (*c.Expected) {
      EXPECT_EQ(outcome[1].Text.str(), c.Expected) << c.Source;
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
    TTwoParameterProgram reference(plain.c_str()), program(fused.c_str()),
        orProgram(fusedOr.c_str());
    TRandomValues random;
    for (int i = 0; i < 20000; ++i) {
      TVar a = random.Value(), b = random.Value();
      if (i % 10 == 0) a = TVar::FromString(i % 20 == 0 ? "12" : "abc");
      const std::string expected = reference.Run(a, b);
      ASSERT_EQ(program.Run(a, b), expected)
          << relation << " with a = " << a.GetString().str() << ", b = " << b.GetString().str();
      ASSERT_EQ(orProgram.Run(a, b), expected)
          << relation << " or 0 with a = " << a.GetString().str()
          << ", b = " << b.GetString().str();
    }
  }
}

// A whole constant of arithmetic and comparisons is kept as an integer; it
// must act as the float of the same value coming in as a parameter, on
// either side, in IF and in a whole expression, texts included.
TEST(FastPathsRandom, WholeConstantsActAsTheirFloats) {
  const char* operators[] = {"+", "-", "*", "/", "%", "=", "<", ">", "<=", ">=", "<>"};
  const char* constants[] = {"0",          "1",           "-1",         "7",   "-3",
                             "2147483647", "-2147483648", "2147483648", "0.5", "1e10"};
  for (const char* op : operators) {
    for (const char* constant : constants) {
      const std::string o = std::string(" ") + op + " ";
      // b stands for the constant, as a float parameter.
      const std::pair<std::string, std::string> forms[] = {
          {"extern(a, b); 0 + (a" + o + constant + ")", "extern(a, b); 0 + (a" + o + "b)"},
          {"extern(a, b); 0 + (" + std::string(constant) + o + "a)",
           "extern(a, b); 0 + (b" + o + "a)"},
          {"extern(a, b); r := 0.5; if (a" + o + constant + "); r := 1.5; end; r",
           "extern(a, b); r := 0.5; if (a" + o + "b); r := 1.5; end; r"},
          {"extern(a, b); s := a; s := s * 1" + o + constant + "; s",
           "extern(a, b); s := a; s := s * 1" + o + "b; s"},
      };
      for (const auto& [withConstant, withParameter] : forms) {
        TTwoParameterProgram program(withConstant.c_str()), reference(withParameter.c_str());
        TRandomValues random;
        const TVar b = TVar::FromFloat(std::strtold(constant, nullptr));
        for (int i = 0; i < 400; ++i) {
          TVar a = random.Value();
          if (i % 10 == 0) a = TVar::FromString(i % 20 == 0 ? "12" : i % 30 == 0 ? "" : "abc");
          ASSERT_EQ(program.Run(a, TVar()), reference.Run(a, b))
              << withConstant << " with a = " << a.GetString().str();
        }
      }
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
  TCodes* code = CompileCode(
      "i := 0; n := 0;\nwhile (i < 5);\nif (i < 3);\nn := n + 1;\nend;\ni := i + 1;\nend;\nn", "P",
      0, false, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(3, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    int32_t line = 0, position = 0;
    c.GetSourcePos(line, position);
    lines.push_back(line);
    // The fourth stop takes the breakpoint away: the rest runs freely.
    if (++breaks == 4) c.DebugInfo->SetBreakpoint(3, false, false);
  };
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "3");
  EXPECT_EQ(breaks, 4);
  EXPECT_EQ(lines, (std::vector<int32_t>{3, 3, 3, 3}));
  HostHooks().EnterBreak = nullptr;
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
  TCodes* code = CompileCode("function f(x);\nx * 10;\nend;\na := 2;\nf(a + 3) + f(a - 1)", "P", 0,
                             false, false, {}, 0, nullptr);
  code->DebugInfo->SetBreakpoint(3, false, true);
  code->DebugInfo->SetBreakpoint(5, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    int32_t line = 0, position = 0;
    c.GetSourcePos(line, position);
    lines.push_back(line);
  };
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "60");
  EXPECT_EQ(lines, (std::vector<int32_t>{5, 3, 3}));
  HostHooks().EnterBreak = nullptr;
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
      const std::string setup =
          std::string("q.f := 1; ") + (first[0] == '[' || first[0] == 'q' ? "SET s := " : "s := ") +
          first + "; " + (second[0] == '[' || second[0] == 'q' ? "SET x := " : "x := ") + second +
          "; ";
      const std::string forms[][2] = {
          {setup + "s := s & x; s := s & s; s",
           setup + "t := s & x; s := t; t := s & s; s := t; s"},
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
    const bool expected =
        std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < 9223372036854775808.0L;
    ASSERT_EQ(WholeInt64(x, whole), expected) << FloatToText(x, 18).str();
    if (expected) {
      ASSERT_EQ(static_cast<long double>(whole), x) << FloatToText(x, 18).str();
    }
  }
}

// The integer paths read a float's whole value from its ten bytes. On
// random bit patterns near whole numbers (a mantissa bit flipped, the
// leading one cleared, the exponent moved, the sign turned) and on whole
// numbers themselves, SmallWholeBits must accept exactly the normal floats
// (and +0) whose value is whole and below 2^52 in size, and give that value.
TEST(FastPathsRandom, SmallWholeNumbersAreReadFromTheirBitsExactly) {
  test::TRandomBits random;
  for (int i = 0; i < 1000000; ++i) {
    const int64_t limit = int64_t{1} << (random.Next() % 55);
    const auto k = static_cast<int64_t>(random.Next() % static_cast<uint64_t>(limit));
    const long double start = static_cast<long double>(random.Next() % 2 ? -k : k);
    unsigned char area[10];
    std::memcpy(area, &start, sizeof area);
    uint64_t mantissa;
    uint16_t signAndExponent;
    std::memcpy(&mantissa, area, sizeof mantissa);
    std::memcpy(&signAndExponent, area + sizeof mantissa, sizeof signAndExponent);
    switch (random.Next() % 6) {
    case 0: mantissa ^= uint64_t{1} << (random.Next() % 64); break;
    case 1: mantissa &= ~(uint64_t{1} << 63); break; // an unnormal (or a denormal)
    case 2: signAndExponent = static_cast<uint16_t>(signAndExponent + 1); break;
    case 3: signAndExponent = static_cast<uint16_t>(signAndExponent - 1); break;
    case 4: signAndExponent ^= 0x8000; break;
    default: break;
    }
    std::memcpy(area, &mantissa, sizeof mantissa);
    std::memcpy(area + sizeof mantissa, &signAndExponent, sizeof signAndExponent);
    long double x;
    std::memcpy(&x, area, sizeof area);
    // What the x87 reads: a float with an exponent and no leading one is
    // no number it computes with.
    const bool normal = (signAndExponent & 0x7FFF) == 0 ? mantissa == 0 : (mantissa >> 63) != 0;
    const bool expected = normal && std::isfinite(x) && std::trunc(x) == x &&
                          std::fabs(x) < 4503599627370496.0L && !(x == 0 && std::signbit(x));
    int64_t whole = -7;
    ASSERT_EQ(SmallWholeBits(area, whole), expected)
        << std::hex << signAndExponent << " " << mantissa << std::dec << " "
        << FloatToText(x, 18).str();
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
  const char* atoms[] = {"a < b", "a = 1", "b <> c", "c >= a", "d",
                         "a",     "0",     "1",      "b > 1",  "d <= c"};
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
        "function g(a, b, c, d); r := 0; while (not (" + e +
            ") and r < 1); r := r + 1; end; r; end; " + setup + "1 + g(a, b, c, d)",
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
