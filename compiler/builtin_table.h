// The built-in functions of the script language, one row each, in code
// order: the keyword (tk + keyword names its token code), the token code
// (219 to 308; the numbers never change), the completion text the code editor offers, and for
// a built-in of one argument compiled to one instruction the opcode it
// emits and whether a constant argument is evaluated at compile time (0
// and false for a built-in that CompileBuiltinFunction compiles by a case
// of its own).
//
// The token codes (token_codes.h), the built-ins' standard symbols and
// completion words (standard_symbols.cpp) and the one-argument built-ins'
// code (builtins.cpp) are made from these rows. Adding a built-in takes:
//   1. its row here, at a free code;
//   2. unless the row names its opcode, its case in CompileBuiltinFunction
//      (builtins.cpp);
//   3. its help page help/keywords/NAME.md ("keywords:" line and all) and
//      its line in help/language/keywords.md.
// The tests that pin every keyword with its number (standard_symbols_test)
// and run each keyword's form (keyword_forms_test) then want its entry.
#pragma once

// X(keyword, code, completion text, opcode, folded)
// clang-format off
#define TORVAN_BUILTINS(X) \
  X(LADJ,         220, "LAdj(,)",         0,           false) \
  X(RADJ,         221, "RAdj(,);",        0,           false) \
  X(CADJ,         222, "CAdj(,)",         0,           false) \
  X(TRIM,         223, "Trim();",         0,           false) \
  X(LTRIM,        224, "LTrim();",        0,           false) \
  X(RTRIM,        225, "RTrim();",        0,           false) \
  X(TIME,         226, "Time",            0,           false) \
  X(SQRT,         227, "SQRT()",          opSQRT,      true)  \
  X(COS,          228, "COS()",           opCOS,       false) \
  X(COSH,         229, "COSH()",          opCOSH,      false) \
  X(SIN,          230, "SIN()",           opSIN,       false) \
  X(SINH,         231, "SINH()",          opSINH,      false) \
  X(TAN,          232, "TAN()",           opTAN,       false) \
  X(TANH,         233, "TANH()",          opTANH,      false) \
  X(ARCTAN,       234, "ARCTAN()",        opARCTAN,    false) \
  X(LOG,          235, "LOG()",           0,           false) \
  X(LN,           236, "LN()",            opLN,        true)  \
  X(LEN,          238, "Len()",           opLEN,       false) \
  X(FIND,         239, "Find(,)",         0,           false) \
  X(MIN,          240, "min()",           0,           false) \
  X(MAX,          241, "max()",           0,           false) \
  X(ABS,          242, "ABS()",           opABS,       true)  \
  X(INT,          243, "int()",           opINT,       true)  \
  X(FRAC,         244, "FRAC()",          opFRAC,      true)  \
  X(SUM,          245, "SUM()",           0,           false) \
  X(AVRG,         246, "AVRG()",          0,           false) \
  X(COUNT,        247, "Count()",         0,           false) \
  X(ARCSIN,       248, "ARCSIN()",        opARCSIN,    false) \
  X(ARCCOS,       249, "ARCCOS()",        opARCCOS,    false) \
  X(REF,          250, "REF",             0,           false) \
  X(QIF,          251, "QIf(,,)",         0,           false) \
  X(UPCASE,       252, "UpCase();",       opUPPER,     false) \
  X(LOCASE,       253, "LoCase()",        opLOWER,     false) \
  X(MID,          254, "Mid(,,)",         0,           false) \
  X(STR,          255, "STR()",           0,           false) \
  X(CHR,          256, "chr()",           opCHR,       true)  \
  X(ASC,          257, "ASC()",           opASC,       true)  \
  X(SIZE,         258, "SIZE()",          0,           false) \
  X(FILERECS,     259, "FileRecs()",      0,           false) \
  X(ROUND,        260, "Round(,)",        0,           false) \
  X(SEARCH,       261, "Search(,);",      0,           false) \
  X(DATE,         263, "Date(,,);",       0,           false) \
  X(DATESTR,      264, "DateStr()",       opDATETOSTR, false) \
  X(STRDATE,      265, "StrDate(,)",      opSTRTODATE, false) \
  X(MONTH,        266, "Month()",         opMONTH,     false) \
  X(DAY,          267, "Day()",           opDAY,       false) \
  X(YEAR,         268, "Year();",         opYEAR,      false) \
  X(WEEKDAY,      269, "WeekDay();",      opWEEKDAY,   false) \
  X(GETFILE,      270, "GetFile()",       0,           false) \
  X(GETPATH,      271, "GetPath()",       0,           false) \
  X(EXEPATH,      272, "ExePath",         0,           false) \
  X(FILEEXISTS,   273, "FileExists()",    0,           false) \
  X(PACK,         274, "Pack()",          0,           false) \
  X(LEFT,         275, "Left()",          0,           false) \
  X(RIGHT,        276, "Right()",         0,           false) \
  X(PARTSCOUNT,   277, "PartsCount()",    0,           false) \
  X(BINSEARCH,    279, "BinSearch()",     0,           false) \
  X(ARRBINADD,    280, "ArrBinAdd(,)",    0,           false) \
  X(FORMDEF,      281, "FormDef()",       0,           false) \
  X(RGB,          282, "RGB(,,)",         0,           false) \
  X(EXECCODE,     283, "ExecCode(,)",     0,           false) \
  X(GETANSI,      284, "GetANSI()",       opFROMUTF8,  false) \
  X(GETUTF8,      285, "GetUTF8()",       opTOUTF8,    false) \
  X(ISNUMERIC,    286, "IsNumeric()",     opISNUMBER,  false) \
  X(SELECTFILE,   287, "SelectFile(,)",   0,           false) \
  X(BUFDEF,       288, "BUFDef()",        0,           false) \
  X(CALLBACK,     289, "CallBack(,)",     0,           false) \
  X(APICALL,      290, "APICall",         0,           false) \
  X(GETWINHANDLE, 291, "GetWinHandle(,)", 0,           false) \
  X(DIREXISTS,    292, "DirExists()",     0,           false) \
  X(STRF,         293, "strf(,[])",       0,           false) \
  X(RANDG,        294, "Randg(,)",        0,           false) \
  X(RANDOM,       295, "Random",          0,           false) \
  X(GETSAVEFILE,  296, "GetSaveFile(,)",  0,           false) \
  X(SELECTDIR,    297, "SelectDir()",     opDIRDIALOG, false) \
  X(VCS,          299, "VCS(,,)",         0,           false) \
  X(TODAY,        300, "Today",           0,           false) \
  X(FIELDEXISTS,  301, "FieldExists(,)",  0,           false) \
  X(VALIDDATE,    302, "ValidDate(,)",    0,           false) \
  X(CONFIRM,      303, "Confirm()",       opCONFIRM,   false) \
  X(FLDV,         304, "fldv(,)",         0,           false) \
  X(FILECOPYSTR,  305, "FileCopyStr(,,)", 0,           false)
// clang-format on
