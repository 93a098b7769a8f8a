// Calls of script functions inside an expression: a library function of
// the workspace (called by its index through the user-function hook), a
// function the code's host knows by name (the calculation sheet's commands
// and row names), a local function of the code being compiled, and the
// function a callback variable refers to. Arguments travel on the value
// stack, matched in order to the callee's parameters; a parameter with a
// default may be left out. Library and host functions are other programs
// with registers of their own, so only calls that may run this code again
// (local functions and callbacks) save the caller's live temporaries.
#include <string>
#include <vector>

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/arrays.h"
#include "runtime/opcodes.h"

namespace torvan {

namespace {

// What the argument list needs of one parameter, taken before the list is
// compiled: compiling an argument may add symbols and move the tables.
struct TParameterInfo {
  uint16_t Kind = tcSimpleVar;
  bool Optional = false;
  bool ByReference = false;
  TVar Default;                         // not owned: the callee's symbol keeps it
  const TLFunction* Callback = nullptr; // the interface of a callback parameter
  AnsiString RequiredClass;             // the Class a CLASS parameter takes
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
    p.Kind = symbol.Code;
    p.Optional = HasMark(symbol, smHasDefault);
    p.ByReference = IsByReference(symbol);
    p.Default = symbol.Value;
    p.Callback = symbol.Code == tcCallback ? symbol.Function : nullptr;
    if (symbol.Code == tcClass) p.RequiredClass = symbol.Operand.Text;
    parameters.push_back(p);
  }
  return parameters;
}

bool IsScalarKind(uint32_t kind) {
  return kind == vkString || kind == vkFloat || kind == vkInt || kind == vkInt64;
}

} // namespace

std::vector<int32_t> TCompData::SaveUsedRegisters() {
  std::vector<int32_t> saved;
  for (size_t i = 0; i < Emitter.Temps.size(); ++i) {
    if (Emitter.Temps[i].Free || Emitter.Temps[i].Saved) continue;
    if (saved.size() == 500) Error("Too much registers to save");
    saved.push_back(static_cast<int32_t>(i));
  }
  for (int32_t i : saved)
    Emitter.Temps[static_cast<size_t>(i)].Saved = true;
  // `f(a) + f(b)`: the one live temporary is the value of the call just
  // written, which then pushes it itself.
  if (saved.size() == 1 && PushValueOfLastCall(saved[0])) return saved;
  for (int32_t i : saved) {
    TToken t = TempToken;
    t.Register = i;
    Emit(opSAVE, {&t});
  }
  return saved;
}

void TCompData::RestoreSavedRegisters(const std::vector<int32_t>& saved) {
  for (auto i = saved.rbegin(); i != saved.rend(); ++i) {
    Emitter.Temps[static_cast<size_t>(*i)].Saved = false;
    TToken t = TempToken;
    t.Register = *i;
    Emit(opRESTORE, {&t});
  }
}

namespace {

// The argument list of one call, shared by every kind of callee.
class TArgumentCompiler {
 public:
  explicit TArgumentCompiler(TCompData& c) : c_(c) {}

  // Whatever the parameter's default is, the callee's slot must be there:
  // a missing push would shift every later parameter.
  void PushDefault(const TParameterInfo& p) {
    if (p.Kind == tcArray) {
      // A fresh array each call: the callee may write into its copy.
      TToken zero = c_.ConstToken;
      zero.Value = TVar::FromInt(0);
      c_.Emit(opPUSH, {&zero});
      TToken array = c_.ConstToken;
      array.Value = TVar();
      if (const TMemArr* source = TMemArr::Of(p.Default))
        const_cast<TMemArr*>(source)->Clone(array.Value, false);
      else
        TMemArr::Create(array.Value, false);
      c_.Emit(opARGSHARE, {&array}); // the constant pool owns the copy from here on
      return;
    }
    if (p.Kind == tcAutoObject) {
      c_.Emit(opPUSHAUTO);
      return;
    }
    TToken value = c_.ConstToken;
    value.Value = p.Default;
    if (!IsScalarKind(value.Value.Kind)) value.Value = TVar::FromString("");
    c_.Emit(opPUSH, {&value});
  }

  void PushArgument(const TParameterInfo& p) {
    if (p.ByReference) {
      PushReference(p);
      return;
    }
    switch (p.Kind) {
    case tcArray: {
      TToken zero = c_.ConstToken;
      zero.Value = TVar::FromInt(0);
      c_.Emit(opPUSH, {&zero});
      c_.CompileArrayExpression();
      TToken array = c_.PopToken(false);
      c_.Emit(opARGSHARE, {&array});
      c_.FreeTempRegister(array);
      return;
    }
    case tcBuffer: {
      if (c_.Scan.Token.Code != tcBuffer) c_.Expect(tcBuffer);
      TToken zero = c_.ConstToken;
      zero.Value = TVar::FromInt(0);
      c_.Emit(opPUSH, {&zero});
      TToken buffer = c_.Scan.Token;
      c_.Emit(opARGBUFFER, {&buffer});
      c_.NextToken();
      return;
    }
    case tcAutoObject: {
      // The argument is an automation variable or member; the callee gets
      // an object of its own holding the same server object.
      TToken zero = c_.ConstToken;
      zero.Value = TVar::FromInt(0);
      c_.Emit(opPUSH, {&zero});
      c_.CompileAutomationArgument();
      return;
    }
    case tcCallback: PushCallback(p); return;
    default: c_.CompileExpression(true, true); return;
    }
  }

  // The whole argument list of a call: when every parameter is optional
  // the list may be left out (each takes its default); a function without
  // parameters takes no list, or an empty one.
  void CompileList(const std::vector<TParameterInfo>& parameters) {
    bool allOptional = true;
    for (const TParameterInfo& p : parameters)
      allOptional = allOptional && p.Optional;
    if (!parameters.empty() && allOptional && c_.Scan.Token.Code != tkLParen) {
      for (const TParameterInfo& p : parameters)
        PushDefault(p);
    } else if (!parameters.empty()) {
      Compile(parameters);
    } else if (c_.Scan.Token.Code == tkLParen) {
      c_.NextToken();
      c_.Expect(tkRParen);
    }
  }

  void Compile(const std::vector<TParameterInfo>& parameters) {
    // A CLASS argument is the instance itself: the token that names it is
    // read without resolving a member of it.
    auto readArgument = [&](size_t i, uint16_t code) {
      const bool saved = c_.ClassFirstParam;
      c_.ClassFirstParam = i < parameters.size() && parameters[i].Kind == tcClass;
      c_.Expect(code);
      c_.ClassFirstParam = saved;
    };
    readArgument(0, tkLParen);
    for (size_t i = 0; i < parameters.size(); ++i) {
      const TParameterInfo& p = parameters[i];
      if (i > 0) {
        if (c_.Scan.Token.Code == tkComma) {
          readArgument(i, tkComma);
        } else if (p.Optional) {
          PushDefault(p); // the list ended before the optional ones
          continue;
        } else {
          readArgument(i, tkComma);
        }
      }
      if (p.Optional && (c_.Scan.Token.Code == tkComma || c_.Scan.Token.Code == tkRParen))
        PushDefault(p);
      else
        PushArgument(p);
    }
    c_.Expect(tkRParen);
  }

 private:
  // A by-reference argument names the variable itself: the callee writes
  // into it, so it counts as assigned from here on.
  void PushReference(const TParameterInfo& p) {
    if (p.Kind == tcClass) {
      PushInstance(p);
      return;
    }
    if (p.Kind == tcSimpleVar) {
      // A variable, an array element or a structure member: the callee
      // writes into that place.
      c_.CompileByRefArgument(true);
      if (c_.Scan.Token.Code != tkComma && c_.Scan.Token.Code != tkRParen) Error();
      return;
    }
    const uint16_t code = c_.Scan.Token.Code;
    if (p.Kind == tcSimpleVar ? code != tcSimpleVar : code != p.Kind) {
      if (p.Kind != tcSimpleVar) c_.Expect(p.Kind);
      Error();
    }
    TToken variable = c_.Scan.Token;
    TToken& symbol = c_.SymbolOfToken(variable);
    if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
    c_.Emit(opPUSHREF, {&variable});
    c_.NextToken();
    if (c_.Scan.Token.Code != tkComma && c_.Scan.Token.Code != tkRParen) Error();
  }

  // A CLASS argument: an instance of the required Class (the Class itself
  // or one that inherits it), passed by reference. An instance of a derived
  // Class passes the base instance it holds: the callee reaches its members
  // by the required Class's numbers.
  void PushInstance(const TParameterInfo& p) {
    if (c_.Scan.Token.Code != tcClass) c_.Error("CLASS variable expected");
    const AnsiString given = c_.Scan.Token.Operand.Text;
    std::vector<int32_t> bases;
    if (!AnsiSameText(given, p.RequiredClass) && !c_.DerivesFrom(given, p.RequiredClass, bases))
      c_.ErrorFmt("Parameter has to be of Class %s or one of its derived Classes. %s is not either",
                  p.RequiredClass.c_str(), given.c_str());
    TToken variable = c_.InstanceThrough(c_.Scan.Token, bases, p.RequiredClass);
    c_.Emit(opPUSHREF, {&variable});
    c_.NextToken();
    if (c_.Scan.Token.Code != tkComma && c_.Scan.Token.Code != tkRParen) Error();
  }

  void PushCallback(const TParameterInfo& p) {
    if (c_.Scan.Token.Code == tcCallback) {
      // A callback passed on: its reference is copied as it is.
      TToken variable = c_.Scan.Token;
      c_.Emit(opPUSHFUNC, {&c_.Word(-1), &variable});
      c_.NextToken();
      return;
    }
    const int32_t number = c_.CompileFunctionReference(*p.Callback);
    const int32_t at = c_.Emit(opPUSHFUNC, {&c_.Word(number), &c_.Word(0)});
    c_.PatchOperand(at, 2, reinterpret_cast<intptr_t>(c_.Codes));
  }

  [[noreturn]] void Error() { c_.Error("Cannot be passed as IN/OUT (by reference) parameter"); }

  TCompData& c_;
};

} // namespace

void TCompData::CompileLibraryCall(bool constructor) {
  TNestingGuard nesting(*this);
  const TToken function = Scan.Token;
  if (IsBoundMember(function)) {
    CompileClassMemberCall(false);
    return;
  }
  if (function.SymbolClass == scGlobal || function.Code == tcCallback) {
    CompileLocalFunctionCall(false);
    return;
  }
  const int32_t index = LibraryIndex(function);
  const std::vector<TParameterInfo> parameters = ParametersOf(function.Function);
  NextToken();
  ILibraryFunctions* functions = NameSources().Functions;
  if (!constructor && index > 0 && functions && functions->IsClass(index)) {
    if (Scan.Token.Code == tkDot) {
      CompileClassConstant(function.Name);
      return;
    }
    // A Class runs only as the constructor of an instance: its code
    // expects the members of one, which a plain call would not give it.
    Error("Class " + function.Name.str() + " cannot be called as a function. Use SET v := CLASS " +
          function.Name.str());
  }

  TArgumentCompiler arguments(*this);
  arguments.CompileList(parameters);

  const auto count = static_cast<int32_t>(parameters.size());
  TToken result;
  AllocTempRegister(result, false);
  if (index > 0) {
    Emit(opINTERN, {&Word(index), &Word(count), &result});
  } else {
    TToken name = ConstToken;
    name.Value = TVar(); // the text as FromString makes it, without a second copy
    name.Value.SetString(AnsiUpperCase(function.Name.view()));
    Emit(opEXTERN, {&name, &Word(count), &result});
  }
  PushToken(result);
}

void TCompData::CompileLocalFunctionCall(bool assignMode) {
  if (IsBoundMember(Scan.Token)) {
    CompileClassMemberCall(assignMode);
    return;
  }
  TNestingGuard nesting(*this);
  const TToken function = Scan.Token;
  const TLFunction* callee = function.Function;
  const bool isCallback = function.Code == tcCallback;
  const std::vector<TParameterInfo> parameters = ParametersOf(callee);
  const bool isProperty = callee && callee->IsProperty;
  // The entry as it is known now: a function only declared so far is
  // reached through its symbol, which the link step replaces by its entry.
  const int32_t entry =
      callee && !callee->IsForward && callee->Entry > 0 ? callee->Entry : -function.Index;
  NextToken();

  const std::vector<int32_t> saved = SaveUsedRegisters();
  TArgumentCompiler arguments(*this);
  arguments.CompileList(parameters);

  TToken result;
  if (assignMode && isProperty) {
    Expect(tkAssign);
    CompileExpression(false);
    TToken value = PopToken(false);
    Emit(opCALL, {&Word(entry), &Word(1), &value});
    FreeTempRegister(value);
    RestoreSavedRegisters(saved);
    return;
  }
  AllocTempRegister(result, false);
  if (isCallback) {
    Emit(opCALLFUNC, {&function, &result});
  } else {
    const int32_t call = Emit(opCALL, {&Word(entry), &Word(0), &result});
    Emitter.LastCallCode = Codes;
    Emitter.LastCallPosition = call;
    Emitter.LastCallTemp = result.Register;
    Emitter.LastCallArguments = static_cast<int32_t>(parameters.size());
  }
  RestoreSavedRegisters(saved);
  PushToken(result);
}

// A member of a class instance runs in its Class's code, on the instance's
// members; its own parameters are dropped by its return, as for a local
// function. It may call back into this code, so live temporaries are saved.
void TCompData::CompileClassMemberCall(bool assignMode) {
  TNestingGuard nesting(*this);
  const TToken function = Scan.Token;
  const TToken instance = MemberInstances[static_cast<size_t>(function.Words[2] - 1)];
  const int32_t member = function.Words[3];
  const std::vector<TParameterInfo> parameters = ParametersOf(function.Function);
  const bool isProperty = function.Function && function.Function->IsProperty;
  const auto count = static_cast<int32_t>(parameters.size());
  NextToken();

  const std::vector<int32_t> saved = SaveUsedRegisters();
  TArgumentCompiler arguments(*this);
  arguments.CompileList(parameters);

  if (assignMode && isProperty) {
    Expect(tkAssign);
    CompileExpression(false);
    TToken value = PopToken(false);
    Emit(opCLASSCALL, {&Word(member), &Word(count), &instance, &value, &Word(1)});
    FreeTempRegister(value);
    RestoreSavedRegisters(saved);
    return;
  }
  TToken result;
  AllocTempRegister(result, false);
  Emit(opCLASSCALL, {&Word(member), &Word(count), &instance, &result, &Word(0)});
  RestoreSavedRegisters(saved);
  PushToken(result);
}

} // namespace torvan
