// Statement-level procedures: the statements that change an array or a
// structure in place, MSG, NORET and RANDOMIZE, and the assignment of the
// system variables. Each statement's keyword has been read; its arguments
// follow in parentheses.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

// Selectors of the settings opcode: a system variable's number reads it,
// the number + 100 sets it.
constexpr int32_t kSetSetting = 100;
constexpr int32_t kRunText = 3; // MSG writes the run's text variable

} // namespace

bool TCompData::CompileSystemVariableAssignment() {
  const TToken variable = Scan.Token;
  NextToken();
  if (!IsAssignmentCode(Scan.Token.Code)) {
    SaveLookahead(variable);
    return false;
  }
  // A setting is replaced, never updated in place.
  if (Scan.Token.Code != tkAssign) Error("Syntax error");
  NextToken();
  CompileExpression(true);
  TToken selector = ConstToken;
  selector.Value = TVar::FromInt(variable.Value.GetInt() + kSetSetting);
  Emit(opPUSH, {&selector});
  Emit(opSYSTEM);
  return true;
}

void TCompData::CompileValueList() {
  Expect(tkLParen);
  TToken empty = ConstToken;
  empty.Value = TVar::FromString("");
  Emit(opPUSH, {&empty});
  for (;;) {
    CompileExpression(false);
    TToken value = PopToken(true);
    Emit(opAPPENDTOP, {&value});
    if (Scan.Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

void TCompData::CompileChangedVariable(TAccessPath& path) {
  if (Scan.Token.Code != tcArray && Scan.Token.Code != tcSimpleVar) Expect(tcArray);
  if (Scan.Token.Code == tcSimpleVar && Scan.Token.SymbolClass == scUndeclared)
    Error("Variable used before initialization(" + Scan.Token.Name.str() + ")");
  CompileAccessPath(path, amWrite);
}

void TCompData::CompileMsg() {
  // MSG (values): the run's text variable (a calculation row's
  // description) becomes the values' texts joined.
  CompileValueList();
  TToken selector = ConstToken;
  selector.Value = TVar::FromInt(kRunText + kSetSetting);
  Emit(opPUSH, {&selector});
  Emit(opSYSTEM);
}

void TCompData::CompileSortN() {
  Expect(tkLParen);
  TAccessPath array;
  CompileChangedVariable(array);
  Expect(tkRParen);
  BindAccessPath(array);
  Emit(opSORTNUM, {&array.Operand});
}

void TCompData::CompileArrDel() {
  // ARRDEL (array, position [, count]): one element unless told otherwise.
  Expect(tkLParen);
  TAccessPath array;
  CompileChangedVariable(array);
  Expect(tkComma);
  CompileExpression(true);
  if (Scan.Token.Code == tkComma) {
    NextToken();
    CompileExpression(true);
  } else {
    TToken one = ConstToken;
    one.Value = TVar::FromInt(1);
    Emit(opPUSH, {&one});
  }
  Expect(tkRParen);
  BindAccessPath(array);
  Emit(opDELETE, {&array.Operand});
}

void TCompData::CompileArrInsOrAdd(uint16_t keyword) {
  // ARRINS (array, value [, position]) and ARRADD (array, value [, unique]):
  // a single value, or every element of an array value. Left out, ARRINS
  // inserts at the front (position 1) and ARRADD adds duplicates too.
  Expect(tkLParen);
  TAccessPath array;
  CompileChangedVariable(array);
  Expect(tkComma);
  const bool arrayValue = CompileArrayOrExpression();
  TToken value = PopToken(false);
  if (arrayValue && value.Code == tcArray && !array.Steps && value.Owner &&
      value.Owner == array.BaseOwner && value.Index == array.BaseIndex)
    Error("Copy or insert of an array to itself is not permited");
  TToken third = ConstToken;
  third.Value = TVar::FromInt(keyword == tkARRINS ? 1 : 0);
  if (Scan.Token.Code == tkComma) {
    NextToken();
    CompileExpression(false);
    third = PopToken(false);
  }
  Expect(tkRParen);
  Emit(opPUSH, {&third});
  FreeTempRegister(third);
  BindAccessPath(array);
  const int opcode = keyword == tkARRINS ? (arrayValue ? opINSERTARR : opINSERT)
                                         : (arrayValue ? opADDARRX : opADDVAL);
  Emit(opcode, {&array.Operand, &value});
  FreeTempRegister(value);
}

void TCompData::CompileNoRet() {
  // NORET expression: evaluated for its effect (a property read, a member
  // of an automation object); the program's result stays as it was.
  if (Scan.Token.Code == tkSemicolon || Scan.Token.Code == tkEndOfText) Error("Syntax error");
  CompileExpression(false);
  TToken value = PopToken(true);
  Emit(opEVAL, {&value});
}

void TCompData::CompileRandomize() {
  Emit(opRANDOMIZE);
}

void TCompData::CompileSetArrField() {
  // SETARRFIELD (array [, field name]): the field whose values stand for
  // the structure elements; none when the name is empty or left out.
  Expect(tkLParen);
  TAccessPath array;
  CompileChangedVariable(array);
  TToken name = ConstToken;
  name.Value = TVar::FromString("");
  if (Scan.Token.Code == tkComma) {
    NextToken();
    CompileExpression(false);
    name = PopToken(false);
  }
  Expect(tkRParen);
  BindAccessPath(array);
  Emit(opSETDEFFIELD, {&array.Operand, &name});
  FreeTempRegister(name);
}

void TCompData::CompileFieldDel() {
  // FIELDDEL (structure, array of field names).
  Expect(tkLParen);
  TAccessPath structure;
  CompileChangedVariable(structure);
  Expect(tkComma);
  CompileArrayExpression();
  TToken names = PopToken(false);
  Expect(tkRParen);
  BindAccessPath(structure);
  Emit(opDELFIELDS, {&structure.Operand, &names});
  FreeTempRegister(names);
}

} // namespace torvan
