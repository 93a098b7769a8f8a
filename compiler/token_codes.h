// TTokenCode: the 16-bit token code that ties the compiler together. The
// lexer hands it out, the standard-symbol table maps every keyword to it,
// symbol tables store it and the highlighter colours by it. The numbers are
// shared with the run-time (operand kinds, control types), so they never
// change.
#pragma once

#include <cstdint>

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
  tkLADJ = 220,
  tkRADJ = 221,
  tkCADJ = 222,
  tkTRIM = 223,
  tkLTRIM = 224,
  tkRTRIM = 225,
  tkTIME = 226,
  tkSQRT = 227,
  tkCOS = 228,
  tkCOSH = 229,
  tkSIN = 230,
  tkSINH = 231,
  tkTAN = 232,
  tkTANH = 233,
  tkARCTAN = 234,
  tkLOG = 235,
  tkLN = 236,
  tkLEN = 238,
  tkFIND = 239,
  tkMIN = 240,
  tkMAX = 241,
  tkABS = 242,
  tkINT = 243,
  tkFRAC = 244,
  tkSUM = 245,
  tkAVRG = 246,
  tkCOUNT = 247,
  tkARCSIN = 248,
  tkARCCOS = 249,
  tkREF = 250,
  tkQIF = 251,
  tkUPCASE = 252,
  tkLOCASE = 253,
  tkMID = 254,
  tkSTR = 255,
  tkCHR = 256,
  tkASC = 257,
  tkSIZE = 258,
  tkFILERECS = 259,
  tkROUND = 260,
  tkSEARCH = 261,
  tkDATE = 263,
  tkDATESTR = 264,
  tkSTRDATE = 265,
  tkMONTH = 266,
  tkDAY = 267,
  tkYEAR = 268,
  tkWEEKDAY = 269,
  tkGETFILE = 270,
  tkGETPATH = 271,
  tkEXEPATH = 272,
  tkFILEEXISTS = 273,
  tkPACK = 274,
  tkLEFT = 275,
  tkRIGHT = 276,
  tkPARTSCOUNT = 277,
  tkBINSEARCH = 279,
  tkARRBINADD = 280,
  tkFORMDEF = 281,
  tkRGB = 282,
  tkEXECCODE = 283,
  tkGETANSI = 284,
  tkGETUTF8 = 285,
  tkISNUMERIC = 286,
  tkSELECTFILE = 287,
  tkBUFDEF = 288,
  tkCALLBACK = 289,
  tkAPICALL = 290,
  tkGETWINHANDLE = 291,
  tkDIREXISTS = 292,
  tkSTRF = 293,
  tkRANDG = 294,
  tkRANDOM = 295,
  tkGETSAVEFILE = 296,
  tkSELECTDIR = 297,
  tkVCS = 299,
  tkTODAY = 300,
  tkFIELDEXISTS = 301,
  tkVALIDDATE = 302,
  tkCONFIRM = 303,
  tkFLDV = 304,
  tkFILECOPYSTR = 305,
};

// Ranges the parser and the highlighter test as a whole.
constexpr bool IsAssignmentCode(uint16_t code) noexcept {
  return code >= tkAssign && code <= tkAppendAssign;
}
constexpr bool IsBuiltinCode(uint16_t code) noexcept {
  return code >= 219 && code <= 308;
}
constexpr bool IsListFunctionCode(uint16_t code) noexcept {
  return code >= 178 && code <= 193;
}
// Control types carry the run-time's control type codes.
constexpr bool IsControlTypeCode(uint16_t code) noexcept {
  return code >= 195 && code <= 216;
}

} // namespace torvan
