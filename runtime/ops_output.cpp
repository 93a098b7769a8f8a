// Output opcodes: PRINT of values and coloured texts, clearing the output,
// formatted printing with an array of values, and the coloured text
// structures (V the text, C the colour, S the style) that PRINT and the
// formatted printing write in their own colour and style. Without an
// output target (a run with no pane and no console) nothing is written.
#include "runtime/formatting.h"
#include "runtime/ops.h"
#include "runtime/services.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

TVar* Value(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

TCodeCell* PrintFormatted(TCodes& code, TCodeCell* ip, int first) {
  TVar* format = Value(code, ip, first);
  TVar* values = Value(code, ip, first + 1);
  TTempRelease releaseValues{values};
  TTempRelease releaseFormat{format};
  FormatWithArray(code, *format, *values, true);
  return ip + first + 2;
}

} // namespace

TCodeCell* OpPrint(TCodes& code, TCodeCell* ip) {
  TVar* v = Value(code, ip, 1);
  TTempRelease release{v};
  // Word 2 is the line-end flag: set for the last value of a PRINT.
  PrintValue(code, *v, ip[2] != 0);
  return ip + 3;
}

TCodeCell* OpClearOutput(TCodes& code, TCodeCell* ip) {
  ClearOutputText(code);
  return ip + 1;
}

TCodeCell* OpPrintFmt(TCodes& code, TCodeCell* ip) {
  return PrintFormatted(code, ip, 1);
}

// The compiler never emits this form; its first operand means nothing.
TCodeCell* OpPrintFmtTo(TCodes& code, TCodeCell* ip) {
  return PrintFormatted(code, ip, 2);
}

TCodeCell* OpMakeColoured(TCodes& code, TCodeCell* ip) {
  const AnsiString text = Value(code, ip, 1)->GetString();
  const int32_t colour = Value(code, ip, 2)->GetInt();
  const AnsiString style = Value(code, ip, 3)->GetString();
  static const TVarField* const kV = FindOrAddVarField("V");
  static const TVarField* const kC = FindOrAddVarField("C");
  static const TVarField* const kS = FindOrAddVarField("S");
  // A fresh result register owns the new structure without releasing what
  // it showed before (an object moved on to its holder).
  TVar* r = OperandCell(ip, 4);
  *r = TVar();
  TStruc* s = TStruc::Create(*r, true);
  s->SetFieldString(kV, text.view());
  s->SetFieldInt(kC, colour);
  s->SetFieldString(kS, style.view());
  return ip + 5;
}

} // namespace torvan
