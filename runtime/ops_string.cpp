// Text opcodes: joining and formatting texts.
#include "runtime/formatting.h"
#include "runtime/ops.h"

namespace torvan {

TCodeCell* OpConcat(TCodes& code, TCodeCell* ip) {
  // Both texts are read before the result is written: the result register
  // may be one of the operands.
  AnsiString joined = code.Resolved(OperandCell(ip, 1))->GetString();
  joined += code.Resolved(OperandCell(ip, 2))->GetString();
  TVar* result = OperandCell(ip, 3);
  result->Clear();
  result->SetString(joined);
  return ip + 4;
}

TCodeCell* OpAppendStr(TCodes& code, TCodeCell* ip) {
  TVar* target = code.Resolved(OperandCell(ip, 1));
  AnsiString tail = code.Resolved(OperandCell(ip, 2))->GetString();
  if (target->Kind == vkString) {
    // Appending in place keeps a loop that builds a text linear when the
    // text is not shared.
    target->Text += tail;
    return ip + 3;
  }
  AnsiString joined = target->GetString();
  joined += tail;
  code.StoreString(target, joined);
  return ip + 3;
}

TCodeCell* OpFormatValue(TCodes& code, TCodeCell* ip) {
  AnsiString text = code.Resolved(OperandCell(ip, 1))->GetString();
  AnsiString spec = code.Resolved(OperandCell(ip, 2))->GetString();
  AnsiString formatted = FormatValueBySpec(text.view(), spec.view());
  TVar* result = OperandCell(ip, 3);
  result->Clear();
  result->SetString(formatted);
  return ip + 4;
}

} // namespace torvan
