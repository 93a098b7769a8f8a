#include "compiler/paused_program.h"

#include "platform/codepage.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// `token` names the live value at `slot` directly: the compiler takes such
// a token's value as the operand's fixed address.
void BindTo(TToken& token, TVar* slot) {
  token.Register = -1;
  token.Owner = nullptr;
  token.Index = -1;
  token.Function = nullptr;
  token.Value = TVar();
  token.Value.SetRef(slot);
}

} // namespace

bool TPausedProgram::BindPaused(std::string_view name, TToken& token) {
  const TDBGState* debug = RunState().Debug;
  if (!debug || !debug->Code) return false;
  TCodes& code = *debug->Code;
  if (code.Running.RunDepth < 1 || !code.DebugInfo) return false;
  TDebugInfo& info = *code.DebugInfo;

  // The function the run stopped in: its locals, then its parameters, on
  // their slots of the stopped frame.
  const int32_t line = info.CurrentLineEntry();
  if (const int32_t f = line > 0 ? info.FunctionAt(line) : 0) {
    const TLFunction* function = info.Functions.Item(f).Function;
    const TTokens& table = *function->Table;
    const int32_t parameters = function->ParamCount;
    for (int32_t i = 1; i <= table.Count(); ++i) {
      const TToken& symbol = table.Item(i);
      if (!AnsiSameText(symbol.Name.view(), name)) continue;
      if (i > parameters) {
        token = TToken();
        token.Name = symbol.Name;
        token.Code = tcSimpleVar;
        token.SymbolClass = 2;
        BindTo(token, VMStack.FramePtr + (i - parameters + 1 + function->LoopSlots));
        return true;
      }
      if (symbol.Code == tcAutoObject) break;
      token = symbol;
      BindTo(token, VMStack.FramePtr - (parameters - i + 2));
      return true;
    }
  }

  // A variable of the stopped program, on its register.
  const TTokens& globals = *code.Tokens;
  for (int32_t i = 1; i <= globals.Count(); ++i) {
    const TToken& symbol = globals.Item(i);
    if (!AnsiSameText(symbol.Name.view(), name)) continue;
    if (symbol.Code == tcLocalFunction || symbol.Code == tcAutoObject || symbol.Register < 0 ||
        static_cast<size_t>(symbol.Register) >= code.Registers.size())
      continue;
    token = symbol;
    BindTo(token, &code.Registers[static_cast<size_t>(symbol.Register)]);
    return true;
  }
  return false;
}

TPausedProgramScope::TPausedProgramScope() : previous_(NameSources().PausedProgram) {
  NameSources().PausedProgram = &program_;
}

TPausedProgramScope::~TPausedProgramScope() {
  NameSources().PausedProgram = previous_;
}

} // namespace torvan
