// The shared operators behind the arithmetic, comparison and mathematics
// opcodes and the compiler's constant folding, and the cold handlers of
// those opcodes. See ops_math.h for the rules of the faults.
#include "runtime/ops_math.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/formatting.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

namespace torvan {

// ---- faults -------------------------------------------------------------------

void RaiseFloatFault(TFloatFault fault) {
  switch (fault) {
  case TFloatFault::ZeroDivide: throw EMathError("Floating point division by zero");
  case TFloatFault::Invalid: throw EMathError("Invalid floating point operation");
  case TFloatFault::Overflow: break;
  }
  throw EMathError("Floating point overflow");
}

long double CheckFloatResult(int opcode, long double a, long double b, long double r) {
  if (std::isnan(r)) {
    if (!std::isnan(a) && !std::isnan(b)) RaiseFloatFault(TFloatFault::Invalid);
    return r;
  }
  if (std::isinf(r)) {
    bool finite = std::isfinite(a) && std::isfinite(b);
    if (opcode == opDIV && b == 0 && finite && a != 0) RaiseFloatFault(TFloatFault::ZeroDivide);
    if (finite) RaiseFloatFault(TFloatFault::Overflow);
  }
  return r;
}

namespace {

inline long double Checked(int opcode, long double a, long double b, long double r) {
  return IsFiniteFloat(r) ? r : CheckFloatResult(opcode, a, b, r);
}

// The processor's logarithm of zero is a division by zero; of a negative
// number an invalid operation (the NaN check).
long double CheckedLog(long double x, long double (*log)(long double)) {
  if (x == 0) RaiseFloatFault(TFloatFault::ZeroDivide);
  return Checked(opLN, x, 0, log(x));
}

long double Log2(long double x) {
  return std::log2(x);
}
long double LogE(long double x) {
  return std::log(x);
}

} // namespace

// ---- the shared operators -------------------------------------------------------

uint32_t WordValue(long double x) noexcept {
  return static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(x)));
}

long double ApplyOtherOperator(int opcode, long double a, long double b) {
  switch (opcode) {
  case opADD:
  case opSUB:
  case opMUL:
  case opDIV: return ApplyOperator(opcode, a, b);
  case opMOD: {
    // The remainder of the truncated operands, with the sign of a. Below
    // 2^63 the integer remainder is the same value exactly (the quotient
    // cannot round across an integer there), without the library calls.
    if (int64_t x, y; WholeInt64(a, x) && WholeInt64(b, y) && y != 0 && y != -1)
      return static_cast<long double>(x % y);
    constexpr long double kLimit = 9223372036854775807.0L;
    if (__builtin_fabsl(a) < kLimit && __builtin_fabsl(b) < kLimit) {
      const int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
      if (y != 0 && y != -1) return static_cast<long double>(x % y);
    }
    long double ta = std::trunc(a), tb = std::trunc(b);
    long double quotient = ApplyOperator(opDIV, ta, tb);
    return Checked(opMOD, a, b, ta - std::trunc(quotient) * tb);
  }
  case opPOWER:
    // 0 to a negative power divides by zero, as the logarithm of 0 would.
    if (a == 0 && b < 0) RaiseFloatFault(TFloatFault::ZeroDivide);
    return Checked(opPOWER, a, b, std::pow(a, b));
  case opADDPCT: return Checked(opADDPCT, a, b, a * (b + 100) / 100);
  case opSUBPCT: return Checked(opSUBPCT, a, b, a - a * b / 100);
  case opAND: return WordValue(a) & WordValue(b);
  case opOR: return WordValue(a) | WordValue(b);
  case opXOR: return WordValue(a) ^ WordValue(b);
  case opSHL: return static_cast<uint32_t>(WordValue(a) << (WordValue(b) & 31u));
  case opSHR: return WordValue(a) >> (WordValue(b) & 31u);
  case opLOGN: return ApplyOperator(opDIV, CheckedLog(a, Log2), CheckedLog(b, Log2));
  default: RaiseError(Format("Not an operator opcode (%d)", opcode));
  }
}

long double AngleToRadians(int32_t angleMode, long double x) noexcept {
  switch (angleMode) {
  case 2: return x * 0.0174532925199432957692369076848861271344L; // pi / 180
  case 3: return x * 0.0157079632679489661923132169163975144210L; // pi / 200
  default: return x;
  }
}

long double AngleFromRadians(int32_t angleMode, long double x) noexcept {
  switch (angleMode) {
  case 2: return x * 57.2957795130823208767981548141051703324L; // 180 / pi
  case 3: return x * 63.6619772367581343075535053490057448138L; // 200 / pi
  default: return x;
  }
}

namespace {

// Sine, cosine and tangent of an angle in the code's unit. Degrees and
// grads are reduced modulo their full turn first (fmod is exact), so a
// multiple of a turn loses nothing to the rounding of pi: at multiples of a
// quarter turn the results are the exact 0, 1 and -1 that the rounded
// radian value misses (cos 90 degrees is 0, not 2.5E-20), and the tangent
// of an odd quarter turn divides by zero. Every other angle is converted
// and computed as before; an argument within one turn is left as it is by
// the reduction, and the sign of the argument is kept.
long double Trigonometric(int opcode, long double x, int32_t angleMode) {
  if ((angleMode == 2 || angleMode == 3) && IsFiniteFloat(x)) {
    const long double turn = angleMode == 2 ? 360.0L : 400.0L;
    const long double quarter = turn / 4;
    x = std::fmod(x, turn);
    if (std::fmod(x, quarter) == 0) {
      const int quadrant = (static_cast<int>(x / quarter) % 4 + 4) % 4; // exact quotient
      const long double zero = std::copysign(0.0L, x);                  // sin and tan stay odd
      switch (opcode) {
      case opSIN: return quadrant == 1 ? 1 : quadrant == 3 ? -1 : zero;
      case opCOS: return quadrant == 0 ? 1 : quadrant == 2 ? -1 : 0;
      default:
        if (quadrant % 2 != 0) RaiseFloatFault(TFloatFault::ZeroDivide);
        return zero;
      }
    }
  }
  const long double radians = AngleToRadians(angleMode, x);
  switch (opcode) {
  case opSIN: return std::sin(radians);
  case opCOS: return std::cos(radians);
  default: return std::tan(radians);
  }
}

} // namespace

long double ApplyOtherFunction(int opcode, long double x, int32_t angleMode) {
  long double r;
  switch (opcode) {
  case opNEG:
  case opABS: return ApplyFunction(opcode, x, angleMode);
  case opBITNOT: return static_cast<uint32_t>(~WordValue(x));
  case opINT: r = std::trunc(x); break;
  case opFRAC: r = x - std::trunc(x); break;
  case opSQRT: r = std::sqrt(x); break;
  case opLN: return CheckedLog(x, LogE);
  case opSINH: r = std::sinh(x); break;
  case opCOSH: r = std::cosh(x); break;
  case opTANH: r = std::tanh(x); break;
  case opSIN:
  case opCOS:
  case opTAN: r = Trigonometric(opcode, x, angleMode); break;
  case opARCSIN: r = AngleFromRadians(angleMode, std::asin(x)); break;
  case opARCCOS: r = AngleFromRadians(angleMode, std::acos(x)); break;
  case opARCTAN: r = AngleFromRadians(angleMode, std::atan(x)); break;
  default: RaiseError(Format("Not a function opcode (%d)", opcode));
  }
  return Checked(opcode, x, 0, r);
}

long double RoundToDecimals(long double a, int32_t n) {
  long double factor = Checked(opPOWER, 10, n, std::pow(10.0L, static_cast<long double>(n)));
  long double x = ApplyOperator(opMUL, a, factor);
  long double t = std::floor(x);
  if (x - t >= 0.5L) t += 1;
  return ApplyOperator(opDIV, t, factor);
}

// ---- constant folding ---------------------------------------------------------

namespace {

// Operator tokens of the compiler (its lexer's numbering) and the opcodes
// that compute them; the one table both ways of computing share.
struct TFoldingEntry {
  int Token;
  int Binary; // with a right operand
  int Unary;  // without one
};
constexpr TFoldingEntry kFoldingTable[] = {
    {50, opADD, 0},    {51, opSUB, opNEG}, {52, opDIV, 0},    {53, opMUL, 0}, {54, opMOD, 0},
    {55, opPOWER, 0},  {66, opSHR, 0},     {67, opSHL, 0},    {68, opAND, 0}, {69, opOR, 0},
    {70, 0, opBITNOT}, {71, opADDPCT, 0},  {72, opSUBPCT, 0}, {73, opXOR, 0},
};
constexpr int kTokenPlus = 50;
constexpr int kTokenAmpersand = 56;
constexpr int kTokenBitNot = 70;

} // namespace

int FoldingOpcode(int token, bool unary) noexcept {
  for (const TFoldingEntry& e : kFoldingTable)
    if (e.Token == token) return unary ? e.Unary : e.Binary;
  return 0;
}

bool EvalFloatOperator(int token, const TVar& left, TVar& result, const TVar* right) {
  if (token == kTokenAmpersand) {
    if (!right) return false;
    AnsiString text = left.GetString() + right->GetString();
    result.Clear();
    result.SetString(text);
    return true;
  }
  long double x;
  // The complement takes one operand however it is written.
  bool unary = !right || token == kTokenBitNot;
  int opcode = FoldingOpcode(token, unary);
  if (opcode) {
    x = unary ? ApplyFunction(opcode, left.GetFloat())
              : ApplyOperator(opcode, left.GetFloat(), right->GetFloat());
  } else if (token == kTokenPlus && unary) {
    x = left.GetFloat();
  } else {
    return false;
  }
  result.Clear();
  if (!result.Text.empty()) result.Text.clear();
  result.SetFloat(x);
  return true;
}

// ---- comparisons --------------------------------------------------------------

bool TextRelation(int opcode, const AnsiString& a, const AnsiString& b) noexcept {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (order == 0) order = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return Relation(opcode, order, 0);
}

namespace {

// Whether a text may read as a number at all: only these characters can
// start one (an empty text reads as 0). Texts that cannot fall back to the
// text comparison without raising and catching a conversion error.
bool MayBeNumber(const AnsiString& text) noexcept {
  if (text.empty()) return true;
  char c = text[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '$' || c == '#' || c == '!';
}

// A failed read inside a run records its error in the running code; a
// swallowed failure must not leave that record behind.
class TErrorRecordKeeper {
 public:
  TErrorRecordKeeper() : code_(RunState().CurrentCode) {
    if (code_) {
      recorded_ = code_->Running.ErrorRecorded;
      number_ = code_->Running.ErrorNumber;
      text_ = code_->Running.ErrorText;
    }
  }
  void Restore() noexcept {
    if (!code_) return;
    code_->Running.ErrorRecorded = recorded_;
    code_->Running.ErrorNumber = number_;
    code_->Running.ErrorText = text_;
  }

 private:
  TCodes* code_;
  bool recorded_ = false;
  int32_t number_ = 0;
  AnsiString text_;
};

} // namespace

bool TryReadFloat(const TVar* v, long double& x) {
  if (QuickFloat(v, x)) return true;
  if (v->Kind == vkString && !MayBeNumber(v->Text)) return false;
  TErrorRecordKeeper keeper;
  try {
    x = v->GetFloat();
    return true;
  } catch (const Exception&) {
    keeper.Restore();
    return false;
  }
}

bool CompareValues(int opcode, const TVar* a, const TVar* b) {
  long double x, y;
  // A NaN is unordered: the processor's compare trapped on it, and the
  // trap sent the comparison to the texts as any failed read does.
  if (TryReadFloat(a, x) && TryReadFloat(b, y) && !std::isunordered(x, y))
    return Relation(opcode, x, y);
  return TextRelation(opcode, a->GetString(), b->GetString());
}

// ---- random numbers -----------------------------------------------------------

TScriptRandom& ScriptRandom() {
  static TScriptRandom generator;
  return generator;
}

long double TScriptRandom::Uniform() noexcept {
  return std::ldexp(static_cast<long double>(Next()), -32);
}

uint32_t TScriptRandom::Below(uint32_t n) noexcept {
  return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * n) >> 32);
}

long double TScriptRandom::Gaussian(long double mean, long double deviation) {
  long double u, v, s;
  do {
    u = 2 * Uniform() - 1;
    v = 2 * Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  long double r = mean + deviation * u * std::sqrt(-2 * std::log(s) / s);
  return Checked(opRANDG, mean, deviation, r);
}

void TScriptRandom::Randomize() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  Seed = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000000u +
                               static_cast<uint64_t>(now.tv_nsec));
}

// ---- general paths of the hot handlers ------------------------------------------------

void AssignArithmeticResult(TCodes& code, TVar* r, long double x) {
  TVar* target = code.Resolved(r);
  if (target->Kind <= vkInt) {
    PutResultFloat(target, x);
  } else {
    TVar value = TVar::FromFloat(x);
    target->Assign(value);
  }
}

void MathBinarySlow(TCodes& code, TCodeCell* ip, int opcode) {
  long double a = ReadFloat(code.Resolved(OperandCell(ip, 1)));
  long double b = ReadFloat(code.Resolved(OperandCell(ip, 2)));
  AssignArithmeticResult(code, OperandCell(ip, 3), ApplyOperator(opcode, a, b));
}

void MathCompareSlow(TCodes& code, TCodeCell* ip, int opcode) {
  TVar* a = code.Resolved(OperandCell(ip, 1));
  TVar* b = code.Resolved(OperandCell(ip, 2));
  PutResultInt(OperandCell(ip, 3), CompareValues(opcode, a, b));
}

bool CompareHoldsSlow(TCodes& code, TCodeCell* ip, int opcode) {
  TVar* a = code.Resolved(OperandCell(ip, 1));
  TVar* b = code.Resolved(OperandCell(ip, 2));
  return CompareValues(opcode, a, b);
}

void MathUnarySlow(TCodes& code, TCodeCell* ip, int opcode) {
  long double a = ReadFloat(code.Resolved(OperandCell(ip, 1)));
  PutResultFloat(OperandCell(ip, 2), ApplyFunction(opcode, a, code.GetAngleMode()));
}

void MathCompoundSlow(TCodes& code, TCodeCell* ip, int opcode) {
  // The operand is read before the target is resolved: resolving an
  // element for writing may copy its array, and nothing may move the
  // target after that.
  long double b =
      opcode == opINC || opcode == opDEC ? 1 : ReadFloat(code.Resolved(OperandCell(ip, 2)));
  TVar* target = code.Resolved(OperandCell(ip, 1));
  long double x = ApplyOperator(CompoundArithmetic(opcode), ReadFloat(target), b);
  if (target->Kind == vkFloat)
    target->PutFloatValue(x);
  else
    code.StoreFloat(target, x);
}

// ---- cold handlers ----------------------------------------------------------------

namespace {

TVar* Operand(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

// a, b, r: r := a op b.
TCodeCell* Binary(TCodes& code, TCodeCell* ip, int opcode) {
  MathBinarySlow(code, ip, opcode);
  return ip + 4;
}

// a, r: r := f(a).
TCodeCell* Unary(TCodes& code, TCodeCell* ip, int opcode) {
  MathUnarySlow(code, ip, opcode);
  return ip + 3;
}

// a, b, r: the texts compared.
TCodeCell* StringCompare(TCodes& code, TCodeCell* ip, int opcode) {
  AnsiString a = Operand(code, ip, 1)->GetString();
  AnsiString b = Operand(code, ip, 2)->GetString();
  PutResultInt(OperandCell(ip, 3), TextRelation(opcode, a, b));
  return ip + 4;
}

// The top value-stack entry as a number, popped; its text goes with it.
long double PopNumber() {
  long double x = VMStack.PopFloat();
  VMStack.Entries[VMStack.Top + 1].Text.clear();
  return x;
}

int32_t PopCount() {
  int32_t n = VMStack.PopInt();
  VMStack.Entries[VMStack.Top + 1].Text.clear();
  return n;
}

long double PopSum(int32_t n) {
  long double sum = 0;
  for (int32_t i = 0; i < n; ++i)
    sum = ApplyOperator(opADD, sum, PopNumber());
  return sum;
}

// MINN and MAXN start from a popped value, so a count below 1 would take a
// value that was never pushed. Like the average of nothing, the extreme of
// nothing is an invalid operation.
template <bool Max> TCodeCell* Extreme(TCodeCell* ip) {
  int32_t n = PopCount();
  if (n < 1) RaiseFloatFault(TFloatFault::Invalid);
  long double best = PopNumber();
  for (int32_t i = 1; i < n; ++i) {
    long double x = PopNumber();
    if (Max ? x > best : x < best) best = x;
  }
  VMStack.PushFloat(best);
  return ip + 1;
}

} // namespace

TCodeCell* OpPower(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opPOWER);
}
TCodeCell* OpAddPct(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opADDPCT);
}
TCodeCell* OpSubPct(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opSUBPCT);
}
TCodeCell* OpAnd(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opAND);
}
TCodeCell* OpOr(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opOR);
}
TCodeCell* OpXor(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opXOR);
}
TCodeCell* OpShl(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opSHL);
}
TCodeCell* OpShr(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opSHR);
}
TCodeCell* OpLogN(TCodes& code, TCodeCell* ip) {
  return Binary(code, ip, opLOGN);
}

TCodeCell* OpBitNot(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opBITNOT);
}
TCodeCell* OpAbs(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opABS);
}
TCodeCell* OpInt(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opINT);
}
TCodeCell* OpFrac(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opFRAC);
}
TCodeCell* OpSin(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opSIN);
}
TCodeCell* OpCos(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opCOS);
}
TCodeCell* OpTan(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opTAN);
}
TCodeCell* OpArcSin(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opARCSIN);
}
TCodeCell* OpArcCos(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opARCCOS);
}
TCodeCell* OpArcTan(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opARCTAN);
}
TCodeCell* OpSinh(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opSINH);
}
TCodeCell* OpCosh(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opCOSH);
}
TCodeCell* OpTanh(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opTANH);
}
TCodeCell* OpSqrt(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opSQRT);
}
TCodeCell* OpLn(TCodes& code, TCodeCell* ip) {
  return Unary(code, ip, opLN);
}

TCodeCell* OpMulBy(TCodes& code, TCodeCell* ip) {
  MathCompoundSlow(code, ip, opMULBY);
  return ip + 3;
}

TCodeCell* OpDivBy(TCodes& code, TCodeCell* ip) {
  MathCompoundSlow(code, ip, opDIVBY);
  return ip + 3;
}

TCodeCell* OpRound(TCodes& code, TCodeCell* ip) {
  long double a = ReadFloat(Operand(code, ip, 1));
  int32_t n = Operand(code, ip, 2)->GetInt();
  PutResultFloat(OperandCell(ip, 3), RoundToDecimals(a, n));
  return ip + 4;
}

TCodeCell* OpRGB(TCodes& code, TCodeCell* ip) {
  int32_t red = Operand(code, ip, 2)->GetInt();
  int32_t green = Operand(code, ip, 3)->GetInt();
  int32_t blue = Operand(code, ip, 4)->GetInt();
  PutResultInt(OperandCell(ip, 1), RGBColor(red, green, blue));
  return ip + 5;
}

TCodeCell* OpRandG(TCodes& code, TCodeCell* ip) {
  long double mean = ReadFloat(Operand(code, ip, 1));
  long double deviation = ReadFloat(Operand(code, ip, 2));
  PutResultFloat(OperandCell(ip, 3), ScriptRandom().Gaussian(mean, deviation));
  return ip + 4;
}

TCodeCell* OpRandRange(TCodes& code, TCodeCell* ip) {
  int32_t a = Operand(code, ip, 1)->GetInt();
  int32_t b = Operand(code, ip, 2)->GetInt();
  // From the smaller bound up to, not including, the larger; equal bounds
  // give that bound.
  int32_t low = a < b ? a : b;
  auto span = static_cast<uint32_t>(static_cast<int64_t>(a < b ? b : a) - low);
  auto value = static_cast<int32_t>(static_cast<int64_t>(low) + ScriptRandom().Below(span));
  PutResultInt(OperandCell(ip, 3), value);
  return ip + 4;
}

TCodeCell* OpRandomize(TCodes&, TCodeCell* ip) {
  ScriptRandom().Randomize();
  return ip + 1;
}

TCodeCell* OpSumN(TCodes&, TCodeCell* ip) {
  int32_t n = PopCount();
  VMStack.PushFloat(PopSum(n));
  return ip + 1;
}

TCodeCell* OpAvgN(TCodes&, TCodeCell* ip) {
  int32_t n = PopCount();
  long double sum = PopSum(n);
  VMStack.PushFloat(ApplyOperator(opDIV, sum, n));
  return ip + 1;
}

TCodeCell* OpMinN(TCodes&, TCodeCell* ip) {
  return Extreme<false>(ip);
}
TCodeCell* OpMaxN(TCodes&, TCodeCell* ip) {
  return Extreme<true>(ip);
}

TCodeCell* OpSEq(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSEQ);
}
TCodeCell* OpSNe(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSNE);
}
TCodeCell* OpSGe(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSGE);
}
TCodeCell* OpSLe(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSLE);
}
TCodeCell* OpSGt(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSGT);
}
TCodeCell* OpSLt(TCodes& code, TCodeCell* ip) {
  return StringCompare(code, ip, opSLT);
}

} // namespace torvan
