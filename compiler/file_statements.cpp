// FILE variables and everything else that reaches files and folders: the
// FILE declaration, records of a FILE read and written through descriptor
// registers, the file, folder and value-file statements, EXECAPP, and the
// array-valued forms that read files and folders.
//
// Arguments left out take the defaults written in each form's comment.
// Arguments that an instruction pops are pushed in source order.
#include "compiler/compdata.h"
#include "compiler/symbol_marks.h"
#include "runtime/opcodes.h"
#include "runtime/operand_kinds.h"

namespace torvan {

namespace {

// The descriptor kind of a FILE record: word 2 the 0-based record, word 3
// the access type (0: the file's own).

// Selectors of the file-operation instruction.
constexpr int32_t kMakeDirectory = 5;
constexpr int32_t kCopyFile = 6;
constexpr int32_t kMoveFile = 7;

bool IsConstantOperand(const TToken& t) noexcept {
  return t.Code == tcConstant || t.Code == tkAccessType;
}

// The small argument-list grammar of the forms below.
struct TFileArguments {
  TCompData& c;

  TToken Constant(const TVar& value) {
    TToken t = c.ConstToken;
    t.Value = value;
    return t;
  }
  void Comma() { c.Expect(tkComma); }
  // An argument as an operand.
  TToken Operand() {
    c.CompileExpression(false);
    return c.PopToken(false);
  }
  // An optional argument after ",", or the default.
  TToken OptionalOperand(const TVar& value) {
    if (c.Scan.Token.Code != tkComma) return Constant(value);
    c.NextToken();
    return Operand();
  }
  // An argument pushed onto the value stack.
  void Pushed() { c.CompileExpression(true); }
  void PushedOptional(const TVar& value) {
    if (c.Scan.Token.Code == tkComma) {
      c.NextToken();
      Pushed();
      return;
    }
    PushConstant(value);
  }
  void PushConstant(const TVar& value) {
    TToken t = Constant(value);
    c.Emit(opPUSH, {&t});
  }
  // A FILE variable as an operand.
  TToken File() {
    if (c.Scan.Token.Code != tcFile) c.Expect(tcFile);
    c.PushVariableOperand();
    return c.PopToken(false);
  }
  TToken Array() {
    c.CompileArrayExpression();
    return c.PopToken(false);
  }
  void Free(std::initializer_list<const TToken*> tokens) {
    for (const TToken* t : tokens)
      c.FreeTempRegister(*t);
  }
};

} // namespace

void TCompData::CompileFileRecordAccess(TAccessPath& path) {
  // file [ "(" record [ "," access type ] ")" ]
  TFileArguments a{*this};
  TToken record = a.Constant(TVar::FromInt(0));
  TToken type = a.Constant(TVar::FromInt(0));
  if (Scan.Token.Code == tkLParen) {
    NextToken();
    record = a.Operand();
    type = a.OptionalOperand(TVar::FromInt(0));
    Expect(tkRParen);
  }
  const TToken file = path.Operand;
  TToken descriptor = NewTempSymbol();
  descriptor.Name = file.Name;
  // The register right after the descriptor is its result record: the
  // typed memory reference to the record.
  NewTempSymbol();
  const bool fixed = IsConstantOperand(record) && IsConstantOperand(type);
  Emitter.LinkRecords.push_back({okFileRecord, descriptor.Register, file.Register, TopTable,
                                 fixed ? record.Value.GetInt() : 0, fixed ? type.Value.GetInt() : 0,
                                 FixedAddress(file)});
  path.LastRecord = static_cast<int32_t>(Emitter.LinkRecords.size()) - 1;
  path.Steps = true;
  // Selectors known only at run time are bound right before the access.
  if (!fixed) path.Binds.push_back({opSETREF2, descriptor, type, record});
  path.Operand = descriptor;
}

void TCompData::CompileFileDeclaration(TTokens* owner, int32_t index, uint16_t previous) {
  // FILE [(name [, read-only = 1] [, creation size = 0])]; without a list
  // the variable stays unbound.
  if (previous != tcSimpleVar && previous != tcFile) ErrorAlreadyDefinedAs(previous);
  if (!owner || index < 1 || index > owner->Count()) Error("Syntax error");
  TToken& symbol = owner->Item(index);
  symbol.Code = tcFile;
  symbol.SymbolClass = scGlobal;
  const TToken target = symbol;
  NextToken();
  TFileArguments a{*this};
  if (Scan.Token.Code == tkLParen) {
    NextToken();
    a.Pushed();
    a.PushedOptional(TVar::FromInt(1));
    a.PushedOptional(TVar::FromInt(0));
    Expect(tkRParen);
  } else {
    a.PushConstant(TVar::FromString("%FILE%"));
    a.PushConstant(TVar::FromInt(1));
    a.PushConstant(TVar::FromInt(0));
  }
  Emit(opFILEOPEN, {&target});
}

bool TCompData::CompileFileStatement(uint16_t keyword) {
  TFileArguments a{*this};
  switch (keyword) {
  case tkWRITE:
  case tkXWRITE:
  case tkAPPEND:
  case tkDELFILE:
  case tkRENFILE:
  case tkDELDIR:
  case tkMAKEDIR:
  case tkCOPYFILE:
  case tkMOVEFILE:
  case tkFILERECDEF:
  case tkFILEADD:
  case tkSETFILESIZE:
  case tkFILEDEL:
  case tkFILEINS:
  case tkFILETOFILE:
  case tkARRTOFILE:
  case tkEXECAPP: break;
  default: return false;
  }
  Expect(tkLParen);
  switch (keyword) {
  case tkWRITE:
  case tkXWRITE: {
    // (name, array): the whole array as text lines or as XML; an empty
    // name is the file the array was last loaded from or saved to.
    a.Pushed();
    a.Comma();
    TToken array = a.Array();
    a.PushConstant(TVar::FromInt(1));  // from the first element
    a.PushConstant(TVar::FromInt(-1)); // all of them
    a.PushConstant(TVar::FromInt(keyword == tkXWRITE ? 1 : 0));
    Emit(opSAVEARRAY, {&array});
    a.Free({&array});
    break;
  }
  case tkAPPEND: {
    // (name, array): each element a line at the end of the text file.
    a.Pushed();
    a.Comma();
    TToken array = a.Array();
    Emit(opAPPENDFILE, {&array});
    a.Free({&array});
    break;
  }
  case tkDELFILE:
    // (name): a rename to a line feed deletes.
    a.Pushed();
    a.PushConstant(TVar::FromString("\n"));
    Emit(opRENAME);
    break;
  case tkRENFILE:
    // (name, new name)
    a.Pushed();
    a.Comma();
    a.Pushed();
    Emit(opRENAME);
    break;
  case tkDELDIR: {
    TToken folder = a.Operand();
    Emit(opRMDIR, {&folder});
    a.Free({&folder});
    break;
  }
  case tkMAKEDIR:
    a.Pushed();
    a.PushConstant(TVar::FromInt(kMakeDirectory));
    Emit(opFILEOP);
    break;
  case tkCOPYFILE:
  case tkMOVEFILE:
    // (source, target): a target folder ending in "\" or "/" takes the
    // source's file name.
    a.Pushed();
    a.Comma();
    a.Pushed();
    a.PushConstant(TVar::FromInt(keyword == tkCOPYFILE ? kCopyFile : kMoveFile));
    Emit(opFILEOP);
    break;
  case tkFILERECDEF: {
    // (file [, record size = 1] [, access type = -1])
    TToken file = a.File();
    a.PushedOptional(TVar::FromInt(1));
    a.PushedOptional(TVar::FromInt(atUInt8));
    Emit(opFILETYPE, {&file});
    break;
  }
  case tkFILEADD:
  case tkSETFILESIZE: {
    // (file, records)
    TToken file = a.File();
    a.Comma();
    a.Pushed();
    Emit(keyword == tkFILEADD ? opFILEEXTEND : opFILESETSIZE, {&file});
    break;
  }
  case tkFILEDEL:
  case tkFILEINS: {
    // (file, record, count [, cut or grow = 1]), in records.
    TToken file = a.File();
    a.Comma();
    a.Pushed();
    a.Comma();
    a.Pushed();
    a.PushedOptional(TVar::FromInt(1));
    Emit(keyword == tkFILEDEL ? opFILEDELETE : opFILEINSERT, {&file});
    break;
  }
  case tkFILETOFILE: {
    // (source, target [, source offset = 0] [, target offset = 0]
    // [, length = -1: the rest of the source])
    TToken source = a.File();
    a.Comma();
    TToken target = a.File();
    a.PushedOptional(TVar::FromInt(0));
    a.PushedOptional(TVar::FromInt(0));
    a.PushedOptional(TVar::FromInt(-1));
    Emit(opFILECOPY, {&source, &target});
    break;
  }
  case tkARRTOFILE: {
    // (array, file [, offset = 0] [, access type = 0: the file's own])
    TToken array = a.Array();
    a.Comma();
    TToken file = a.File();
    TToken offset = a.OptionalOperand(TVar::FromInt(0));
    TToken type = a.OptionalOperand(TVar::FromInt(0));
    Emit(opFILEWRITE, {&array, &file, &offset, &type});
    a.Free({&array, &offset, &type});
    break;
  }
  case tkEXECAPP: {
    // (path [, wait = 0] [, arguments = '']): the arguments a text (a
    // command-line tail) or an array (one argument per element).
    TToken path = a.Operand();
    TToken wait = a.OptionalOperand(TVar::FromInt(0));
    TToken arguments = a.Constant(TVar::FromString(""));
    if (Scan.Token.Code == tkComma) {
      NextToken();
      CompileArrayOrExpression();
      arguments = PopToken(false);
    }
    Emit(opRUNAPP, {&path, &wait, &arguments});
    a.Free({&path, &wait, &arguments});
    break;
  }
  default: break;
  }
  Expect(tkRParen);
  return true;
}

bool TCompData::CompileFileArrayFunction() {
  const uint16_t word = Scan.Token.Code;
  switch (word) {
  case tkREAD:
  case tkXREAD:
  case tkREADDIR:
  case tkREADFILE:
  case tkFILESEARCH:
  case tkFILECOMPARE: break;
  default: return false;
  }
  NextToken();
  Expect(tkLParen);
  TFileArguments a{*this};
  TToken result;
  AllocTempRegister(result, false);
  switch (word) {
  case tkREAD:
  case tkXREAD: {
    // (name): the lines of a text file, or the array of an XML file.
    TToken name = a.Operand();
    Emit(opLOADARRAY, {&result, &name, &Word(word == tkXREAD ? 1 : 0)});
    a.Free({&name});
    break;
  }
  case tkREADDIR:
    // (path with mask [, full paths = 0] [, details = 0] [, depth = 1])
    a.Pushed();
    a.PushedOptional(TVar::FromInt(0));
    a.PushedOptional(TVar::FromInt(0));
    a.PushedOptional(TVar::FromInt(1));
    Emit(opLOADDIR, {&result});
    break;
  case tkREADFILE: {
    // (file [, offset = 0] [, access type = 0] [, count = -1: all that fit])
    TToken file = a.File();
    TToken offset = a.OptionalOperand(TVar::FromInt(0));
    TToken type = a.OptionalOperand(TVar::FromInt(0));
    TToken count = a.OptionalOperand(TVar::FromInt(-1));
    Emit(opFILEREAD, {&result, &file, &offset, &type, &count});
    a.Free({&offset, &type, &count});
    break;
  }
  case tkFILESEARCH: {
    // (file, pattern [, length = -1: to the end] [, start = 0]); the
    // pattern a text, or an array of byte values.
    TToken file = a.File();
    a.Comma();
    CompileArrayOrExpression();
    TToken pattern = PopToken(false);
    TToken length = a.OptionalOperand(TVar::FromInt(-1));
    TToken start = a.OptionalOperand(TVar::FromInt(0));
    Emit(opFILEFIND, {&result, &file, &pattern, &length, &start});
    a.Free({&pattern, &length, &start});
    break;
  }
  default: { // FILECOMPARE
    // (file, other [, length = -1: the shorter rest] [, other's offset = 0]
    // [, own offset = 0])
    TToken file = a.File();
    a.Comma();
    TToken other = a.File();
    TToken length = a.OptionalOperand(TVar::FromInt(-1));
    TToken otherOffset = a.OptionalOperand(TVar::FromInt(0));
    TToken ownOffset = a.OptionalOperand(TVar::FromInt(0));
    Emit(opFILECOMPARE, {&result, &file, &other, &length, &otherOffset, &ownOffset});
    a.Free({&length, &otherOffset, &ownOffset});
    break;
  }
  }
  Expect(tkRParen);
  PushToken(result);
  return true;
}

} // namespace torvan
