// TTokenCode: the 16-bit token code that ties the compiler together. The
// lexer hands it out, the standard-symbol table maps every keyword to it,
// symbol tables store it and the highlighter colours by it. The numbers are
// shared with the run-time (operand kinds, control types), so they never
// change.
#pragma once

#include <cstdint>

#include "compiler/builtin_table.h"
#include "runtime/tokens.h"

namespace torvan {

enum TTokenCode : uint16_t {
  // An empty token: a single "|", which the parser rejects where it stands.
  tkNone = 0,

  // Punctuation.
  tkLParen = 1,
  tkRParen = 2,
  tkLBracket = 3,
  tkRBracket = 4,
  tkComma = 5,
  tkDot = 6,
  tkAssign = 7,        // ":="
  tkIncrement = 8,     // "++"
  tkDecrement = 9,     // "--"
  tkAddAssign = 10,    // "+="
  tkSubAssign = 11,    // "-="
  tkMulAssign = 12,    // "*="
  tkDivAssign = 13,    // "/="
  tkAppendAssign = 14, // "&="
  tkSemicolon = 15,
  tkEquals = 16,    // "=" where a declaration asks for it
  tkColon = 17,     // the conditional-expression mark ":"
  tkEndOfText = 18, // end of expression

  // Operand kinds besides those the run-time's symbol tables name
  // (tcSimpleVar 20 ... tcCallback 37).
  tkWordOperand = 24, // a 32-bit word carried into an instruction
  tkMemberName = 27,  // a name after "." (and every name read in member mode)
  tkPropertyId = 33,
  tkAccessType = 35,

  tkAt = 40,   // "@"
  tkHash = 41, // "#" not starting a binary number

  // Symbolic operators.
  tkPlus = 50,
  tkMinus = 51,
  tkSlash = 52,
  tkStar = 53,
  tkPercent = 54,
  tkCaret = 55,
  tkAmpersand = 56,
  tkGreater = 57,
  tkLess = 58,
  tkGreaterEqual = 59,
  tkLessEqual = 60,
  tkEqual = 61,
  tkNotEqual = 62,
  tkShiftRight = 66, // ">>"
  tkShiftLeft = 67,  // "<<"
  tkBitAnd = 68,     // "&&"
  tkBitOr = 69,      // "||"
  tkBitNot = 70,     // "!!"
  tkAddPercent = 71, // "+%"
  tkSubPercent = 72, // "-%"
  tkBitXor = 73,     // "^^"

  // A calculation-sheet command; only the identifier classification gives it.
  tkCalcCommand = 74,

  // Keywords, built-ins and operator words: the codes of the standard
  // symbols that carry them.
  tkARR = 19,
  tkOBJ = 31,
  tkBUF = 39,
  tkEQ = 43,
  tkNE = 44,
  tkGE = 45,
  tkLE = 46,
  tkGR = 47,
  tkLS = 48,
  tkIN = 49,
  tkNOT = 63,
  tkOR = 64,
  tkAND = 65,
  tkWHILE = 75,
  tkREPEAT = 76,
  tkSET = 77,
  tkMSG = 78,
  tkFUNCTION = 79,
  tkPROPERTY = 80,
  tkIF = 81,
  tkDELETE = 82,
  tkINSERT = 83,
  tkFOR = 84,
  tkPRINT = 85,
  tkSORT = 86,
  tkSORTN = 87,
  tkARRDEL = 88,
  tkWRITE = 89,
  tkAPPEND = 90,
  tkSELECT = 91,
  tkCLEAR = 92,
  tkARRINS = 93,
  tkARRADD = 94,
  tkDELFILE = 95,
  tkDELDIR = 96,
  tkRENFILE = 97,
  tkREPLACE = 98,
  tkCLIPWRITE = 99,
  tkMAKEDIR = 100,
  tkCOPYFILE = 101,
  tkMOVEFILE = 102,
  tkPRINTARR = 103,
  tkPRINTF = 104,
  tkREREPLACE = 105,
  tkFILERECDEF = 106,
  tkFILEADD = 107,
  tkFILEDEL = 108,
  tkFILEINS = 109,
  tkERROR = 110,
  tkEXTERN = 111,
  tkINTERN = 112,
  tkFILETOFILE = 113,
  tkARRTOFILE = 114,
  tkSHOWFORM = 115,
  tkCLOSEFORM = 116,
  tkSHOW = 117,
  tkHIDE = 118,
  tkSETOUTPUT = 119,
  tkCONST = 120,
  tkEXECAPP = 122,
  tkBUFFERFILL = 124,
  tkMEMFILL = 125,
  tkPUBLIC = 126,
  tkNORET = 127,
  tkSETFILESIZE = 128,
  tkMOVMEM = 129,
  tkRANDOMIZE = 130,
  tkSETARRFIELD = 131,
  tkXWRITE = 132,
  tkSETTIMER = 133,
  tkWAIT = 134,
  tkWAITQUIT = 135,
  tkTOPRINTER = 136,
  tkSHOWMESSAGE = 137,
  tkPRINTBUF = 138,
  tkFIELDDEL = 139,
  tkEND = 141,
  tkELSE = 142,
  tkELSEIF = 143,
  tkBREAK = 144,
  tkBREAKALL = 145,
  tkRESULT = 146,
  tkBEEP = 147,
  tkEXIT = 149,
  tkCONTINUE = 150,
  tkUNTIL = 151,
  tkCASE = 152,
  tkFILE = 153,
  tkSORTED = 154,
  tkNSORTED = 155,
  tkTRY = 156,
  tkFINALLY = 158,
  tkFORM = 159,
  tkFORWARD = 160,
  tkBUFFER = 161,
  tkFORMID = 162,
  tkCLASS = 163,
  tkGETVALUE = 164,
  tkSETVALUE = 165,
  tkDEFAULT = 166,
  tkADDR = 168,
  tkAPI = 169,
  tkFOLDER = 170,
  tkUNION = 171,
  tkOBJP = 172,
  tkOBJV = 173,
  tkOBJC = 174,
  tkCALLAT = 175,
  tkUSE = 176,
  tkINHERITS = 177,
  tkFILESEARCH = 179,
  tkFILECOMPARE = 180,
  tkREADFILE = 181,
  tkREFIND = 182,
  tkCLIPREAD = 183,
  tkUNPACK = 184,
  tkREAD = 185,
  tkXREAD = 186,
  tkREADDIR = 187,
  tkFIELDS = 188,
  tkARRCOL = 189,
  tkUNIQUE = 190,
  tkREVERSE = 191,
  tkMERGE = 192,
  tkCTRBUTTON = 195,
  tkCTREDIT = 196,
  tkCTRLABEL = 197,
  tkCTRLEDIT = 198,
  tkCTRMEMO = 199,
  tkCTRCOMBOBOX = 200,
  tkCTRCHECKBOX = 201,
  tkCTRGROUPBOX = 202,
  tkCTRPANEL = 203,
  tkCTRRADIOBUTTON = 204,
  tkCTRPAGE = 205,
  tkCTRTABPAGE = 206,
  tkCTRSPLITTER = 207,
  tkCTRCODEEDIT = 209,
  tkCTRTRACKBAR = 210,
  tkCTRCHART = 211,
  tkCTRRTFMEMO = 212,
  tkCTRGRID = 213,
  tkCTRLISTBOX = 214,
  tkCTRCHECKLISTBOX = 215,
  tkCTRTAB = 216,

// Built-in functions, 219 to 308: tkLADJ = 220 ... (builtin_table.h).
#define TORVAN_BUILTIN_TOKEN(key, code, completion, opcode, folded) tk##key = code,
  TORVAN_BUILTINS(TORVAN_BUILTIN_TOKEN)
#undef TORVAN_BUILTIN_TOKEN
};

// Ranges the parser and the highlighter test as a whole.
constexpr bool IsAssignmentCode(uint16_t code) noexcept {
  return code >= tkAssign && code <= tkAppendAssign;
}
constexpr bool IsListFunctionCode(uint16_t code) noexcept {
  return code >= 178 && code <= 193;
}

} // namespace torvan
