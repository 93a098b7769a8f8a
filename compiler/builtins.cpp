// Calls of built-in functions inside an expression: each built-in's
// argument pattern, the opcode it emits and which constant arguments are
// evaluated at compile time. The result always ends as one operand (a
// temporary register or a constant) on the operand stack.
#include <cmath>

#include "compiler/compdata.h"
#include "compiler/compile.h"
#include "compiler/folding.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "runtime/buffers.h"
#include "runtime/opcodes.h"
#include "runtime/services.h"

namespace torvan {

namespace {

// One-operand built-ins: built-in token, opcode, and whether a constant
// argument is folded; the opcode is 0 for the built-ins compiled by a case
// of their own.
struct TUnaryBuiltin {
  uint16_t Token;
  int Opcode;
  bool Folded;
};

constexpr TUnaryBuiltin kUnary[] = {
#define TORVAN_UNARY_BUILTIN(key, code, completion, opcode, folded) {tk##key, opcode, folded},
    TORVAN_BUILTINS(TORVAN_UNARY_BUILTIN)
#undef TORVAN_UNARY_BUILTIN
};

const TUnaryBuiltin* FindUnary(uint16_t token) {
  for (const auto& b : kUnary)
    if (b.Token == token) return b.Opcode != 0 ? &b : nullptr;
  return nullptr;
}

struct TBuiltinCompiler {
  TCompData& c;

  void Argument() { c.CompileExpression(false); }
  void Pushed() { c.CompileExpression(true); }
  void Comma() { c.Expect(tkComma); }

  TToken Constant(const TVar& value) {
    TToken t = c.ConstToken;
    t.Value = value;
    return t;
  }

  // Optional argument after ",": compiled, or the default pushed as a
  // constant operand.
  void Optional(const TVar& defaultValue) {
    if (c.Scan.Token.Code == tkComma) {
      c.NextToken();
      Argument();
    } else {
      c.PushToken(Constant(defaultValue));
    }
  }

  // Pops `n` operands, emits the opcode with them and a new result
  // register, and pushes the register.
  void EmitWithResult(int opcode, int n) {
    std::vector<TToken> operands(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i)
      operands[static_cast<size_t>(i)] = c.PopToken(false);
    TToken result;
    c.AllocTempRegister(result, false);
    switch (n) {
    case 1: c.Emit(opcode, {&operands[0], &result}); break;
    case 2: c.Emit(opcode, {&operands[0], &operands[1], &result}); break;
    case 3: c.Emit(opcode, {&operands[0], &operands[1], &operands[2], &result}); break;
    default: c.Error("Syntax error");
    }
    for (const TToken& t : operands)
      c.FreeTempRegister(t);
    c.PushToken(result);
  }

  // A variable of `kind` as an operand; another token is the "expected"
  // error naming that kind.
  void Variable(uint16_t kind) {
    if (c.Scan.Token.Code != kind) c.Expect(kind);
    c.PushVariableOperand();
  }

  // EXECCODE (code, result variable {, variable}): the code runs as a
  // program of its own whose EXTERN list names the further variables,
  // which it reaches by reference; its result goes to the result variable.
  void ExecCode() {
    Argument();
    TToken code = c.PopToken(false);
    Comma();
    c.CompileByRefArgument(false);
    TToken target = c.PopToken(false);
    std::string declaration = "extern(";
    int32_t n = 0;
    while (c.Scan.Token.Code == tkComma) {
      c.NextToken();
      const TToken variable = c.Scan.Token;
      const std::string name = QuoteNameForLexer(variable.Name.view()).str();
      std::string item;
      switch (variable.Code) {
      case tcSimpleVar: item = name; break;
      case tcArray: item = "arr " + name; break;
      case tcFile: item = "file " + name; break;
      case tcClass: item = variable.Operand.Text.str() + " " + name; break;
      case tcBuffer: item = "buf " + name; break;
      case tcForm: item = "form " + name; break;
      case tcAutoObject: item = "obj " + name; break;
      default: c.Error("Variable type not supported");
      }
      if (variable.Code == tcSimpleVar) {
        c.CompileByRefArgument(true);
      } else {
        c.Emit(opPUSHREF, {&variable});
        c.NextToken();
      }
      declaration += (n++ ? "," : "") + item;
    }
    if (n > 0) {
      TToken text = Constant(TVar::FromString(declaration + ");"));
      c.Emit(opPUSH, {&text});
    }
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(opRUNCODE, {&target, &code, &result, &c.Word(n)});
    c.FreeTempRegister(code);
    c.PushToken(result);
  }

  // RGB(red, green, blue): the colour routine of the run-time, folded on
  // constants.
  void Rgb() {
    Argument();
    Comma();
    Argument();
    Comma();
    Argument();
    const size_t n = c.OperandStack.size();
    if (c.OperandStack[n - 1].Code == tcConstant && c.OperandStack[n - 2].Code == tcConstant &&
        c.OperandStack[n - 3].Code == tcConstant) {
      // A constant that is no number is a compile error here, as any
      // other fault while folding.
      int32_t blue = 0, green = 0, red = 0;
      try {
        blue = c.PopToken().Value.GetInt();
        green = c.PopToken().Value.GetInt();
        red = c.PopToken().Value.GetInt();
      } catch (const TError&) {
        throw;
      } catch (const Exception& e) {
        c.Error(e.Message());
      }
      c.PushToken(Constant(TVar::FromInt(
          static_cast<int32_t>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                               static_cast<uint32_t>(blue) * 65536u))));
      return;
    }
    TToken blue = c.PopToken(false), green = c.PopToken(false), red = c.PopToken(false);
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(opRGB, {&result, &red, &green, &blue});
    c.FreeTempRegister(red);
    c.FreeTempRegister(green);
    c.FreeTempRegister(blue);
    c.PushToken(result);
  }

  // QIF(condition, a, b): only the chosen value is computed.
  void Qif() {
    Argument();
    TToken condition = c.PopToken(true);
    int32_t toElse = c.Emit(opJUMPF, {&c.Word(0), &condition});
    Comma();
    Pushed();
    int32_t toEnd = c.Emit(opJUMP, {&c.Word(0)});
    c.PatchOperand(toElse, 1, c.CodeSize());
    Comma();
    Pushed();
    c.PatchOperand(toEnd, 1, c.CodeSize());
    c.PopIntoTempRegister();
  }

  // An optional argument after ",", pushed; the default when left out.
  void PushedOptional(const TVar& defaultValue) {
    if (c.Scan.Token.Code == tkComma) {
      c.NextToken();
      Pushed();
    } else {
      TToken value = Constant(defaultValue);
      c.Emit(opPUSH, {&value});
    }
  }

  // SEARCH (array, text [, start] [, length]): the first element whose
  // part from start over length equals the text, 0 when none.
  void Search() {
    c.CompileArrayExpression();
    TToken array = c.PopToken(false);
    Comma();
    Pushed();
    PushedOptional(TVar::FromInt(-1));
    PushedOptional(TVar::FromInt(-1));
    c.Emit(opFINDSUB, {&array});
    c.FreeTempRegister(array);
    c.PopIntoTempRegister();
  }

  // BINSEARCH (array, key [, numeric] [, mode] [, key start] [, key
  // length]): a binary search in a sorted array. BINSEARCH (function,
  // count, key [, numeric] [, mode]): the same over count items whose keys
  // the function gives (it gets the item's number as text).
  void BinSearch() {
    if ((c.Scan.Token.Code == tcLocalFunction && c.Scan.Token.SymbolClass == scGlobal) ||
        (c.Scan.Token.Code == tcSimpleVar && c.Scan.Token.SymbolClass == scUndeclared)) {
      const int32_t function = c.CompileCallbackArg({false});
      Comma();
      Pushed();
      Comma();
      Pushed();
      PushedOptional(TVar::FromInt(0));
      PushedOptional(TVar::FromInt(3));
      c.Emit(opSEARCHCB, {&c.Word(function)});
      c.PopIntoTempRegister();
      return;
    }
    c.CompileArrayExpression();
    TToken array = c.PopToken(false);
    Comma();
    Pushed();
    PushedOptional(TVar::FromInt(0));
    PushedOptional(TVar::FromInt(3));
    PushedOptional(TVar::FromInt(-1));
    PushedOptional(TVar::FromInt(-1));
    c.Emit(opSEARCH, {&array});
    c.FreeTempRegister(array);
    c.PopIntoTempRegister();
  }

  // ARRBINADD (sorted array, value or array [, numeric] [, unique]): the
  // value, or each element, inserted at its place; the position it went
  // to (the last one's for an array).
  void ArrBinAdd() {
    TCompData::TAccessPath array;
    c.CompileChangedVariable(array);
    Comma();
    const bool arrayValue = c.CompileArrayOrExpression();
    Optional(TVar::FromInt(0));
    Optional(TVar::FromInt(0));
    TToken unique = c.PopToken(false), numeric = c.PopToken(false), value = c.PopToken(false);
    c.BindAccessPath(array);
    TToken result;
    c.AllocTempRegister(result, false);
    c.Emit(arrayValue ? opSORTEDMERGE : opSORTEDINSERT,
           {&array.Operand, &value, &numeric, &unique, &result});
    c.FreeTempRegister(value);
    c.FreeTempRegister(numeric);
    c.FreeTempRegister(unique);
    c.PushToken(result);
  }

  // MIN, MAX, SUM, AVRG over an array or over a list of values.
  void Aggregate(uint16_t word) {
    static const char* letters = "mMSA";
    const int which = word == tkMIN ? 0 : word == tkMAX ? 1 : word == tkSUM ? 2 : 3;
    if (c.StartsArrayExpression()) {
      c.CompileArrayExpression();
      TToken array = c.PopToken(false);
      TToken mode = Constant(TVar::FromString(std::string(1, letters[which])));
      c.Emit(opPUSH, {&mode});
      c.Emit(opAGGREGATE, {&array});
      c.FreeTempRegister(array);
      c.PopIntoTempRegister();
      return;
    }
    int32_t n = 0;
    for (;;) {
      Pushed();
      ++n;
      if (c.Scan.Token.Code != tkComma) break;
      c.NextToken();
    }
    if (n == 1) {
      // A single value is the host's to aggregate (a calculation-sheet range).
      TToken code = Constant(TVar::FromInt(190 + (word == tkSUM   ? 0
                                                  : word == tkMIN ? 1
                                                  : word == tkMAX ? 2
                                                                  : 3)));
      c.Emit(opPUSH, {&code});
      c.Emit(190 + (word == tkSUM ? 0 : word == tkMIN ? 1 : word == tkMAX ? 2 : 3));
    } else {
      TToken count = Constant(TVar::FromInt(n));
      c.Emit(opPUSH, {&count});
      c.Emit(word == tkSUM ? opSUMN : word == tkMIN ? opMINN : word == tkMAX ? opMAXN : opAVGN);
    }
    c.PopIntoTempRegister();
  }
};

} // namespace

void TCompData::CompileBuiltinFunction() {
  const uint16_t word = Scan.Token.Code;
  const int32_t wordPosition = Scan.TokenPos;
  NextToken();
  TBuiltinCompiler b{*this};
  const bool noArguments = word == tkTIME || word == tkTODAY || word == tkEXEPATH;
  if (noArguments) {
    switch (word) {
    case tkTIME: {
      TToken result;
      AllocTempRegister(result, true);
      Emit(opNOW, {&result});
      return;
    }
    case tkTODAY: {
      TToken result;
      AllocTempRegister(result, true);
      Emit(opTODAY, {&result});
      return;
    }
    default:
      Emit(opAPPDIR);
      PopIntoTempRegister();
      return;
    }
  }
  if (word == tkSTR) {
    // STR (values): their texts joined.
    CompileValueList();
    PopIntoTempRegister();
    return;
  }
  if (word == tkBUFDEF) {
    // The definition reads its own parentheses.
    CompileBufferDefinition();
    return;
  }
  if (word == tkAPICALL) {
    CompileApiCall();
    return;
  }
  if (word == tkCALLBACK) {
    CompileCallbackBuiltin(wordPosition);
    return;
  }
  Expect(tkLParen);
  if (const TUnaryBuiltin* unary = FindUnary(word)) {
    b.Argument();
    TToken& operand = OperandStack.back();
    if (unary->Folded && operand.Code == tcConstant) {
      try {
        operand.Value = FoldFunction(unary->Opcode, operand.Value);
      } catch (const TError&) {
        throw;
      } catch (const Exception& e) {
        Error(e.Message());
      }
    } else {
      b.EmitWithResult(unary->Opcode, 1);
    }
    Expect(tkRParen);
    return;
  }
  switch (word) {
  case tkLOG:
    b.Argument();
    b.Optional(TVar::FromInt(10));
    b.EmitWithResult(opLOGN, 2);
    break;
  case tkROUND:
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opROUND, 2);
    break;
  case tkRANDG:
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opRANDG, 2);
    break;
  case tkRANDOM:
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opRANDRANGE, 2);
    break;
  case tkRGB: b.Rgb(); break;
  case tkQIF: b.Qif(); break;
  case tkMIN:
  case tkMAX:
  case tkSUM:
  case tkAVRG: b.Aggregate(word); break;
  case tkCOUNT:
  case tkREF: {
    // A calculation-sheet aggregate over the rows whose names match the
    // mask: the host procedure computes it.
    b.Pushed();
    if (word == tkREF) {
      if (Scan.Token.Code == tkComma) {
        NextToken();
        b.Pushed();
      } else {
        TToken first = b.Constant(TVar::FromInt(1));
        Emit(opPUSH, {&first});
      }
    }
    const int host = word == tkCOUNT ? opHOST : opHOST194;
    TToken request = b.Constant(TVar::FromInt(host));
    Emit(opPUSH, {&request});
    Emit(host);
    PopIntoTempRegister();
    break;
  }
  case tkMID:
    b.Argument();
    b.Comma();
    b.Argument();
    b.Optional(TVar::FromInt(2147483647));
    b.EmitWithResult(opMID, 3);
    break;
  case tkLEFT: {
    b.Argument();
    b.Comma();
    TToken text = PopToken(false);
    PushToken(text);
    PushToken(b.Constant(TVar::FromInt(1)));
    b.Argument();
    b.EmitWithResult(opMID, 3);
    break;
  }
  case tkRIGHT:
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opFROM, 2);
    break;
  case tkFIND: {
    // FIND (text, sub [, start]): the search instruction takes the text
    // searched for first.
    b.Argument();
    b.Comma();
    b.Argument();
    b.Optional(TVar::FromInt(1));
    TToken start = PopToken(false), sub = PopToken(false), text = PopToken(false);
    PushToken(sub);
    PushToken(text);
    PushToken(start);
    b.EmitWithResult(opPOS, 3);
    break;
  }
  case tkLADJ:
  case tkRADJ:
  case tkCADJ: {
    // (text, width [, fill]): padded to the width, aligned by the letter.
    b.Pushed();
    b.Comma();
    b.Pushed();
    b.PushedOptional(TVar::FromString(" "));
    TToken align = b.Constant(TVar::FromString(word == tkLADJ ? "L" : word == tkRADJ ? "R" : "C"));
    Emit(opPUSH, {&align});
    Emit(opPAD);
    PopIntoTempRegister();
    break;
  }
  case tkDATE:
    // Three values in the order of the short date format.
    b.Pushed();
    b.Comma();
    b.Pushed();
    b.Comma();
    b.Pushed();
    Emit(opENCODEDATE);
    PopIntoTempRegister();
    break;
  case tkSTRF:
    b.Argument();
    b.Comma();
    CompileArrayExpression();
    b.EmitWithResult(opFORMATARR, 2);
    break;
  case tkVCS:
    b.Argument();
    b.Optional(TVar::FromInt(536870911));
    b.Optional(TVar::FromString(""));
    b.EmitWithResult(opMAKECOLOURED, 3);
    break;
  case tkVALIDDATE:
    // (text, variable): the variable gets the value when the text is one.
    b.Argument();
    b.Comma();
    CompileByRefArgument(false);
    b.EmitWithResult(opTRYNUMBER, 2);
    break;
  case tkTRIM:
  case tkLTRIM:
  case tkRTRIM:
    b.Argument();
    b.Optional(TVar::FromString(" "));
    b.EmitWithResult(word == tkTRIM ? opTRIM : word == tkLTRIM ? opTRIMLEFT : opTRIMRIGHT, 2);
    break;
  case tkSIZE:
    // A FILE's byte size, a BUFFER's, an array's element count (a simple
    // variable may hold an array), or the byte size of the buffer
    // definition a text names.
    if (Scan.Token.Code == tcFile || Scan.Token.Code == tcBuffer) {
      const int opcode = Scan.Token.Code == tcFile ? opFILESIZE : opSIZEOF;
      PushVariableOperand();
      b.EmitWithResult(opcode, 1);
    } else if (Scan.Token.Code == tcArray || StartsArrayExpression() || [&] {
                 // A simple variable (with its elements and members) may
                 // hold an array; an operator after its name makes it a
                 // value like any other.
                 if (Scan.Token.Code != tcSimpleVar) return false;
                 const TToken variable = Scan.Token;
                 NextToken();
                 const bool alone = Scan.Token.Code == tkRParen || Scan.Token.Code == tkDot ||
                                    Scan.Token.Code == tkLParen;
                 SaveLookahead(variable);
                 return alone;
               }()) {
      CompileArrayExpression();
      b.EmitWithResult(opCOUNT, 1);
    } else {
      b.Argument();
      if (const TBufferType* layout = NamedBufferDef(OperandStack.back()))
        OperandStack.back().Value = TVar::FromInt(layout->Size);
      else
        b.EmitWithResult(opBUFSIZE, 1);
    }
    break;
  case tkFILERECS:
    b.Variable(tcFile);
    b.EmitWithResult(opRECCOUNT, 1);
    break;
  case tkFILECOPYSTR:
    b.Variable(tcFile);
    b.Comma();
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opFILESTR, 3);
    break;
  case tkGETWINHANDLE:
    b.Variable(tcForm);
    b.Optional(TVar::FromString(""));
    b.EmitWithResult(opHANDLE, 2);
    break;
  case tkGETFILE:
  case tkGETPATH:
  case tkFILEEXISTS:
  case tkDIREXISTS: {
    // The file operation by its selector: name part, folder part, whether
    // the file, whether the folder exists.
    b.Pushed();
    const int32_t selector = word == tkGETFILE      ? 1
                             : word == tkGETPATH    ? 2
                             : word == tkFILEEXISTS ? 3
                                                    : 4;
    TToken request = b.Constant(TVar::FromInt(selector));
    Emit(opPUSH, {&request});
    Emit(opFILEOP);
    PopIntoTempRegister();
    break;
  }
  case tkSELECTFILE:
  case tkGETSAVEFILE: {
    // (filter [, folder] [, multiple]): the dialog takes the folder first.
    b.Argument();
    b.Optional(TVar::FromString(""));
    b.Optional(TVar::FromInt(0));
    TToken multiple = PopToken(false), folder = PopToken(false), filter = PopToken(false);
    PushToken(folder);
    PushToken(filter);
    PushToken(multiple);
    b.EmitWithResult(word == tkSELECTFILE ? opOPENDIALOG : opSAVEDIALOG, 3);
    break;
  }
  case tkEXECCODE: b.ExecCode(); break;
  case tkFORMDEF: CompileFormDefinition(); break;
  case tkPARTSCOUNT:
    b.Argument();
    b.Optional(TVar::FromString(""));
    b.EmitWithResult(opPARTCOUNT, 2);
    break;
  case tkPACK:
    CompileArrayExpression();
    b.Optional(TVar::FromString(""));
    b.EmitWithResult(opJOIN, 2);
    break;
  case tkSEARCH: b.Search(); break;
  case tkBINSEARCH: b.BinSearch(); break;
  case tkARRBINADD: b.ArrBinAdd(); break;
  case tkFIELDEXISTS:
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opFIELDINDEX, 2);
    break;
  case tkFLDV:
    b.Argument();
    b.Comma();
    b.Argument();
    b.Comma();
    b.Argument();
    b.EmitWithResult(opFIELDORDEFAULT, 3);
    break;
  default:
    if (word == 237 || word == 262 || word == 278 || word == 298) {
      // Codes without a keyword yield their argument unchanged.
      b.Argument();
      break;
    }
    Error("Syntax error");
  }
  Expect(tkRParen);
}

} // namespace torvan
