// The expression compiler: a recursive descent over eleven precedence
// levels. Operands travel on the compile-time operand stack as tokens, so
// that two constants meeting at an arithmetic operator are combined here
// instead of producing code; every operator that produces code writes its
// result into a new temporary register.
#include <climits>
#include <cstdint>
#include <utility>

#include "compiler/compdata.h"
#include "compiler/folding.h"
#include "compiler/symbol_marks.h"
#include "runtime/debuginfo.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

int ComparisonOpcode(uint16_t token) {
  switch (token) {
  case tkEQ: return opSEQ;
  case tkNE: return opSNE;
  case tkGE: return opSGE;
  case tkLE: return opSLE;
  case tkGR: return opSGT;
  case tkLS: return opSLT;
  case tkGreater: return opGT;
  case tkLess: return opLT;
  case tkGreaterEqual: return opGE;
  case tkLessEqual: return opLE;
  case tkEqual: return opEQ;
  case tkNotEqual: return opNE;
  default: return 0;
  }
}

bool IsAdditive(uint16_t t) {
  return t == tkPlus || t == tkMinus || t == tkAmpersand;
}

bool IsMultiplicative(uint16_t t) {
  return t == tkSlash || t == tkStar || t == tkPercent || t == tkShiftRight || t == tkShiftLeft ||
         t == tkBitAnd || t == tkBitOr || t == tkBitXor;
}

bool IsPercent(uint16_t t) {
  return t == tkAddPercent || t == tkSubPercent;
}

bool IsConstant(const TToken& t) {
  return t.Code == tcConstant;
}

// One level of the descent.
struct TExpressionCompiler {
  TCompData& c;
  // The expression is a parenthesized operand: the arithmetic around it
  // takes its instructions into its own opCALC.
  bool Parenthesized = false;

  // Pops the two operands of a binary operator, emits it into a new
  // temporary register and pushes that register.
  void EmitBinary(int opcode) {
    TToken right = c.PopToken(false);
    TToken left = c.PopToken(false);
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(opcode, {&left, &right, &result});
    c.FreeTempRegister(left);
    c.FreeTempRegister(right);
    c.PushToken(result);
  }

  // A binary operator of a folding level: two constants are combined now.
  // A fault while folding (1/0, 'a' + 1) is a compile error at the
  // operator, not at wherever the scanner has got to.
  TVar Fold(uint16_t token, const TVar& left, const TVar* right, int32_t position) {
    try {
      return FoldOperator(token, left, right);
    } catch (const TError&) {
      throw;
    } catch (const Exception& e) {
      throw TError(e.Message(), position);
    }
  }

  void Binary(uint16_t token, int32_t position) {
    const TToken& right = c.OperandStack.back();
    const TToken& left = c.OperandStack[c.OperandStack.size() - 2];
    if (IsConstant(left) && IsConstant(right)) {
      TVar folded = Fold(token, left.Value, &right.Value, position);
      c.PopToken(false);
      c.PopToken(false);
      c.ConstToken.Value = folded;
      c.PushToken(c.ConstToken);
      return;
    }
    EmitBinary(OperatorOpcode(token));
  }

  // An element or member read inside a function goes through a descriptor
  // register of that access, which the same access rebinds when the
  // function runs again: a recursive call in the rest of the expression
  // (a(n) + f(n - 1)) would move it to another element before the operator
  // reads it. Such a left operand is copied into a temporary first, and
  // temporaries are saved around calls.
  void SettleLeftOperand() {
    if (!c.CurrentFunction || c.OperandStack.empty()) return;
    const TToken& top = c.OperandStack.back();
    if (top.Code != tcSimpleVar || top.Index != -1 || top.Owner != c.TopTable) return;
    TToken path = c.PopToken(false);
    TToken value;
    c.AllocTempRegister(value, false);
    c.Emit(opASSIGNNEW, {&value, &path});
    c.PushToken(value);
  }

  // value ":" format
  void Format(bool allowFormat) {
    Or();
    if (!allowFormat || c.Scan.Token.Code != tkColon) return;
    SettleLeftOperand();
    c.NextToken();
    c.CompileExpression(false, false);
    EmitBinary(opFORMATVALUE);
  }

  // Short-circuit OR and AND: every operand is tested as it comes; the
  // result register gets 1 or 0.
  void ShortCircuit(uint16_t word, void (TExpressionCompiler::*operand)(), int jump) {
    (this->*operand)();
    if (c.Scan.Token.Code != word) return;
    std::vector<TCompData::TShortCircuitTest> tests;
    for (;;) {
      TToken value = c.PopToken(true);
      // A jump never starts a line, but with a constant first operand this
      // one is the statement's first instruction, and the conversion it
      // makes can fail: the statement's line is marked here then.
      if (c.Scan.NewLine) c.WriteLineEntry(static_cast<uint16_t>(jump));
      c.Emitter.LastJumpInstruction = -1;
      const int32_t returned = c.Emit(jump, {&c.Word(0), &value});
      tests.push_back({returned, c.Emitter.LastJumpInstruction, c.Emitter.LastJumpOpcode});
      if (c.Scan.Token.Code != word) break;
      c.NextToken();
      (this->*operand)();
    }
    TToken result;
    c.AllocTempRegister(result, true);
    TToken first = c.ConstToken, second = c.ConstToken;
    first.Value = TVar::FromInt(jump == opJUMPT ? 0 : 1);
    second.Value = TVar::FromInt(jump == opJUMPT ? 1 : 0);
    const int32_t start = c.Emit(opCOPYRAW, {&result, &first});
    int32_t over = c.Emit(opJUMP, {&c.Word(0)});
    // The joints stay: a jump on the result may still retarget them.
    for (const auto& t : tests)
      c.PatchJumpCells(t.Returned, c.CodeSize());
    const int32_t falseAt = c.Emit(opCOPYRAW, {&result, &second});
    c.PatchOperand(over, 1, c.CodeSize());
    // A conditional jump on the result right after may take the copies
    // back (ThreadShortCircuit).
    c.Emitter.LastShortCircuit = {c.Codes,      std::move(tests), start, falseAt,
                                  c.CodeSize(), result.Register,  jump};
  }

  void Or() { ShortCircuit(tkOR, &TExpressionCompiler::In, opJUMPT); }

  // value IN array: an array search.
  void In() {
    And();
    while (c.Scan.Token.Code == tkIN) {
      SettleLeftOperand();
      c.NextToken();
      int32_t mode = 0;
      if (c.Scan.Token.Code == tkSORTED || c.Scan.Token.Code == tkNSORTED) {
        mode = c.Scan.Token.Code == tkSORTED ? 1 : 2;
        c.NextToken();
        c.Expect(tkLParen);
        And();
        c.Expect(tkRParen);
      } else {
        And();
      }
      TToken array = c.PopToken(false);
      TToken value = c.PopToken(false);
      TToken result;
      c.AllocTempRegister(result, false);
      c.Emit(opCONTAINS, {&array, &value, &result, &c.Word(mode)});
      c.FreeTempRegister(array);
      c.FreeTempRegister(value);
      c.PushToken(result);
    }
  }

  void And() { ShortCircuit(tkAND, &TExpressionCompiler::Not, opJUMPF); }

  void Not() {
    if (c.Scan.Token.Code != tkNOT) {
      Comparison();
      return;
    }
    c.NextToken();
    Comparison();
    TToken value = c.PopToken(false);
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(opNOT, {&value, &result});
    c.FreeTempRegister(value);
    c.PushToken(result);
  }

  // Each side of a comparison is an arithmetic expression that may become
  // one opCALC.
  void Comparison() {
    FusedAdditive(Parenthesized);
    while (int opcode = ComparisonOpcode(c.Scan.Token.Code)) {
      SettleLeftOperand();
      c.NextToken();
      FusedAdditive(false);
      EmitBinary(opcode);
    }
  }

  // An arithmetic expression; `inParentheses`: the enclosing arithmetic
  // fuses it, unless it is compared here.
  void FusedAdditive(bool inParentheses) {
    struct TScope {
      TCompData& c;
      ~TScope() { c.EndArithmetic(); }
    } scope{c};
    const int32_t start = c.CodeSize();
    c.BeginArithmetic();
    Additive();
    if (!inParentheses || ComparisonOpcode(c.Scan.Token.Code) != 0) c.FuseArithmetic(start);
  }

  // A left-associative folding level: operators of `isOperator` between
  // operands of the next tighter level, each folded or emitted in turn.
  void LeftAssociative(bool (*isOperator)(uint16_t), void (TExpressionCompiler::*operand)()) {
    (this->*operand)();
    while (isOperator(c.Scan.Token.Code)) {
      SettleLeftOperand();
      uint16_t op = c.Scan.Token.Code;
      int32_t position = c.Scan.TokenPos;
      c.NextToken();
      (this->*operand)();
      Binary(op, position);
    }
  }

  void Additive() { LeftAssociative(IsAdditive, &TExpressionCompiler::Multiplicative); }
  void Multiplicative() { LeftAssociative(IsMultiplicative, &TExpressionCompiler::Percent); }
  void Percent() { LeftAssociative(IsPercent, &TExpressionCompiler::Power); }

  // One "^" at most: a ^ b ^ c leaves the second "^" to fail where it stands.
  void Power() {
    Unary();
    if (c.Scan.Token.Code != tkCaret) return;
    SettleLeftOperand();
    int32_t position = c.Scan.TokenPos;
    c.NextToken();
    Unary();
    Binary(tkCaret, position);
  }

  void Unary() {
    uint16_t sign = c.Scan.Token.Code;
    if (sign != tkPlus && sign != tkMinus && sign != tkBitNot) {
      c.CompileOperand();
      return;
    }
    int32_t position = c.Scan.TokenPos;
    c.NextToken();
    c.CompileOperand();
    if (sign == tkPlus) return;
    TToken& operand = c.OperandStack.back();
    if (IsConstant(operand)) {
      operand.Value = Fold(sign, operand.Value, nullptr, position);
      return;
    }
    TToken value = c.PopToken(false);
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(sign == tkMinus ? opNEG : opBITNOT, {&value, &result});
    c.FreeTempRegister(value);
    c.PushToken(result);
  }
};

} // namespace

void TCompData::CompileExpression(bool pushResult, bool allowFormat) {
  TNestingGuard nesting(*this);
  TExpressionCompiler{*this, std::exchange(ParenthesizedOperand, false)}.Format(allowFormat);
  if (!pushResult) return;
  TToken value = PopToken(false);
  Emit(opPUSH, {&value});
  FreeTempRegister(value);
}

void TCompData::PushVariableOperand() {
  if (Scan.Token.Code == tcSimpleVar && Scan.Token.SymbolClass == scUndeclared)
    Error("Variable used before initialization(" + Scan.Token.Name.str() + ")");
  PushToken(Scan.Token);
  NextToken();
}

void TCompData::CompileOperand() {
  const bool keepAutomation = std::exchange(KeepAutomationOperand, false);
  switch (Scan.Token.Code) {
  case tkLParen:
    NextToken();
    ParenthesizedOperand = true;
    CompileExpression(false, true);
    Expect(tkRParen);
    CompileOperandSuffixes();
    return;
  case tcSimpleVar:
  case tcArray:
    // Elements and members of the variable, then a text's parts.
    CompileVariableAccessAny();
    CompileOperandSuffixes();
    return;
  case tcFile:
    // A record of the file.
    CompileVariableAccessAny();
    CompileOperandSuffixes();
    return;
  case tcAutoObject: CompileAutomationOperand(keepAutomation); return;
  case tcBuffer:
    // A field of the buffer, or the buffer itself.
    CompileVariableAccessAny();
    CompileOperandSuffixes();
    return;
  case tkAmpersand: CompileAddressOf(); return;
  case tcForm:
    // The form itself, or a property or method of it or of a control.
    CompileVariableAccessAny();
    return;
  case tkLBracket:
  case tkAt:
  case tkARR: CompileArrayExpression(); return;
  case tcConstant:
  case tkAccessType:
    PushToken(Scan.Token);
    NextToken();
    CompileOperandSuffixes();
    return;
  case tcSystemVar: {
    TToken number = ConstToken;
    number.Value = TVar::FromInt(static_cast<int32_t>(Scan.Token.Value.GetInt()));
    NextToken();
    Emit(opPUSH, {&number});
    Emit(opSYSTEM);
    PopIntoTempRegister();
    return;
  }
  case tkRESULT: {
    NextToken();
    TToken result;
    AllocTempRegister(result, true);
    Emit(opGETRESULT, {&result});
    CompileDotCopy();
    CompileOperandSuffixes();
    return;
  }
  case tcClass: Error("Not here !!!! @@@@");
  case tcLocalFunction:
  case tcCallback:
    CompileLibraryCall();
    CompileDotCopy();
    CompileOperandSuffixes();
    return;
  default:
    // The array-valued forms; MID, LEFT and RIGHT only when their first
    // argument is an array.
    if (Scan.Token.Code == tkSORT || Scan.Token.Code == tkSORTN ||
        IsListFunctionCode(Scan.Token.Code) ||
        ((Scan.Token.Code == tkMID || Scan.Token.Code == tkLEFT || Scan.Token.Code == tkRIGHT) &&
         IsArrayExpression())) {
      CompileArrayFunction();
      return;
    }
    if (Scan.Token.Code >= 219 && Scan.Token.Code <= 308) {
      CompileBuiltinFunction();
      CompileDotCopy();
      CompileOperandSuffixes();
      return;
    }
    Error("Syntax error");
  }
}

TVar TCompData::ReadSignedConstant(std::string_view notConstant) {
  bool negative = false;
  if (Scan.Token.Code == tkMinus) {
    negative = true;
    NextToken();
  }
  if (Scan.Token.Code != tcConstant) Error(notConstant);
  TVar value = Scan.Token.Value;
  if (!negative) return value;
  switch (value.Kind) {
  case vkInt:
    // The negative of the smallest integer does not fit: it becomes 64-bit.
    if (value.IntValue() == INT32_MIN) return TVar::FromInt64(-static_cast<int64_t>(INT32_MIN));
    return TVar::FromInt(-value.IntValue());
  case vkInt64:
    if (value.Int64Value() == INT64_MIN) Error("Syntax error");
    return TVar::FromInt64(-value.Int64Value());
  case vkFloat: return TVar::FromFloat(-value.FloatValue());
  default: Error("Syntax error");
  }
}

void TCompData::CompilePartSelector(TToken& part, TToken& delimiter) {
  Expect(tkLParen);
  CompileExpression(false);
  delimiter = ConstToken;
  delimiter.Value = TVar::FromString("");
  if (Scan.Token.Code == tkComma) {
    NextToken();
    CompileExpression(false);
    delimiter = PopToken(false);
  }
  Expect(tkRParen);
  part = PopToken(false);
}

void TCompData::CompileDotCopy() {
  if (Scan.Token.Code != tkDot) return;
  // A member of a value that has no variable of its own (a function's or a
  // built-in's result): the value is copied into one, and the path starts
  // there.
  TToken value = PopToken(false);
  TToken copy = NewTempSymbol();
  copy.SymbolClass = scGlobal;
  Emit(opCOPY, {&copy, &value, &Word(1)});
  FreeTempRegister(value);
  SaveLookahead(copy);
  CompileVariableAccessAny();
}

void TCompData::CompileOperandSuffixes() {
  if (Scan.Token.Code == tkHash) {
    NextToken();
    do {
      TToken part, delimiter;
      CompilePartSelector(part, delimiter);
      TToken base = PopToken(false);
      TToken result;
      AllocTempRegister(result, false);
      Emit(opGETPART, {&base, &part, &delimiter, &result});
      FreeTempRegister(base);
      FreeTempRegister(part);
      FreeTempRegister(delimiter);
      PushToken(result);
    } while (Scan.Token.Code == tkLParen);
  }
  if (Scan.Token.Code == tkLBracket) {
    NextToken();
    CompileExpression(false);
    Expect(tkRBracket);
    TToken index = PopToken(false);
    TToken base = PopToken(false);
    TToken result;
    AllocTempRegister(result, false);
    Emit(opCHARAT, {&base, &index, &result});
    FreeTempRegister(base);
    FreeTempRegister(index);
    PushToken(result);
  }
}

void TCompData::PopIntoTempRegister() {
  TToken result;
  AllocTempRegister(result, true);
  Emit(opRESTORE, {&result});
}

} // namespace torvan
