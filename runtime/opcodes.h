// Opcodes of the virtual machine: one numbering shared by the executor's
// handler table, the compiler's emitter and the disassembler. An instruction
// is one handler cell followed by one cell per operand letter.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/handler_table.h"

namespace torvan {

enum TOpcode : uint16_t {
  opPUSH = 1,
  opEND = 2,
  opARRSIZE = 3,
  opCOPY = 4,
  opSETPART = 5,
  opINC = 6,
  opDEC = 7,
  opADDTO = 8,
  opSUBFROM = 9,
  opMULBY = 10,
  opDIVBY = 11,
  opAPPENDSTR = 12,
  opCLASSNEW = 13,
  opCLASSDONE = 14,
  opENTER = 15,
  opJUMPF = 16,
  opJUMP = 17,
  opFORTEST = 18,
  opRET = 19,
  opCALL = 20,
  opEXTERN = 21,
  opINTERN = 22,
  opCLASSCALL = 23,
  opFORINIT = 24,
  opFORNEXT = 25,
  opFORARRINIT = 26,
  opFORARRINITX = 27,
  opFORARRNEXT = 28,
  opFORARRNEXTX = 29,
  opJUMPT = 30,
  opPUSHREF = 31,
  opSETCHAR = 32,
  opSETPARTCHAR = 33,
  opLOADARRAY = 34,
  opLOADDIR = 35,
  opCOUNT = 36,
  opFILESIZE = 37,
  opSIZEOF = 38,
  opSAVEARRAY = 39,
  opSORTRANGE = 40,
  opSORTNUM = 41,
  opSORTEDNUM = 42,
  opSORTFUNC = 43,
  opSORTCALLBACK = 44,
  opAGGREGATE = 45,
  opNEWARRAY = 46,
  opFINDSUB = 47,
  opBREAK = 48,
  opINSERT = 49,
  opADDVAL = 50,
  opDELETE = 51,
  opINSERTARR = 52,
  opADDARR = 53,
  opTOCLIPBOARD = 54,
  opFROMCLIPBOARD = 55,
  opJOIN = 56,
  opSPLIT = 57,
  opPRINTARRAY = 58,
  opREGEXALL = 59,
  opCREATEOBJECT = 60,
  opAUTOGET = 61,
  opBUFDEFINE = 62,
  opADDR = 63,
  opINTERSECT = 64,
  opUNION = 65,
  opEXCEPT = 66,
  opCONCATARR = 67,
  opSHARE = 68,
  opUNIQUE = 69,
  opREVERSE = 70,
  opFILEOPEN = 71,
  opFILETYPE = 72,
  opMERGE = 73,
  opAPPDIR = 74,
  opFORMCREATE = 75,
  opFORMFIND = 76,
  opFILEEXTEND = 77,
  opFILEINSERT = 78,
  opFILEDELETE = 79,
  opCOPYRAW = 80,
  opRESTORE = 81,
  opREGEXREPLN = 82,
  opREGEXREPL = 83,
  opFORTEST1 = 84,
  opFORNEXT1 = 85,
  opFORINIT1 = 86,
  opARGSHARE = 87,
  opARGAUTO = 88,
  opARGBUFFER = 89,
  opSEQ = 90,
  opSNE = 91,
  opSGE = 92,
  opSLE = 93,
  opSGT = 94,
  opSLT = 95,
  opARRLEFT = 96,
  opARRMID = 97,
  opARRRIGHT = 98,
  opCONTAINS = 99,
  opADDELEMS = 100,
  opSORTEDMERGE = 101,
  opSORTEDINSERT = 102,
  opSEARCH = 103,
  opFILECOPY = 104,
  opADDARRX = 105,
  opFILEREAD = 106,
  opFILEWRITE = 107,
  opPUSHARRAY = 108,
  opPUSHAUTO = 109,
  opFILEFIND = 110,
  opFILECOMPARE = 111,
  opFINDSUBALL = 112,
  opNOW = 113,
  opFORMSHOW = 115,
  opFORMCLOSE = 116,
  opSHOWMAIN = 117,
  opFORMOUTPUT = 118,
  opRGB = 119,
  opTOUTF8 = 120,
  opFROMUTF8 = 121,
  opISNUMBER = 122,
  opOPENDIALOG = 123,
  opLOADINT = 124,
  opASSIGNNEW = 125,
  opFILLREF = 126,
  opFILLADDR = 127,
  opPUSHBUFFER = 128,
  opHANDLE = 129,
  opCALLBACK = 130,
  opAUTOFROMPTR = 131,
  opPUSHFUNC = 132,
  opCALLFUNC = 133,
  opSAVEDIALOG = 134,
  opDIRDIALOG = 135,
  opSETDEFFIELD = 136,
  opDEFFIELD = 137,
  opSETREF2 = 138,
  opSETREFINDEX = 139,
  opSETREFNAME = 140,
  opSETREFCTRL = 141,
  opFORMTIMER = 142,
  opENDWAIT = 143,
  opMAKECOLOURED = 144,
  opFIELDINDEX = 145,
  opDELFIELDS = 146,
  opGOSUB = 147,
  opFILESTR = 148,
  opPUSHAUTOARG = 149,
  opSETCTRLVALUE = 150,
  opNEWARRAYN = 151,
  opADD = 152,
  opMOD = 153,
  opSUB = 154,
  opMUL = 155,
  opDIV = 156,
  opCONCAT = 157,
  opEQ = 158,
  opLT = 159,
  opGT = 160,
  opLE = 161,
  opGE = 162,
  opNE = 163,
  opPOWER = 164,
  opXOR = 165,
  opSHL = 166,
  opSHR = 167,
  opAND = 168,
  opOR = 169,
  opADDPCT = 170,
  opSUBPCT = 171,
  opWAIT = 174,
  opPRINTOUT = 175,
  opTODAY = 176,
  opRESULT = 177,
  opPRINT = 178,
  opCLEAROUTPUT = 179,
  opAPPENDTOP = 180,
  opFORMATVALUE = 181,
  opLEAVE = 182,
  opBEEP = 183,
  opSUMN = 184,
  opMINN = 185,
  opMAXN = 186,
  opAVGN = 187,
  opGETRESULT = 188,
  opHOST = 189,
  opHOST190 = 190,
  opHOST191 = 191,
  opHOST192 = 192,
  opHOST193 = 193,
  opHOST194 = 194,
  opLEN = 195,
  opMID = 196,
  opFROM = 197,
  opPOS = 198,
  opUPPER = 199,
  opLOWER = 200,
  opCHR = 201,
  opASC = 202,
  opCHARAT = 203,
  opSORTEDCOPY = 204,
  opRECCOUNT = 205,
  opROUND = 206,
  opAPPENDFILE = 207,
  opDELSTR = 208,
  opINSSTR = 209,
  opFILESETSIZE = 210,
  opPAD = 211,
  opTRIM = 212,
  opTRIMLEFT = 213,
  opTRIMRIGHT = 214,
  opREPLACE = 215,
  opRENAME = 216,
  opRMDIR = 217,
  opFILEOP = 218,
  opENCODEDATE = 219,
  opGETPART = 220,
  opSYSTEM = 221,
  opPARTCOUNT = 222,
  opRAISE = 223,
  opSEARCHCB = 224,
  opRUNCODE = 225,
  opSTRTODATE = 226,
  opSAVE = 227,
  opNOP = 228,
  opRUNAPP = 229,
  opBUFSIZE = 230,
  opMOVEMEM = 231,
  opFORMATARR = 232,
  opPRINTFMT = 233,
  opPRINTFMTTO = 234,
  opEVAL = 235,
  opJUMPMODE = 236,
  opFIELDNAMES = 237,
  opSETREFFIELD = 238,
  opTRYNUMBER = 239,
  opCONFIRM = 240,
  opMESSAGE = 241,
  opFIELDORDEFAULT = 242,
  opLOOP = 243,
  opRANDG = 245,
  opRANDRANGE = 246,
  opRANDOMIZE = 247,
  opPUSHADDR = 248,
  opNEEDARRAY = 249,
  opOBJSIZE = 250,
  opREFCOUNT = 251,
  opDUMP = 252,
  opBUFINIT = 253,
  opDLLCALL = 254,
  opDLLCALL0 = 255,
  opNOT = 256,
  opSIN = 257,
  opSINH = 258,
  opTAN = 259,
  opTANH = 260,
  opARCTAN = 261,
  opARCSIN = 262,
  opARCCOS = 263,
  opSQRT = 264,
  opLOGN = 265,
  opLN = 266,
  opABS = 267,
  opINT = 268,
  opFRAC = 269,
  opCOS = 270,
  opCOSH = 271,
  opNEG = 272,
  opBITNOT = 273,
  opDATETOSTR = 274,
  opMONTH = 275,
  opDAY = 276,
  opYEAR = 277,
  opWEEKDAY = 278,
  // The executor's own instructions past the specified range: a comparison
  // fused with the conditional jump that tests it (a, b, target): execution
  // goes on when the relation holds and jumps to the target when it fails.
  opIFEQ = 279,
  opIFLT = 280,
  opIFGT = 281,
  opIFLE = 282,
  opIFGE = 283,
  opIFNE = 284,
  // d, v, unused: d := d & v for a plain variable d, appending in place
  // (the compiler's form of that assignment's opCONCAT and opCOPY).
  opAPPENDTO = 285,
  // A comparison fused with the jump that follows it when it holds (an OR's
  // opJUMPT): a, b, target; execution jumps when the relation holds.
  opJUMPEQ = 286,
  opJUMPLT = 287,
  opJUMPGT = 288,
  opJUMPLE = 289,
  opJUMPGE = 290,
  opJUMPNE = 291,
  // Arithmetic whose result is pushed at once (an argument): a, b, t;
  // t := a + b (or a - b) as opADD (opSUB) computes it, then t is pushed
  // as opPUSH pushes it.
  opADDPUSH = 292,
  opSUBPUSH = 293,
  // The end of a function: opLEAVE's three operands, then opRET's.
  opLEAVERET = 294,
  // A whole arithmetic expression in one instruction: program, length.
  // The expression's own instructions (opADD, opSUB, opMUL, opDIV, opMOD)
  // follow it, `length` cells in all; the program word says, for each of
  // them in turn, its operation and which of its operands is the value an
  // earlier one of them computed. The handler evaluates the expression with
  // its intermediates in registers, reading each leaf (a variable, local,
  // constant or element read) from the instructions' own operand cells,
  // stores the last instruction's result and goes past them; when a leaf
  // is not a plain number, the result cell is not plain, or any step would
  // fault or leave the finite range, it has written nothing and the
  // instructions themselves run instead, from the first.
  opCALC = 295,
};

// Every opcode number, for tables built by the preprocessor.
#define TORVAN_OPCODE_NUMBERS(X)                                                                                                  \
  X(1)                                                                                                                            \
  X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18)                                   \
      X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33)                                   \
          X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47)                                     \
              X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61)                                 \
                  X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(70) X(71) X(72) X(73) X(74)                                   \
                      X(75) X(76) X(77) X(78) X(79) X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(                                  \
                          87) X(88) X(89) X(90) X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98)                                   \
                          X(99) X(100) X(101) X(102) X(103) X(104) X(105) X(106) X(107) X(108) X(                                 \
                              109) X(110) X(111) X(112) X(113) X(114) X(115) X(116) X(117) X(118)                                 \
                              X(119) X(120) X(121) X(122) X(123) X(124) X(125) X(126) X(127) X(                                   \
                                  128) X(129) X(130) X(131) X(132) X(133) X(134) X(135) X(136) X(137) X(138) X(139) X(140)        \
                                  X(141) X(142) X(143) X(                                                                         \
                                      144) X(145) X(146) X(147) X(148)                                                            \
                                      X(149) X(150) X(151) X(                                                                     \
                                          152) X(153) X(154) X(155) X(156)                                                        \
                                          X(157) X(158) X(159) X(                                                                 \
                                              160) X(161) X(162) X(163) X(164)                                                    \
                                              X(165) X(166) X(167) X(                                                             \
                                                  168) X(169) X(170) X(171) X(172)                                                \
                                                  X(173) X(174) X(175) X(                                                         \
                                                      176) X(177) X(178) X(179) X(180)                                            \
                                                      X(181) X(182) X(183) X(                                                     \
                                                          184) X(185) X(186) X(187) X(188)                                        \
                                                          X(189) X(190) X(191) X(                                                 \
                                                              192) X(193) X(194) X(195) X(196)                                    \
                                                              X(197) X(198) X(199) X(                                             \
                                                                  200) X(201) X(202) X(203) X(204)                                \
                                                                  X(205) X(206) X(207) X(                                         \
                                                                      208) X(209) X(210) X(211) X(212)                            \
                                                                      X(213) X(214) X(215) X(                                     \
                                                                          216) X(217) X(218) X(219) X(220)                        \
                                                                          X(221) X(222) X(223) X(                                 \
                                                                              224) X(225) X(226) X(227) X(228)                    \
                                                                              X(229) X(230) X(231) X(                             \
                                                                                  232) X(233) X(234) X(235) X(236)                \
                                                                                  X(237) X(238) X(239) X(                         \
                                                                                      240) X(241) X(242) X(243) X(244)            \
                                                                                      X(245) X(246) X(247) X(                     \
                                                                                          248) X(249) X(250) X(251) X(252)        \
                                                                                          X(253) X(254) X(255) X(                 \
                                                                                              256) X(257) X(258) X(259) X(260)    \
                                                                                              X(261) X(262) X(263) X(             \
                                                                                                  264) X(265) X(266) X(267)       \
                                                                                                  X(268) X(269) X(270) X(         \
                                                                                                      271) X(272) X(273) X(274)   \
                                                                                                      X(275) X(276) X(277) X(     \
                                                                                                          278) X(279) X(280)      \
                                                                                                          X(281) X(282) X(        \
                                                                                                              283) X(284) X(285)  \
                                                                                                              X(286) X(287) X(    \
                                                                                                                  288) X(289)     \
                                                                                                                  X(290) X(       \
                                                                                                                      291) X(292) \
                                                                                                                      X(293) X(   \
                                                                                                                          294)    \
                                                                                                                          X(295)

struct TOpcodeInfo {
  const char* Name;     // empty for the numbers that are never used
  const char* Operands; // one letter per operand cell: v d r n w L
};

const TOpcodeInfo& OpcodeInfo(int opcode) noexcept;
// The opcode of a name (the first of the numbers that share one); 0 when none.
int OpcodeByName(std::string_view name) noexcept;
inline int OperandCount(int opcode) noexcept {
  return static_cast<int>(std::string_view(OpcodeInfo(opcode).Operands).size());
}

} // namespace torvan
