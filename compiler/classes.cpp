// Declarations that shape what a code shows to others: symbolic constants
// (CONST) and the PUBLIC members of a Class's code, which other code reaches
// through an instance and which INHERITS copies.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/opcodes.h"

namespace torvan {

void TCompData::CompileConstDeclaration(bool isPublic) {
  if (CurrentFunction) Error("Definition of symbolic constants inside Local Functions not allowed");
  if (Token.Code != tcSimpleVar || Token.Owner != GlobalTable || Token.SymbolClass != scUndeclared)
    Error("Already defined (" + Token.Name.str() + ")");
  const int32_t index = Token.Index;
  NextToken();
  Expect(tkEqual);
  bool negative = false;
  if (Token.Code == tkMinus) {
    negative = true;
    NextToken();
  }
  if (Token.Code != tcConstant) Error("Syntax error");
  TVar value = Token.Value;
  if (negative) {
    if (value.Kind == vkInt)
      value = TVar::FromInt(-value.IntValue());
    else if (value.Kind == vkInt64)
      value = TVar::FromInt64(-value.Int64Value());
    else if (value.Kind == vkFloat)
      value = TVar::FromFloat(-value.FloatValue());
    else
      Error("Syntax error");
  }
  TToken& symbol = GlobalTable->Item(index);
  symbol.Code = tcConstant;
  symbol.SymbolClass = scGlobal;
  symbol.Register = -1; // a constant is its value: it takes no register
  symbol.Value = value;
  SetMark(symbol, smPublic, isPublic);
  NextToken();
}

void TCompData::CompilePublic() {
  if (CurrentFunction) Error("PUBLIC cannot be used inside local functions");
  if (!(Flags & 4)) Error("PUBLIC constants/variables can be declared only in Classes");
  if (Token.Code == tkCONST) {
    NextToken();
    CompileConstDeclaration(true);
    return;
  }
  Expect(tkLParen);
  for (;;) {
    switch (Token.Code) {
    case tcSimpleVar:
    case tcArray:
    case tcFile:
    case tcForm:
    case tcBuffer:
    case tcClass: {
      if (Token.Owner != GlobalTable) Error("Syntax error");
      TToken& symbol = GlobalTable->Item(Token.Index);
      if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
      SetMark(symbol, smPublic);
      break;
    }
    default: Error("Syntax error");
    }
    NextToken();
    if (Token.Code != tkComma) break;
    NextToken();
  }
  Expect(tkRParen);
}

// ---- CLASS variables ----------------------------------------------------------------

namespace {

// Descriptor kind of a member of a class instance (0-based member number).
constexpr uint32_t kClassMember = 27;

// The last public symbol of that name in a Class's table; 0 when none.
int32_t FindPublicMember(const TTokens& table, std::string_view name) {
  for (int32_t i = table.Count(); i >= 1; --i) {
    const TToken& symbol = table.Item(i);
    if (HasMark(symbol, smPublic) && AnsiSameText(symbol.Name, name)) return i;
  }
  return 0;
}

} // namespace

const TLFunction& TCompData::ClassOf(const AnsiString& className) {
  ILibraryFunctions* functions = NameSources().Functions;
  const int32_t index = functions ? functions->IndexOfFunction(className.view()) : 0;
  if (index == 0 || !functions->IsClass(index)) Error("CLASS definition expected");
  const TLFunction& descriptor = functions->Descriptor(index);
  if (!descriptor.Code) Error("CLASS definition expected");
  return descriptor;
}

void TCompData::ResolveClassMember() {
  while (Token.Code == tcClass) {
    const TToken instance = Token;
    if (lookingAhead_) {
      // A look-ahead only needs the shape of the statement: the member
      // stands as a plain variable, and nothing is bound or declared.
      ScanToken();
      if (Token.Code == tkDot) {
        ScanToken(true);
      } else {
        SaveLookahead(Token);
      }
      Token = TToken();
      Token.Name = instance.Name;
      Token.Code = tcSimpleVar;
      Token.SymbolClass = scGlobal;
      return;
    }
    const AnsiString className = instance.Operand.Text;
    const TLFunction& cls = ClassOf(className);
    const TTokens& table = *cls.Table;
    auto bind = [&](int32_t member) {
      MemberInstances.push_back(instance);
      TToken bound = table.Item(member);
      bound.Words[2] = static_cast<int32_t>(MemberInstances.size());
      bound.Words[3] = member;
      return bound;
    };
    ScanToken();
    if (Token.Code != tkDot) {
      int32_t property = 0;
      for (int32_t i = 1; i <= table.Count() && property == 0; ++i) {
        const TToken& symbol = table.Item(i);
        if (symbol.Code == tcLocalFunction && symbol.Function && symbol.Function->IsDefault)
          property = i;
      }
      if (property == 0) Error("No Default property for the " + className.str());
      SaveLookahead(bind(property));
      return;
    }
    ScanToken(true);
    const AnsiString name = Token.Name;
    const int32_t member = FindPublicMember(table, name.view());
    if (member == 0)
      ErrorFmt("Public function/property/variable/constant not found (%s)", name.c_str());
    const TToken& symbol = table.Item(member);
    if (symbol.Code == tcConstant)
      Error("Public Constants are accessed only through Class Definition name");
    if (symbol.Code == tcLocalFunction) {
      Token = bind(member);
      return;
    }
    if (symbol.Register < 0) Error("Syntax error");
    // A member variable: a register that refers to the instance's member.
    TToken reg = NewTempSymbol();
    reg.Name = name;
    reg.Code = symbol.Code;
    reg.Operand.Text = symbol.Operand.Text; // the Class of a CLASS member
    LinkRecords.push_back({kClassMember, reg.Register, instance.Register, TopTable,
                           static_cast<intptr_t>(symbol.Register), 0});
    Token = reg;
  }
}

void TCompData::CompileClassDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  if (previous == tcClass) Error("CLASS variables cannot redefined");
  if (LoopDepth > 0) Error("Declaration of Class variables in loops is not permited");
  if (previous != tcSimpleVar || !owner) ErrorAlreadyDefinedAs(previous);
  NextToken();
  ILibraryFunctions* functions = NameSources().Functions;
  if (Token.Code != tcLocalFunction || LibraryIndex(Token) <= 0 || !functions ||
      !functions->IsClass(LibraryIndex(Token)))
    Error("CLASS definition expected");
  const AnsiString className = Token.Name;
  TCodes* const classCode = ClassOf(className).Code;

  TToken& symbol = owner->Item(index);
  symbol.Code = tcClass;
  symbol.SymbolClass = scGlobal;
  symbol.Operand.Text = className;
  const TToken target = symbol;
  TToken name = ConstToken;
  name.Value = TVar::FromString(target.Name.view());
  const int32_t at = Emit(opCLASSNEW, {&target, &Word(0), &name});
  PatchOperand(at, 2, reinterpret_cast<intptr_t>(classCode));
  // The Class's own code is its constructor: it runs with the new instance
  // as its members, its EXTERN parameters taking the arguments.
  CompileLibraryCall();
  TToken result = PopToken(false);
  Emit(opCLASSDONE, {&target, &result});
  FreeTempRegister(result);
}

void TCompData::CompileClassConstant(const AnsiString& className) {
  const TLFunction& cls = ClassOf(className);
  ScanToken(true);
  const AnsiString name = Token.Name;
  const int32_t member = FindPublicMember(*cls.Table, name.view());
  if (member == 0) ErrorFmt("Public constant not found (%s)", name.c_str());
  const TToken& symbol = cls.Table->Item(member);
  if (symbol.Code != tcConstant) Error("This syntax is valid only at Class code");
  ConstToken.Value = symbol.Value;
  PushToken(ConstToken);
  NextToken();
}

} // namespace torvan
