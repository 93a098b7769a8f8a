// FORM variables: their declaration (FORM, FORMID), the statements that
// show, close and drive a form, and the access to the properties and
// methods of a form and its controls through control-property
// descriptors.
//
// Arguments left out take the defaults written in each form's comment.
// Arguments that an instruction pops are pushed in source order.
#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"

namespace torvan {

namespace {

// The descriptor kind of a control property or method: word 1 the FORM
// variable; the control name, the member and its argument list are bound
// by opSETREFCTRL at the access.

} // namespace

void TCompData::CompileFormMemberAccess(TAccessPath& path, TAccessMode mode) {
  const TToken form = path.Operand;
  TToken control = ConstToken;
  control.Value = TVar::FromString("");
  AnsiString member;
  if (Scan.Token.Code == tkLParen) {
    // F(expression).member: a control named at run time.
    NextToken();
    CompileExpression(false);
    control = PopToken(false);
    Expect(tkRParen);
    if (Scan.Token.Code != tkDot) Expect(tkDot);
    NextToken(true);
    if (Scan.Token.Code != tkMemberName) Error("Syntax error");
    member = Scan.Token.Name;
    NextToken();
  } else if (Scan.Token.Code == tkDot) {
    NextToken(true);
    if (Scan.Token.Code != tkMemberName) Error("Syntax error");
    member = Scan.Token.Name;
    NextToken();
    if (Scan.Token.Code == tkDot) {
      // F.control.member; F.member alone is the form's own.
      control.Value = TVar::FromString(member);
      NextToken(true);
      if (Scan.Token.Code != tkMemberName) Error("Syntax error");
      member = Scan.Token.Name;
      NextToken();
    }
  } else {
    return;
  }

  const TStandardSymbolTables& tables = StandardSymbols();
  int32_t code = -1;
  const TFormMember* method = nullptr;
  if (Scan.Token.Code != tkLParen) {
    const int32_t i = tables.FindSymbol("PR" + AnsiUpperCase(member.view()).str());
    if (i > 0 && tables.Symbols.Item(i).Code == tkPropertyId)
      code = tables.Symbols.Item(i).Value.GetInt();
  }
  if (code < 0) {
    const int32_t i = tables.FormMembers.Find(member.view());
    if (i <= 0) Error(member.str() + " is not a property or method");
    method = &tables.FormMembers.Item(i);
    code = method->Id;
    if (mode == amWrite && method->Kind != fmReadWrite)
      Error(member.str() + ": Is not a property and a value cannot be assigned");
  }

  // The member's arguments: "O" ones may be left out and take their
  // defaults; with an optional first one, so may the parentheses.
  std::vector<TToken> arguments;
  if (method && method->ParamCount() > 0) {
    const std::string_view types = method->ParamTypes.view();
    auto fallback = [&](size_t i) {
      TToken t = ConstToken;
      t.Value = i < method->Defaults.size() ? method->Defaults[i] : TVar::FromString("");
      return t;
    };
    if (Scan.Token.Code != tkLParen && types[0] == 'O') {
      for (size_t i = 0; i < types.size(); ++i)
        arguments.push_back(fallback(i));
    } else {
      Expect(tkLParen);
      for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0) {
          if (Scan.Token.Code != tkComma) {
            if (types[i] != 'O') Expect(tkComma);
            arguments.push_back(fallback(i));
            continue;
          }
          NextToken();
        }
        if (types[i] == 'O' && (Scan.Token.Code == tkComma || Scan.Token.Code == tkRParen)) {
          arguments.push_back(fallback(i));
          continue;
        }
        CompileExpression(false);
        arguments.push_back(PopToken(false));
      }
      Expect(tkRParen);
    }
  }

  // The descriptor and the control-property record it resolves to, in a
  // row.
  TToken descriptor = NewTempSymbol();
  descriptor.Name = form.Name;
  NewTempSymbol();
  Emitter.LinkRecords.push_back(
      {okFormControl, descriptor.Register, form.Register, TopTable, 0, 0, FixedAddress(form)});
  path.LastRecord = static_cast<int32_t>(Emitter.LinkRecords.size()) - 1;
  path.Steps = true;
  const int32_t list = ControlValueLists++;
  TToken property = ConstToken;
  property.Value = TVar::FromInt(code);
  // Stored last argument first.
  for (size_t i = arguments.size(); i-- > 0;)
    path.Binds.push_back({opSETCTRLVALUE, Word(list), Word(static_cast<int32_t>(i)), arguments[i]});
  path.Binds.push_back({opSETREFCTRL, descriptor, control, property, Word(list)});
  path.Operand = descriptor;
  if (method && method->Kind == fmProcedure) {
    // A procedure is called where it stands, once; what it leaves for an
    // expression that goes on is an empty text, never a second call.
    BindAccessPath(path);
    Emit(opEVAL, {&descriptor});
    FormProcedureEnd = CodeSize();
    TToken nothing = ConstToken;
    nothing.Value = TVar::FromString("");
    path.Operand = nothing;
    path.Steps = false;
  }
}

void TCompData::CompileFormDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  if (previous != tcSimpleVar && previous != tcForm) ErrorAlreadyDefinedAs(previous);
  if (!owner || index < 1 || index > owner->Count()) Error("Syntax error");
  const uint16_t keyword = Scan.Token.Code;
  {
    TToken& symbol = owner->Item(index);
    if (keyword == tkFORMID) {
      if (symbol.SymbolClass == scParameter) Error("FORM parameters cannot be used");
      if (CurrentFunction && owner == GlobalTable)
        Error("Global FORM variables cannot be used. Only local variables");
    }
    symbol.Code = tcForm;
    if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
  }
  const TToken target = owner->Item(index);
  NextToken();
  auto constant = [&](const TVar& value) {
    TToken t = ConstToken;
    t.Value = value;
    Emit(opPUSH, {&t});
  };
  if (keyword == tkFORMID) {
    // FORMID (id): the form registered under the id.
    Expect(tkLParen);
    CompileExpression(false);
    TToken id = PopToken(false);
    Expect(tkRParen);
    Emit(opFORMFIND, {&target, &id});
    FreeTempRegister(id);
    return;
  }
  // FORM (definition, id [, centre = 0] [, caption = ''] [, EVENTPROC-like
  // handler]); FORM alone clears the form.
  EventProcWanted = true;
  if (Scan.Token.Code != tkLParen) {
    constant(TVar::FromString(Format("FORM:%d:%d", Codes->Identity, -1)));
    constant(TVar::FromInt(-1));
    constant(TVar::FromInt(0));
    constant(TVar::FromString(""));
    constant(TVar::FromInt(-1));
    Emit(opFORMCREATE, {&target});
    return;
  }
  NextToken();
  CompileExpression(true);
  Expect(tkComma);
  CompileExpression(true);
  auto optional = [&](const TVar& fallback) {
    if (Scan.Token.Code != tkComma) {
      constant(fallback);
      return;
    }
    NextToken();
    if (Scan.Token.Code == tkComma || Scan.Token.Code == tkRParen)
      constant(fallback);
    else
      CompileExpression(true);
  };
  optional(TVar::FromInt(0));
  optional(TVar::FromString(""));
  int32_t handler = -1;
  if (Scan.Token.Code == tkComma) {
    NextToken();
    handler = CompileCallbackArg({false, false, false, true});
  }
  constant(TVar::FromInt(handler));
  Expect(tkRParen);
  Emit(opFORMCREATE, {&target});
}

bool TCompData::CompileFormStatement(uint16_t keyword) {
  switch (keyword) {
  case tkSHOWFORM:
  case tkCLOSEFORM:
  case tkSETOUTPUT:
  case tkSETTIMER: break;
  default: return false;
  }
  Expect(tkLParen);
  if (Scan.Token.Code != tcForm) Expect(tcForm);
  const TToken form = Scan.Token;
  NextToken();
  auto pushed = [&](const TVar& fallback) {
    if (Scan.Token.Code == tkComma) {
      NextToken();
      CompileExpression(true);
      return;
    }
    TToken t = ConstToken;
    t.Value = fallback;
    Emit(opPUSH, {&t});
  };
  switch (keyword) {
  case tkSHOWFORM:
    // SHOWFORM (form [, caption = ''] [, left = -1, top = -1]).
    pushed(TVar::FromString(""));
    pushed(TVar::FromInt(-1));
    pushed(TVar::FromInt(-1));
    Expect(tkRParen);
    Emit(opFORMSHOW, {&form});
    break;
  case tkCLOSEFORM:
    Expect(tkRParen);
    Emit(opFORMCLOSE, {&form});
    break;
  case tkSETOUTPUT:
    // SETOUTPUT (form [, memo name = '']): '' gives the run's own output back.
    pushed(TVar::FromString(""));
    Expect(tkRParen);
    Emit(opFORMOUTPUT, {&form});
    break;
  case tkSETTIMER:
    // SETTIMER (form [, milliseconds = 0]): 0 stops the timer.
    pushed(TVar::FromInt(0));
    Expect(tkRParen);
    Emit(opFORMTIMER, {&form});
    break;
  default: break;
  }
  return true;
}

} // namespace torvan
