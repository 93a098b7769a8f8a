// Calls of script functions inside an expression: a library function of
// the workspace (called by its index through the user-function hook) or a
// function the code's host knows by name (the calculation sheet's commands
// and row names). Arguments travel by value on the value stack, matched in
// order to the callee's parameters; a parameter with a default may be left
// out. Neither kind of call saves the caller's temporaries: the callee is
// another program with registers of its own.
#include <vector>

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

// What the argument list needs of one parameter, taken before the list is
// compiled: compiling an argument may add symbols and move the tables.
struct TParameterInfo {
  bool Optional = false;
  bool ByReference = false;
  TVar Default;
};

// The parameters of a callee: its symbols of the parameter class, in the
// order of their declaration. Function references of the callee's own
// table are not parameters.
std::vector<TParameterInfo> ParametersOf(const TLFunction* callee) {
  std::vector<TParameterInfo> parameters;
  if (!callee) return parameters;
  const TTokens& table = *callee->Table;
  for (int32_t i = 1; i <= table.Count(); ++i) {
    const TToken& symbol = table.Item(i);
    if (symbol.SymbolClass != scParameter || symbol.Code == tcLocalFunction) continue;
    TParameterInfo p;
    p.Optional = HasMark(symbol, smHasDefault);
    p.ByReference = IsByReference(symbol);
    p.Default = symbol.Value;
    parameters.push_back(p);
  }
  return parameters;
}

} // namespace

void TCompData::CompileLibraryCall() {
  TNestingGuard nesting(*this);
  const TToken function = Token;
  const int32_t index = LibraryIndex(function);
  const std::vector<TParameterInfo> parameters = ParametersOf(function.Function);
  NextToken();

  auto pushDefault = [&](const TParameterInfo& p) {
    TToken value = ConstToken;
    value.Value = p.Default;
    if (value.Value.Kind != vkString && value.Value.Kind != vkFloat && value.Value.Kind != vkInt)
      value.Value = TVar::FromString("");
    Emit(opPUSH, {&value});
  };
  auto pushArgument = [&](const TParameterInfo& p) {
    // Passing by reference needs the access paths of the caller's
    // variables; until they exist such a callee is refused here rather
    // than handed a copy it would write into silently.
    if (p.ByReference) Error("Cannot be passed as IN/OUT (by reference) parameter");
    CompileExpression(true, true);
  };

  bool allOptional = true;
  for (const TParameterInfo& p : parameters)
    allOptional = allOptional && p.Optional;
  const bool withList = !parameters.empty() && (!allOptional || Token.Code == tkLParen);
  if (!parameters.empty() && !withList) {
    for (const TParameterInfo& p : parameters)
      pushDefault(p);
  } else if (withList) {
    Expect(tkLParen);
    for (size_t i = 0; i < parameters.size(); ++i) {
      const TParameterInfo& p = parameters[i];
      if (i > 0) {
        if (Token.Code == tkComma) {
          NextToken();
        } else if (p.Optional) {
          pushDefault(p); // the list ended before the optional ones
          continue;
        } else {
          Expect(tkComma);
        }
      }
      if (p.Optional && (Token.Code == tkComma || Token.Code == tkRParen))
        pushDefault(p);
      else
        pushArgument(p);
    }
    Expect(tkRParen);
  }

  const auto count = static_cast<int32_t>(parameters.size());
  TToken result;
  AllocTempRegister(result, false);
  if (index > 0) {
    Emit(opINTERN, {&Word(index), &Word(count), &result});
  } else {
    TToken name = ConstToken;
    name.Value = TVar::FromString(function.Name.view());
    Emit(opEXTERN, {&name, &Word(count), &result});
  }
  PushToken(result);
}

} // namespace torvan
