// Arithmetic, comparison and mathematics opcodes, run through hand-assembled
// programs, and the constant folding that shares their operators.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/token_codes.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/opcodes.h"
#include "runtime/ops_math.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;
using torvan::test::TOperand;

namespace {

// Zero selects an exact comparison in the loops below; it does not mean a tolerance of zero passed
// to EXPECT_NEAR.
constexpr long double kNoTolerance = 0;

// The value stack is shared by all programs. It is reset before and after each test, so values
// left behind by one test cannot fail the next.
class MathOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { VMStack.Reset(); }
  void TearDown() override {
    // Checked before the reset, which would hide values left on the stack. It holds after failed
    // runs too, so every test with an error also tests the cleanup.
    EXPECT_EQ(VMStack.Top, 0) << "the value stack is balanced";
    // A code that is still registered as current would mean that a run ended without being closed.
    EXPECT_EQ(RunState().CurrentCode, nullptr);
    VMStack.Reset();
  }
};

// Runs a linked code from its first instruction to END without the run
// bracket, so the registers keep what the code left in them.
void Execute(TCodes& code) {
  // Nothing sets the start here but this line, so it has to come before the call. Errors pass
  // through to the caller.
  code.Running.IP = code.CodeStart();
  code.ExecuteProtected();
}

// Emits `opcode` with the operands as constants followed by register 0 as
// the result: the (a, r) and (a, b, r) forms.
void EmitWithResult(TAssembler& a, int opcode, const std::vector<TVar>& operands) {
  // The list must hold one or two operands; an empty one would be indexed past its end.
  if (operands.size() == 1)
    a.Emit(opcode, {a.Const(operands[0]), a.Reg(0)});
  else
    a.Emit(opcode, {a.Const(operands[0]), a.Const(operands[1]), a.Reg(0)});
}

// What `opcode` leaves in its result register.
TVar Compute(int opcode, const std::vector<TVar>& operands, int32_t angleMode = 2) {
  TAssembler a;
  EmitWithResult(a, opcode, operands);
  a.Emit(opEND);
  // The angle mode belongs to the linked code, so it can be set only after Link and has to be set
  // before Execute.
  TCodes& code = a.Link();
  code.SetAngleMode(angleMode);
  Execute(code);
  // Returned by value, because the register belongs to the assembler, which is destroyed on
  // return.
  return *a.Reg(0);
}

// The message of the run-time error a whole run of `opcode` raises.
std::string RunError(int opcode, const std::vector<TVar>& operands) {
  TAssembler a;
  a.Line(1, 0);
  EmitWithResult(a, opcode, operands);
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  TCodes& code = a.Link("x");
  // Uses a complete run and not Execute, because the expected texts carry the line number.
  return MessageOf<TError>([&] { code.RunToText(nullptr, 0, 0); });
}

TVar F(long double x) {
  return TVar::FromFloat(x);
}
TVar I(int32_t i) {
  return TVar::FromInt(i);
}
TVar S(const char* s) {
  return TVar::FromString(s);
}

// Used only for trace messages: the kind tells I(2) from F(2), whose texts look alike.
std::string Show(const TVar& v) {
  return "kind " + std::to_string(v.Kind) + " value " + v.GetString().str();
}

// Compares the 10 bytes that an 80-bit float uses and skips the padding behind them. It is
// stricter than ==: 0 and -0 differ here, while two NaNs with the same bits are the same.
bool SameFloat(long double x, long double y) {
  return std::memcmp(&x, &y, 10) == 0;
}

// ---- arithmetic --------------------------------------------------------------------

struct TArithmeticCase {
  // Unary tests share this record and leave B empty, since Compute emits only the operands it is
  // given.
  int Opcode;
  TVar A, B;
  long double Expected;
  long double Tolerance;
};

TEST_F(MathOpsTest, ArithmeticGivesFloatsWhateverTheOperandKinds) {
  // Some rows worked out: 2^40 + 1 is 1099511627777. For -7.9 mod 3.9 both sides are truncated
  // first, so -7 mod 3 gives -1. The percent operators take b as a share of a: 200 plus 10 percent
  // is 220. opLOGN takes the number first and the base second, so (8, 2) gives 3.
  const TArithmeticCase cases[] = {
      {opADD, I(2), I(3), 5, kNoTolerance},
      {opADD, S("2"), F(0.5L), 2.5L, kNoTolerance}, // a numeric text is read as a number
      {opADD, TVar::FromInt64(1LL << 40), I(1), 1099511627777.0L, kNoTolerance},
      {opSUB, F(1.5L), I(4), -2.5L, kNoTolerance},
      {opMUL, S("$10"), I(3), 48, kNoTolerance},
      {opDIV, I(7), I(2), 3.5L, kNoTolerance}, // no integer division
      {opDIV, I(1), I(3), 1.0L / 3.0L, kNoTolerance},
      // The remainder of the truncated operands, with the sign of a.
      {opMOD, I(7), I(3), 1, kNoTolerance},
      {opMOD, I(-7), I(3), -1, kNoTolerance},
      {opMOD, I(7), I(-3), 1, kNoTolerance},
      {opMOD, F(7.9L), F(3.2L), 1, kNoTolerance},
      {opMOD, F(-7.9L), F(3.9L), -1, kNoTolerance},
      // Large operands: the remainder stays exact on both sides of 2^63.
      {opMOD, F(4611686018427387909.0L), I(7), 2, kNoTolerance},
      {opMOD, F(-9223372036854775001.0L), I(1000), -1, kNoTolerance},
      {opMOD, F(18446744073709551616.0L), I(10), 6, kNoTolerance},
      {opMOD, I(-6), I(3), 0, kNoTolerance},
      {opMOD, I(5), I(-1), 0, kNoTolerance},
      {opPOWER, I(2), I(10), 1024, kNoTolerance},
      {opPOWER, I(2), F(-2), 0.25L, kNoTolerance},
      {opPOWER, I(0), I(0), 1, kNoTolerance},
      {opPOWER, I(-2), I(3), -8, kNoTolerance},
      {opPOWER, I(9), F(0.5L), 3, kNoTolerance},
      {opADDPCT, I(200), I(10), 220, kNoTolerance},
      {opADDPCT, I(80), I(-25), 60, kNoTolerance},
      {opSUBPCT, I(200), I(10), 180, kNoTolerance},
      {opLOGN, I(8), I(2), 3, kNoTolerance},
      {opLOGN, I(1000), I(10), 3, 1e-18L},
      {opLOGN, I(2), I(4), 0.5L, kNoTolerance},
  };
  for (const TArithmeticCase& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.A) + ", " + Show(c.B));
    TVar r = Compute(c.Opcode, {c.A, c.B});
    // Even two integers give a float, so code that reads the result must not expect an integer.
    ASSERT_EQ(r.Kind, vkFloat);
    // The other branch converts both sides to double. Doubles near 3 are about 4.4e-16 apart, so a
    // tolerance of 1e-18 in effect demands the same double.
    if (c.Tolerance == 0)
      EXPECT_EQ(r.FloatValue(), c.Expected);
    else
      EXPECT_NEAR(static_cast<double>(r.FloatValue()), static_cast<double>(c.Expected),
                  static_cast<double>(c.Tolerance));
  }
}

TEST_F(MathOpsTest, ArithmeticKeepsTheExtendedPrecision) {
  // 1 + 2^-60 is lost in a double and kept in an 80-bit float.
  long double tiny = std::ldexp(1.0L, -60);
  TVar r = Compute(opADD, {F(1), F(tiny)});
  // Adding 2^-60 to 1 needs 61 bits. The 64-bit significand holds them and the 53 bits of a double
  // do not. Taking the 1 away again is exact, so the tiny part must come back whole.
  EXPECT_EQ(r.FloatValue() - 1, tiny);
}

TEST_F(MathOpsTest, UnaryFunctions) {
  // opINT and opFRAC split a number toward zero and both parts keep its sign: -2.75 has the
  // fraction -0.75. The hyperbolic tangent of 100 differs from 1 by less than the format can hold,
  // so exactly 1 is expected.
  const TArithmeticCase cases[] = {
      {opNEG, F(2.5L), {}, -2.5L, kNoTolerance},
      {opNEG, S("-3"), {}, 3, kNoTolerance},
      {opABS, F(-2.5L), {}, 2.5L, kNoTolerance},
      {opINT, F(2.7L), {}, 2, kNoTolerance},
      {opINT, F(-2.7L), {}, -2, kNoTolerance}, // toward zero
      {opFRAC, F(-2.75L), {}, -0.75L, kNoTolerance},
      {opFRAC, F(3.25L), {}, 0.25L, kNoTolerance},
      {opSQRT, I(16), {}, 4, kNoTolerance},
      {opSQRT, I(2), {}, 1.41421356237309504880L, 1e-18L},
      {opLN, I(1), {}, 0, kNoTolerance},
      {opLN, F(std::exp(2.0L)), {}, 2, 1e-18L},
      {opSINH, I(0), {}, 0, kNoTolerance},
      {opCOSH, I(0), {}, 1, kNoTolerance},
      {opTANH, I(0), {}, 0, kNoTolerance},
      {opSINH, I(1), {}, 1.17520119364380145688L, 1e-18L},
      {opTANH, I(100), {}, 1, kNoTolerance},
  };
  for (const TArithmeticCase& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.A));
    TVar r = Compute(c.Opcode, {c.A});
    ASSERT_EQ(r.Kind, vkFloat);
    if (c.Tolerance == 0)
      EXPECT_EQ(r.FloatValue(), c.Expected);
    else
      EXPECT_NEAR(static_cast<double>(r.FloatValue()), static_cast<double>(c.Expected),
                  static_cast<double>(c.Tolerance));
  }
}

// ---- bitwise operators ---------------------------------------------------------------

TEST_F(MathOpsTest, BitwiseOperatorsWorkOnTheLow32BitsOfTheTruncatedOperands) {
  // Traces for the wrapped rows: 3 shifted left by 31 is 0x180000000, whose low 32 bits are
  // 2147483648. A count of 36 is taken as 4, so 16 shifted right gives 1. 4294967297 is 2^32 + 1
  // and keeps just the 1.
  const TArithmeticCase cases[] = {
      {opAND, I(-1), I(255), 255, kNoTolerance},
      {opAND, F(2.9L), I(3), 2, kNoTolerance},      // truncated, not rounded (that gives 3)
      {opAND, F(-2.7L), I(255), 254, kNoTolerance}, // -2 is ...FE
      {opAND, F(4294967296.0L), I(-1), 0, kNoTolerance},
      {opAND, F(4294967297.0L), I(-1), 1, kNoTolerance},
      {opOR, I(-1), I(0), 4294967295.0L, kNoTolerance}, // unsigned, never negative
      {opOR, I(12), I(3), 15, kNoTolerance},
      {opXOR, I(12), I(10), 6, kNoTolerance},
      {opXOR, I(-1), I(1), 4294967294.0L, kNoTolerance},
      {opSHL, I(1), I(32), 1, kNoTolerance}, // the count modulo 32
      {opSHL, I(1), I(31), 2147483648.0L, kNoTolerance},
      {opSHL, I(3), I(31), 2147483648.0L, kNoTolerance}, // kept to 32 bits
      {opSHL, I(1), I(33), 2, kNoTolerance},
      {opSHR, I(5), I(1), 2, kNoTolerance},
      {opSHR, I(-1), I(28), 15, kNoTolerance},           // logical: zeros enter
      {opSHR, F(2147483648.0L), I(-1), 1, kNoTolerance}, // -1 is a count of 31
      {opSHR, I(16), I(36), 1, kNoTolerance},
      // Out of the 64-bit range: the integer indefinite value, whose low 32
      // bits are 0.
      {opOR, F(1e30L), I(0), 0, kNoTolerance},
  };
  for (const TArithmeticCase& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.A) + ", " + Show(c.B));
    TVar r = Compute(c.Opcode, {c.A, c.B});
    // The result is a float because an unsigned 32-bit value such as 4294967295 does not fit a
    // signed 32-bit integer.
    ASSERT_EQ(r.Kind, vkFloat);
    EXPECT_EQ(r.FloatValue(), c.Expected);
  }
  EXPECT_EQ(Compute(opBITNOT, {I(0)}).FloatValue(), 4294967295.0L);
  EXPECT_EQ(Compute(opBITNOT, {I(-1)}).FloatValue(), 0);
  // Truncation gives 4294967295, all 32 bits set, so the complement is 0. Rounding would reach
  // 2^32, whose low bits are 0, and the result would be 4294967295.
  EXPECT_EQ(Compute(opBITNOT, {F(4294967295.9L)}).FloatValue(), 0);
}

// ---- logical not, rounding, colours ----------------------------------------------------------

TEST_F(MathOpsTest, NotTestsTheRoundedIntegerValue) {
  // The operand is rounded to an integer with halves going to the even side, and the result is 1
  // if that gives 0. So 0.5 counts as zero while 0.6 and 1.5 do not; 1e30 fits no integer but
  // still counts as non-zero.
  const std::pair<TVar, int32_t> cases[] = {
      {I(0), 1},     {I(5), 0},
      {I(-1), 0},    {F(0), 1},
      {F(0.4L), 1},  {F(0.5L), 1},
      {F(-0.5L), 1}, {F(0.6L), 0},
      {F(1.5L), 0},  {S("0"), 1},
      {S(""), 1},    {S("7"), 0},
      {F(1e30L), 0}, {TVar::FromInt64(0), 1},
  };
  for (const auto& [operand, expected] : cases) {
    SCOPED_TRACE(Show(operand));
    TVar r = Compute(opNOT, {operand});
    // Logical results are integers, unlike those of the arithmetic and bitwise operators.
    ASSERT_EQ(r.Kind, vkInt);
    EXPECT_EQ(r.IntValue(), expected);
  }
}

TEST_F(MathOpsTest, RoundRoundsPositiveHalvesUpAndTruncatesNegatives) {
  // A half goes toward the larger number: 2.5 gives 3 and -2.5 gives -2, while -2.7 is past the
  // half and gives -3. A negative count rounds before the point: 1234 with -2 becomes 1200.
  struct {
    TVar A, N;
    long double Expected;
  } cases[] = {
      {F(1.25L), I(1), 1.3L},
      {F(2.5L), I(0), 3},
      {F(-2.5L), I(0), -2},
      {F(-2.7L), I(0), -3},
      {F(2.4999L), I(0), 2},
      {F(0.125L), I(2), 0.13L},
      {F(3.14159L), S("3"), 3.142L},
      {F(2.5L), F(0.4L), 3}, // n is the rounded integer value
      {I(7), I(-1), 10},
      {I(1234), I(-2), 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.A) + " to " + Show(c.N));
    TVar r = Compute(opROUND, {c.A, c.N});
    ASSERT_EQ(r.Kind, vkFloat);
    EXPECT_NEAR(static_cast<double>(r.FloatValue()), static_cast<double>(c.Expected), 1e-12);
  }
  // The loop allows 1e-12, which would hide a result scaled back with an inexact factor; this line
  // demands the long double nearest to 1.3.
  EXPECT_EQ(Compute(opROUND, {F(1.25L), I(1)}).FloatValue(), 1.3L) << "exactly 13 / 10";
}

TEST_F(MathOpsTest, RGBCombinesTheIntegerValuesWithoutMasking) {
  TAssembler a;
  // This opcode takes its result register first, unlike the arithmetic ones, so EmitWithResult
  // cannot be used for it.
  a.Emit(opRGB, {a.Reg(0), a.Int(1), a.Int(2), a.Int(3)});
  a.Emit(opRGB, {a.Reg(1), a.Int(300), a.Float(0.6L), a.Str("0")});
  a.Emit(opRGB, {a.Reg(2), a.Int(0), a.Int(0), a.Int(40000)});
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_EQ(a.Reg(0)->Kind, vkInt);
  // Red is the lowest byte: 1 + 512 + 196608 = 197121.
  EXPECT_EQ(a.Reg(0)->IntValue(), 1 + 2 * 256 + 3 * 65536);
  EXPECT_EQ(a.Reg(1)->IntValue(), 300 + 256) << "red 300 is not masked to 44; 0.6 rounds to 1";
  // 40000 * 65536 is 2621440000, more than INT_MAX. The expected value is computed unsigned,
  // because signed overflow is undefined in C++, and then converted to -1673527296.
  EXPECT_EQ(a.Reg(2)->IntValue(), static_cast<int32_t>(40000u * 65536u))
      << "wraps like a 32-bit integer";
}

// ---- angles ---------------------------------------------------------------------------

TEST_F(MathOpsTest, TrigonometryFollowsTheAngleUnit) {
  // Unit 2 is degrees with 360 to the turn, unit 3 is grads with 400. The unit applies to the
  // argument of the direct functions and to the result of the inverse ones.
  struct {
    int Opcode;
    long double A;
    int32_t Unit;
    long double Expected;
  } cases[] = {
      {opSIN, 90, 2, 1},
      {opSIN, 100, 3, 1},
      {opSIN, 90, 1, std::sin(90.0L)},
      {opSIN, 90, 0, std::sin(90.0L)}, // every unit but 2 and 3 is radians
      {opCOS, 180, 2, -1},
      {opCOS, 200, 3, -1},
      {opTAN, 45, 2, 1},
      {opARCSIN, 1, 2, 90},
      {opARCSIN, 1, 3, 100},
      {opARCSIN, 1, 1, std::asin(1.0L)},
      {opARCCOS, 0, 2, 90},
      {opARCCOS, -1, 2, 180},
      {opARCTAN, 1, 2, 45},
      {opARCTAN, 1, 3, 50},
      {opARCTAN, 1, 1, std::atan(1.0L)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " +
                 std::to_string(static_cast<double>(c.A)) + " unit " + std::to_string(c.Unit));
    TVar r = Compute(c.Opcode, {F(c.A)}, c.Unit);
    ASSERT_EQ(r.Kind, vkFloat);
    // The difference is measured in double, where neighbours near 1 are about 1e-16 apart; the
    // exact results have tests of their own below.
    EXPECT_NEAR(static_cast<double>(r.FloatValue()), static_cast<double>(c.Expected), 1e-15);
  }
  EXPECT_EQ(Compute(opSIN, {I(90)}).FloatValue(), 1) << "degrees are the default, exactly 1";
}

TEST_F(MathOpsTest, AngleConversionsUseExtendedConstants) {
  // Constants of double precision would be off by about 1e-16 here.
  const long double pi = 3.14159265358979323846264338327950288L;
  // Long doubles near pi are about 2.2e-19 apart, so this limit allows a handful of steps.
  EXPECT_LT(std::fabs(AngleToRadians(2, 180) - pi), 1e-18L);
  EXPECT_LT(std::fabs(AngleToRadians(3, 200) - pi), 1e-18L);
  // Near 180 the step is about 1.4e-17, which is why the limit is wider here than for the radians
  // above.
  EXPECT_LT(std::fabs(AngleFromRadians(2, pi) - 180), 1e-16L);
  EXPECT_LT(std::fabs(AngleFromRadians(3, pi) - 200), 1e-16L);
  // Radians pass through unchanged in both directions; unit 7 on the next line shows that unknown
  // units do the same.
  EXPECT_EQ(AngleToRadians(1, 180), 180);
  EXPECT_EQ(AngleFromRadians(7, 1), 1);
}

// Degrees and grads lose nothing to the rounding of pi at multiples of a
// quarter turn, however many turns the angle makes.
TEST_F(MathOpsTest, QuarterTurnsAreExactInDegreesAndGrads) {
  // 3600 is ten turns of 360 and nine of 400. Times 2^50 it is about 4.05e18, where long doubles
  // are still 0.25 apart, so adding 180 or 300 loses nothing and the expected values stay exact.
  const long double manyTurns = std::ldexp(3600.0L, 50); // turns of 360 and of 400, plus 300 exact
  struct {
    int Opcode;
    long double A;
    int32_t Unit;
    long double Expected;
  } cases[] = {
      {opCOS, 90, 2, 0},
      {opSIN, 180, 2, 0},
      {opSIN, 3600000000.0L, 2, 0},
      {opCOS, -270, 2, 0},
      {opSIN, -90, 2, -1},
      {opSIN, 270, 2, -1},
      {opSIN, -270, 2, 1},
      {opSIN, 450, 2, 1},
      {opCOS, -180, 2, -1},
      {opCOS, 540, 2, -1},
      {opCOS, 0, 2, 1},
      {opCOS, -720, 2, 1},
      {opTAN, 180, 2, 0},
      {opTAN, -360, 2, 0},
      {opTAN, 0, 2, 0},
      {opSIN, manyTurns, 2, 0},
      {opCOS, manyTurns, 2, 1},
      {opCOS, manyTurns + 180, 2, -1},
      {opSIN, 100, 3, 1},
      {opCOS, 100, 3, 0},
      {opSIN, 200, 3, 0},
      {opCOS, 200, 3, -1},
      {opSIN, 300, 3, -1},
      {opSIN, -100, 3, -1},
      {opCOS, 4000000000.0L, 3, 1},
      {opTAN, 200, 3, 0},
      {opTAN, -400, 3, 0},
      {opCOS, manyTurns + 300, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + FloatToText(c.A).str() + " unit " +
                 std::to_string(c.Unit));
    TVar r = Compute(c.Opcode, {F(c.A)}, c.Unit);
    ASSERT_EQ(r.Kind, vkFloat);
    // Exact equality is the point here: converting 180 degrees with a rounded pi would give a sine
    // near 1e-19 and not 0.
    EXPECT_EQ(r.FloatValue(), c.Expected);
    // The same row is also put to ApplyFunction directly, so constants that are folded and
    // programs that run cannot drift apart.
    EXPECT_EQ(ApplyFunction(c.Opcode, c.A, c.Unit), c.Expected)
        << "the routine constant folding uses";
  }
  // Sine and tangent stay odd functions down to the sign of zero.
  EXPECT_TRUE(std::signbit(ApplyFunction(opSIN, -180, 2)));
  // The sign bit has to be asked for, because -0 == 0 holds and the comparisons in the loop cannot
  // see the difference.
  EXPECT_FALSE(std::signbit(ApplyFunction(opSIN, 180, 2)));
}

TEST_F(MathOpsTest, TangentOfAnOddQuarterTurnDividesByZero) {
  // Odd multiples of a quarter turn in both units and both directions: 450 degrees and 500 grads
  // are each five quarters. One row adds 10^9 full turns to show that the reduction comes before
  // the test.
  for (const auto& [angle, unit] :
       std::vector<std::pair<long double, int32_t>>{{90, 2},
                                                    {-90, 2},
                                                    {270, 2},
                                                    {-270, 2},
                                                    {450, 2},
                                                    {90 + 360 * 1e9L, 2},
                                                    {100, 3},
                                                    {300, 3},
                                                    {-100, 3},
                                                    {500, 3}}) {
    SCOPED_TRACE(FloatToText(angle).str() + " unit " + std::to_string(unit));
    const long double x = angle; // a lambda may not capture a structured binding in clang 14
    const int32_t u = unit;
    // Called directly, the fault is a bare EMathError; the complete run below adds the "(RT)"
    // prefix and the line.
    EXPECT_EQ(MessageOf<EMathError>([&] { ApplyFunction(opTAN, x, u); }),
              "Floating point division by zero");
  }
  EXPECT_EQ(RunError(opTAN, {I(90)}), "(RT) Floating point division by zero - Line 1");
  // Radians have no exact quarter turns: 90 is just a number of radians.
  EXPECT_EQ(Compute(opTAN, {I(90)}, 1).FloatValue(), std::tan(90.0L));
}

TEST_F(MathOpsTest, OtherAnglesKeepTheirDigits) {
  // Within one turn the reduction leaves the argument alone, so every other
  // angle gives the same bits as the plain conversion; whole turns more or
  // less give the same bits as the angle within the first turn.
  const int opcodes[] = {opSIN, opCOS, opTAN};
  for (int32_t unit : {2, 3}) {
    // The length of one turn in the unit under test, used below to add whole turns.
    const long double turn = unit == 2 ? 360 : 400;
    for (long double a : {30.0L, 45.0L, 60.0L, 1.0L, 0.1L, 89.999L, 123.456L, 200.5L, 359.9L,
                          -30.0L, -0.1L, -359.9L, 1e-30L}) {
      for (int opcode : opcodes) {
        SCOPED_TRACE(std::string(OpcodeInfo(opcode).Name) + " " + FloatToText(a).str() + " unit " +
                     std::to_string(unit));
        const long double radians = AngleToRadians(unit, a);
        // The reference is the plain library function on converted radians, without any reduction.
        // Angles of less than one turn must match it bit for bit.
        const long double plain = opcode == opSIN   ? std::sin(radians)
                                  : opcode == opCOS ? std::cos(radians)
                                                    : std::tan(radians);
        EXPECT_TRUE(SameFloat(ApplyFunction(opcode, a, unit), plain));
        EXPECT_TRUE(SameFloat(Compute(opcode, {F(a)}, unit).FloatValue(), plain));
        // Fractions are left out because the sum itself would round: 0.1 + 360 drops the low bits
        // of 0.1 before the function sees it. Whole angles plus a million turns stay exact.
        if (a == std::trunc(a)) {
          // Whole angles: adding turns is exact, and the reduction undoes it.
          // The reduced angle keeps the argument's sign, so turns are
          // added on the side of the argument.
          for (long double turns : {1.0L, 3.0L, 1000000.0L})
            EXPECT_TRUE(
                SameFloat(ApplyFunction(opcode, a + std::copysign(turns, a) * turn, unit), plain))
                << turns;
        }
      }
    }
  }
  // Compares the displayed text, so it pins what a user reads and not the last bits of the sine.
  EXPECT_EQ(Compute(opSIN, {I(30)}).GetString(), "0.5");
  EXPECT_EQ(Compute(opTAN, {I(45)}).GetString(), "1");
  // Radians are as they were.
  for (long double x : {90.0L, 180.0L, 3600000000.0L, 1e30L, -2.5L})
    for (int unit : {1, 0, 7}) {
      // Units 1, 0 and 7 must all give the bare library result, without any reduction even for
      // 1e30.
      EXPECT_TRUE(SameFloat(ApplyFunction(opSIN, x, unit), std::sin(x)));
      EXPECT_TRUE(SameFloat(ApplyFunction(opCOS, x, unit), std::cos(x)));
    }
}

// ---- comparisons -------------------------------------------------------------------------

struct TCompareCase {
  // Expected is 1 for true and 0 for false, the integers that the comparison opcodes store.
  int Opcode;
  TVar A, B;
  int32_t Expected;
};

TEST_F(MathOpsTest, NumericComparisonsFallBackToTheTexts) {
  // Both operands are first read as numbers, and if either fails, both are compared as texts. So
  // "9" is less than "10", but "9x" is not, because the character 9 comes after 1.
  const TCompareCase cases[] = {
      {opEQ, S("10"), I(10), 1}, // numeric
      {opEQ, I(1), S("1.0"), 1}, // numeric: equal, though the texts differ
      {opEQ, F(2), I(2), 1},
      {opEQ, S(""), I(0), 1}, // an empty text reads as 0
      {opEQ, S("$10"), I(16), 1},
      {opLT, S("9"), S("10"), 1},    // numeric: the texts would say otherwise
      {opLT, S("abc"), S("abd"), 1}, // text
      {opEQ, S("abc"), S("abc"), 1},
      {opNE, S("abc"), S("ABC"), 1}, // case-sensitive
      {opLT, S("ab"), S("abc"), 1},  // a prefix is smaller
      {opGT, S("b"), S("abc"), 1},
      {opLT, S("9x"), S("10"), 0}, // "9x" is no number: the texts decide
      {opGT, S("abc"), I(5), 1},   // "abc" against the text "5"
      {opLT, S("-x"), S("-y"), 1}, // starts like a number, fails later
      {opEQ, S("1e"), S("1e"), 1},
      {opLE, S("abc"), S("abc"), 1},
      {opGE, S("abc"), S("abd"), 0},
      {opGT, S("\xe9"), S("z"), 1}, // bytes compare unsigned
      {opLT, I(-5), F(-4.5L), 1},
      {opLE, I(3), I(3), 1},
      {opGE, F(2.5L), I(3), 0},
      {opNE, F(2.5L), F(2.5L), 0},
      {opGT, TVar::FromInt64(1LL << 40), I(1), 1},
  };
  for (const TCompareCase& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.A) + ", " + Show(c.B));
    TVar r = Compute(c.Opcode, {c.A, c.B});
    ASSERT_EQ(r.Kind, vkInt);
    EXPECT_EQ(r.IntValue(), c.Expected);
  }
}

TEST_F(MathOpsTest, EveryComparisonAppliesItsOwnRelation) {
  // Three orderings, numeric and text, through all six opcodes of each
  // family; a mix-up of two opcodes shows in at least one row.
  const int numeric[] = {opEQ, opLT, opGT, opLE, opGE, opNE};
  // Same order of relations as in the array above; the expected columns depend on that order.
  const int text[] = {opSEQ, opSLT, opSGT, opSLE, opSGE, opSNE};
  // Rows are the orderings, columns the opcodes. No two columns are alike, so swapping any two
  // opcodes changes at least one result.
  const int32_t expected[3][6] = {
      {0, 1, 0, 1, 0, 1}, // less
      {1, 0, 0, 1, 1, 0}, // equal
      {0, 0, 1, 0, 1, 1}, // greater
  };
  // The equal pair mixes an integer with a float, so equality across kinds is covered as well.
  const std::pair<TVar, TVar> numbers[] = {{I(1), I(2)}, {I(2), F(2)}, {F(3), I(2)}};
  const std::pair<TVar, TVar> texts[] = {{S("a"), S("b")}, {S("b"), S("b")}, {S("c"), S("b")}};
  for (int order = 0; order < 3; ++order)
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE("order " + std::to_string(order) + " " + OpcodeInfo(numeric[k]).Name);
      EXPECT_EQ(Compute(numeric[k], {numbers[order].first, numbers[order].second}).IntValue(),
                expected[order][k]);
      // The numeric opcodes again, now with letters, so they have to reach the same relation
      // through the text fallback.
      EXPECT_EQ(Compute(numeric[k], {texts[order].first, texts[order].second}).IntValue(),
                expected[order][k]);
      EXPECT_EQ(Compute(text[k], {texts[order].first, texts[order].second}).IntValue(),
                expected[order][k]);
    }
}

TEST_F(MathOpsTest, StringComparisonsNeverReadNumbers) {
  // Numbers are turned into their texts first, so 10 is less than 9 here, and 1 differs from "1.0"
  // although both read as the same number.
  const TCompareCase cases[] = {
      {opSLT, S("10"), S("9"), 1}, // "1" < "9"
      {opSLT, I(10), I(9), 1},     // numbers compare by their texts too
      {opSEQ, I(1), S("1.0"), 0},    {opSEQ, F(2.5L), S("2.5"), 1}, {opSLT, S(""), S("a"), 1},
      {opSGT, S("\xe9"), S("z"), 1}, {opSNE, S("a"), S("A"), 1},
  };
  for (const TCompareCase& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.A) + ", " + Show(c.B));
    TVar r = Compute(c.Opcode, {c.A, c.B});
    ASSERT_EQ(r.Kind, vkInt);
    EXPECT_EQ(r.IntValue(), c.Expected);
  }
}

TEST_F(MathOpsTest, AComparisonWithAnArrayStillFails) {
  // The failed numeric read is swallowed; the text read fails again and
  // that error ends the run.
  TAssembler a;
  a.Line(1, 0);
  a.Emit(opEQ, {a.Reg(1), a.Int(1), a.Reg(0)});
  a.Emit(opEND);
  TCodes& code = a.Link("x");
  // The program has no instruction that makes an array, so the test puts one into the register
  // before the run.
  TMemArr::Create(*a.Reg(1), false)->AddString("1");
  EXPECT_EQ(MessageOf<TError>([&] { code.RunToText(nullptr, 0, 0); }),
            "(RT) This variable can be accesses only as an array - Line 1");
}

// ---- result registers and targets ---------------------------------------------------------

TEST_F(MathOpsTest, ResultRegistersAreOverwrittenAndDropTheirText) {
  TAssembler a;
  // The test and three registers share one text, so its reference count can show whether each of
  // them let go.
  AnsiString stale("a text the register held before");
  a.Reg(0)->SetString(stale);
  a.Reg(1)->SetString(stale);
  a.Reg(2)->SetString(stale);
  // One opcode each with a float result from two operands, an integer result, and a float result
  // from one operand; each of them has to release the old text.
  a.Emit(opADD, {a.Int(1), a.Int(2), a.Reg(0)});
  a.Emit(opLT, {a.Int(1), a.Int(2), a.Reg(1)});
  a.Emit(opSQRT, {a.Int(4), a.Reg(2)});
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_EQ(a.Reg(0)->Kind, vkFloat);
  EXPECT_EQ(a.Reg(0)->FloatValue(), 3);
  EXPECT_EQ(a.Reg(1)->Kind, vkInt);
  EXPECT_EQ(a.Reg(1)->IntValue(), 1);
  EXPECT_EQ(a.Reg(2)->FloatValue(), 2);
  // Kind alone would not show a text left behind: the register would read correctly and still keep
  // the string alive.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(a.Reg(i)->Text.empty()) << "register " << i;
  // A higher count would mean that some register or operand slot still holds a reference.
  EXPECT_EQ(stale.RefCount(), 1) << "only the test holds the old text";
}

TEST_F(MathOpsTest, OperandsAreResolvedThroughReferencesAndTypedMemory) {
  // The register only points at this variable, so it has to outlive the run.
  double cell = 1.5;
  TAssembler a;
  a.Reg(1)->SetFloat(10);
  // Register 2 refers to register 1, so an operand has to be followed to the value 10 and not used
  // as it stands.
  a.Reg(2)->SetRef(a.Reg(1));
  *a.Reg(3) = TVar::MemRef(&cell, 8, atDouble);
  // The two programs swap the operands, so both kinds of indirection are tried on either side.
  a.Emit(opADD, {a.Reg(2), a.Reg(3), a.Reg(0)}); // 10 + 1.5
  a.Emit(opLT, {a.Reg(3), a.Reg(2), a.Reg(4)});  // 1.5 < 10
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_EQ(a.Reg(0)->FloatValue(), 11.5L);
  EXPECT_EQ(a.Reg(4)->IntValue(), 1);
}

TEST_F(MathOpsTest, CompoundAssignmentsStoreThroughTheTarget) {
  double cell = 1.5;
  TAssembler a;
  a.Reg(0)->SetFloat(5);
  a.Reg(1)->SetInt(5);
  a.Reg(2)->SetString("5");
  *a.Reg(3) = TVar::MemRef(&cell, 8, atDouble);
  a.Reg(4)->SetFloat(6);
  a.Reg(5)->SetRef(a.Reg(4));
  // The order matters, because later instructions use earlier results: register 0 goes 5, 6, -4,
  // and register 4 goes 6, 42, 5.25.
  a.Emit(opINC, {a.Reg(0)});                  // 6
  a.Emit(opDEC, {a.Reg(1)});                  // 4, now a float
  a.Emit(opADDTO, {a.Reg(2), a.Str("2.5")});  // 7.5, no longer a text
  a.Emit(opADDTO, {a.Reg(3), a.Float(2.5L)}); // the double in memory becomes 4
  a.Emit(opSUBFROM, {a.Reg(0), a.Int(10)});   // -4
  a.Emit(opMULBY, {a.Reg(5), a.Int(7)});      // through the reference: r4 = 42
  a.Emit(opDIVBY, {a.Reg(4), a.Int(8)});      // 5.25
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_EQ(a.Reg(0)->FloatValue(), -4);
  // The integer register has become a float: compound assignments store what the arithmetic gives
  // and do not keep the old kind.
  EXPECT_EQ(a.Reg(1)->Kind, vkFloat);
  EXPECT_EQ(a.Reg(1)->FloatValue(), 4);
  EXPECT_EQ(a.Reg(2)->Kind, vkFloat);
  EXPECT_EQ(a.Reg(2)->FloatValue(), 7.5L);
  EXPECT_TRUE(a.Reg(2)->Text.empty());
  // 1.5 + 2.5 was written through the reference into the C++ variable, converted to the double
  // that lives there.
  EXPECT_EQ(cell, 4.0);
  EXPECT_EQ(a.Reg(3)->Kind, vkMemRef) << "the reference itself is unchanged";
  // The product went to register 4; register 5 must still be a reference and not a copy of 42.
  EXPECT_EQ(a.Reg(5)->Kind, vkRef);
  EXPECT_EQ(a.Reg(4)->FloatValue(), 5.25L);
}

// ---- aggregates over the value stack ------------------------------------------------------

TEST_F(MathOpsTest, AggregatesPopTheirCountAndValues) {
  struct {
    int Opcode;
    std::vector<TVar> Values;
    long double Expected;
  } cases[] = {
      {opSUMN, {I(2), S("4"), F(9)}, 15}, {opSUMN, {}, 0},
      {opAVGN, {I(2), S("4"), F(9)}, 5},  {opAVGN, {F(7)}, 7},
      {opMINN, {I(3), F(-1), I(7)}, -1},  {opMINN, {S("5")}, 5},
      {opMAXN, {I(3), F(-1), I(7)}, 7},   {opMAXN, {F(-2), F(-3)}, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " of " + std::to_string(c.Values.size()));
    TAssembler a;
    // A value below the operands shows whether an aggregate pops too much: it must still be on top
    // once the result is gone.
    a.Emit(opPUSH, {a.Str("below")}); // not theirs: must stay
    for (const TVar& v : c.Values)
      a.Emit(opPUSH, {a.Const(v)});
    // The count is pushed last, so the opcode finds it on top and knows how many values lie below
    // it.
    a.Emit(opPUSH, {a.Int(static_cast<int32_t>(c.Values.size()))});
    a.Emit(c.Opcode);
    // Takes the result first and then the value underneath. Together they empty the stack, which
    // TearDown checks.
    a.Emit(opRESTORE, {a.Reg(0)});
    a.Emit(opRESTORE, {a.Reg(1)});
    a.Emit(opEND);
    Execute(a.Link());
    EXPECT_EQ(a.Reg(0)->Kind, vkFloat);
    EXPECT_EQ(a.Reg(0)->FloatValue(), c.Expected);
    // The result takes over a stack slot in which "4" or "5" may have been, so its text has to be
    // cleared.
    EXPECT_TRUE(a.Reg(0)->Text.empty()) << "no text of a popped value rides along";
    EXPECT_EQ(a.Reg(1)->GetString(), "below");
  }
  // A negative count sums nothing.
  TAssembler a;
  // Only the count itself is popped, and the 0 takes its place, so the stack stays balanced.
  a.Emit(opPUSH, {a.Int(-3)});
  a.Emit(opSUMN);
  a.Emit(opRESTORE, {a.Reg(0)});
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_EQ(a.Reg(0)->FloatValue(), 0);
}

// ---- floating-point faults ---------------------------------------------------------------

TEST_F(MathOpsTest, FloatingPointFaultsEndTheRunWithTheirMessages) {
  // Fits a long double, whose limit is about 1.19e4932, but its square does not. An overflow that
  // depended on the range of double would appear much earlier.
  const long double huge = 1e4000L;
  const char* zero = "(RT) Floating point division by zero - Line 1";
  const char* invalid = "(RT) Invalid floating point operation - Line 1";
  const char* overflow = "(RT) Floating point overflow - Line 1";
  // Some rows fault only on the way: opROUND with 5000 digits needs 10^5000 as its factor, and
  // LDBL_MAX is too large once scaled by 100. The base 1 has the logarithm 0, so 8 to base 1
  // divides by zero, and 1 to base 1 is 0/0.
  struct {
    int Opcode;
    std::vector<TVar> Operands;
    const char* Message;
  } cases[] = {
      {opDIV, {I(1), I(0)}, zero},
      {opDIV, {F(-2.5L), F(0)}, zero},
      {opDIV, {I(0), I(0)}, invalid}, // 0/0 is the processor's invalid operation
      {opMOD, {I(5), F(0.5L)}, zero}, // Int(b) is 0
      {opMOD, {F(0.5L), F(0.5L)}, invalid},
      {opMUL, {F(huge), F(huge)}, overflow},
      {opADD, {F(LDBL_MAX), F(LDBL_MAX)}, overflow},
      {opSUB, {F(-LDBL_MAX), F(LDBL_MAX)}, overflow},
      {opDIV, {F(huge), F(1e-4000L)}, overflow},
      {opPOWER, {I(10), I(5000)}, overflow},
      {opPOWER, {I(0), I(-1)}, zero},
      {opPOWER, {I(0), F(-0.5L)}, zero},
      {opPOWER, {I(-8), F(1.0L / 3)}, invalid},
      {opADDPCT, {F(LDBL_MAX), I(100)}, overflow},
      {opSUBPCT, {F(LDBL_MAX), I(-200)}, overflow},
      {opSQRT, {I(-1)}, invalid},
      {opLN, {I(0)}, zero},
      {opLN, {I(-1)}, invalid},
      {opLOGN, {I(0), I(2)}, zero},
      {opLOGN, {I(-8), I(2)}, invalid},
      {opLOGN, {I(8), I(1)}, zero},    // log2(1) is 0
      {opLOGN, {I(1), I(1)}, invalid}, // 0/0
      {opARCSIN, {I(2)}, invalid},
      {opARCCOS, {F(-1.5L)}, invalid},
      {opSINH, {I(100000)}, overflow},
      {opCOSH, {I(-100000)}, overflow},
      {opROUND, {F(1), I(5000)}, overflow},
      {opROUND, {F(LDBL_MAX), I(2)}, overflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OpcodeInfo(c.Opcode).Name) + " " + Show(c.Operands[0]));
    // Results are not looked at; each row needs the exact message, which also tells overflow, zero
    // division and invalid operation apart.
    EXPECT_EQ(RunError(c.Opcode, c.Operands), c.Message);
  }
}

TEST_F(MathOpsTest, FaultsOfCompoundAssignmentsAndAggregates) {
  // Takes a function that emits the instructions, adds the line and the end around them, and
  // returns the message of a complete run.
  auto errorOf = [](auto build) {
    TAssembler a;
    a.Line(1, 0);
    build(a);
    a.Emit(opEND);
    TCodes& code = a.Link("x");
    return MessageOf<TError>([&] { code.RunToText(nullptr, 0, 0); });
  };
  EXPECT_EQ(errorOf([](TAssembler& a) {
              // The target is loaded by the program itself, so the division works on a value made
              // during the run.
              a.Emit(opLOADINT, {a.Reg(0), 3});
              a.Emit(opDIVBY, {a.Reg(0), a.Int(0)});
            }),
            "(RT) Floating point division by zero - Line 1");
  EXPECT_EQ(errorOf([](TAssembler& a) {
              a.Emit(opCOPY, {a.Reg(0), a.Float(LDBL_MAX), 1});
              a.Emit(opADDTO, {a.Reg(0), a.Float(LDBL_MAX)});
            }),
            "(RT) Floating point overflow - Line 1");
  EXPECT_EQ(errorOf([](TAssembler& a) {
              a.Emit(opCOPY, {a.Reg(0), a.Float(LDBL_MAX), 1});
              a.Emit(opMULBY, {a.Reg(0), a.Int(2)});
            }),
            "(RT) Floating point overflow - Line 1");
  EXPECT_EQ(errorOf([](TAssembler& a) {
              // No values and a count of 0 make the average 0/0, which is an invalid operation and
              // not a division by zero.
              a.Emit(opPUSH, {a.Int(0)});
              a.Emit(opAVGN);
            }),
            "(RT) Invalid floating point operation - Line 1");
  // The smallest of no values does not exist. Without the check, the opcode would take whatever
  // lies below the count.
  for (int opcode : {opMINN, opMAXN})
    EXPECT_EQ(errorOf([opcode](TAssembler& a) {
                a.Emit(opPUSH, {a.Int(0)});
                a.Emit(opcode);
              }),
              "(RT) Invalid floating point operation - Line 1")
        << OpcodeInfo(opcode).Name << " takes no value that was not pushed";
  EXPECT_EQ(errorOf([](TAssembler& a) {
              // Each value is finite and only their sum overflows, so the fault has to be found
              // inside the aggregate.
              a.Emit(opPUSH, {a.Float(LDBL_MAX)});
              a.Emit(opPUSH, {a.Float(LDBL_MAX)});
              a.Emit(opPUSH, {a.Int(2)});
              a.Emit(opSUMN);
            }),
            "(RT) Floating point overflow - Line 1");
}

TEST_F(MathOpsTest, ANonNumericTextInArithmeticIsAConversionError) {
  // The scanner's strict error, with the whole operand in brackets, gets the same prefix and line
  // as a floating-point fault.
  EXPECT_EQ(RunError(opADD, {S("abc"), I(1)}), "(RT) Invalid numeric format (abc) - Line 1");
  EXPECT_EQ(RunError(opSQRT, {S("x")}), "(RT) Invalid numeric format (x) - Line 1");
}

TEST_F(MathOpsTest, NaNsAndInfinitiesThatComeInPassQuietly) {
  // Only typed memory can bring them in; the processor did not trap on a
  // quiet NaN or on arithmetic with an infinity.
  double values[2] = {std::nan(""), HUGE_VAL};
  TAssembler a;
  *a.Reg(1) = TVar::MemRef(&values[0], 8, atDouble);
  *a.Reg(2) = TVar::MemRef(&values[1], 8, atDouble);
  // None of these three may raise, not even infinity divided by 0: that is an infinity by the
  // usual floating-point rules, while a finite number divided by 0 faults.
  a.Emit(opADD, {a.Reg(1), a.Int(1), a.Reg(0)});
  a.Emit(opMUL, {a.Reg(2), a.Int(2), a.Reg(3)});
  a.Emit(opDIV, {a.Reg(2), a.Int(0), a.Reg(4)});
  a.Emit(opEND);
  Execute(a.Link());
  EXPECT_TRUE(std::isnan(a.Reg(0)->FloatValue()));
  EXPECT_TRUE(std::isinf(a.Reg(3)->FloatValue()));
  EXPECT_TRUE(std::isinf(a.Reg(4)->FloatValue()));
  // But an infinity that meets another the wrong way is invalid.
  EXPECT_EQ(MessageOf([] { ApplyOperator(opSUB, HUGE_VALL, HUGE_VALL); }),
            "Invalid floating point operation");
  // Infinity times 0 has no value either. An invalid operation makes a new NaN out of operands
  // that were none, which is what separates it from the quiet cases above.
  EXPECT_EQ(MessageOf([] { ApplyOperator(opMUL, HUGE_VALL, 0); }),
            "Invalid floating point operation");
}

// ---- constant folding agrees with the opcodes --------------------------------------------

// The outcome of one computation: a value or a fault message.
struct TOutcome {
  // Either Message or Value is meaningful, depending on Raised; the other one keeps its default.
  bool Raised = false;
  std::string Message;
  TVar Value;
};

TOutcome ByOpcode(int opcode, const std::vector<TVar>& operands) {
  TOutcome o;
  try {
    // Compute emits no source line, so the message carries the prefix but no line number at its
    // end.
    o.Value = Compute(opcode, operands);
  } catch (const TError& e) {
    o.Raised = true;
    o.Message = e.Message();
    const std::string prefix = "(RT) ";
    // The prefix is cut only if the message starts with it: "(RT) Floating point overflow" becomes
    // the bare text that folding raises.
    if (o.Message.rfind(prefix, 0) == 0) o.Message.erase(0, prefix.size());
  }
  return o;
}

TOutcome ByFolding(int token, const TVar& left, const TVar* right) {
  TOutcome o;
  try {
    // The return value says whether the operator can be folded at all, and the result arrives in
    // o.Value. A null right operand asks for the unary form.
    EXPECT_TRUE(EvalFloatOperator(token, left, o.Value, right));
  } catch (const EMathError& e) {
    o.Raised = true;
    o.Message = e.Message();
  }
  return o;
}

void ExpectSameOutcome(const TOutcome& folded, const TOutcome& run) {
  // A failed ASSERT returns from this helper only; the caller goes on with its next pair.
  ASSERT_EQ(folded.Raised, run.Raised) << (folded.Raised ? folded.Message : run.Message);
  if (folded.Raised) {
    EXPECT_EQ(folded.Message, run.Message);
    // After a fault there is no value to compare, and the Kind checks below would fail on the
    // empty ones.
    return;
  }
  ASSERT_EQ(folded.Value.Kind, vkFloat);
  ASSERT_EQ(run.Value.Kind, vkFloat);
  // Bits and not ==, because a folded constant must not differ from the computed one even in its
  // last digit or in the sign of zero.
  EXPECT_TRUE(SameFloat(folded.Value.FloatValue(), run.Value.FloatValue()))
      << "folded " << FloatToText(folded.Value.FloatValue(), 20).str() << ", run "
      << FloatToText(run.Value.FloatValue(), 20).str();
}

TEST_F(MathOpsTest, FoldingAgreesWithTheOpcodesForEveryOperator) {
  const std::pair<int, int> binary[] = {
      {tkPlus, opADD},    {tkMinus, opSUB},   {tkSlash, opDIV},         {tkStar, opMUL},
      {tkPercent, opMOD}, {tkCaret, opPOWER}, {tkShiftRight, opSHR},    {tkShiftLeft, opSHL},
      {tkBitAnd, opAND},  {tkBitOr, opOR},    {tkAddPercent, opADDPCT}, {tkSubPercent, opSUBPCT},
      {tkBitXor, opXOR},
  };
  // The pairs are picked so that some operators fault, such as a zero divisor, 1e4000 squared or a
  // root of -8. Folding has to agree on the errors as well as on the values.
  const std::pair<TVar, TVar> pairs[] = {
      {I(7), I(3)},
      {I(-7), I(3)},
      {F(7.9L), F(3.2L)},
      {F(2.5L), F(-0.5L)},
      {I(-1), I(255)},
      {I(5), I(1)},
      {I(1), I(32)},
      {I(0), I(2)},
      {I(0), I(0)},
      {I(1), I(0)},
      {F(1e10L), I(3)},
      {F(4294967296.0L), I(-1)},
      {F(1e4000L), F(1e4000L)},
      {I(-8), F(1.0L / 3)},
      {S("12"), S("$A")},
      {F(0.1L), F(0.2L)},
  };
  for (const auto& [token, opcode] : binary) {
    // Checks the table from token to opcode on its own, so a wrong entry is reported as such and
    // not only as a differing value.
    EXPECT_EQ(FoldingOpcode(token, false), opcode) << "token " << token;
    for (const auto& [left, right] : pairs) {
      SCOPED_TRACE(std::string(OpcodeInfo(opcode).Name) + " " + Show(left) + ", " + Show(right));
      ExpectSameOutcome(ByFolding(token, left, &right), ByOpcode(opcode, {left, right}));
    }
  }
  // tkMinus stands in both lists; the flag given to FoldingOpcode and the missing right operand
  // decide between negation and subtraction.
  const std::pair<int, int> unary[] = {{tkMinus, opNEG}, {tkBitNot, opBITNOT}};
  const TVar operands[] = {I(0), I(5), F(-2.5L), F(4294967295.0L), F(-1), S("7"), F(1e30L)};
  for (const auto& [token, opcode] : unary) {
    EXPECT_EQ(FoldingOpcode(token, true), opcode) << "token " << token;
    for (const TVar& x : operands) {
      SCOPED_TRACE(std::string(OpcodeInfo(opcode).Name) + " " + Show(x));
      ExpectSameOutcome(ByFolding(token, x, nullptr), ByOpcode(opcode, {x}));
    }
  }
}

TEST_F(MathOpsTest, FoldingEdgeCases) {
  // Expects the operator to be folded and passes any fault on to the caller, so the checks below
  // can test for either.
  auto fold = [](int token, TVar left, const TVar* right) {
    TVar result;
    EXPECT_TRUE(EvalFloatOperator(token, left, result, right));
    return result;
  };
  TVar three = I(3), one = I(1), nothing = I(0);
  EXPECT_EQ(fold(tkPercent, I(7), &three).FloatValue(), 1);
  EXPECT_EQ(fold(tkPercent, I(-7), &three).FloatValue(), -1);
  EXPECT_EQ(fold(tkShiftRight, I(5), &one).FloatValue(), 2);
  EXPECT_EQ(fold(tkBitNot, I(0), nullptr).FloatValue(), 4294967295.0L);
  EXPECT_EQ(fold(tkMinus, I(4), nullptr).FloatValue(), -4);
  EXPECT_EQ(fold(tkPlus, S("4"), nullptr).FloatValue(), 4) << "a prefix plus reads the number";
  EXPECT_EQ(fold(tkShiftRight, F(5.9L), &one).FloatValue(), 2) << "truncated, as at run time";

  // & joins the texts.
  TVar b = S("b");
  TVar joined = fold(tkAmpersand, F(1.5L), &b);
  // The one folded operator here whose result is a text; the numeric operand is joined in its
  // displayed form.
  EXPECT_EQ(joined.Kind, vkString);
  EXPECT_EQ(joined.Text, "1.5b");

  // The result may be the left operand itself.
  TVar same = I(6);
  // Operand and result are one object, so the function has to read both operands before it writes:
  // 6 * 3 must give 18.
  EXPECT_TRUE(EvalFloatOperator(tkStar, same, same, &three));
  EXPECT_EQ(same.Kind, vkFloat);
  EXPECT_EQ(same.FloatValue(), 18);

  // Comparisons and logical operators are not folded: the result stays.
  for (int token : std::initializer_list<int>{tkGreater, tkLess, tkGreaterEqual, tkLessEqual,
                                              tkEqual, tkNotEqual, tkNOT, tkOR, tkAND, 99}) {
    TVar result = S("untouched");
    // False means that the compiler has to emit the operation. The result must be untouched then,
    // since the caller may go on using it.
    EXPECT_FALSE(EvalFloatOperator(token, one, result, &three)) << "token " << token;
    EXPECT_EQ(result.Text, "untouched");
  }
  TVar result = S("untouched");
  EXPECT_FALSE(EvalFloatOperator(tkStar, one, result, nullptr)) << "a binary operator needs both";

  // Faults are plain errors with the processor's messages, for the compiler
  // to report at the constant.
  EXPECT_EQ(MessageOf<EMathError>([&] { fold(tkSlash, I(1), &nothing); }),
            "Floating point division by zero");
  EXPECT_EQ(MessageOf<EMathError>([&] { fold(tkPercent, I(1), &nothing); }),
            "Floating point division by zero");
  TVar big = I(5000);
  // 10^5000 is beyond the long double range, so the fault is raised while folding and not left as
  // an infinite constant.
  EXPECT_EQ(MessageOf<EMathError>([&] { fold(tkCaret, I(10), &big); }), "Floating point overflow");
  // A text that is no number is the conversion error, as at run time.
  EXPECT_EQ(MessageOf<EConvertError>([&] { fold(tkPlus, S("abc"), &one); }),
            "Invalid numeric format (abc)");
}

TEST_F(MathOpsTest, FoldedFunctionsAgreeWithTheOpcodes) {
  // SQRT, LN, ABS, INT and FRAC fold through ApplyFunction.
  const int opcodes[] = {opSQRT, opLN, opABS, opINT, opFRAC};
  // Chosen so that both outcomes occur: 0 faults in opLN, and -2.5 faults in opSQRT and opLN but
  // is valid for the other three.
  const long double operands[] = {0, 2, -2.5L, 1e30L, 0.3L};
  for (int opcode : opcodes)
    for (long double x : operands) {
      SCOPED_TRACE(std::string(OpcodeInfo(opcode).Name) + " " + FloatToText(x).str());
      TOutcome folded;
      try {
        // Called without an angle unit, which these functions do not need.
        folded.Value = F(ApplyFunction(opcode, x));
      } catch (const EMathError& e) {
        folded.Raised = true;
        folded.Message = e.Message();
      }
      // The direct call raises a bare message, and ByOpcode strips the prefix from its own, so the
      // two texts can be compared.
      ExpectSameOutcome(folded, ByOpcode(opcode, {F(x)}));
    }
}

// ---- random numbers ------------------------------------------------------------------

class MathOpsRandom : public MathOpsTest {
 protected:
  void SetUp() override {
    MathOpsTest::SetUp();
    // The generator is shared by all scripts, and these tests set its seed, so the old one is kept
    // and put back in TearDown.
    saved = ScriptRandom().Seed;
  }
  void TearDown() override {
    ScriptRandom().Seed = saved;
    MathOpsTest::TearDown();
  }
  uint32_t saved = 0;
};

TEST_F(MathOpsRandom, TheGeneratorIsTheDocumentedCongruentialOne) {
  TScriptRandom& r = ScriptRandom();
  r.Seed = 0;
  // Each step is seed * 134775813 + 1, kept to 32 bits. From 0 that gives 1, and from 1 it gives
  // 134775814.
  EXPECT_EQ(r.Next(), 1u);
  EXPECT_EQ(r.Next(), 134775814u);
  EXPECT_EQ(r.Next(), 134775814u * 134775813u + 1u);
  r.Seed = 0;
  // The next state, here 1, divided by 2^32. That puts every result in the range from 0 up to but
  // not including 1.
  EXPECT_EQ(r.Uniform(), std::ldexp(1.0L, -32));
  r.Seed = 0;
  EXPECT_EQ(r.Below(10), 0u);
  // Multiplies by the limit and keeps the upper 32 bits, so the result stays below the limit
  // without a division. Here 1347758140 is less than 2^32, and the result is 0.
  EXPECT_EQ(r.Below(10), static_cast<uint32_t>((134775814ull * 10) >> 32));
}

TEST_F(MathOpsRandom, RangesIncludeTheLowerBoundOnly) {
  // A fixed seed makes the counts below the same in every run.
  ScriptRandom().Seed = 12345;
  int seen[6] = {};
  for (int i = 0; i < 600; ++i) {
    TVar v = Compute(opRANDRANGE, {I(1), I(7)});
    ASSERT_EQ(v.Kind, vkInt);
    ASSERT_GE(v.IntValue(), 1);
    ASSERT_LT(v.IntValue(), 7);
    // The values 1 to 6 go to the slots 0 to 5; the assertions before this line keep the index
    // inside the array.
    ++seen[v.IntValue() - 1];
  }
  for (int n : seen)
    EXPECT_GT(n, 50) << "every value comes up";
  for (int i = 0; i < 50; ++i) {
    int32_t v = Compute(opRANDRANGE, {I(7), I(1)}).IntValue(); // the bounds in either order
    EXPECT_TRUE(v >= 1 && v < 7) << v;
  }
  // Equal bounds leave no value in between, and the bound itself is returned instead of an error.
  EXPECT_EQ(Compute(opRANDRANGE, {I(5), I(5)}).IntValue(), 5);
  EXPECT_EQ(Compute(opRANDRANGE, {I(5), I(6)}).IntValue(), 5);
  for (int i = 0; i < 50; ++i) {
    // The width of this range is 4294967295, which overflows a signed 32-bit integer and has to be
    // computed unsigned.
    int32_t v = Compute(opRANDRANGE, {I(INT_MIN), I(INT_MAX)}).IntValue();
    EXPECT_LT(v, INT_MAX);
  }
}

TEST_F(MathOpsRandom, TheSeedReproducesTheSequence) {
  // Mixes both random opcodes, so the test also covers that they draw from the same generator in a
  // fixed order.
  auto draw = [] {
    std::vector<long double> values;
    for (int i = 0; i < 5; ++i) {
      values.push_back(Compute(opRANDG, {I(0), I(1)}).FloatValue());
      values.push_back(Compute(opRANDRANGE, {I(0), I(1000)}).IntValue());
    }
    return values;
  };
  ScriptRandom().Seed = 99;
  std::vector<long double> first = draw();
  ScriptRandom().Seed = 99;
  EXPECT_EQ(draw(), first);

  TAssembler a;
  a.Emit(opRANDOMIZE);
  a.Emit(opEND);
  // Set again right before the run, because the draws above have moved the seed on and the check
  // below needs a known value.
  ScriptRandom().Seed = 99;
  Execute(a.Link());
  EXPECT_NE(ScriptRandom().Seed, 99u) << "seeded from the clock";
}

TEST_F(MathOpsRandom, GaussianNumbersHaveTheirMeanAndDeviation) {
  ScriptRandom().Seed = 2024;
  const int n = 4000;
  // Sums of the values and of their squares are enough for both statistics, so the samples need
  // not be kept.
  long double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    long double x = ScriptRandom().Gaussian(10, 2);
    sum += x;
    squares += x * x;
  }
  long double mean = sum / n;
  // The variance is the mean of the squares minus the square of the mean: about 104 - 100 = 4
  // here, so the deviation is near 2.
  long double deviation = std::sqrt(squares / n - mean * mean);
  // With a deviation of 2 and 4000 samples, the mean typically strays by about 0.03, so 0.1 leaves
  // roughly three times that. The fixed seed keeps the outcome repeatable.
  EXPECT_NEAR(static_cast<double>(mean), 10, 0.1);
  EXPECT_NEAR(static_cast<double>(deviation), 2, 0.1);
  EXPECT_EQ(Compute(opRANDG, {F(3.5L), I(0)}).FloatValue(), 3.5L) << "no deviation, the mean";
}

} // namespace
