// Array expressions: inline array literals, array variables and the
// array-valued built-in forms, each leaving its array as one operand on the
// operand stack (a variable, a constant array, or a new temporary), and the
// set operators that combine two of them.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/arrays.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

// The array-valued form of a token, or 0 when it has none.
int ArrayFunctionOpcode(uint16_t code) {
  switch (code) {
  case tkARR: return opNEWARRAYN;
  case tkSORT: return opSORTEDCOPY;
  case tkSORTN: return opSORTEDNUM;
  case tkUNPACK: return opSPLIT;
  case tkFIELDS: return opFIELDNAMES;
  case tkARRCOL: return opDEFFIELD;
  case tkUNIQUE: return opUNIQUE;
  case tkREVERSE: return opREVERSE;
  case tkMERGE: return opMERGE;
  case tkMID: return opARRMID;
  case tkSEARCH: return opFINDSUBALL;
  case tkLEFT: return opARRLEFT;
  case tkRIGHT: return opARRRIGHT;
  case tkREFIND: return opREGEXALL;
  case tkCLIPREAD: return opFROMCLIPBOARD;
  default: return 0;
  }
}

int SetOperatorOpcode(uint16_t code) {
  switch (code) {
  case tkUNION: return opUNION;
  case tkPlus: return opCONCATARR;
  case tkStar: return opINTERSECT;
  case tkMinus: return opEXCEPT;
  default: return 0;
  }
}

} // namespace

bool TCompData::StartsArrayExpression() {
  switch (Scan.Token.Code) {
  case tkLBracket:
  case tkAt:
  case tkARR: return true;
  default: return IsArrayExpression();
  }
}

void TCompData::CompileArrayLiteral() {
  // "[" element {"," element} "]": a literal of constants only becomes one
  // constant array; from the first element that is not a constant on, the
  // array is built at run time, the constants before it included.
  Expect(tkLBracket);
  TVar constant;
  TMemArr* values = TMemArr::Create(constant, false);
  TToken result;
  bool built = false;
  auto append = [&](TToken& element) {
    TToken unique = ConstToken;
    unique.Value = TVar::FromInt(0);
    Emit(opPUSH, {&unique});
    Emit(opADDVAL, {&result, &element});
    FreeTempRegister(element);
  };
  try {
    if (Scan.Token.Code != tkRBracket) {
      for (;;) {
        CompileExpression(false);
        TToken element = PopToken(false);
        if (!built && element.Code != tcConstant) {
          AllocTempRegister(result, false);
          Emit(opNEWARRAY, {&result});
          for (int32_t i = 1; i <= values->Count(); ++i) {
            TToken before = ConstToken;
            TVar::CopyIntoHolder(before.Value, values->Element(i));
            append(before);
          }
          built = true;
        }
        if (built) {
          append(element);
        } else {
          values->AddCopy(element.Value);
          // A nested constant array now lives in this one.
          LetGoOfLiteral(element.Value);
          element.Value.Clear();
        }
        if (Scan.Token.Code != tkComma) break;
        NextToken();
      }
    }
    Expect(tkRBracket);
  } catch (...) {
    constant.Clear();
    throw;
  }
  if (built) {
    // The constants were copied into the pool one by one.
    constant.Clear();
    PushToken(result);
    return;
  }
  TToken literal = ConstToken;
  literal.Value = constant;
  HeldLiterals.push_back(values);
  PushToken(literal);
}

void TCompData::CompileArrayFunction() {
  if (CompileFileArrayFunction()) return;
  const uint16_t word = Scan.Token.Code;
  const int opcode = ArrayFunctionOpcode(word);
  if (!opcode) Error("Expected array");
  NextToken();
  Expect(tkLParen);
  auto constant = [this](const TVar& value) {
    TToken t = ConstToken;
    t.Value = value;
    return t;
  };
  auto optional = [&](const TVar& value) {
    if (Scan.Token.Code != tkComma) return constant(value);
    NextToken();
    CompileExpression(false);
    return PopToken(false);
  };
  auto pushOptional = [&](const TVar& value) {
    TToken t = optional(value);
    Emit(opPUSH, {&t});
    FreeTempRegister(t);
  };
  TToken result;
  AllocTempRegister(result, false);
  std::vector<TToken> used;
  switch (word) {
  case tkARR: {
    CompileExpression(false);
    TToken count = PopToken(false);
    TToken growth = optional(TVar::FromInt(0));
    Emit(opNEWARRAYN, {&result, &count, &growth});
    used = {count, growth};
    break;
  }
  case tkCLIPREAD:
    // CLIPREAD (): the clipboard's lines.
    Emit(opFROMCLIPBOARD, {&result});
    break;
  case tkREFIND: {
    // REFIND (pattern, text): every match, in the pattern object of its own.
    CompileExpression(false);
    Expect(tkComma);
    CompileExpression(false);
    TToken text = PopToken(false);
    TToken pattern = PopToken(false);
    Emit(opREGEXALL, {&result, &pattern, &text, &Word(RegExprSlots++)});
    used = {pattern, text};
    break;
  }
  case tkUNPACK: {
    CompileExpression(false);
    TToken text = PopToken(false);
    TToken delimiter = optional(TVar::FromString(""));
    Emit(opSPLIT, {&result, &text, &delimiter});
    used = {text, delimiter};
    break;
  }
  case tkFIELDS: {
    CompileExpression(false);
    TToken structure = PopToken(false);
    Emit(opFIELDNAMES, {&result, &structure});
    used = {structure};
    break;
  }
  case tkARRCOL: {
    CompileArrayExpression();
    TToken array = PopToken(false);
    TToken name = optional(TVar::FromString(""));
    Emit(opDEFFIELD, {&array, &name, &result});
    used = {array, name};
    break;
  }
  case tkMERGE: {
    CompileArrayExpression();
    Expect(tkComma);
    CompileArrayExpression();
    TToken second = PopToken(false);
    TToken first = PopToken(false);
    TToken numeric = optional(TVar::FromInt(0));
    Emit(opMERGE, {&result, &first, &second, &numeric});
    used = {first, second, numeric};
    break;
  }
  case tkMID:
  case tkLEFT:
  case tkRIGHT: {
    CompileArrayExpression();
    Expect(tkComma);
    CompileExpression(true);
    if (word == tkMID) pushOptional(TVar::FromInt(-1));
    TToken array = PopToken(false);
    Emit(opcode, {&result, &array});
    used = {array};
    break;
  }
  case tkSEARCH: {
    // array, text [, start] [, length]: every matching position.
    CompileArrayExpression();
    Expect(tkComma);
    CompileExpression(true);
    pushOptional(TVar::FromInt(-1));
    pushOptional(TVar::FromInt(-1));
    TToken array = PopToken(false);
    Emit(opFINDSUBALL, {&array, &result});
    used = {array};
    break;
  }
  default: { // SORT, SORTN, UNIQUE, REVERSE: a new array from one array
    CompileArrayExpression();
    TToken array = PopToken(false);
    Emit(opcode, {&result, &array});
    used = {array};
    break;
  }
  }
  Expect(tkRParen);
  for (const TToken& t : used)
    FreeTempRegister(t);
  PushToken(result);
}

void TCompData::CompileArrayExpression() {
  TNestingGuard nesting(*this);
  auto operand = [this] {
    switch (Scan.Token.Code) {
    case tkLBracket: CompileArrayLiteral(); return;
    case tkLParen:
      NextToken();
      CompileArrayExpression();
      Expect(tkRParen);
      return;
    case tkAt:
      // "@" value: whatever the operand holds is taken as the array.
      NextToken();
      CompileOperand();
      return;
    case tcArray:
    case tcSimpleVar:
      // A simple variable may hold an array (a parameter, a member).
      CompileVariableAccessAny();
      return;
    default: CompileArrayFunction(); return;
    }
  };
  operand();
  while (int opcode = SetOperatorOpcode(Scan.Token.Code)) {
    NextToken();
    operand();
    TToken b = PopToken(false);
    TToken a = PopToken(false);
    TToken result;
    AllocTempRegister(result, false);
    Emit(opcode, {&a, &b, &result});
    FreeTempRegister(a);
    FreeTempRegister(b);
    PushToken(result);
  }
}

bool TCompData::CompileArrayOrExpression() {
  if (StartsArrayExpression()) {
    CompileArrayExpression();
    return true;
  }
  CompileExpression(false);
  return false;
}

} // namespace torvan
