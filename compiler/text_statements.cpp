// Statements that write output or edit a text variable in place: PRINT,
// CLEAR, PRINTF, PRINTARR, CLIPWRITE, DELETE, INSERT, REPLACE and
// REREPLACE. Each keyword has been read;
// its arguments follow in parentheses.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"

namespace torvan {

void TCompData::CompilePrint() {
  // PRINT (values): one instruction per value; the last one ends the line.
  Expect(tkLParen);
  if (Scan.Token.Code == tkRParen) {
    // Nothing to print but the line end.
    TToken empty = ConstToken;
    empty.Value = TVar::FromString("");
    Emit(opPRINT, {&empty, &Word(1)});
    NextToken();
    return;
  }
  for (;;) {
    CompileExpression(false, true);
    TToken value = PopToken(false);
    const bool last = Scan.Token.Code != tkComma;
    Emit(opPRINT, {&value, &Word(last ? 1 : 0)});
    FreeTempRegister(value);
    if (last) break;
    NextToken();
  }
  Expect(tkRParen);
}

void TCompData::CompilePrintf() {
  // PRINTF (format, array of values).
  Expect(tkLParen);
  CompileExpression(false);
  Expect(tkComma);
  CompileArrayExpression();
  TToken values = PopToken(false);
  TToken format = PopToken(false);
  Expect(tkRParen);
  Emit(opPRINTFMT, {&format, &values});
  FreeTempRegister(format);
  FreeTempRegister(values);
}

void TCompData::CompileArrayOutput(uint16_t keyword) {
  // CLIPWRITE (array): the elements' lines to the clipboard. PRINTARR
  // (array [, numbered] [, title]): the array's dump to the output.
  Expect(tkLParen);
  CompileArrayExpression();
  TToken array = PopToken(false);
  if (keyword == tkPRINTARR) {
    for (const TVar& omitted : {TVar::FromInt(0), TVar::FromString("")}) {
      if (Scan.Token.Code == tkComma) {
        NextToken();
        CompileExpression(true);
      } else {
        TToken value = ConstToken;
        value.Value = omitted;
        Emit(opPUSH, {&value});
      }
    }
  }
  Expect(tkRParen);
  Emit(keyword == tkPRINTARR ? opPRINTARRAY : opTOCLIPBOARD, {&array});
  FreeTempRegister(array);
}

void TCompData::CompileTextEdit(uint16_t keyword) {
  // DELETE (variable, position [, count]), INSERT (text, variable,
  // position), REPLACE (variable, old, new): the variable's own text is
  // changed.
  Expect(tkLParen);
  TToken text;
  if (keyword == tkINSERT) {
    CompileExpression(false);
    text = PopToken(false);
    Expect(tkComma);
  }
  TAccessPath variable;
  CompileChangedVariable(variable);
  Expect(tkComma);
  CompileExpression(false);
  TToken second = PopToken(false);
  TToken third = ConstToken;
  third.Value = TVar::FromInt(1);
  if (keyword == tkREPLACE) {
    Expect(tkComma);
    CompileExpression(false);
    third = PopToken(false);
  } else if (keyword == tkDELETE && Scan.Token.Code == tkComma) {
    NextToken();
    CompileExpression(false);
    third = PopToken(false);
  }
  Expect(tkRParen);
  BindAccessPath(variable);
  if (keyword == tkINSERT)
    Emit(opINSSTR, {&variable.Operand, &text, &second});
  else
    Emit(keyword == tkDELETE ? opDELSTR : opREPLACE, {&variable.Operand, &second, &third});
  FreeTempRegister(text);
  FreeTempRegister(second);
  FreeTempRegister(third);
}

void TCompData::CompileRegexReplace() {
  // REREPLACE (variable, pattern, replacement text or function): the
  // function gets each matched text and gives its replacement.
  Expect(tkLParen);
  TAccessPath variable;
  CompileChangedVariable(variable);
  Expect(tkComma);
  CompileExpression(false);
  TToken pattern = PopToken(false);
  Expect(tkComma);
  const int32_t slot = RegExprSlots++;
  if ((Scan.Token.Code == tcLocalFunction && Scan.Token.SymbolClass == scGlobal) ||
      (Scan.Token.Code == tcSimpleVar && Scan.Token.SymbolClass == scUndeclared)) {
    const int32_t function = CompileCallbackArg({false});
    Expect(tkRParen);
    BindAccessPath(variable);
    Emit(opREGEXREPLN, {&variable.Operand, &Word(slot), &Word(function), &pattern});
  } else {
    CompileExpression(false);
    TToken replacement = PopToken(false);
    Expect(tkRParen);
    BindAccessPath(variable);
    Emit(opREGEXREPL, {&variable.Operand, &Word(slot), &pattern, &replacement});
    FreeTempRegister(replacement);
  }
  FreeTempRegister(pattern);
}

} // namespace torvan
