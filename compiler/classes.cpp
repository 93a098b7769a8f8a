// Declarations that shape what a code shows to others: symbolic constants
// (CONST) and the PUBLIC members of a Class's code, which other code reaches
// through an instance and which INHERITS copies.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"

namespace torvan {

// The current token must be an undeclared name of the global table. Its index is taken before
// NextToken moves on, because the symbol is filled in only once the value has been read. With
// isPublic false the public mark is cleared, which keeps the name out of FindPublicMember's reach.
void TCompData::CompileConstDeclaration(bool isPublic) {
  if (CurrentFunction) Error("Definition of symbolic constants inside Local Functions not allowed");
  if (Scan.Token.Code != tcSimpleVar || Scan.Token.Owner != GlobalTable ||
      Scan.Token.SymbolClass != scUndeclared)
    Error("Already defined (" + Scan.Token.Name.str() + ")");
  const int32_t index = Scan.Token.Index;
  NextToken();
  Expect(tkEqual);
  TVar value = ReadSignedConstant("Syntax error");
  TToken& symbol = GlobalTable->Item(index);
  symbol.Code = tcConstant;
  symbol.SymbolClass = scGlobal;
  symbol.Register = -1; // a constant is its value: it takes no register
  symbol.Value = value;
  SetMark(symbol, smPublic, isPublic);
  NextToken();
}

// PUBLIC CONST hands one constant to CompileConstDeclaration; PUBLIC (a, b) marks symbols and
// emits no code.
void TCompData::CompilePublic() {
  if (CurrentFunction) Error("PUBLIC cannot be used inside local functions");
  // Bit 4 is the one Compile sets for Class code.
  if (!(Flags & 4)) Error("PUBLIC constants/variables can be declared only in Classes");
  if (Scan.Token.Code == tkCONST) {
    NextToken();
    CompileConstDeclaration(true);
    return;
  }
  // The list names CLASS variables themselves, not their members.
  const bool savedClassFirst = ClassFirstParam;
  // Set before Expect passes the parenthesis, since that step already fetches the first name. The
  // old value comes back before the closing parenthesis is passed, so the token after the list is
  // read under the caller's setting.
  ClassFirstParam = true;
  Expect(tkLParen);
  for (;;) {
    switch (Scan.Token.Code) {
    case tcSimpleVar:
    case tcArray:
    case tcFile:
    case tcForm:
    case tcBuffer:
    case tcClass: {
      if (Scan.Token.Owner != GlobalTable) Error("Syntax error");
      TToken& symbol = GlobalTable->Item(Scan.Token.Index);
      // A name first met in this list becomes a global here, so PUBLIC may come before the
      // variable's first use.
      if (symbol.SymbolClass == scUndeclared) symbol.SymbolClass = scGlobal;
      SetMark(symbol, smPublic);
      break;
    }
    default: Error("Syntax error");
    }
    NextToken();
    if (Scan.Token.Code != tkComma) break;
    // Another name must follow a comma: PUBLIC (a,) brings the closing parenthesis to the switch
    // and ends in the syntax error.
    NextToken();
  }
  ClassFirstParam = savedClassFirst;
  Expect(tkRParen);
}

// ---- CLASS variables ----------------------------------------------------------------

namespace {

// The last public symbol of that name in a Class's table; 0 when none.
int32_t FindPublicMember(const TTokens& table, std::string_view name) {
  // Items count from 1, which leaves 0 free to mean not found. Names match in any letter case.
  for (int32_t i = table.Count(); i >= 1; --i) {
    const TToken& symbol = table.Item(i);
    if (HasMark(symbol, smPublic) && AnsiSameText(symbol.Name, name)) return i;
  }
  return 0;
}

} // namespace

// Turns a Class name into its library descriptor or raises an error, so callers use Code without
// testing it. An absent function source, an unknown name and a function that is not a Class all
// give the same message.
const TLFunction& TCompData::ClassOf(const AnsiString& className) {
  ILibraryFunctions* functions = NameSources().Functions;
  const int32_t index = functions ? functions->IndexOfFunction(className.view()) : 0;
  if (index == 0 || !functions->IsClass(index)) Error("CLASS definition expected");
  const TLFunction& descriptor = functions->Descriptor(index);
  if (!descriptor.Code) Error("CLASS definition expected");
  return descriptor;
}

// Replaces a CLASS variable token by what it stands for: a function or property bound to the
// instance, or a temporary register that refers to a member variable. The loop serves chains: in
// a.b.c, a.b gives a register with code tcClass when b is a CLASS member, and the next round reads
// .c from it.
void TCompData::ResolveClassMember() {
  while (Scan.Token.Code == tcClass) {
    const TToken instance = Scan.Token;
    if (lookingAhead_) {
      // A look-ahead only needs the shape of the statement: the member
      // stands as a plain variable, and nothing is bound or declared.
      ScanToken();
      if (Scan.Token.Code == tkDot) {
        ScanToken(true);
      } else {
        // This token belongs to what follows the instance, so it is kept for the next read.
        SaveLookahead(Scan.Token);
      }
      Scan.Token = TToken();
      Scan.Token.Name = instance.Name;
      Scan.Token.Code = tcSimpleVar;
      Scan.Token.SymbolClass = scGlobal;
      return;
    }
    const AnsiString className = instance.Operand.Text;
    const TLFunction& cls = ClassOf(className);
    const TTokens& table = *cls.Table;
    // A member the Class took from a base Class is called on the base
    // instance, by its number in the base's code.
    auto bind = [&](int32_t member) {
      const TMemberPlace place = PlaceOfMember(table, member);
      MemberInstances.push_back(InstanceThrough(instance, place.BaseRegisters, className));
      TToken bound = table.Item(member);
      // Positions in MemberInstances count from 1: the first instance pushed gives 1.
      // AddInheritedClass stores 0 here in a copy that is bound to no instance.
      bound.Words[2] = static_cast<int32_t>(MemberInstances.size());
      bound.Words[3] = place.Member;
      return bound;
    };
    ScanToken();
    if (Scan.Token.Code != tkDot) {
      // The Class's own default property before one it inherited.
      int32_t property = 0;
      for (int32_t i = table.Count(); i >= 1 && property == 0; --i) {
        const TToken& symbol = table.Item(i);
        if (symbol.Code == tcLocalFunction && symbol.Function && symbol.Function->IsDefault)
          property = i;
      }
      // Without a dot the instance stands for its default property, so a Class that has none is
      // refused here.
      if (property == 0) Error("No Default property for the " + className.str());
      SaveLookahead(bind(property));
      return;
    }
    ScanToken(true);
    const AnsiString name = Scan.Token.Name;
    const int32_t member = FindPublicMember(table, name.view());
    if (member == 0)
      ErrorFmt("Public function/property/variable/constant not found (%s)", name.c_str());
    const TToken& symbol = table.Item(member);
    if (symbol.Code == tcConstant)
      Error("Public Constants are accessed only through Class Definition name");
    if (symbol.Code == tcLocalFunction) {
      Scan.Token = bind(member);
      return;
    }
    // A public name without a register gives the link record nothing to refer to.
    if (symbol.Register < 0) Error("Syntax error");
    // A member variable: a register that refers to the instance's member
    // (a member taken from a base Class: the base instance's member).
    const TMemberPlace place = PlaceOfMember(table, member);
    const TToken holder = InstanceThrough(instance, place.BaseRegisters, className);
    TToken reg = NewTempSymbol();
    reg.Name = name;
    reg.Code = symbol.Code;
    reg.Operand.Text = symbol.Operand.Text; // the Class of a CLASS member
    // LinkCode turns this register into a descriptor: V1 gets the address of the holder's
    // register, V2 the member's register number within its own Class. Reaching the member
    // therefore takes no instruction here.
    Emitter.LinkRecords.push_back({okClassMember, reg.Register, holder.Register, TopTable,
                                   static_cast<intptr_t>(place.Table->Item(place.Member).Register),
                                   0});
    Scan.Token = reg;
  }
}

// ---- INHERITS ----------------------------------------------------------------------

int32_t TCompData::BaseInstanceIndex(const TTokens& table, const AnsiString& base) {
  for (int32_t i = 1; i <= table.Count(); ++i) {
    const TToken& symbol = table.Item(i);
    // The smBaseClass mark tells the hidden instance made by AddInheritedClass from an ordinary
    // CLASS variable of the same Class. Only direct bases are found; PlaceOfMember walks to the
    // deeper ones.
    if (symbol.Code == tcClass && HasMark(symbol, smBaseClass) &&
        AnsiSameText(symbol.Operand.Text, base))
      return i;
  }
  return 0;
}

// Follows an inherited member down to the Class that declares it. Say C inherits B, B inherits A,
// and A's member 3 is B's member 5. C's copy names B and 5, B's copy names A and 3, so the result
// is A's table, member 3, and the registers of B within C and of A within B, in that order. An own
// member returns at once with no registers.
TCompData::TMemberPlace TCompData::PlaceOfMember(const TTokens& table, int32_t member) {
  TMemberPlace place;
  place.Table = &table;
  place.Member = member;
  // Each step goes one Class down; a Class cannot inherit itself, so the
  // chain ends, and the bound only guards against a damaged table.
  for (int32_t depth = 0; depth < 64; ++depth) {
    const TToken& symbol = place.Table->Item(place.Member);
    if (!HasMark(symbol, smInherited)) return place;
    const bool function = symbol.Code == tcLocalFunction;
    const int32_t base = BaseInstanceIndex(*place.Table, symbol.Extra);
    const TTokens& baseTable = *ClassOf(symbol.Extra).Table;
    const int32_t next = symbol.Words[3];
    // The number stored in the copy is trusted only while the base's table still has the same name
    // at that place; a base whose members have shifted is reported instead of binding to a wrong
    // one.
    if (base == 0 || next < 1 || next > baseTable.Count() ||
        !AnsiSameText(baseTable.Item(next).Name, symbol.Name)) {
      if (function)
        ErrorFmt("Inherited Public Method/Property not found (%s)", symbol.Name.c_str());
      ErrorFmt("Inherited Public variable not found (%s)", symbol.Name.c_str());
    }
    place.BaseRegisters.push_back(place.Table->Item(base).Register);
    place.Table = &baseTable;
    place.Member = next;
  }
  Error("Syntax error");
}

// Searches the bases depth first, in table order. On success registers holds the path from derived
// down to base, outermost first, the form InstanceThrough takes; on failure it is as the caller
// passed it. A Class does not count as deriving from itself unless its own name turns up among its
// bases.
bool TCompData::DerivesFrom(const AnsiString& derived, const AnsiString& base,
                            std::vector<int32_t>& registers, int32_t depth) {
  if (depth > 64) return false;
  const TTokens& table = *ClassOf(derived).Table;
  for (int32_t i = 1; i <= table.Count(); ++i) {
    const TToken& symbol = table.Item(i);
    if (symbol.Code != tcClass || !HasMark(symbol, smBaseClass)) continue;
    registers.push_back(symbol.Register);
    if (AnsiSameText(symbol.Operand.Text, base) ||
        DerivesFrom(symbol.Operand.Text, base, registers, depth + 1))
      return true;
    // This branch does not lead to base, so its step must not stay in the path.
    registers.pop_back();
  }
  return false;
}

// Builds one temporary register per step, each referring to a member of the one before, and
// returns the last. With no steps the instance itself comes back and nothing is recorded. Every
// step carries className as passed, not the name of the Class it reaches.
TToken TCompData::InstanceThrough(const TToken& instance, const std::vector<int32_t>& registers,
                                  const AnsiString& className) {
  TToken holder = instance;
  for (int32_t member : registers) {
    TToken reg = NewTempSymbol();
    reg.Name = instance.Name;
    reg.Code = tcClass;
    reg.Operand.Text = className;
    Emitter.LinkRecords.push_back(
        {okClassMember, reg.Register, holder.Register, TopTable, static_cast<intptr_t>(member), 0});
    holder = reg;
  }
  return holder;
}

// Runs before CompileBlock, with INHERITS as the current token. Besides Class names the section
// takes EXTERN, INTERN, SET and assignments, which can prepare values for the base constructors.
// Entries are compiled in the order written, so such a value must stand before the Class that uses
// it.
void TCompData::CompileInherits() {
  NextToken();
  if (Scan.Token.Code == tkSemicolon) NextToken();
  while (Scan.Token.Code != tkEND) {
    // A text that ends without END must raise an error here, or the loop would have no end.
    if (Scan.Token.Code == tkEndOfText) Expect(tkEND);
    // WriteLineEntry takes the source position for an entry on the statement's own line from these
    // fields.
    Scan.StatementPos = Scan.TokenPos;
    Scan.StatementLine = Scan.Line;
    ILibraryFunctions* functions = NameSources().Functions;
    switch (Scan.Token.Code) {
    case tkEXTERN:
    case tkINTERN:
    case tkSET: CompileStatement(); break;
    case tcSimpleVar:
      if (!StatementHasAssignment()) Error("Syntax error");
      CompileExpressionStatement();
      break;
    default:
      if (Scan.Token.Code != tcLocalFunction || LibraryIndex(Scan.Token) <= 0 || !functions ||
          !functions->IsClass(LibraryIndex(Scan.Token)))
        Error("CLASS definition expected");
      AddInheritedClass();
      break;
    }
    // The semicolon separates entries; the last one before END may go without.
    if (Scan.Token.Code != tkEND && Scan.Token.Code != tkEndOfText) Expect(tkSemicolon);
  }
  NextToken();
  if (Scan.Token.Code != tkEndOfText) Expect(tkSemicolon);
}

// Works in two steps: it creates and constructs the hidden base instance, then enters the base's
// public members into this Class's table. The class token is saved first because DeclareVariable
// leaves the new variable in Scan.Token, while CompileLibraryCall needs the Class name there.
void TCompData::AddInheritedClass() {
  const TToken classToken = Scan.Token;
  const AnsiString className = classToken.Name;
  TCodes* const classCode = ClassOf(className).Code;
  if (BaseInstanceIndex(*GlobalTable, className) != 0)
    Error("CLASS " + className.str() + " is inherited already");

  // The base instance: a member of this Class that no name reaches.
  DeclareVariable(GlobalTable, "INHERITED:" + className.str());
  const int32_t baseIndex = Scan.Token.Index;
  {
    TToken& symbol = GlobalTable->Item(baseIndex);
    symbol.Code = tcClass;
    symbol.SymbolClass = scGlobal;
    symbol.Operand.Text = className;
    SetMark(symbol, smBaseClass);
  }
  // A copy, so it stays usable while the loop below adds symbols to the same table.
  const TToken target = GlobalTable->Item(baseIndex);
  TToken text = ConstToken;
  text.Value = TVar::FromString("INHERITED:" + className.str());
  const int32_t at = Emit(opCLASSNEW, {&target, &Word(0), &text});
  // Word takes only 32 bits, so the code's address goes into the cell afterwards, at full pointer
  // width.
  PatchOperand(at, 2, reinterpret_cast<intptr_t>(classCode));
  Scan.Token = classToken;
  CompileLibraryCall(true);
  // The temporary stays taken until CLASSDONE has named it. Without the release that follows,
  // CheckRegistersFreed would refuse the whole compile.
  TToken result = PopToken(false);
  Emit(opCLASSDONE, {&target, &result});
  FreeTempRegister(result);

  // The base's public variables and functions become this Class's own
  // public members; they stay where the base keeps them.
  const TTokens& baseTable = *ClassOf(className).Table;
  for (int32_t i = 1; i <= baseTable.Count(); ++i) {
    const TToken& member = baseTable.Item(i);
    // Constants are not copied; Base.name still reaches them through ResolveInheritedName.
    if (!HasMark(member, smPublic) || member.Code == tcConstant) continue;
    const bool function = member.Code == tcLocalFunction;
    if (!function && member.Register < 0) continue;
    // The clash may be with a member taken from another base: two bases that share a public name
    // cannot both be inherited.
    if (GlobalTable->IndexOf(member.Name.view()) != 0)
      Error("Already defined (" + member.Name.str() + ")");
    TToken copy = member;
    copy.Owner = nullptr;
    copy.Index = -1;
    copy.SymbolClass = scGlobal;
    copy.State = 0;
    // The base's name here and the member number in Words[3] are what PlaceOfMember follows. If
    // the base inherited the member too, its own record leads on from there.
    copy.Extra = className;
    copy.Words[2] = 0;
    copy.Words[3] = i;
    copy.Line = Scan.Line;
    SetMark(copy, smInherited);
    // A copy must not pass for one of this Class's own base instances in BaseInstanceIndex or
    // DerivesFrom.
    SetMark(copy, smBaseClass, false);
    copy.Register = function ? -1 : NewRegister();
    const int32_t index = GlobalTable->Add(copy);
    TToken& added = GlobalTable->Item(index);
    added.Owner = GlobalTable;
    added.Index = index;
    if (function) {
      // Its code is the base's: this code has no entry for it.
      added.Function->Code = nullptr;
      added.Function->CodeStart = 0;
      added.Function->IsForward = 0;
      continue;
    }
    const TMemberPlace place = PlaceOfMember(*GlobalTable, index);
    // The first register of the place is the base instance, which target already stands for, so
    // the walk starts at the second. The list is not empty, since the copy was marked inherited
    // above. A member declared by the direct base leaves no steps.
    const TToken holder = InstanceThrough(
        target, std::vector<int32_t>(place.BaseRegisters.begin() + 1, place.BaseRegisters.end()),
        className);
    Emitter.LinkRecords.push_back({okClassMember, added.Register, holder.Register, TopTable,
                                   static_cast<intptr_t>(place.Table->Item(place.Member).Register),
                                   0});
  }
}

// Handles two cases and leaves other tokens alone: a function copied from a base, called by its
// bare name, and Base.member, where Base is a Class inherited here.
void TCompData::ResolveInheritedName() {
  if (lookingAhead_ || IsBoundMember(Scan.Token) || Scan.Token.Code != tcLocalFunction) return;
  if (HasMark(Scan.Token, smInherited) && Scan.Token.Owner == GlobalTable) {
    // A function taken from a base Class runs on the base instance.
    const TMemberPlace place = PlaceOfMember(*GlobalTable, Scan.Token.Index);
    const TToken base = GlobalTable->Item(BaseInstanceIndex(*GlobalTable, Scan.Token.Extra));
    // As in AddInheritedClass, the first step is the base instance itself and is skipped.
    MemberInstances.push_back(InstanceThrough(
        base, std::vector<int32_t>(place.BaseRegisters.begin() + 1, place.BaseRegisters.end()),
        Scan.Token.Extra));
    Scan.Token.Words[2] = static_cast<int32_t>(MemberInstances.size());
    Scan.Token.Words[3] = place.Member;
    return;
  }
  if (LibraryIndex(Scan.Token) <= 0) return;
  const int32_t baseIndex = BaseInstanceIndex(*GlobalTable, Scan.Token.Name);
  if (baseIndex == 0) return;
  // "Base.member": the member of the base instance of that Class.
  const TToken classToken = Scan.Token;
  ScanToken();
  if (Scan.Token.Code != tkDot) {
    // Without a dot the name means the Class itself, so its token is put back unchanged.
    SaveLookahead(classToken);
    return;
  }
  ScanToken(true);
  const AnsiString name = Scan.Token.Name;
  const TTokens& table = *ClassOf(classToken.Name).Table;
  const int32_t member = FindPublicMember(table, name.view());
  if (member == 0)
    ErrorFmt("Public constant/method/property/variable not found (%s)", name.c_str());
  const TToken& symbol = table.Item(member);
  if (symbol.Code == tcConstant) {
    // A constant needs no instance: its value replaces the whole Base.name.
    Scan.Token = ConstToken;
    Scan.Token.Name = name;
    Scan.Token.Value = symbol.Value;
    return;
  }
  if (symbol.Code != tcLocalFunction && symbol.Register < 0)
    ErrorFmt("Inherited Public variable not found (%s)", name.c_str());
  const TMemberPlace place = PlaceOfMember(table, member);
  // The place was sought in the base's table, so its registers begin below the base instance and
  // none is skipped.
  const TToken holder =
      InstanceThrough(GlobalTable->Item(baseIndex), place.BaseRegisters, classToken.Name);
  if (symbol.Code == tcLocalFunction) {
    MemberInstances.push_back(holder);
    // The base's symbol is copied first; the two words set next bind that copy and leave the
    // library's table as it is.
    Scan.Token = symbol;
    Scan.Token.Words[2] = static_cast<int32_t>(MemberInstances.size());
    Scan.Token.Words[3] = place.Member;
    return;
  }
  TToken reg = NewTempSymbol();
  reg.Name = name;
  reg.Code = symbol.Code;
  reg.Operand.Text = symbol.Operand.Text;
  Emitter.LinkRecords.push_back({okClassMember, reg.Register, holder.Register, TopTable,
                                 static_cast<intptr_t>(place.Table->Item(place.Member).Register),
                                 0});
  Scan.Token = reg;
  // A CLASS member of the base is an instance like any other.
  if (Scan.Token.Code == tcClass && !ClassFirstParam) ResolveClassMember();
}

// The name at index must so far have been a plain variable, as previous tells. All checks on it
// come before the Class name is read, and the symbol becomes a CLASS variable only after that name
// has proved valid.
void TCompData::CompileClassDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  if (previous == tcClass) Error("CLASS variables cannot redefined");
  if (Statement.LoopDepth > 0) Error("Declaration of Class variables in loops is not permited");
  if (previous != tcSimpleVar || !owner) ErrorAlreadyDefinedAs(previous);
  NextToken();
  ILibraryFunctions* functions = NameSources().Functions;
  if (Scan.Token.Code != tcLocalFunction || LibraryIndex(Scan.Token) <= 0 || !functions ||
      !functions->IsClass(LibraryIndex(Scan.Token)))
    Error("CLASS definition expected");
  const AnsiString className = Scan.Token.Name;
  TCodes* const classCode = ClassOf(className).Code;

  TToken& symbol = owner->Item(index);
  symbol.Code = tcClass;
  symbol.SymbolClass = scGlobal;
  symbol.Operand.Text = className;
  const TToken target = symbol;
  TToken name = ConstToken;
  name.Value = TVar::FromString(target.Name.view());
  const int32_t at = Emit(opCLASSNEW, {&target, &Word(0), &name});
  // Patched in for the same reason as in AddInheritedClass: an address may not fit the 32 bits of
  // Word.
  PatchOperand(at, 2, reinterpret_cast<intptr_t>(classCode));
  // The Class's own code is its constructor: it runs with the new instance
  // as its members, its EXTERN parameters taking the arguments.
  CompileLibraryCall(true);
  // Popped without freeing, because CLASSDONE still names the temporary; it is released right
  // after.
  TToken result = PopToken(false);
  Emit(opCLASSDONE, {&target, &result});
  FreeTempRegister(result);
}

// Compiles ClassName.Constant into the constant's value, with no instance involved. The dot must
// already be the current token, since the next scan reads the member name.
void TCompData::CompileClassConstant(const AnsiString& className) {
  const TLFunction& cls = ClassOf(className);
  ScanToken(true);
  const AnsiString name = Scan.Token.Name;
  const int32_t member = FindPublicMember(*cls.Table, name.view());
  if (member == 0) ErrorFmt("Public constant not found (%s)", name.c_str());
  const TToken& symbol = cls.Table->Item(member);
  // Variables and functions need an instance, which a bare Class name does not give.
  if (symbol.Code != tcConstant) Error("This syntax is valid only at Class code");
  ConstToken.Value = symbol.Value;
  PushToken(ConstToken);
  NextToken();
}

} // namespace torvan
