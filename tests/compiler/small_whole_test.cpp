// Sums, differences, products, remainders and comparisons of small whole
// numbers made with integer instructions on the values' bits, against the
// x87 that computes them otherwise: the same record to the bit where the
// integer way is taken, and every value it must not take (-0, fractions,
// unnormals, sizes from 2^52 on) left to the x87.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/floattext.h"
#include "runtime/ops_math.h"
#include "runtime/tvar.h"

#include "tests/support/random_bits.h"
#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

class TBits : public test::TRandomBits {
 public:
  // A float from its ten bytes.
  static TVar Float(uint64_t mantissa, uint16_t signAndExponent) {
    TVar v = TVar::FromFloat(0);
    std::memcpy(v.Area, &mantissa, sizeof mantissa);
    std::memcpy(v.Area + sizeof mantissa, &signAndExponent, sizeof signAndExponent);
    return v;
  }
  TVar Value() {
    const auto small = static_cast<int64_t>(Next() % 2001) - 1000;
    switch (Next() % 10) {
    case 0: return TVar::FromInt(static_cast<int32_t>(Next()));
    case 1: return TVar::FromInt(static_cast<int32_t>(small));
    case 2: return TVar::FromFloat(static_cast<long double>(small));
    case 3: {
      // Around the edges of the integer way: 2^31, 2^32, 2^51, 2^52, 2^53.
      static const int powers[] = {31, 32, 51, 52, 53};
      const long double edge = std::ldexp(1.0L, powers[Next() % 5]);
      return TVar::FromFloat((Next() % 2 ? -edge : edge) + static_cast<long double>(small % 3));
    }
    case 4: return TVar::FromFloat(static_cast<long double>(small) + 0.5L);
    case 5: return TVar::FromFloat(Next() % 2 ? 0.0L : -0.0L);
    case 6:
      // An unnormal: an exponent of a whole number, the integer bit clear.
      return Float((Next() >> 1) & ~uint64_t{0xFFFFF}, static_cast<uint16_t>(16383 + Next() % 40));
    case 7:
      // A pseudo-denormal and a denormal.
      return Float((Next() | (uint64_t{1} << 63)) >> (Next() % 2), 0);
    case 8: return TVar::FromFloat(static_cast<long double>(static_cast<int64_t>(Next() >> 12)));
    default: return TVar::FromFloat(static_cast<long double>(small) * 4096);
    }
  }
};

// Kind and value area, the text aside.
bool SameRecord(const TVar& a, const TVar& b) {
  return a.Kind == b.Kind && std::memcmp(a.Area, b.Area, sizeof a.Area) == 0;
}

// Whether the integer way must take the value: an integer, +0, or a normal
// float that is whole and below 2^52 in size.
bool MustBeWhole(const TVar& v) {
  if (v.Kind == vkInt) return true;
  uint64_t mantissa;
  std::memcpy(&mantissa, v.Area, sizeof mantissa);
  const long double x = v.FloatValue();
  if (x == 0) return !std::signbit(x) && mantissa == 0;
  return (mantissa >> 63) != 0 && std::isfinite(x) && std::trunc(x) == x &&
         std::fabs(x) < 4503599627370496.0L;
}

std::string Describe(const TVar& v) {
  return v.Kind == vkInt ? std::to_string(v.IntValue()) + " (integer)"
                         : FloatToText(v.FloatValue(), 18).str();
}

const char* Symbol(int op) {
  return op == opADD ? " + " : op == opSUB ? " - " : " * ";
}

template <int Op> void CheckArithmetic(const TVar& a, const TVar& b) {
  // The rest of the area holds what an earlier value left there.
  TVar fast = TVar::FromInt(0);
  fast.V1 = 0x1111111111111111;
  fast.V2 = 0x2222222222222222;
  fast.V3 = 0x3333333333333333;
  TVar general = fast;
  const bool taken = SmallWholeArithmetic<Op>(&a, &b, &fast);
  const bool whole = MustBeWhole(a) && MustBeWhole(b);
  if (!taken) {
    ASSERT_TRUE(SameRecord(fast, general)) << "written though not taken";
    if (whole) {
      // Only a zero result goes to the x87, whose rounding decides its sign,
      // and a product from 2^53 on.
      const long double z = ApplyOperator(Op, PlainNumber(&a), PlainNumber(&b));
      ASSERT_TRUE(z == 0 || (Op == opMUL && std::fabs(z) >= 9007199254740992.0L))
          << Describe(a) << Symbol(Op) << Describe(b);
    }
    return;
  }
  ASSERT_TRUE(whole) << Describe(a) << ", " << Describe(b) << " taken";
  general.SetFloat(ApplyOperator(Op, PlainNumber(&a), PlainNumber(&b)));
  ASSERT_TRUE(SameRecord(fast, general)) << Describe(a) << Symbol(Op) << Describe(b);
}

TEST(SmallWholeNumbers, SumsDifferencesAndProductsAreTheX87sToTheBit) {
  TBits random;
  for (int i = 0; i < 300000; ++i) {
    const TVar a = random.Value(), b = random.Value();
    CheckArithmetic<opADD>(a, b);
    CheckArithmetic<opSUB>(a, b);
    CheckArithmetic<opMUL>(a, b);
    if (HasFatalFailure()) return;
  }
}

TEST(SmallWholeNumbers, AreReadOnlyWhereTheX87WouldGiveTheSameValue) {
  TBits random;
  for (int i = 0; i < 300000; ++i) {
    const TVar v = random.Value();
    int64_t x = 0;
    ASSERT_EQ(SmallWhole(&v, x), MustBeWhole(v)) << Describe(v);
    if (MustBeWhole(v)) {
      ASSERT_EQ(static_cast<long double>(x), PlainNumber(&v)) << Describe(v);
    }
  }
}

TEST(SmallWholeNumbers, ComparisonsAgreeWithTheX87s) {
  const int relations[] = {opEQ, opLT, opGT, opLE, opGE, opNE};
  TBits random;
  for (int i = 0; i < 200000; ++i) {
    TVar a = random.Value(), b = random.Value();
    // Equal values of both kinds, and neighbours.
    if (i % 4 == 0) b = TVar::FromFloat(PlainNumber(&a) + static_cast<long double>(i % 3) - 1);
    int64_t x, y;
    if (!SmallWhole(&a, x) || !SmallWhole(&b, y)) continue;
    for (int op : relations)
      ASSERT_EQ(WholeRelation(op, x, y), Relation(op, PlainNumber(&a), PlainNumber(&b)))
          << op << ": " << Describe(a) << ", " << Describe(b);
  }
}

// Through the compile and run entry points: recursion, arguments and
// results, counters and the edges where the x87 takes over again.
class SmallWholePrograms : public test::SourceRunTest {};

TEST_F(SmallWholePrograms, GiveWhatTheX87Gives) {
  const test::Case cases[] = {
      {"function fib(n); if(n < 2); exit(n); end; fib(n - 1) + fib(n - 2); end; fib(20)", "6765"},
      // Fractions all the way down and back.
      {"function fib(n); if(n < 2); exit(n); end; fib(n - 1) + fib(n - 2); end; fib(10.5)", "99.5"},
      {"function f(n); if(n <= 0); exit(0); end; n + f(n - 1); end; f(100)", "5050"},
      {"function f(n); if(n <= 0); exit(0); end; n + f(n - 1); end; f(-3) & ',' & f(2.25)",
       "0,3.75"},
      // By reference: the caller's variable counts down.
      {"function down(&n); if(n > 0); n := n - 1; down(n); end; n; end; k := 7; down(k) & ',' & k",
       "0,0"},
      // Around 2^52 and 2^53: exact sums, then the x87's rounding.
      {"x := 4503599627370495; y := x + 1; (y - 4503599627370496) & ',' & (y - x)", "0,1"},
      {"x := 9007199254740991; y := x + 1; z := y + 1; (z - y) & ',' & (y - x)", "1,1"},
      {"x := -4503599627370495; y := x - 1; (y + 4503599627370496) & ',' & (x - y)", "0,1"},
      // A zero's sign is the x87's: 1/(-0) and 1/(+0) fall on either side.
      {"a := 3; b := a - 3; c := 0 - b; (b = 0) & ',' & (c = 0) & ',' & (a + b)", "1,1,3"},
      {"a := 2.5; (a + 0.5 < 3) & (a - 0.5 = 2) & (a + 1 > 3)", "011"},
      // Steps and compound assignments of a float variable.
      {"s := 4503599627370494 * 1; s++; s++; t := s; s--; s += 2; s -= 1; (s - t) & ',' & "
       "(s - 4503599627370496)",
       "0,0"},
      {"s := -1 * 1; s++; s--; s -= -1; (s = 0) & ',' & (s + 2)", "1,2"},
      // Products up to 2^53 and past it, and the zeros of a product and of
      // a remainder.
      {"x := 67108864; y := x * 67108863; z := x * 134217728; (y - 4503599560261632) & ',' & "
       "(z - 9007199254740992) & ',' & (z * 2 - 18014398509481984)",
       "0,0,0"},
      {"a := -3; b := a * 0; c := 9 % 3; d := -9 % 4; (b = 0) & ',' & (c + 1) & ',' & d", "1,1,-1"},
      // Integers and whole floats mixed, compared and counted.
      {"s := 0; for(i, 1, 1000); if(i - 500 >= 0); s := s + i - 500; end; end; s", "125250"},
      // Loop counters stepped by one: through 0 (which the x87 makes),
      // to a fractional limit, past 2^53, in a function, and changed to a
      // fraction by the body.
      {"s := ''; for(i, -3, 2); s := s & i & ','; end; s & i", "-3,-2,-1,0,1,2,3"},
      {"n := 0; for(i, 1, 3.5); n := n + 1; end; n & ',' & i", "3,4"},
      {"n := 0; for(i, 1.5, 4); n := n + 1; end; n & ',' & i", "3,4.5"},
      {"n := 0; for(i, 9007199254740990, 9007199254740994); n := n + 1; end; "
       "n & ',' & (i - 9007199254740995)",
       "5,0"},
      {"function f(); s := 0; for(i, 1, 5); s := s + i * i; end; s & ',' & i; end; f()", "55,6"},
      {"n := 0; for(i, 1, 10); i := i + 0.25; n := n + 1; end; n & ',' & i", "8,11"},
      {"n := 0; for(i, 5, 1); n := n + 1; end; n & ',' & i", "0,5"},
      // The step keeps the counter's next value beside the loop: a body
      // that sets the counter back, a function that moves it by
      // reference, a loop after a loop in the same place, an inner loop
      // entered again, and limits on either side of 2^52.
      {"n := 0; for(i, 1, 5); n := n + 1; if(n = 3); i := 1; end; end; n & ',' & i", "7,6"},
      // A body that doubles the counter leaves its mantissa as it was.
      {"n := 0; for(i, 5, 1000); i := i * 2; n := n + 1; end; n & ',' & i", "8,1535"},
      {"function bump(&x); x := x + 2; end; n := 0; for(i, 1, 10); bump(i); n := n + 1; end; "
       "n & ',' & i",
       "4,13"},
      {"s := 0; for(i, 1, 3); end; for(j, 4, 6); s := s + j; end; s & ',' & i & ',' & j", "15,4,7"},
      {"s := 0; for(a, 1, 2); for(b, a + 1, 11 - a * 4); s := s + b; "
       "if(a = 1 and b = 3); break; end; end; end; s",
       "8"},
      {"n := 0; for(i, 4503599627370493, 4503599627370495); n := n + 1; end; "
       "n & ',' & (i - 4503599627370496)",
       "3,0"},
      {"n := 0; for(i, 4503599627370493, 4503599627370496); n := n + 1; end; "
       "n & ',' & (i - 4503599627370497)",
       "4,0"},
      {"n := 0; for(i, -4503599627370495, -4503599627370493); n := n + 1; end; "
       "n & ',' & (i + 4503599627370492)",
       "3,0"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

} // namespace
