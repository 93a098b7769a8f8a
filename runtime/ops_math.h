// Arithmetic, comparison and mathematics: the one place where the script's
// numeric operators are defined. The opcode handlers and the compiler's
// constant folding both call ApplyOperator and ApplyFunction, so a folded
// constant and the same expression computed at run time agree to the bit,
// errors included.
//
// There is no integer arithmetic: every operand is read as an x87 extended
// float and every arithmetic result is a float; comparisons give the
// integer 1 or 0; the bitwise operators work on the low 32 bits of the
// operands truncated toward zero and give the unsigned result as a float.
//
// Floating-point faults. The processor's exceptions are masked on this
// host, so a fault shows only as a result that is not finite. The checks
// follow what the x87 would have trapped: a NaN produced from operands that
// were not NaN is an invalid operation; an infinity produced from finite
// operands is an overflow, or a division by zero when a finite non-zero
// value was divided by zero (or the logarithm of zero was taken). 0/0 is an
// invalid operation, as on the processor. Operations on a NaN or an infinity
// that came in as an operand pass quietly, as they did there.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <iterator>

#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/tvar.h"
#include "runtime/vmstack.h"

namespace torvan {

// ---- faults -------------------------------------------------------------------

// A floating-point fault. A plain error, not a run-time error: inside a run
// the executor adds "(RT) " and the line; in constant folding the compiler
// reports it as a compile error with the same message.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

enum class TFloatFault { ZeroDivide, Invalid, Overflow };

// "Floating point division by zero", "Invalid floating point operation" or
// "Floating point overflow".
[[noreturn]] void RaiseFloatFault(TFloatFault fault);

// False for infinities and NaNs: x - x is a zero for every finite x (of
// either sign, in every rounding mode) and a NaN for the others. A
// subtraction and a compare on the stack, where a compare with LDBL_MAX
// loads a ten-byte constant.
inline bool IsFiniteFloat(long double x) noexcept {
  return x - x == 0.0L;
}

// Called only for a result that is not finite: raises the fault that the
// opcode's operands a and b (0 for one-operand operations) and its result r
// stand for, or returns r when a NaN or infinity merely passed through.
[[gnu::cold]] long double CheckFloatResult(int opcode, long double a, long double b, long double r);

// ---- the shared operators -------------------------------------------------------

// Two-operand operators by opcode: opADD, opSUB, opMUL, opDIV, opMOD,
// opPOWER, opADDPCT, opSUBPCT, opAND, opOR, opXOR, opSHL, opSHR, opLOGN.
long double ApplyOtherOperator(int opcode, long double a, long double b);
[[gnu::always_inline]] inline long double ApplyOperator(int opcode, long double a, long double b) {
  long double r;
  switch (opcode) {
  case opADD: r = a + b; break;
  case opSUB: r = a - b; break;
  case opMUL: r = a * b; break;
  case opDIV: r = a / b; break;
  default: return ApplyOtherOperator(opcode, a, b);
  }
  if (__builtin_expect(!IsFiniteFloat(r), 0)) r = CheckFloatResult(opcode, a, b, r);
  return r;
}

// One-operand functions by opcode: opNEG, opABS, opINT, opFRAC, opBITNOT,
// opSQRT, opLN, opSINH, opCOSH, opTANH, and the angle-converting opSIN,
// opCOS, opTAN (operand in the angle unit) and opARCSIN, opARCCOS, opARCTAN
// (result in the angle unit). In degrees and grads the sine, cosine and
// tangent are exact at multiples of a quarter turn, and the tangent of an
// odd quarter turn raises "Floating point division by zero".
long double ApplyOtherFunction(int opcode, long double x, int32_t angleMode);
[[gnu::always_inline]] inline long double ApplyFunction(int opcode, long double x,
                                                        int32_t angleMode = 2) {
  switch (opcode) {
  case opNEG: return -x;
  case opABS: return __builtin_fabsl(x);
  default: return ApplyOtherFunction(opcode, x, angleMode);
  }
}

// a rounded to n decimals (n may be negative): half up on the floor, so
// 1.25 gives 1.3, 2.5 gives 3, -2.5 gives -2 and -2.7 gives -3.
long double RoundToDecimals(long double a, int32_t n);

// The word value of a number: truncated toward zero to 64 bits (the
// integer indefinite value when out of range), of which the low 32 bits.
uint32_t WordValue(long double x) noexcept;

// Angle units of a code (TCodes::GetAngleMode): 2 degrees, 3 grads, any
// other value radians.
long double AngleToRadians(int32_t angleMode, long double x) noexcept;
long double AngleFromRadians(int32_t angleMode, long double x) noexcept;
inline long double AngleToRadians(const TCodes& code, long double x) noexcept {
  return AngleToRadians(code.GetAngleMode(), x);
}
inline long double AngleFromRadians(const TCodes& code, long double x) noexcept {
  return AngleFromRadians(code.GetAngleMode(), x);
}

// ---- constant folding ---------------------------------------------------------

// The compiler's operator tokens that fold, and the opcode that computes
// each: 50 +, 51 -, 52 /, 53 *, 54 %, 55 ^, 66 >>, 67 <<, 68 &&, 69 ||,
// 70 !! (complement), 71 +%, 72 -%, 73 ^^. `unary` asks for the operator
// with no right operand (51 gives opNEG, 70 opBITNOT). 0 when the token
// does not fold that way (50 unary is the identity: also 0).
int FoldingOpcode(int token, bool unary) noexcept;

// Folds one operator of a constant expression: `token` is the compiler's
// operator token, `left` and `right` the constant operands (no right for a
// prefix operator), both read as floats. The result is a float, except for
// 56 (&), which joins the texts. Comparisons, logical operators and unknown
// tokens do not fold: false, and `result` is left as it was. `result` may
// be `left` itself. Faults raise EMathError as the opcodes do.
bool EvalFloatOperator(int token, const TVar& left, TVar& result, const TVar* right = nullptr);

// ---- comparisons --------------------------------------------------------------

// The relation of opEQ, opLT, opGT, opLE, opGE or opNE, or of the string
// comparisons opSEQ ... opSLT, on two numbers.
[[gnu::always_inline]] inline bool Relation(int opcode, long double a, long double b) noexcept {
  switch (opcode) {
  case opEQ:
  case opSEQ: return a == b;
  case opLT:
  case opSLT: return a < b;
  case opGT:
  case opSGT: return a > b;
  case opLE:
  case opSLE: return a <= b;
  case opGE:
  case opSGE: return a >= b;
  default: return a != b; // opNE, opSNE
  }
}

// The same relation on two texts, byte by byte; a prefix is the smaller.
bool TextRelation(int opcode, const AnsiString& a, const AnsiString& b) noexcept;

// The numeric comparisons when an operand is not a plain number: both read
// as numbers if they can be, else their texts compared.
bool CompareValues(int opcode, const TVar* a, const TVar* b);
// The value as a float when its own conversion gives one without an error
// (a text that is no number, an array); a failure leaves no error recorded
// in the running code.
bool TryReadFloat(const TVar* v, long double& x);

// ---- random numbers -----------------------------------------------------------

// The scripts' random numbers: one process-wide generator, and RANDSEED
// reads and writes its Seed. It is the 32-bit linear congruential generator
// of the original runtime library's kind: Seed := Seed * 134775813 + 1
// (mod 2^32); a float in [0, 1) is the new Seed / 2^32; an integer below n
// is the high 32 bits of the new Seed * n. The seed starts at 0, so a
// script that never randomizes gets the same numbers on every run.
struct TScriptRandom {
  uint32_t Seed = 0;
  uint32_t Next() noexcept {
    Seed = Seed * 134775813u + 1u;
    return Seed;
  }
  long double Uniform() noexcept;
  uint32_t Below(uint32_t n) noexcept;
  // Normally distributed (Marsaglia's polar method: pairs of uniform
  // numbers until one falls inside the unit circle; one number per call, so
  // the seed is the whole state).
  long double Gaussian(long double mean, long double deviation);
  // A seed from the monotonic clock's nanoseconds (the high-resolution
  // counter).
  void Randomize() noexcept;
};
TScriptRandom& ScriptRandom();

// ---- operand and result helpers --------------------------------------------------

// A float or a 32-bit integer read without a call; false for anything else.
inline bool QuickFloat(const TVar* v, long double& x) noexcept {
  if (__builtin_expect(v->Kind == vkFloat, 1)) {
    x = v->FloatValue();
    return true;
  }
  if (v->Kind == vkInt) {
    x = v->IntValue();
    return true;
  }
  return false;
}

// A numeric operand: floats and integers inline, anything else through the
// value's own conversion (which raises for a text that is no number).
inline long double ReadFloat(const TVar* v) {
  long double x;
  if (__builtin_expect(QuickFloat(v, x), 1)) return x;
  return v->GetFloat();
}

// Result registers are overwritten, not released (they only ever hold
// plain values); a text left in one would keep a dead string alive.
inline void PutResultFloat(TVar* r, long double x) noexcept {
  if (__builtin_expect(!r->Text.empty(), 0)) r->Text.clear();
  r->SetFloat(x);
}
inline void PutResultInt(TVar* r, int32_t i) noexcept {
  if (__builtin_expect(!r->Text.empty(), 0)) r->Text.clear();
  r->SetInt(i);
}

// ---- hot handler bodies (inlined into the executor's labels) ----------------------
//
// The fast paths take operands whose cells hold a float or an integer
// themselves: no resolving, no conversion and no call while a value sits
// in the x87 registers, so nothing is spilled to the executor's frame (the
// result register's old text is dropped before the operands are loaded).
// Anything else goes to the general path out of line, which resolves and
// reads the operands one after the other: a value is read before the next
// operand is resolved, since resolving an element may move the array that
// holds the first.

inline bool IsPlainNumber(const TVar* v) noexcept {
  return v->Kind == vkFloat || v->Kind == vkInt;
}
inline long double PlainNumber(const TVar* v) noexcept {
  return v->Kind == vkFloat ? v->FloatValue() : static_cast<long double>(v->IntValue());
}
// The cell of a function's parameter or local is a descriptor of its frame
// slot: reading the slot here keeps a function's arithmetic on the fast
// path. A by-reference slot leads on to its target.
[[gnu::always_inline]] inline const TVar* FrameValue(const TVar* v) noexcept {
  if (v->Kind != okFrameSlot) return v;
  v = reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + v->V1);
  return v->Kind == vkRef && v->Referred() ? v->Referred() : v;
}
// An arithmetic operand as it is read: the frame slot for a local, and the
// element that exists of an array held directly (which resolving would give
// without changing anything); any other descriptor is left to the general
// path. A descriptor that may write (an array loop's element variable)
// resolves as a writer: that makes a shared array unique and refuses an
// array being sorted, so only an array held once and not sorting is read
// here.
[[gnu::always_inline]] inline const TVar* ReadOperand(const TVar* v) noexcept {
  // A number (a variable, a constant or a temporary) is no descriptor: the
  // most frequent operand is told with one test.
  if (__builtin_expect(IsPlainNumber(v), 1)) return v;
  // A function's parameter or local next: the most frequent descriptor.
  if (v->Kind == okFrameSlot) return FrameValue(v);
  if (v->Kind == okElement || v->Kind == okLoopElement) {
    const auto* holder = reinterpret_cast<const TVar*>(v->V1);
    if (holder->Kind == vkArray && holder->V1) {
      auto* array = static_cast<TMemArr*>(holder->RefObject());
      if (!(v->V3 & 0xFF) && (array->RefCount > 1 || array->Sorting())) return v;
      // An element: the 1-based index in the descriptor; a loop element:
      // an array loop's 0-based index in its frame slot.
      const intptr_t index = v->Kind == okElement
                                 ? v->V2
                                 : static_cast<intptr_t>(static_cast<int32_t>(
                                       reinterpret_cast<const TVar*>(
                                           reinterpret_cast<const char*>(VMStack.FramePtr) + v->V2)
                                           ->V1)) +
                                       1;
      if (index >= 1 && index <= array->Count())
        return &array->Element(static_cast<int32_t>(index));
    }
    return v;
  }
  return FrameValue(v);
}
// Where an arithmetic result goes without an assignment's conversions: a
// temporary register or a variable that holds a plain value, or the frame
// slot of a local that does; nullptr when the general assignment is needed.
[[gnu::always_inline]] inline TVar* PlainResultCell(TVar* r) noexcept {
  if (__builtin_expect(r->Kind <= vkInt, 1)) return r;
  if (r->Kind != okFrameSlot) return nullptr;
  r = reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + r->V1);
  if (r->Kind == vkRef && r->Referred()) r = r->Referred();
  return r->Kind <= vkInt ? r : nullptr;
}
inline void DropText(TVar* r) noexcept {
  if (__builtin_expect(!r->Text.empty(), 0)) r->Text.clear();
}
// Inside a Class's code an instance member's cell is a descriptor
// (okInstanceMember) of the running instance's member, which resolving
// gives without changing anything: the handlers that know the code read it, and write a plain
// one, where it lies. A by-reference member leads on to its target.
[[gnu::always_inline]] inline TVar* MemberValue(const TCodes& code, const TVar* v) noexcept {
  TVar* member = code.Running.CurrentMembers + (v->V1 - 1);
  return member->Kind == vkRef && member->Referred() ? member->Referred() : member;
}
[[gnu::always_inline]] inline const TVar* ReadOperand(const TCodes& code, const TVar* v) noexcept {
  if (__builtin_expect(IsPlainNumber(v), 1)) return v;
  const TVar* read = ReadOperand(v);
  return __builtin_expect(read->Kind == okInstanceMember, 0) ? MemberValue(code, read) : read;
}
[[gnu::always_inline]] inline TVar* PlainResultCell(const TCodes& code, TVar* r) noexcept {
  if (__builtin_expect(r->Kind <= vkInt, 1)) return r;
  if (__builtin_expect(r->Kind != okInstanceMember, 1)) return PlainResultCell(r);
  r = MemberValue(code, r);
  return r->Kind <= vkInt ? r : nullptr;
}

// The general paths.
void MathBinarySlow(TCodes& code, TCodeCell* ip, int opcode);
void MathCompareSlow(TCodes& code, TCodeCell* ip, int opcode);
void MathCompoundSlow(TCodes& code, TCodeCell* ip, int opcode);
void MathUnarySlow(TCodes& code, TCodeCell* ip, int opcode);

// A plain number that is whole and below 2^63 in size, as an integer.
inline bool WholeNumber(const TVar* v, int64_t& x) noexcept {
  if (v->Kind == vkInt) {
    x = v->IntValue();
    return true;
  }
  return v->Kind == vkFloat && WholeInt64At(v->Area, x);
}

// x % y of whole numbers (y neither 0 nor -1), as the remainder's general
// path gives it for truncated operands: a 32-bit division where the
// operands allow it, the 64-bit one taking several times as long.
[[gnu::always_inline]] inline int64_t WholeRemainder(int64_t x, int64_t y) noexcept {
  return x == static_cast<int32_t>(x) && y == static_cast<int32_t>(y)
             ? static_cast<int32_t>(x) % static_cast<int32_t>(y)
             : x % y;
}

// ---- small whole numbers ------------------------------------------------------
//
// Sums, differences and comparisons of whole numbers below 2^52 in size are
// exact, so the integer instructions give what the x87 gives, to the bit.
// They are read from and written to the value's bits with integer loads and
// stores: on this host an extended float stored by the x87 and loaded again
// takes many cycles, and a function's argument, its result and every
// counter pass from one instruction to the next this way.

// Whether v is the float PutSmallWhole(v, x) stores, x not 0.
[[gnu::always_inline]] inline bool HoldsSmallWhole(const TVar* v, int64_t x) noexcept {
  if (v->Kind != vkFloat || x == 0) return false;
  const uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  const int leading = __builtin_clzll(magnitude);
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, v->Area, sizeof mantissa);
  std::memcpy(&signAndExponent, v->Area + sizeof mantissa, sizeof signAndExponent);
  return mantissa == magnitude << leading &&
         signAndExponent == ((16383 + 63 - leading) | (x < 0 ? 0x8000 : 0));
}

// The float part of SmallWhole, on the ten bytes at `area`.
[[gnu::always_inline]] inline bool SmallWholeBits(const unsigned char* area, int64_t& x) noexcept {
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, area, sizeof mantissa);
  std::memcpy(&signAndExponent, area + sizeof mantissa, sizeof signAndExponent);
  const int exponent = (signAndExponent & 0x7FFF) - 16383; // value = mantissa * 2^(exponent - 63)
  if (__builtin_expect(static_cast<unsigned>(exponent) > 51, 0)) {
    x = 0;
    return signAndExponent == 0 && mantissa == 0;
  }
  // Rotated by exponent + 1, the whole part's bits come to the bottom and
  // the fraction's to the top: the value is whole and the float normal
  // exactly when bit `exponent` (the mantissa's leading one) is the
  // highest bit set, and then the rotated word is the magnitude.
  const uint64_t rotated = std::rotl(mantissa, exponent + 1);
  if ((rotated >> exponent) != 1) return false;
  const auto magnitude = static_cast<int64_t>(rotated);
  x = (signAndExponent & 0x8000) ? -magnitude : magnitude;
  return true;
}

// A plain number that is an integer, or a normal float (or +0) whose value
// is whole and below 2^52 in size, as an integer. -0, unnormals and
// anything else are left to the x87.
[[gnu::always_inline]] inline bool SmallWhole(const TVar* v, int64_t& x) noexcept {
  if (v->Kind == vkInt) {
    x = v->IntValue();
    return true;
  }
  return v->Kind == vkFloat && SmallWholeBits(v->Area, x);
}

// r := the float of x, any whole number other than 0 (the extended float
// holds every one exactly), as SetFloat would store it: the ten bytes of the
// value; the rest of the area stays as it was.
[[gnu::always_inline]] inline void PutSmallWhole(TVar* r, int64_t x) noexcept {
  const uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  const int leading = __builtin_clzll(magnitude);
  const uint64_t mantissa = magnitude << leading;
  uint64_t word2;
  std::memcpy(&word2, r->Area + sizeof mantissa, sizeof word2);
  word2 = (word2 & ~uint64_t{0xFFFF}) | static_cast<uint64_t>(16383 + 63 - leading) |
          (x < 0 ? 0x8000 : 0);
  r->Kind = vkFloat;
  std::memcpy(r->Area, &mantissa, sizeof mantissa);
  std::memcpy(r->Area + sizeof mantissa, &word2, sizeof word2);
}

// When v is the float PutSmallWhole(v, x) stores, x positive, and x + 1
// has as many bits: v := x + 1, as PutSmallWhole would store it, by
// rewriting the mantissa alone (the sign and exponent stay). False, and
// nothing written, otherwise.
[[gnu::always_inline]] inline bool StepPositiveWhole(TVar* v, int64_t x) noexcept {
  if (x <= 0 || !HoldsSmallWhole(v, x)) return false;
  const auto magnitude = static_cast<uint64_t>(x);
  const int leading = __builtin_clzll(magnitude);
  if (__builtin_clzll(magnitude + 1) != leading) return false;
  const uint64_t mantissa = (magnitude + 1) << leading;
  std::memcpy(v->Area, &mantissa, sizeof mantissa);
  return true;
}

// r := +0, as SetFloat(0) would store it.
[[gnu::always_inline]] inline void PutZero(TVar* r) noexcept {
  constexpr uint64_t mantissa = 0;
  uint64_t word2;
  std::memcpy(&word2, r->Area + sizeof mantissa, sizeof word2);
  word2 &= ~uint64_t{0xFFFF};
  r->Kind = vkFloat;
  std::memcpy(r->Area, &mantissa, sizeof mantissa);
  std::memcpy(r->Area + sizeof mantissa, &word2, sizeof word2);
}

// r := x, any whole number, as SetFloat would store it (+0 for 0).
[[gnu::always_inline]] inline void PutWhole(TVar* r, int64_t x) noexcept {
  if (x != 0)
    PutSmallWhole(r, x);
  else
    PutZero(r);
}

// z := x op y for opADD, opSUB or opMUL on small whole numbers (as
// SmallWhole gives them): false where the integer instructions would not
// give the x87's result to the bit, that is for a product that is 0 (whose
// sign the x87 decides from the operands') or reaches 2^53 in size. A zero
// sum or difference is +0, as the x87 gives it when it rounds to nearest
// (nothing here changes its control word): the operands are never -0, and
// x - x and x + -x are +0 then.
template <int Op>
[[gnu::always_inline]] inline bool WholeArithmetic(int64_t x, int64_t y, int64_t& z) noexcept {
  if constexpr (Op == opMUL) {
    constexpr int64_t kLimit = int64_t{1} << 53;
    if (__builtin_mul_overflow(x, y, &z) || z >= kLimit || z <= -kLimit) return false;
    return z != 0;
  }
  if constexpr (Op == opADD)
    z = x + y;
  else
    z = x - y;
  return true;
}

// z := a op b as WholeArithmetic computes it, reading the operands only;
// false where either is no small whole number.
template <int Op>
[[gnu::always_inline]] inline bool SmallWholeResult(const TVar* a, const TVar* b,
                                                    int64_t& z) noexcept {
  int64_t x, y;
  return SmallWhole(a, x) && SmallWhole(b, y) && WholeArithmetic<Op>(x, y, z);
}

// r := a op b as SmallWholeResult computes it; false, and nothing written,
// where it gives none.
template <int Op>
[[gnu::always_inline]] inline bool SmallWholeArithmetic(const TVar* a, const TVar* b,
                                                        TVar* r) noexcept {
  int64_t z;
  if (!SmallWholeResult<Op>(a, b, z)) return false;
  PutWhole(r, z);
  return true;
}

// The relation of opEQ ... opNE on two whole numbers.
[[gnu::always_inline]] inline bool WholeRelation(int opcode, int64_t a, int64_t b) noexcept {
  switch (opcode) {
  case opEQ: return a == b;
  case opLT: return a < b;
  case opGT: return a > b;
  case opLE: return a <= b;
  case opGE: return a >= b;
  default: return a != b;
  }
}

// The result of an arithmetic instruction goes to a temporary register, or,
// where the compiler let an assignment's target take it directly, to a
// variable or a local's frame descriptor. A cell that holds anything but a
// plain value is assigned as opCOPY would assign it.
[[gnu::cold]] void AssignArithmeticResult(TCodes& code, TVar* r, long double x);

// a, b, r: r := a op b.
// Returns the plain cell that took the result, or nullptr where the general
// assignment stored it (the fused pushes take it from there).
template <int Op> [[gnu::always_inline]] inline TVar* MathBinary(TCodes& code, TCodeCell* ip) {
  const TVar* a = ReadOperand(code, OperandCell(ip, 1));
  const TVar* b = ReadOperand(code, OperandCell(ip, 2));
  TVar* r = PlainResultCell(code, OperandCell(ip, 3));
  if constexpr (Op == opMOD) {
    // Whole operands: the integer remainder is the remainder of the
    // truncated operands exactly (see ApplyOtherOperator).
    if (int64_t x, y; WholeNumber(a, x) && WholeNumber(b, y) && y != 0 && y != -1) {
      const int64_t rest = WholeRemainder(x, y);
      if (__builtin_expect(!r, 0)) {
        AssignArithmeticResult(code, OperandCell(ip, 3), rest);
        return nullptr;
      }
      DropText(r);
      PutWhole(r, rest);
      return r;
    }
  }
  // The operands are read before the result's text is dropped: a store
  // that may reach them would make every test of their kinds load again.
  // Small whole numbers first: SmallWhole refuses anything but a plain
  // number itself.
  if constexpr (Op == opADD || Op == opSUB || Op == opMUL) {
    if (int64_t z; __builtin_expect(r != nullptr, 1) && SmallWholeResult<Op>(a, b, z)) {
      DropText(r);
      PutWhole(r, z);
      return r;
    }
  }
  if (__builtin_expect(IsPlainNumber(a) && IsPlainNumber(b) && r, 1)) {
    DropText(r);
    r->SetFloat(ApplyOperator(Op, PlainNumber(a), PlainNumber(b)));
    return r;
  }
  MathBinarySlow(code, ip, Op);
  return nullptr;
}

// a, b, r: r := 1 or 0. Unordered operands (a NaN) take the general path.
template <int Op> [[gnu::always_inline]] inline void MathCompare(TCodes& code, TCodeCell* ip) {
  const TVar* a = ReadOperand(code, OperandCell(ip, 1));
  const TVar* b = ReadOperand(code, OperandCell(ip, 2));
  if (int64_t i, j; SmallWhole(a, i) && SmallWhole(b, j)) {
    PutResultInt(OperandCell(ip, 3), WholeRelation(Op, i, j));
    return;
  }
  if (__builtin_expect(IsPlainNumber(a) && IsPlainNumber(b), 1)) {
    long double x = PlainNumber(a), y = PlainNumber(b);
    if (__builtin_expect(!__builtin_isunordered(x, y), 1)) {
      bool holds = Relation(Op, x, y);
      PutResultInt(OperandCell(ip, 3), holds);
      return;
    }
  }
  MathCompareSlow(code, ip, Op);
}

// a, b, target: whether the relation holds, as MathCompare would compute it
// for the conditional jump that follows it (the fused opIFEQ ... opIFNE).
bool CompareHoldsSlow(TCodes& code, TCodeCell* ip, int opcode);
template <int Op> [[gnu::always_inline]] inline bool CompareHolds(TCodes& code, TCodeCell* ip) {
  const TVar* a = ReadOperand(code, OperandCell(ip, 1));
  const TVar* b = ReadOperand(code, OperandCell(ip, 2));
  if (int64_t i, j; SmallWhole(a, i) && SmallWhole(b, j)) return WholeRelation(Op, i, j);
  if (__builtin_expect(IsPlainNumber(a) && IsPlainNumber(b), 1)) {
    long double x = PlainNumber(a), y = PlainNumber(b);
    if (__builtin_expect(!__builtin_isunordered(x, y), 1)) return Relation(Op, x, y);
  }
  return CompareHoldsSlow(code, ip, Op);
}

// The arithmetic of a compound assignment.
constexpr int CompoundArithmetic(int opcode) noexcept {
  return opcode == opINC || opcode == opADDTO     ? opADD
         : opcode == opDEC || opcode == opSUBFROM ? opSUB
         : opcode == opMULBY                      ? opMUL
                                                  : opDIV;
}

// d [, b]: d := d op b (op 1 for opINC and opDEC), stored through the
// reference. Fast when the target cell is a float itself.
template <int Op> [[gnu::always_inline]] inline void MathCompound(TCodes& code, TCodeCell* ip) {
  constexpr bool step = Op == opINC || Op == opDEC;
  TVar* target = OperandCell(ip, 1);
  if (__builtin_expect(target->Kind == okInstanceMember, 0)) {
    // An instance member holding a float: its value, as resolving gives it.
    TVar* member = MemberValue(code, target);
    if (member->Kind == vkFloat) target = member;
  }
  if (__builtin_expect(target->Kind == vkFloat && (step || IsPlainNumber(OperandCell(ip, 2))), 1)) {
    if constexpr (CompoundArithmetic(Op) == opADD || CompoundArithmetic(Op) == opSUB) {
      const TVar one = TVar::FromInt(1);
      if (SmallWholeArithmetic<CompoundArithmetic(Op)>(target, step ? &one : OperandCell(ip, 2),
                                                       target))
        return;
    }
    long double b = step ? 1.0L : PlainNumber(OperandCell(ip, 2));
    target->PutFloatValue(ApplyOperator(CompoundArithmetic(Op), target->FloatValue(), b));
  } else {
    MathCompoundSlow(code, ip, Op);
  }
}

// a, r: r := -a.
[[gnu::always_inline]] inline void MathNeg(TCodes& code, TCodeCell* ip) {
  const TVar* a = OperandCell(ip, 1);
  if (__builtin_expect(IsPlainNumber(a), 1)) {
    TVar* r = OperandCell(ip, 2);
    DropText(r);
    r->SetFloat(ApplyFunction(opNEG, PlainNumber(a)));
  } else {
    MathUnarySlow(code, ip, opNEG);
  }
}

// a, r: r := 1 when the 32-bit integer value of a is 0, else 0. A float
// rounds (halves to even) to 0 exactly when it is at most 0.5 in size.
[[gnu::always_inline]] inline void MathNot(TCodes& code, TCodeCell* ip) {
  const TVar* v = code.Resolved(OperandCell(ip, 1));
  bool zero;
  if (v->Kind == vkInt)
    zero = v->IntValue() == 0;
  else if (v->Kind == vkFloat)
    zero = __builtin_fabsl(v->FloatValue()) <= 0.5L;
  else
    zero = v->GetInt() == 0;
  PutResultInt(OperandCell(ip, 2), zero);
}

// ---- whole arithmetic expressions (opCALC) -----------------------------------------
//
// The program word of opCALC: bits 0-7 two bits for each instruction
// after the first, saying which of its operands are values computed by
// earlier ones (bit 0: operand a, bit 1: operand b); bits 8-11 the number
// of instructions that follow it (2 to kCalcMaxSteps); from bit 12 on three
// bits for each instruction, its operation. The values computed and not
// yet used form a stack: an operand that is one of them is the newest (a
// below b when both are); the first instruction reads two leaves.
constexpr int kCalcMaxSteps = 5;
enum TCalcOperation : unsigned {
  kCalcAdd = 0,
  kCalcSub = 1,
  kCalcMul = 2,
  kCalcDiv = 3,
  kCalcMod = 4
};
constexpr unsigned kCalcLeftComputed = 1, kCalcRightComputed = 2;

// Bits 40-43 of the program word: the comparison and jump that follows the
// instructions and tests their value as its operand a, which opCALC then
// makes as well, with the value still in a register (0: none; else 1 + its
// row below). It decides only where the comparison's fast path would: an
// operand b that is no plain number or an unordered pair leaves the jump
// instruction to run itself.
constexpr int kCalcTestShift = 40;
// Bit 44: the value goes to a temporary that only that comparison reads.
// When opCALC makes the jump, it need not store the value.
constexpr uint64_t kCalcValueOnlyTested = uint64_t{1} << 44;
// Bits 48-55: run-time state, not part of the program (the listing leaves
// it out): how many more evaluations go to the x87 without trying the
// whole numbers first.
constexpr int kCalcRetryShift = 48;
constexpr uint64_t kCalcRetryOne = uint64_t{1} << kCalcRetryShift;
constexpr uint64_t kCalcRetryMask = uint64_t{0xFF} << kCalcRetryShift;
struct TCalcTest {
  int Opcode;   // the comparison and jump
  int Relation; // opEQ ... opNE
  bool JumpWhenHolds;
};
inline constexpr TCalcTest kCalcTests[] = {
    {opIFEQ, opEQ, false},  {opIFLT, opLT, false},  {opIFGT, opGT, false},  {opIFLE, opLE, false},
    {opIFGE, opGE, false},  {opIFNE, opNE, false},  {opJUMPEQ, opEQ, true}, {opJUMPLT, opLT, true},
    {opJUMPGT, opGT, true}, {opJUMPLE, opLE, true}, {opJUMPGE, opGE, true}, {opJUMPNE, opNE, true}};
// The program word's bits for the comparison and jump `opcode`; 0 for any
// other opcode.
constexpr uint64_t CalcTestBits(int opcode) noexcept {
  for (size_t i = 0; i < std::size(kCalcTests); ++i)
    if (kCalcTests[i].Opcode == opcode) return static_cast<uint64_t>(i + 1) << kCalcTestShift;
  return 0;
}

// Whether a shape (the count and the operand bits) keeps the stack sound:
// never more than four values, never an operand that is not there, one
// value at the end.
constexpr bool CalcShapeValid(int steps, unsigned shape) noexcept {
  if (steps < 2 || steps > kCalcMaxSteps) return false;
  int depth = 1;
  for (int k = 1; k < steps; ++k) {
    const unsigned f = (shape >> (2 * (k - 1))) & 3;
    if (f == 3 && depth < 2) return false;
    if (f == 0 && depth >= 4) return false;
    depth += f == 0 ? 1 : f == 3 ? -1 : 0;
  }
  return depth == 1;
}

// Evaluates the expression of the opCALC at `ip` as its instructions would,
// each step as MathBinary computes it: the cell past those instructions
// when the result is stored, or nullptr, with nothing written, when the
// instructions must run themselves (a leaf that is no plain number, a
// result cell that is not plain, a remainder that is not of whole numbers,
// a result or a computed divisor that is not finite: there the general
// path decides between a fault and a value that passes quietly). One
// function for each shape, so that the values stay in registers
// (ops_calc.cpp).
using TCalcEvaluator = TCodeCell* (*)(TCodeCell* ip) noexcept;
struct TCalcEvaluators {
  // By count * 256 + shape, the program word's low twelve bits, for every
  // count the four bits can hold (those past kCalcMaxSteps have none), so
  // that no count needs a test.
  TCalcEvaluator Entries[16 * 256];
};
extern const TCalcEvaluators kCalcEvaluators;
[[gnu::always_inline]] inline TCodeCell* EvaluateCalc(TCodeCell* ip) noexcept {
  const auto program = static_cast<uint64_t>(ip[1]);
  const TCalcEvaluator evaluate = kCalcEvaluators.Entries[program & 0xFFF];
  return evaluate ? evaluate(ip) : nullptr;
}

} // namespace torvan
