// BUFFER variables and automation objects in the source: the fields of a
// BUFFER (b.f(i).g, indexes counted from 0) and the member chains of an
// automation object (o.m(args).n) as places to read and write, "&" of a
// FILE or BUFFER, the SET forms that declare both kinds, the built-ins
// APICALL and CALLBACK, and the raw-memory statements.
#include <memory>
#include <utility>

#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/automation.h"
#include "runtime/buffers.h"
#include "runtime/dll_calls.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

// A descriptor register of an automation chain: marked so that a value
// read through it is assigned directly, not through the copy that paths
// into containers need.
constexpr int32_t kChainMark = 0;

bool IsConstantOperand(const TToken& t) {
  return t.Code == tcConstant || t.Code == tkAccessType;
}

} // namespace

// ---- BUFFER fields ---------------------------------------------------------------------

void TCompData::CompileBufferFieldAccess(TAccessPath& path) {
  if (Scan.Token.Code != tkDot) return;
  const TToken buffer = path.Operand;
  auto fieldPath = std::make_shared<TBufferFieldPath>();
  std::vector<TToken> indexes;
  while (Scan.Token.Code == tkDot) {
    NextToken(true);
    if (Scan.Token.Code != tkMemberName) Error("Syntax error");
    TBufferPathStep step;
    step.Field = FindOrAddVarField(Scan.Token.Name.view());
    NextToken();
    if (Scan.Token.Code == tkLParen) {
      NextToken();
      CompileExpression(false);
      indexes.push_back(PopToken(false));
      Expect(tkRParen);
      step.HasIndex = true;
    }
    fieldPath->Steps.push_back(step);
  }
  fieldPath->IndexCount = static_cast<int32_t>(indexes.size());
  // The descriptor, its result record, then one register per index, in a
  // row: the run-time finds the indexes after the result record.
  TToken descriptor = NewTempSymbol();
  descriptor.Name = buffer.Name;
  NewTempSymbol();
  std::vector<TToken> indexRegisters;
  for (size_t i = 0; i < indexes.size(); ++i)
    indexRegisters.push_back(NewTempSymbol());
  Emitter.LinkRecords.push_back({okBufferField, descriptor.Register, buffer.Register, TopTable,
                                 reinterpret_cast<intptr_t>(fieldPath.get()), 0,
                                 FixedAddress(buffer)});
  Codes->BufferPaths.push_back(fieldPath);
  path.LastRecord = static_cast<int32_t>(Emitter.LinkRecords.size()) - 1;
  path.Steps = true;
  for (size_t i = 0; i < indexes.size(); ++i)
    path.Binds.push_back({opCOPY, indexRegisters[i], indexes[i], Word(1)});
  path.Operand = descriptor;
}

// ---- automation chains -----------------------------------------------------------------

void TCompData::CompileAutomationAccess(TAccessPath& path) {
  if (Scan.Token.Code != tkDot) return;
  const TToken object = path.Operand;
  auto chain = std::make_shared<TCOMElements>();
  while (Scan.Token.Code == tkDot) {
    NextToken(true);
    if (Scan.Token.Code != tkMemberName) Error("Syntax error");
    TCOMElem member;
    member.Name = Scan.Token.Name;
    NextToken();
    if (Scan.Token.Code == tkLParen) {
      NextToken();
      while (Scan.Token.Code != tkRParen) {
        // A variable written alone may be a by-reference argument: it goes
        // as a reference, and the member decides. Anything else goes as a
        // value.
        bool alone = false;
        if (Scan.Token.Code == tcSimpleVar) {
          const TToken variable = Scan.Token;
          NextToken();
          alone = Scan.Token.Code == tkComma || Scan.Token.Code == tkRParen;
          SaveLookahead(variable);
        }
        if (alone) {
          CompileByRefArgument(true);
        } else {
          KeepAutomationOperand = true;
          CompileExpression(false);
          KeepAutomationOperand = false;
          TToken value = PopToken(false);
          Emit(opPUSHAUTOARG, {&value});
          FreeTempRegister(value);
        }
        member.Arguments.emplace_back();
        if (Scan.Token.Code != tkComma) break;
        NextToken();
      }
      Expect(tkRParen);
    }
    chain->Members.push_back(std::move(member));
  }
  TToken descriptor = NewTempSymbol();
  descriptor.Name = object.Name;
  descriptor.Index = kChainMark;
  NewTempSymbol(); // the result record
  Emitter.LinkRecords.push_back({okAutomationMember, descriptor.Register, object.Register, TopTable,
                                 reinterpret_cast<intptr_t>(chain.get()), 0, FixedAddress(object)});
  Codes->Chains.push_back(chain);
  path.LastRecord = static_cast<int32_t>(Emitter.LinkRecords.size()) - 1;
  path.Steps = true;
  path.Operand = descriptor;
}

void TCompData::CompileAutomationOperand(bool keep) {
  TAccessPath path;
  CompileAccessPath(path, amRead);
  BindAccessPath(path);
  // A chain with arguments is read at once: its arguments wait on the
  // value stack, and another operand's could come on top of them before an
  // operator reads this one.
  if (path.Steps && !keep && !Codes->Chains.empty() && Codes->Chains.back()->ArgumentCount() > 0) {
    TToken value;
    AllocTempRegister(value, false);
    Emit(opAUTOGET, {&value, &path.Operand});
    PushToken(value);
    return;
  }
  PushToken(path.Operand);
}

void TCompData::CompileAutomationArgument() {
  if (Scan.Token.Code != tcAutoObject) Expect(tcAutoObject);
  TAccessPath path;
  CompileAccessPath(path, amRead);
  BindAccessPath(path);
  Emit(opARGAUTO, {&path.Operand});
}

void TCompData::CompileObjectByRefArgument(bool emit) {
  // The place is the field or the member: a variable itself belongs to
  // its one holder, and a chain with arguments takes them once.
  const bool automation = Scan.Token.Code == tcAutoObject;
  TAccessPath path;
  CompileAccessPath(path, amWrite);
  if (!path.Steps || (automation && Codes->Chains.back()->ArgumentCount() > 0) ||
      Scan.Token.Code == tkHash || Scan.Token.Code == tkLBracket)
    Error("Cannot be passed as IN/OUT (by reference) parameter");
  BindAccessPath(path);
  if (emit)
    Emit(opPUSHREF, {&path.Operand});
  else
    PushToken(path.Operand);
}

// ---- "&" -------------------------------------------------------------------------------

void TCompData::CompileAddressOf() {
  NextToken();
  if (Scan.Token.Code != tcFile && Scan.Token.Code != tcBuffer)
    Error("Only FILE and BUFFER types allowed in this operation");
  const TToken variable = Scan.Token;
  NextToken();
  TToken result;
  AllocTempRegister(result, false);
  Emit(opADDR, {&variable, &result});
  PushToken(result);
}

// ---- declarations ------------------------------------------------------------------------

void TCompData::CompileBufferDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  if (previous != tcSimpleVar && previous != tcBuffer) ErrorAlreadyDefinedAs(previous);
  if (!owner || index < 1 || index > owner->Count()) Error("Syntax error");
  TToken& symbol = owner->Item(index);
  symbol.Code = tcBuffer;
  symbol.SymbolClass = scGlobal;
  const TToken target = symbol;
  auto pushConstant = [&](const TVar& value) {
    TToken t = ConstToken;
    t.Value = value;
    Emit(opPUSH, {&t});
  };
  auto pushedArgument = [&] {
    Expect(tkLParen);
    CompileExpression(true);
    Expect(tkRParen);
  };
  // The layout: an inline definition, or BUFFER [(type)].
  if (Scan.Token.Code == tkBUFDEF) {
    NextToken();
    CompileBufferDefinition();
    TToken type = PopToken(false);
    Emit(opPUSH, {&type});
  } else {
    NextToken();
    if (Scan.Token.Code == tkLParen)
      pushedArgument();
    else
      pushConstant(TVar::FromString(Format("BUFFER:%d:%d", Codes->Identity, -1)));
  }
  // ADDR (address): the buffer lies there instead of in a block of its own.
  if (Scan.Token.Code == tkADDR) {
    NextToken();
    pushedArgument();
  } else {
    pushConstant(TVar::FromInt(-1));
  }
  // API (library [, result type] [, caller cleans]) or CALLAT (address
  // [, result type] [, caller cleans]).
  if (Scan.Token.Code == tkAPI || Scan.Token.Code == tkCALLAT) {
    pushConstant(TVar::FromInt(Scan.Token.Code == tkAPI ? 1 : 2));
    NextToken();
    Expect(tkLParen);
    CompileExpression(true);
    for (int32_t fallback : {static_cast<int32_t>(atInt32), 0}) {
      if (Scan.Token.Code == tkComma) {
        NextToken();
        CompileExpression(true);
      } else {
        pushConstant(TVar::FromInt(fallback));
      }
    }
    Expect(tkRParen);
  } else {
    pushConstant(TVar::FromInt(0));
    pushConstant(TVar::FromString(""));
    pushConstant(TVar::FromInt(0));
    pushConstant(TVar::FromInt(0));
  }
  // USE (name): the function's name, else the variable's own as written.
  if (Scan.Token.Code == tkUSE) {
    NextToken();
    pushedArgument();
  } else {
    pushConstant(TVar::FromString(target.Name.view()));
  }
  Emit(opBUFDEFINE, {&target});
  if (Scan.Token.Code == tkEqual || Scan.Token.Code == tkEquals) {
    NextToken();
    CompileArrayExpression();
    TToken values = PopToken(false);
    Emit(opBUFINIT, {&target, &values});
    FreeTempRegister(values);
  }
}

void TCompData::CompileAutomationDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  if (previous != tcSimpleVar && previous != tcAutoObject) ErrorAlreadyDefinedAs(previous);
  if (!owner || index < 1 || index > owner->Count()) Error("Syntax error");
  TToken& symbol = owner->Item(index);
  symbol.Code = tcAutoObject;
  symbol.SymbolClass = scGlobal;
  const TToken target = symbol;
  const uint16_t form = Scan.Token.Code;
  NextToken();
  switch (form) {
  case tkOBJC: {
    // OBJC [(class name)]: the running object of the class, else a new one.
    if (Scan.Token.Code == tkLParen) {
      NextToken();
      CompileExpression(true);
      Expect(tkRParen);
    } else {
      TToken none = ConstToken;
      none.Value = TVar::FromString("");
      Emit(opPUSH, {&none});
    }
    Emit(opCREATEOBJECT, {&target});
    return;
  }
  case tkOBJP: {
    Expect(tkLParen);
    CompileExpression(false);
    TToken address = PopToken(false);
    Expect(tkRParen);
    Emit(opAUTOFROMPTR, {&target, &address});
    FreeTempRegister(address);
    return;
  }
  default: { // OBJV (object.member path): the object a chain gives
    Expect(tkLParen);
    if (Scan.Token.Code != tcAutoObject) Expect(tcAutoObject);
    TAccessPath path;
    CompileAccessPath(path, amRead);
    BindAccessPath(path);
    Expect(tkRParen);
    Emit(opAUTOGET, {&target, &path.Operand});
    return;
  }
  }
}

// ---- built-ins -------------------------------------------------------------------------------

void TCompData::CompileApiCall() {
  // APICALL b or APICALL b(values): the values are written into the fields
  // first.
  if (Scan.Token.Code != tcBuffer) Expect(tcBuffer);
  const TToken buffer = Scan.Token;
  NextToken();
  if (Scan.Token.Code == tkLParen) {
    NextToken();
    CompileArrayExpression();
    TToken values = PopToken(false);
    Expect(tkRParen);
    Emit(opBUFINIT, {&buffer, &values});
    FreeTempRegister(values);
  }
  TToken result;
  AllocTempRegister(result, false);
  Emit(opDLLCALL, {&buffer, &result});
  PushToken(result);
}

void TCompData::CompileCallbackBuiltin(int32_t position) {
  // CALLBACK (function, layout [, result type] [, caller cleans]): the
  // function takes the native arguments as one BUFFER.
  Expect(tkLParen);
  TLFunction required;
  TToken parameter;
  parameter.Name = AnsiString("p1");
  parameter.Code = tcBuffer;
  parameter.SymbolClass = scParameter;
  parameter.Register = -1;
  required.Table->Add(parameter);
  required.ParamCount = 1;
  const int32_t function = CompileFunctionReference(required);
  Expect(tkComma);
  CompileExpression(false);
  TToken layoutName = PopToken(false);
  const TBufferType* layout = NamedBufferDef(layoutName);
  if (!layout)
    Error((IsConstantOperand(layoutName) ? layoutName.Value.GetString().str() : std::string()) +
          " is not a valid BUFFER ID");
  int32_t words[2] = {atInt32, 0};
  for (int32_t& word : words) {
    if (Scan.Token.Code != tkComma) break;
    NextToken();
    if (Scan.Token.Code == tkComma || Scan.Token.Code == tkRParen) continue;
    CompileExpression(false);
    TToken value = PopToken(false);
    if (!IsConstantOperand(value)) Error("Constant value expected");
    word = value.Value.GetInt();
  }
  Expect(tkRParen);
  if (Codes->IsClassCode) {
    // A Class registers when it runs: the slot belongs to the instance.
    TToken result;
    AllocTempRegister(result, false);
    const int32_t at =
        Emit(opCALLBACK, {&Word(function), &Word(0), &Word(words[0]), &Word(words[1]), &result});
    PatchOperand(at, 2, reinterpret_cast<intptr_t>(layout));
    PushToken(result);
    return;
  }
  int64_t entry = 0;
  try {
    entry = RegisterCallback(*Codes, function, layout, words[1], words[0]);
  } catch (const Exception& e) {
    throw TError(e.Message(), position);
  }
  TToken constant = ConstToken;
  constant.Value = TVar::FromInt64(entry);
  PushToken(constant);
}

// ---- statements ---------------------------------------------------------------------------

bool TCompData::CompileObjectStatement(uint16_t keyword) {
  auto optional = [&](const TVar& fallback) {
    if (Scan.Token.Code == tkComma) {
      NextToken();
      CompileExpression(false);
      return PopToken(false);
    }
    TToken t = ConstToken;
    t.Value = fallback;
    return t;
  };
  switch (keyword) {
  case tkBUFFERFILL: {
    // BUFFERFILL (buffer or field, byte [, count]): a count below 0 or
    // beyond the size fills all of it.
    Expect(tkLParen);
    if (Scan.Token.Code != tcBuffer) Expect(tcBuffer);
    TAccessPath path;
    CompileAccessPath(path, amWrite);
    if (path.Steps) Codes->BufferPaths.back()->AllowWholeArray = true;
    Expect(tkComma);
    CompileExpression(false);
    TToken byte = PopToken(false);
    TToken count = optional(TVar::FromInt(-1));
    Expect(tkRParen);
    BindAccessPath(path);
    Emit(opFILLREF, {&path.Operand, &byte, &count});
    FreeTempRegister(byte);
    FreeTempRegister(count);
    return true;
  }
  case tkPRINTBUF: {
    // PRINTBUF (buffer [, format]): every field's value, one line each.
    Expect(tkLParen);
    if (Scan.Token.Code != tcBuffer) Expect(tcBuffer);
    const TToken buffer = Scan.Token;
    NextToken();
    TToken spec = optional(TVar::FromString(""));
    Expect(tkRParen);
    Emit(opDUMP, {&buffer, &spec});
    FreeTempRegister(spec);
    return true;
  }
  case tkMEMFILL: {
    // MEMFILL (address, count [, byte]).
    Expect(tkLParen);
    CompileExpression(false);
    TToken address = PopToken(false);
    Expect(tkComma);
    CompileExpression(false);
    TToken count = PopToken(false);
    TToken byte = optional(TVar::FromInt(0));
    Expect(tkRParen);
    Emit(opFILLADDR, {&address, &count, &byte});
    FreeTempRegister(address);
    FreeTempRegister(count);
    FreeTempRegister(byte);
    return true;
  }
  case tkMOVMEM: {
    // MOVMEM (source address, target address, count).
    Expect(tkLParen);
    TToken operands[3];
    for (int i = 0; i < 3; ++i) {
      if (i > 0) Expect(tkComma);
      CompileExpression(false);
      operands[i] = PopToken(false);
    }
    Expect(tkRParen);
    Emit(opMOVEMEM, {&operands[0], &operands[1], &operands[2]});
    for (const TToken& t : operands)
      FreeTempRegister(t);
    return true;
  }
  default: return CompileFormStatement(keyword);
  }
}

} // namespace torvan
