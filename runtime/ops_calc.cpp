// The evaluators of opCALC, one for each shape of expression: straight-line
// code whose intermediate values live in the x87 registers from the first
// leaf read to the one store of the result.
#include "runtime/ops_math.h"

#include "runtime/handler_table.h"

#include <iterator>
#include <utility>

namespace torvan {

namespace {

// A leaf of the expression as an arithmetic instruction reads it: a plain
// number, else nullptr.
[[gnu::always_inline]] inline const TVar* Leaf(TCodeCell cell) noexcept {
  const TVar* v = ReadOperand(reinterpret_cast<const TVar*>(cell));
  return __builtin_expect(IsPlainNumber(v), 1) ? v : nullptr;
}

// A whole number below 2^63 in size, as the remainder's general path tells
// one (WholeNumber), without taking the value out of its register: rounding
// leaves exactly the whole numbers as they are, in any rounding mode.
[[gnu::always_inline]] inline bool Whole(long double x, int64_t& whole) noexcept {
  if (!(__builtin_fabsl(x) < 9223372036854775808.0L) || __builtin_rintl(x) != x) return false;
  // fistp rounds by the current mode, which a whole number does not feel
  // (the library's llrintl would be a call).
  asm("fistpll %0" : "=m"(whole) : "t"(x) : "st");
  return true;
}

// An operand of a step: a leaf (read as MathBinary reads it) or a value
// computed before, which of the two known when the evaluator is made.
template <bool IsLeaf> struct TOperand {
  const TVar* Leaf = nullptr;
  long double Value = 0.0L;
  [[gnu::always_inline]] long double Number() const noexcept {
    if constexpr (IsLeaf)
      return PlainNumber(Leaf);
    else
      return Value;
  }
  [[gnu::always_inline]] bool Whole(int64_t& x) const noexcept {
    if constexpr (IsLeaf)
      return WholeNumber(Leaf, x);
    else
      return torvan::Whole(Value, x);
  }
};

// One step as MathBinary computes it; false where the general path must
// decide.
//
// A step's result is not tested for being finite: an infinity or a NaN
// stays one through every later sum, difference, product, remainder (which
// takes the general path for it) and dividend, and so reaches the result,
// which is tested. Only a divisor makes one vanish (1 / inf is 0), so a
// computed divisor is tested before it divides. An infinity or a NaN read
// as a leaf divides as it does on the general path, which lets such a
// quotient pass.
template <bool LeafA, bool LeafB>
[[gnu::always_inline]] inline bool Apply(unsigned operation, const TOperand<LeafA>& a,
                                         const TOperand<LeafB>& b, long double& r) noexcept {
  // Products first: the most frequent step. A square reads its leaf once:
  // an extended float's load from memory takes several cycles.
  if (operation == kCalcMul) {
    if constexpr (LeafA && LeafB) {
      if (a.Leaf == b.Leaf) {
        const long double x = a.Number();
        r = x * x;
        return true;
      }
    }
    r = a.Number() * b.Number();
  } else if (operation == kCalcAdd) {
    r = a.Number() + b.Number();
  } else if (operation == kCalcSub) {
    r = a.Number() - b.Number();
  } else if (operation == kCalcDiv) {
    if constexpr (!LeafB)
      if (__builtin_expect(!IsFiniteFloat(b.Value), 0)) return false;
    r = a.Number() / b.Number();
  } else {
    int64_t x, y;
    if (!a.Whole(x) || !b.Whole(y) || y == 0 || y == -1) return false;
    r = static_cast<long double>(WholeRemainder(x, y));
  }
  return true;
}

// The comparison and jump at `end`, whose operand a is the value x just
// stored, made as its handler makes it on the fast path; else `end`, where
// the instruction runs itself.
[[gnu::always_inline]] inline TCodeCell* TestAfter(TCodeCell* end, long double x,
                                                   unsigned test) noexcept {
  if (__builtin_expect(test > std::size(kCalcTests), 0)) return end;
  // The instruction is still there (a breakpoint takes its handler cell)
  // and tests this value.
  const TCalcTest& t = kCalcTests[test - 1];
  if (__builtin_expect(end[0] != HandlerTable()[t.Opcode] || end[1] != end[-1], 0)) return end;
  const TVar* b = Leaf(end[2]);
  if (__builtin_expect(!b, 0)) return end;
  const long double y = PlainNumber(b);
  if (__builtin_expect(__builtin_isunordered(x, y), 0)) return end;
  const bool jump = Relation(t.Relation, x, y) == t.JumpWhenHolds;
  return jump ? reinterpret_cast<TCodeCell*>(end[3]) : end + 4;
}

// The end of an evaluation of N steps whose value is `value`: the value
// stored into the result cell by `store`, and the comparison and jump
// after the instructions made where the evaluator makes it. nullptr, with
// nothing written, where the result cell is not plain.
template <int N, typename Store>
[[gnu::always_inline]] inline TCodeCell* Finish(TCodeCell* ip, long double value,
                                                Store store) noexcept {
  TCodeCell* const end = ip + 3 + 4 * N;
  TVar* result = PlainResultCell(reinterpret_cast<TVar*>(end[-1]));
  if (__builtin_expect(!result, 0)) return nullptr;
  const auto program = static_cast<uint64_t>(ip[1]);
  const auto test = static_cast<unsigned>(program >> kCalcTestShift) & 15;
  // A value only the jump reads is not stored when the jump is made here
  // (a store of an extended float takes several cycles).
  if (test && (program & kCalcValueOnlyTested))
    if (TCodeCell* next = TestAfter(end, value, test); next != end) return next;
  DropText(result);
  store(result);
  return test ? TestAfter(end, value, test) : end;
}

constexpr int DepthAfter(unsigned shape, int k) {
  int depth = 1;
  for (int j = 1; j <= k; ++j) {
    const unsigned f = (shape >> (2 * (j - 1))) & 3;
    depth += f == 0 ? 1 : f == 3 ? -1 : 0;
  }
  return depth;
}

template <int I, typename T> [[gnu::always_inline]] inline T Pick(T s0, T s1, T s2, T s3) noexcept {
  if constexpr (I == 0)
    return s0;
  else if constexpr (I == 1)
    return s1;
  else if constexpr (I == 2)
    return s2;
  else
    return s3;
}

// Step K of N; s0 ... s3 the stack of computed values (bottom first), which
// the inlined steps keep as register values.
template <int N, unsigned Shape, int K>
[[gnu::always_inline]] inline TCodeCell* Steps(TCodeCell* ip, uint64_t operations, long double s0,
                                               long double s1, long double s2,
                                               long double s3) noexcept {
  if constexpr (K == N) {
    if (__builtin_expect(!IsFiniteFloat(s0), 0)) return nullptr;
    return Finish<N>(ip, s0, [s0](TVar* result) { result->SetFloat(s0); });
  } else {
    constexpr unsigned f = K == 0 ? 0u : (Shape >> (2 * (K - 1))) & 3;
    constexpr int depth = K == 0 ? 0 : DepthAfter(Shape, K - 1);
    const TCodeCell* in = ip + 3 + 4 * K;
    TOperand<!(f & kCalcLeftComputed)> a;
    TOperand<!(f & kCalcRightComputed)> b;
    if constexpr (f & kCalcLeftComputed) {
      a.Value = Pick<(f == 3 ? depth - 2 : depth - 1)>(s0, s1, s2, s3);
    } else {
      a.Leaf = Leaf(in[1]);
      if (!a.Leaf) return nullptr;
    }
    if constexpr (f & kCalcRightComputed) {
      b.Value = Pick<depth - 1>(s0, s1, s2, s3);
    } else {
      b.Leaf = Leaf(in[2]);
      if (!b.Leaf) return nullptr;
    }
    long double r;
    if (!Apply(static_cast<unsigned>(operations & 7), a, b, r)) return nullptr;
    constexpr int at = f == 3 ? depth - 2 : f == 0 ? depth : depth - 1;
    return Steps<N, Shape, K + 1>(ip, operations >> 3, at == 0 ? r : s0, at == 1 ? r : s1,
                                  at == 2 ? r : s2, at == 3 ? r : s3);
  }
}

// ---- the same expression on small whole numbers ------------------------------------
//
// Where every leaf is a small whole number (SmallWhole) and every step one
// whose result the integer instructions give to the bit, as
// WholeArithmetic tells for one instruction, the expression is computed
// with them: no extended float is loaded or stored, and the next
// expression that reads the result reads its bits with integer loads too
// (a store of an extended float and a load of it after it wait for each
// other). Every value a later step reads is below 2^52 in size, as a leaf
// is, so that each step is exact; a zero product, whose sign the x87
// decides, and a quotient leave the expression to the x87.

// A leaf as a small whole number; false for anything else.
[[gnu::always_inline]] inline bool WholeLeaf(TCodeCell cell, int64_t& x) noexcept {
  return SmallWhole(ReadOperand(reinterpret_cast<const TVar*>(cell)), x);
}

// One step on whole numbers; false where the x87 must compute it.
[[gnu::always_inline]] inline bool ApplyWhole(unsigned operation, int64_t x, int64_t y,
                                              int64_t& z) noexcept {
  if (operation == kCalcMul) return WholeArithmetic<opMUL>(x, y, z);
  if (operation == kCalcAdd) return WholeArithmetic<opADD>(x, y, z);
  if (operation == kCalcSub) return WholeArithmetic<opSUB>(x, y, z);
  if (operation == kCalcDiv || y == 0 || y == -1) return false;
  z = WholeRemainder(x, y); // as the x87 path computes it, a zero included (+0)
  return true;
}

// Steps as Steps makes them, on whole numbers: the cell past the
// instructions, or nullptr, with nothing written, where the x87 evaluator
// must take the expression from its start.
template <int N, unsigned Shape, int K>
[[gnu::always_inline]] inline TCodeCell* WholeSteps(TCodeCell* ip, uint64_t operations, int64_t s0,
                                                    int64_t s1, int64_t s2, int64_t s3) noexcept {
  if constexpr (K == N) {
    return Finish<N>(ip, static_cast<long double>(s0),
                     [s0](TVar* result) { PutWhole(result, s0); });
  } else {
    constexpr unsigned f = K == 0 ? 0u : (Shape >> (2 * (K - 1))) & 3;
    constexpr int depth = K == 0 ? 0 : DepthAfter(Shape, K - 1);
    const TCodeCell* in = ip + 3 + 4 * K;
    int64_t x, y;
    if constexpr (f & kCalcLeftComputed)
      x = Pick<(f == 3 ? depth - 2 : depth - 1)>(s0, s1, s2, s3);
    else if (!WholeLeaf(in[1], x))
      return nullptr;
    if constexpr (f & kCalcRightComputed)
      y = Pick<depth - 1>(s0, s1, s2, s3);
    else if (!WholeLeaf(in[2], y))
      return nullptr;
    int64_t z;
    if (!ApplyWhole(static_cast<unsigned>(operations & 7), x, y, z)) return nullptr;
    // A value a later step reads is small, as a leaf is.
    constexpr int64_t kSmall = int64_t{1} << 52;
    if constexpr (K + 1 < N)
      if (z >= kSmall || z <= -kSmall) return nullptr;
    constexpr int at = f == 3 ? depth - 2 : f == 0 ? depth : depth - 1;
    return WholeSteps<N, Shape, K + 1>(ip, operations >> 3, at == 0 ? z : s0, at == 1 ? z : s1,
                                       at == 2 ? z : s2, at == 3 ? z : s3);
  }
}

// The x87 evaluator is a function of its own, reached by a jump: its
// registers and frame stay what they are without the whole numbers.
template <int N, unsigned Shape>
[[gnu::noinline]] TCodeCell* EvaluateFloat(TCodeCell* ip) noexcept {
  return Steps<N, Shape, 0>(ip, static_cast<uint64_t>(ip[1]) >> 12, 0.0L, 0.0L, 0.0L, 0.0L);
}

// On whole numbers where it can, else on the x87, which then takes the
// next evaluations straight away (see Evaluate).
template <int N, unsigned Shape>
[[gnu::noinline]] TCodeCell* EvaluateWhole(TCodeCell* ip) noexcept {
  const auto program = static_cast<uint64_t>(ip[1]);
  if (TCodeCell* next = WholeSteps<N, Shape, 0>(ip, program >> 12, 0, 0, 0, 0)) return next;
  ip[1] = static_cast<TCodeCell>(program | kCalcRetryMask);
  return EvaluateFloat<N, Shape>(ip);
}

// An expression that has just left the whole numbers (a fraction, a zero
// product) mostly goes on without them: the x87 takes the next evaluations
// straight away, and the whole numbers are tried again after as many as
// the program word's countdown holds. Each way is a function of its own,
// so that this choice needs no frame.
template <int N, unsigned Shape> TCodeCell* Evaluate(TCodeCell* ip) noexcept {
  const auto program = static_cast<uint64_t>(ip[1]);
  if (__builtin_expect((program & kCalcRetryMask) == 0, 1)) return EvaluateWhole<N, Shape>(ip);
  ip[1] = static_cast<TCodeCell>(program - kCalcRetryOne);
  return EvaluateFloat<N, Shape>(ip);
}

template <int N, unsigned Shape> constexpr TCalcEvaluator EntryFor() {
  if constexpr (CalcShapeValid(N, Shape))
    return &Evaluate<N, Shape>;
  else
    return nullptr;
}

template <int N, unsigned... Shapes>
constexpr void Fill(TCalcEvaluators& table, std::integer_sequence<unsigned, Shapes...>) {
  ((table.Entries[N * 256 + Shapes] = EntryFor<N, Shapes>()), ...);
}

constexpr TCalcEvaluators MakeEvaluators() {
  static_assert(kCalcMaxSteps == 5, "the table is filled for two to five steps");
  TCalcEvaluators table{};
  Fill<2>(table, std::make_integer_sequence<unsigned, 4>{});
  Fill<3>(table, std::make_integer_sequence<unsigned, 16>{});
  Fill<4>(table, std::make_integer_sequence<unsigned, 64>{});
  Fill<5>(table, std::make_integer_sequence<unsigned, 256>{});
  return table;
}

} // namespace

constinit const TCalcEvaluators kCalcEvaluators = MakeEvaluators();

} // namespace torvan
