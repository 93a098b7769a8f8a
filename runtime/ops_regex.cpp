// Pattern opcodes: every match of a pattern into a new array, and the
// matches in a text variable replaced by a text or by what a script
// function makes of each. Each instruction names the pattern object (slot)
// of its own REFIND or REREPLACE, which keeps its last compiled table.
#include "runtime/regexpr.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/ops.h"

namespace torvan {

namespace {

TRegExpr& PatternSlot(TCodes& code, intptr_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= code.RegExprs.size() || !code.RegExprs[slot])
    RaiseRuntimeError("Invalid regular expression slot");
  return *code.RegExprs[static_cast<size_t>(slot)];
}

} // namespace

TCodeCell* OpRegexAll(TCodes& code, TCodeCell* ip) {
  const AnsiString pattern = code.Resolved(OperandCell(ip, 2))->GetString();
  const AnsiString text = code.Resolved(OperandCell(ip, 3))->GetString();
  TRegExpr& expression = PatternSlot(code, ip[4]);
  TVar result;
  TMemArr* matches = TMemArr::Create(result, true);
  try {
    expression.FindAll(pattern, text, code.GetSeparator(), *matches);
  } catch (...) {
    result.Clear();
    throw;
  }
  *OperandCell(ip, 1) = result;
  return ip + 5;
}

TCodeCell* OpRegexReplaceCallback(TCodes& code, TCodeCell* ip) {
  TVar* d = code.Resolved(OperandCell(ip, 1));
  const AnsiString pattern = code.Resolved(OperandCell(ip, 4))->GetString();
  const AnsiString text = d->GetString();
  AnsiString replaced;
  PatternSlot(code, ip[2])
      .ReplaceWithCallback(pattern, text, replaced, static_cast<int32_t>(ip[3]), &code);
  // The callback may have written the variable meanwhile: the replacement
  // of the text it had when the statement began is what it gets.
  code.StoreString(code.Resolved(OperandCell(ip, 1)), replaced);
  return ip + 5;
}

TCodeCell* OpRegexReplace(TCodes& code, TCodeCell* ip) {
  TVar* d = code.Resolved(OperandCell(ip, 1));
  const AnsiString pattern = code.Resolved(OperandCell(ip, 3))->GetString();
  const AnsiString replacement = code.Resolved(OperandCell(ip, 4))->GetString();
  const AnsiString text = d->GetString();
  AnsiString replaced;
  PatternSlot(code, ip[2]).Replace(pattern, text, replaced, replacement);
  code.StoreString(d, replaced);
  return ip + 5;
}

} // namespace torvan
