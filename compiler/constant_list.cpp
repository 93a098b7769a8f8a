// The constants page's compiler: a list of "name = expression ;" entries in
// nested FOLDER groups becomes a small program that computes every value
// once; the workspace's constants list receives each constant with its
// register and the computed values.
#include "compiler/compile.h"

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/debuginfo.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

// Entries up to `terminator`; folders nest by recursion.
void CompileConstList(TCompData& c, uint16_t terminator, IConstantList& into, int32_t& folders) {
  TCompData::TNestingGuard guard(c);
  while (c.Scan.Token.Code != terminator) {
    if (c.Scan.Token.Code == tkEndOfText) c.Error("expected END");
    if (c.Scan.Token.Code == tkFOLDER) {
      c.NextToken();
      if (c.Scan.Token.Code != tcConstant) c.Error("The name of a new constant is required");
      const AnsiString name = c.Scan.Token.Value.GetString();
      into.AddTemporary(name.view(), ++folders);
      c.NextToken();
      CompileConstList(c, tkEND, into, folders);
      c.Expect(tkEND);
      if (c.Scan.Token.Code != tkSemicolon) c.Error("expected ;");
      c.NextToken();
      into.DecCounter();
      continue;
    }
    if (c.Scan.Token.Code != tcSimpleVar) c.Error("The name of a new constant is required");
    if (c.Scan.Token.SymbolClass != scUndeclared) c.Error("Symbol already used");
    TTokens* const owner = c.Scan.Token.Owner;
    const int32_t index = c.Scan.Token.Index;
    c.Scan.Token.SymbolClass = scGlobal;
    if (owner && index >= 1 && index <= owner->Count()) owner->Item(index).SymbolClass = scGlobal;
    const TToken constant = c.Scan.Token;
    into.AddConstant(constant.Name.view(), constant.Register, c.Scan.Line);
    c.NextToken();
    c.Expect(tkEqual);
    c.CompileExpression(false);
    TToken value = c.PopToken(false);
    c.Emit(opCOPY, {&constant, &value, &c.Word(1)});
    c.FreeTempRegister(value);
    if (c.Scan.Token.Code != tkSemicolon) c.Error("expected ;");
    c.NextToken();
  }
}

} // namespace

void CompileConstants(std::string_view source, IConstantList& into) {
  TCompData c;
  c.SetSource(source);
  // The constants have no host: a constant never reads a calculation.
  auto* code = new TCodes(nullptr);
  c.Codes = code;
  try {
    code->DebugInfo->Source = c.Scan.Source;
    c.SetResolutionSources({rsStandard, rsGlobal});
    into.Clear();
    int32_t folders = 0;
    c.NextToken();
    CompileConstList(c, tkEndOfText, into, folders);
    into.Sort();
    c.CheckRegistersFreed();
    if (!c.OperandStack.empty()) c.Error("COMPILER ERROR: EXPRESSION STACK NOT EMPTY!!!");
    const int32_t end = c.Emit(opEND);
    c.PatchJumps(c.Statement.ExitList, end);
    c.Statement.ExitList.clear();
    // The whole link step: a value may hold AND, OR and QIF jumps and
    // member paths, which must reach their absolute targets too.
    LinkCode(c);
    code->RunFromStart();
    into.LoadValuesFrom(*code);
  } catch (...) {
    TCodes::Dispose(code);
    throw;
  }
  TCodes::Dispose(code);
}

} // namespace torvan
