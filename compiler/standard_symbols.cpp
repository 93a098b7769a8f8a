// The standard-symbol tables: the registration family, the registration
// list (data, in key order) and the process-wide tables built from it.
#include "compiler/standard_symbols.h"
#include "runtime/control_properties.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "compiler/compile.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/live_counters.h"
#include "runtime/services.h"

// The first byte of the image this code lies in (the program, or the
// companion library in a built executable): what a Windows module
// instance handle is, and what APPINSTANCE stands for on this host. The
// linker defines it for shared objects as well as for programs.
extern "C" const char __ehdr_start;

namespace torvan {

namespace {

// ---- the registration list ---------------------------------------------

enum class TRowKind : uint8_t {
  // The kind picks the registration call in RegisterAll. Constant, SystemVariable and AccessType
  // all end in AddStandardConstant and differ by the token code in their row, while Global and
  // Params have calls of their own.
  Keyword,
  Constant,
  SystemVariable,
  AccessType,
  Property,
  StringConstant,
  Global,
  Params,
};

// Values known only when the program runs.
enum class TRowValue : uint8_t { Literal, Pi, AppInstance, ParentWindow };

// One entry of the registration list. The helpers below fill it by position, so a field moved or
// inserted here silently changes what their initialisers mean. The texts are plain pointers to
// literals and are copied when the symbol is registered.
struct TSymbolRow {
  const char* Key;
  TRowKind Kind;
  uint16_t Code;       // the token code; a property's id
  const char* Display; // the completion text; nullptr for none
  // Holds the numeric value of a constant, the number of a system variable or the ordinal of an
  // access type. RowNumber reads it when Value is Literal and ignores it otherwise.
  long double Number = 0;
  const char* Text = nullptr; // a string constant's value
  // Anything but Literal makes RowNumber work the value out while the tables are built, because
  // these values cannot all stand in a constexpr row.
  TRowValue Value = TRowValue::Literal;
};

// A keyword without a display text, such as AND, is still registered as a symbol but adds no
// completion word.
constexpr TSymbolRow Keyword(const char* key, uint16_t code, const char* display = nullptr) {
  return {key, TRowKind::Keyword, code, display};
}
// The two Constant overloads are told apart by the third argument. A plain 0 converts to long
// double but not to the scoped enum, so Constant("CRBAR", "crBAR", 0) lands here.
constexpr TSymbolRow Constant(const char* key, const char* display, long double value) {
  return {key, TRowKind::Constant, tcConstant, display, value};
}
// Number is left at 0 as a filler, since RowNumber supplies the value from the TRowValue instead.
constexpr TSymbolRow Constant(const char* key, const char* display, TRowValue value) {
  return {key, TRowKind::Constant, tcConstant, display, 0, nullptr, value};
}
// The number travels as a floating value so that system variables can share the constants' path.
// CURDIR, for instance, becomes a tcSystemVar token whose value is 2.
constexpr TSymbolRow SystemVariable(const char* key, const char* display, int number) {
  return {key, TRowKind::SystemVariable, tcSystemVar, display, static_cast<long double>(number)};
}
// Several keys may carry the same type: ATINT and ATINTEGER both give atInt32, ATBUF and ATBUFFER
// both give atBlock. Just the key has to be unique.
constexpr TSymbolRow AccessType(const char* key, const char* display, TAccessType type) {
  return {key, TRowKind::AccessType, tkAccessType, display, static_cast<long double>(type)};
}
// Code carries the property's id here, not a token code. AddStandardProperty gives the symbol the
// code tkPropertyId and stores the id as its value.
constexpr TSymbolRow Property(const char* key, const char* display, int id) {
  return {key, TRowKind::Property, static_cast<uint16_t>(id), display};
}
// The key serves as the completion text too, so CRLF is offered as "+CRLF". The value is later
// read as a zero-terminated text, so it cannot contain a zero character.
constexpr TSymbolRow StringConstant(const char* key, const char* value) {
  return {key, TRowKind::StringConstant, tcConstant, key, 0, value};
}
// This row just marks the place of GLOBAL in the key order. AddStandardGlobal takes no arguments
// and sets the word, code and value itself.
constexpr TSymbolRow Global() {
  return {"GLOBAL", TRowKind::Global, tcSimpleVar, "Global"};
}
// Like Global, a marker for the position in the list; AddStandardParams builds the whole symbol
// without reading the row.
constexpr TSymbolRow Params() {
  return {"PARAMS", TRowKind::Params, tcArray, "Params"};
}

// Every standard symbol but the built-in functions (builtin_table.h), in
// strictly ascending byte order of its key.
// Pointer-sized access (ATPOINTER, ATCALLBACK) is 8 bytes on this host.
const TSymbolRow kStandardSymbols[] = {
    Keyword("ADDR", tkADDR, "ADDR()"),
    Constant("ALBOTTOM", "alBOTTOM", 2),
    Constant("ALCLIENT", "alCLIENT", 5),
    Constant("ALLEFT", "alLEFT", 3),
    Constant("ALNONE", "alNONE", 0),
    Constant("ALRIGHT", "alRIGHT", 4),
    Constant("ALTOP", "alTOP", 1),
    Keyword("AND", tkAND),
    SystemVariable("ANGLESUNIT", "AnglesUnit", 5),
    Keyword("API", tkAPI, "API()"),
    Keyword("APPEND", tkAPPEND, "Append(,)"),
    Constant("APPINSTANCE", "AppInstance", TRowValue::AppInstance),
    Keyword("ARR", tkARR),
    Keyword("ARRADD", tkARRADD, "ArrAdd(,);"),
    Keyword("ARRCOL", tkARRCOL, "ArrCol(,)"),
    Keyword("ARRDEL", tkARRDEL, "ArrDel(,)"),
    Keyword("ARRINS", tkARRINS, "ArrIns(,,);"),
    Keyword("ARRTOFILE", tkARRTOFILE, "ArrToFile()"),
    AccessType("ATBUF", "atBUF", atBlock),
    AccessType("ATBUFFER", "atBUFFER", atBlock),
    AccessType("ATBYTE", "atBYTE", atUInt8),
    AccessType("ATCALLBACK", "atCALLBACK", atPointer),
    AccessType("ATCHAR", "atCHAR", atZString),
    AccessType("ATDWORD", "atDWORD", atUInt32),
    AccessType("ATFLOAT", "atFLOAT", atDouble),
    AccessType("ATINT", "atINT", atInt32),
    AccessType("ATINT64", "atINT64", atInt64),
    AccessType("ATINTEGER", "atINTEGER", atInt32),
    AccessType("ATPOINTER", "atPOINTER", atPointer),
    AccessType("ATSHORT", "atSHORT", atInt16),
    AccessType("ATWORD", "atWORD", atUInt16),
    Constant("AUDEG", "auDEG", 2),
    Constant("AUGRAD", "auGRAD", 3),
    Constant("AURAD", "auRAD", 1),
    Keyword("BEEP", tkBEEP, "BEEP;"),
    Keyword("BREAK", tkBREAK, "Break;"),
    Keyword("BREAKALL", tkBREAKALL, "BreakAll"),
    Constant("BSBOTH", "bsBOTH", 4),
    Constant("BSDIALOG", "bsDIALOG", 3),
    Constant("BSHIGH", "bsHIGH", 3),
    Constant("BSLOW", "bsLOW", 2),
    Constant("BSNONE", "bsNONE", 0),
    Constant("BSSINGLE", "bsSINGLE", 1),
    Constant("BSSIZEABLE", "bsSIZEABLE", 2),
    Keyword("BUF", tkBUF),
    Keyword("BUFFER", tkBUFFER, "BUFFER()"),
    Keyword("BUFFERFILL", tkBUFFERFILL, "BufferFill(,);"),
    Constant("BVLOWERED", "bvLOWERED", 1),
    Constant("BVNONE", "bvNONE", 0),
    Constant("BVRAISED", "bvRAISED", 2),
    Constant("BVSPACE", "bvSPACE", 3),
    Keyword("CALLAT", tkCALLAT, "CALLAT()"),
    Keyword("CASE", tkCASE, "case();"),
    Constant("CL3DDKSHADOW", "cl3DDkShadow", -16777195),
    Constant("CL3DLIGHT", "cl3DLight", -16777194),
    Constant("CLACTIVEBORDER", "clActiveBorder", -16777206),
    Constant("CLACTIVECAPTION", "clActiveCaption", -16777214),
    Constant("CLAPPWORKSPACE", "clAppWorkSpace", -16777204),
    Constant("CLAQUA", "clAqua", 16776960),
    Keyword("CLASS", tkCLASS, "ClASS"),
    Constant("CLBACKGROUND", "clBackground", -16777215),
    Constant("CLBLACK", "clBlack", 0),
    Constant("CLBLUE", "clBlue", 16711680),
    Constant("CLBTNFACE", "clBtnFace", -16777201),
    Constant("CLBTNHIGHLIGHT", "clBtnHighlight", -16777196),
    Constant("CLBTNSHADOW", "clBtnShadow", -16777200),
    Constant("CLBTNTEXT", "clBtnText", -16777198),
    Constant("CLCAPTIONTEXT", "clCaptionText", -16777207),
    Constant("CLCREAM", "clCream", 15793151),
    Constant("CLDEFAULT", "clDEFAULT", 536870912),
    Keyword("CLEAR", tkCLEAR, "Clear;"),
    Constant("CLFUCHSIA", "clFuchsia", 16711935),
    Constant("CLGRADIENTACTIVECAPTION", "clGradientActiveCaption", -16777189),
    Constant("CLGRADIENTINACTIVECAPTION", "clGradientInactiveCaption", -16777188),
    Constant("CLGRAY", "clGray", 8421504),
    Constant("CLGRAYTEXT", "clGrayText", -16777199),
    Constant("CLGREEN", "clGreen", 32768),
    Constant("CLHIGHLIGHT", "clHighlight", -16777203),
    Constant("CLHIGHLIGHTTEXT", "clHighlightText", -16777202),
    Constant("CLHOTLIGHT", "clHotLight", -16777190),
    Constant("CLINACTIVEBORDER", "clInactiveBorder", -16777205),
    Constant("CLINACTIVECAPTION", "clInactiveCaption", -16777213),
    Constant("CLINACTIVECAPTIONTEXT", "clInactiveCaptionText", -16777197),
    Constant("CLINFOBK", "clInfoBk", -16777192),
    Constant("CLINFOTEXT", "clInfoText", -16777193),
    Keyword("CLIPREAD", tkCLIPREAD, "ClipRead();"),
    Keyword("CLIPWRITE", tkCLIPWRITE, "ClipWrite();"),
    Constant("CLLIME", "clLime", 65280),
    Constant("CLMAROON", "clMaroon", 128),
    Constant("CLMEDGRAY", "clMedGray", 10789024),
    Constant("CLMENU", "clMenu", -16777212),
    Constant("CLMENUBAR", "clMenuBar", -16777186),
    Constant("CLMENUHIGHLIGHT", "clMenuHighlight", -16777187),
    Constant("CLMENUTEXT", "clMenuText", -16777209),
    Constant("CLMONEYGREEN", "clMoneyGreen", 12639424),
    Constant("CLNAVY", "clNavy", 8388608),
    Constant("CLNONE", "clNone", 536870911),
    Constant("CLOLIVE", "clOlive", 32896),
    Keyword("CLOSEFORM", tkCLOSEFORM, "CloseForm()"),
    Constant("CLPURPLE", "clPurple", 8388736),
    Constant("CLRED", "clRed", 255),
    Constant("CLSCROLLBAR", "clScrollBar", -16777216),
    Constant("CLSILVER", "clSilver", 12632256),
    Constant("CLSKYBLUE", "clSkyBlue", 15780518),
    Constant("CLTEAL", "clTeal", 8421376),
    Constant("CLWHITE", "clWhite", 16777215),
    Constant("CLWINDOW", "clWindow", -16777211),
    Constant("CLWINDOWFRAME", "clWindowFrame", -16777210),
    Constant("CLWINDOWTEXT", "clWindowText", -16777208),
    Constant("CLYELLOW", "clYellow", 65535),
    Keyword("CONST", tkCONST, "Const"),
    Keyword("CONTINUE", tkCONTINUE, "Continue;"),
    Keyword("COPYFILE", tkCOPYFILE, "CopyFile(,);"),
    Constant("CRBAR", "crBAR", 0),
    StringConstant("CRLF", "\r\n"),
    Constant("CRLINE", "crLINE", 1),
    Constant("CRPIE", "crPIE", 2),
    Keyword("CTRBUTTON", tkCTRBUTTON, "ctrBUTTON()"),
    Keyword("CTRCHART", tkCTRCHART, "ctrCHART()"),
    Keyword("CTRCHECKBOX", tkCTRCHECKBOX, "ctrCHECKBOX()"),
    Keyword("CTRCHECKLISTBOX", tkCTRCHECKLISTBOX, "ctrCHECKLISTBOX()"),
    Keyword("CTRCODEEDIT", tkCTRCODEEDIT, "ctrCODEEDIT()"),
    Keyword("CTRCOMBOBOX", tkCTRCOMBOBOX, "ctrCOMBOBOX()"),
    Keyword("CTREDIT", tkCTREDIT, "ctrEDIT()"),
    Keyword("CTRGRID", tkCTRGRID, "ctrGRID()"),
    Keyword("CTRGROUPBOX", tkCTRGROUPBOX, "ctrGROUPBOX()"),
    Keyword("CTRLABEL", tkCTRLABEL, "ctrLABEL()"),
    Keyword("CTRLEDIT", tkCTRLEDIT, "ctrLEDIT()"),
    Keyword("CTRLISTBOX", tkCTRLISTBOX, "ctrLISTBOX()"),
    Keyword("CTRMEMO", tkCTRMEMO, "ctrMEMO()"),
    Keyword("CTRPAGE", tkCTRPAGE, "ctrPAGE()"),
    Keyword("CTRPANEL", tkCTRPANEL, "ctrPANEL()"),
    Keyword("CTRRADIOBUTTON", tkCTRRADIOBUTTON, "ctrRADIOBUTTON()"),
    Keyword("CTRRTFMEMO", tkCTRRTFMEMO, "ctrRTFMEMO()"),
    Keyword("CTRSPLITTER", tkCTRSPLITTER, "ctrSPLITTER()"),
    Keyword("CTRTAB", tkCTRTAB, "ctrTAB()"),
    Keyword("CTRTABPAGE", tkCTRTABPAGE, "ctrTABPAGE()"),
    Keyword("CTRTRACKBAR", tkCTRTRACKBAR, "ctrTRACKBAR()"),
    SystemVariable("CURDIR", "CurDir", 2),
    Keyword("DEFAULT", tkDEFAULT, "default;"),
    Keyword("DELDIR", tkDELDIR, "DelDir();"),
    Keyword("DELETE", tkDELETE, "Delete(,,);"),
    Keyword("DELFILE", tkDELFILE, "DelFile();"),
    SystemVariable("DELIMITER", "Delimiter", 1),
    SystemVariable("DESCR", "DESCR", 3),
    Constant("E", "e", 2.71828L),
    Keyword("ELSE", tkELSE, "else"),
    Keyword("ELSEIF", tkELSEIF, "elseif();"),
    Keyword("END", tkEND, "end;"),
    Keyword("EQ", tkEQ),
    Keyword("ERROR", tkERROR, "Error()"),
    Keyword("EXECAPP", tkEXECAPP, "ExecApp();"),
    Keyword("EXIT", tkEXIT, "exit;"),
    Keyword("EXTERN", tkEXTERN, "EXTERN();"),
    Constant("FALSE", "FALSE", 0),
    Keyword("FIELDDEL", tkFIELDDEL, "FieldDel(,);"),
    Keyword("FIELDS", tkFIELDS, "FIELDS();"),
    Keyword("FILE", tkFILE, "FILE()"),
    Keyword("FILEADD", tkFILEADD, "FileAdd(,)"),
    Keyword("FILECOMPARE", tkFILECOMPARE, "FileCompare(,,,)"),
    Keyword("FILEDEL", tkFILEDEL, "FileDel(,,)"),
    Keyword("FILEINS", tkFILEINS, "FileIns(,,)"),
    Keyword("FILERECDEF", tkFILERECDEF, "FileRecDef(,)"),
    Keyword("FILESEARCH", tkFILESEARCH, "FileSearch(,)"),
    Keyword("FILETOFILE", tkFILETOFILE, "FileToFile()"),
    Keyword("FINALLY", tkFINALLY, "finally"),
    Keyword("FOLDER", tkFOLDER),
    Keyword("FOR", tkFOR, "for(,,);"),
    Keyword("FORM", tkFORM, "FORM();"),
    Keyword("FORMID", tkFORMID, "FORMID();"),
    Keyword("FORWARD", tkFORWARD, "forward;"),
    Keyword("FUNCTION", tkFUNCTION, "function"),
    Keyword("GE", tkGE),
    Keyword("GETVALUE", tkGETVALUE, "GETVALUE:"),
    Global(),
    Keyword("GR", tkGR),
    Keyword("HIDE", tkHIDE, "Hide"),
    Keyword("IF", tkIF, "if();"),
    Keyword("IN", tkIN),
    Keyword("INHERITS", tkINHERITS, "inherits"),
    Keyword("INSERT", tkINSERT, "Insert(,,);"),
    Keyword("INTERN", tkINTERN, "INTERN();"),
    Keyword("LE", tkLE),
    Constant("LPABOVE", "lpABOVE", 0),
    Constant("LPBELOW", "lpBELOW", 1),
    Constant("LPLEFT", "lpLEFT", 2),
    Constant("LPRIGHT", "lpRIGHT", 3),
    Keyword("LS", tkLS),
    Keyword("MAKEDIR", tkMAKEDIR, "MakeDir()"),
    StringConstant("MATCH", "\x01\x02\x01"),
    Keyword("MEMFILL", tkMEMFILL, "MemFill(,,);"),
    Keyword("MERGE", tkMERGE, "Merge(,,)"),
    Keyword("MOVEFILE", tkMOVEFILE, "MoveFile(,);"),
    Keyword("MOVMEM", tkMOVMEM, "MovMem(,,);"),
    Constant("MRBOTH", "mrBOTH", 2),
    Constant("MRLEFTTOP", "mrLEFTTOP", 1),
    Constant("MRRIGHTBOTTOM", "mrRIGHTBOTTOM", 0),
    Keyword("MSG", tkMSG, "Msg"),
    Keyword("NE", tkNE),
    Keyword("NORET", tkNORET, "NORET"),
    Keyword("NOT", tkNOT),
    Keyword("NSORTED", tkNSORTED, "NSorted()"),
    Keyword("OBJ", tkOBJ),
    Keyword("OBJC", tkOBJC, "OBJC();"),
    Keyword("OBJP", tkOBJP, "OBJP();"),
    Keyword("OBJV", tkOBJV, "OBJV();"),
    Constant("ONAFTERDEL", "onAfterDel", 7),
    Constant("ONAFTERINS", "onAfterIns", 8),
    Constant("ONCHANGE", "onCHANGE", 2),
    Constant("ONCLICK", "onCLICK", 1),
    Constant("ONCLOSE", "onCLOSE", 6),
    Constant("ONKEYPRESS", "OnKEYPRESS", 4),
    Constant("ONMOUSEMOVE", "onMOUSEMOVE", 3),
    Constant("ONTIMER", "onTIMER", 5),
    Constant("ONVALIDVALUE", "OnValidValue", 9),
    Keyword("OR", tkOR),
    Constant("ORHORIZONTAL", "orHORIZONTAL", 0),
    Constant("ORVERTICAL", "orVERTICAL", 1),
    Params(),
    Constant("PARENTWINDOW", "ParentWindow", TRowValue::ParentWindow),
    Constant("PI", "PI", TRowValue::Pi),
    Property("PRACTIVECTRL", "ActiveCtrl", 36),
    Property("PRACTIVEPAGE", "ActivePage", 27),
    Property("PRALIGN", "Align", 18),
    Property("PRALIGNMENT", "Alignment", 19),
    Property("PRASKFORDEL", "AskForDel", 63),
    Property("PRBEVELED", "Beveled", 28),
    Property("PRBEVELINNER", "BevelInner", 20),
    Property("PRBEVELOUTER", "BevelOuter", 21),
    Property("PRBEVELWIDTH", "BevelWidth", 22),
    Property("PRBORDER", "Border", 23),
    Property("PRBORDERWIDTH", "BorderWidth", 24),
    Property("PRCHART3D", "Chart3D", 47),
    Property("PRCHARTDATA", "ChartData", 46),
    Property("PRCHARTTYPE", "ChartType", 45),
    Property("PRCHECKED", "Checked", 14),
    Property("PRCOLCOUNT", "ColCount", 55),
    Property("PRCOLOR", "Color", 10),
    Property("PRCOLSIZING", "ColSizing", 53),
    Property("PRDEFAULTCOLW", "DefaultColW", 60),
    Property("PRDEFAULTROWH", "DefaultRowH", 59),
    Property("PRDROPCOUNT", "DropCount", 35),
    Property("PRENABLED", "Enabled", 11),
    Property("PRFIXCOL", "Fixcol", 50),
    Property("PRFIXCOLOR", "FixColor", 51),
    Property("PRFIXROW", "FixRow", 49),
    Property("PRFONTBOLD", "FontBold", 25),
    Property("PRFONTCHARSET", "FontCharSet", 29),
    Property("PRFONTCOLOR", "FontColor", 8),
    Property("PRFONTNAME", "FontName", 6),
    Property("PRFONTSIZE", "FontSize", 7),
    Property("PRFREQUENCY", "Frequency", 41),
    Property("PRHEIGHT", "Height", 4),
    Property("PRHINT", "Hint", 37),
    Property("PRHORZLINE", "HorzLine", 57),
    Keyword("PRINT", tkPRINT, "Print();"),
    Keyword("PRINTARR", tkPRINTARR, "PrintArr();"),
    Keyword("PRINTBUF", tkPRINTBUF, "PrintBuf();"),
    Keyword("PRINTF", tkPRINTF, "printf(,[]);"),
    Property("PRITEMINDEX", "ItemIndex", 34),
    Property("PRLABELPOSITION", "LabelPosition", 30),
    Property("PRLABELTEXT", "LabelText", 12),
    Property("PRLEFT", "Left", 2),
    Property("PRLEGEND", "Legend", 48),
    Property("PRLENGTH", "Length", 31),
    Property("PRLINEWIDTH", "LineWidth", 58),
    Property("PRLISTITEMS", "ListItems", 13),
    Property("PRMARKS", "Marks", 43),
    Property("PRMAX", "Max", 38),
    Property("PRMIN", "Min", 39),
    Property("PRNAME", "Name", 32),
    Property("PRNUMERIC", "Numeric", 26),
    Keyword("PROPERTY", tkPROPERTY, "property "),
    Property("PRORIENTATION", "Orientation", 40),
    Property("PRPAGEINDEX", "PageIndex", 33),
    Property("PRPOSITION", "Position", 42),
    Property("PRREADONLY", "ReadOnly", 15),
    Property("PRROWCOUNT", "RowCount", 54),
    Property("PRROWINSERTS", "RowInserts", 62),
    Property("PRROWSELECT", "RowSelect", 61),
    Property("PRROWSIZING", "RowSizing", 52),
    Property("PRSCROLLBARS", "ScrollBars", 17),
    Property("PRSLIDERSIZE", "SliderSize", 44),
    Property("PRTABINDEX", "TABINDEX", 65),
    Property("PRTABS", "TABS", 64),
    Property("PRTEXT", "Text", 9),
    Property("PRTOP", "Top", 1),
    Property("PRVERTLINE", "VertLine", 56),
    Property("PRVISIBLE", "Visible", 5),
    Property("PRWIDTH", "Width", 3),
    Property("PRWORDWRAP", "WordWrap", 16),
    Keyword("PUBLIC", tkPUBLIC, "public;"),
    StringConstant("QUOT", "'"),
    Keyword("RANDOMIZE", tkRANDOMIZE, "Randomize"),
    SystemVariable("RANDSEED", "RandSeed", 6),
    Keyword("READ", tkREAD, "Read()"),
    Keyword("READDIR", tkREADDIR, "READDir(,,,);"),
    Keyword("READFILE", tkREADFILE, "READFile()"),
    Keyword("REFIND", tkREFIND, "REFind(,,,)"),
    Keyword("RENFILE", tkRENFILE, "RenFile(,);"),
    Keyword("REPEAT", tkREPEAT, "repeat"),
    Keyword("REPLACE", tkREPLACE, "Replace(,,);"),
    Keyword("REREPLACE", tkREREPLACE, "REReplace(,,)"),
    Keyword("RESULT", tkRESULT, "RESULT"),
    Keyword("REVERSE", tkREVERSE, "REVERSE()"),
    Constant("ROALLPOS", "roALLPOS", 2),
    Constant("ROATENDONLY", "roATENDONLY", 1),
    Constant("RONOINSERTS", "roNOINSERTS", 0),
    Keyword("SELECT", tkSELECT, "select"),
    Keyword("SET", tkSET, "SET"),
    Keyword("SETARRFIELD", tkSETARRFIELD, "SetArrField(,)"),
    Keyword("SETFILESIZE", tkSETFILESIZE, "SetFileSize()"),
    Keyword("SETOUTPUT", tkSETOUTPUT, "SetOutput(,)"),
    Keyword("SETTIMER", tkSETTIMER, "SetTimer();"),
    Keyword("SETVALUE", tkSETVALUE, "SETVALUE:"),
    Keyword("SHOW", tkSHOW, "Show"),
    Keyword("SHOWFORM", tkSHOWFORM, "ShowForm()"),
    Keyword("SHOWMESSAGE", tkSHOWMESSAGE, "ShowMessage()"),
    Keyword("SORT", tkSORT, "Sort(,);"),
    Keyword("SORTED", tkSORTED, "Sorted()"),
    Keyword("SORTN", tkSORTN, "Sortn();"),
    Constant("SSBOTH", "ssBOTH", 3),
    Constant("SSHORIZONTAL", "ssHORIZONTAL", 1),
    Constant("SSNONE", "ssNONE", 0),
    Constant("SSVERTICAL", "ssVERTICAL", 2),
    StringConstant("TAB", "\t"),
    Constant("TACENTER", "taCENTER", 2),
    Constant("TALEFTJUSTIFY", "taLEFTJUSTIFY", 0),
    Constant("TARIGHTJUSTIFY", "taRIGHTJUSTIFY", 1),
    Keyword("TOPRINTER", tkTOPRINTER, "ToPrinter"),
    Constant("TRUE", "TRUE", 1),
    Keyword("TRY", tkTRY, "try"),
    Keyword("UNION", tkUNION, "UNION"),
    Keyword("UNIQUE", tkUNIQUE, "UNIQUE"),
    Keyword("UNPACK", tkUNPACK, "UnPack(,)"),
    Keyword("UNTIL", tkUNTIL, "until();"),
    Keyword("USE", tkUSE, "USE()"),
    Keyword("WAIT", tkWAIT, "Wait;"),
    Keyword("WAITQUIT", tkWAITQUIT, "WaitQuit;"),
    Keyword("WHILE", tkWHILE, "while();"),
    Keyword("WRITE", tkWRITE, "Write();"),
    Keyword("XREAD", tkXREAD, "xread();"),
    Keyword("XWRITE", tkXWRITE, "xwrite(,);"),
};

// A default value of an optional form member parameter.
struct TDefaultRow {
  // None marks an unused slot, which RegisterAll skips. That keeps "no default" distinct from a
  // default that is an integer 0.
  enum : uint8_t { None, OfText, OfInteger } Kind = None;
  const char* Text = "";
  int32_t Integer = 0;
};
// The unused Integer is filled with 0; Kind decides which of the two fields is read.
constexpr TDefaultRow DefaultText(const char* text) {
  return {TDefaultRow::OfText, text, 0};
}
// ROWPACK uses this for its first default, which RegisterAll turns into an integer value rather
// than a text.
constexpr TDefaultRow DefaultInteger(int32_t value) {
  return {TDefaultRow::OfInteger, "", value};
}

// One form member. A row without defaults is registered through AddFormMethod, which keeps just
// the number of its parameters and writes them all as 'M'. A row with another letter in ParamTypes
// therefore needs at least one default, or the letter is lost.
struct TFormMemberRow {
  const char* Key;
  const char* Display;
  // The index of the member's name in PropertyNames, a table shared with the control properties.
  // The ids here start at 68 and the properties end at 65; an id used in both lists would
  // overwrite the property's name.
  uint8_t Id;
  uint8_t Kind;
  // One letter per parameter, so "MM" stands for two and an empty text for none.
  const char* ParamTypes;
  // Filled from the first slot on. RegisterAll collects the used slots in order, so a None in
  // front of a filled slot would move the later default one position forward.
  TDefaultRow Defaults[2] = {};
};

// The form members, in strictly ascending key order; PACK and ROWPACK have
// optional parameters with defaults.
const TFormMemberRow kFormMembers[] = {
    {"CELL", "Cell(,)", 70, fmReadWrite, "MM"},
    {"CHECKED", "Checked()", 89, fmReadWrite, "M"},
    {"CLEARROW", "ClearRow();", 78, fmProcedure, "M"},
    {"CLOSEFORM", "CloseForm;", 87, fmProcedure, ""},
    {"COL", "Col", 74, fmReadWrite, ""},
    {"COLALIGN", "ColAlign()", 73, fmReadWrite, "M"},
    {"COLWIDTH", "ColWidth()", 71, fmReadWrite, "M"},
    {"COUNT", "Count", 90, fmReadOnly, ""},
    {"DELETEROW", "DeleteRow();", 77, fmProcedure, "M"},
    {"EMPTYROW", "EmptyRow()", 81, fmReadOnly, "M"},
    {"INSERTROW", "InsertRow();", 76, fmProcedure, "M"},
    {"LINE", "Line()", 68, fmReadWrite, "M"},
    {"LINESCOUNT", "LinesCount", 69, fmReadOnly, ""},
    {"MOVEROW", "MoveRow(,)", 79, fmProcedure, "MM"},
    {"PACK", "Pack", 83, fmReadWrite, "OO", {DefaultText("@"), DefaultText("")}},
    {"ROW", "Row", 75, fmReadWrite, ""},
    {"ROWHEIGHT", "RowHeight()", 72, fmReadWrite, "M"},
    {"ROWPACK", "RowPack()", 82, fmReadWrite, "MO", {DefaultInteger(0), DefaultText("")}},
    {"SELECTED", "Selected()", 91, fmReadWrite, "M"},
    {"SETOUTPUT", "SetOutput;", 86, fmProcedure, ""},
    {"SHOWFORM", "ShowForm;", 84, fmProcedure, ""},
    {"SWAPROWS", "SwapRows(,);", 80, fmProcedure, "MM"},
    {"WINHANDLE", "WinHandle", 85, fmReadOnly, ""},
};

// Completion words of the calculation sheet's commands, which have no
// symbol: the workspace resolves them.
const char* const kCalcCommandWords[] = {"Bold(,)",   "Calc(,)", "CalcNo", "Color(,)",
                                         "ITALIC(,)", "NAME",    "REL()"};

// The first character of a completion word tells its kind. The tests run from top to bottom, so
// the three named codes win over the numeric range below them.
char CompletionPrefix(uint16_t code) {
  if (code == tcConstant) return '+';
  if (code == tkPropertyId) return '1';
  if (code == tkAccessType) return '3';
  // This range is written in numbers, both ends included. If token codes are renumbered, nothing
  // ties it to the new values, so it has to be adjusted by hand.
  if (code >= 194 && code <= 217) return '2';
  return '-';
}

// Gives the value a row is registered with. It runs while the tables are built and its result is
// copied into the token, so a later change of the source does not reach the symbol.
long double RowNumber(const TSymbolRow& row) {
  switch (row.Value) {
  case TRowValue::Literal: return row.Number;
  case TRowValue::Pi: return 3.14159265358979323846264338327950288L;
  case TRowValue::AppInstance:
    // The address of the symbol is wanted, not the byte stored there. It passes through uintptr_t
    // because a pointer cannot be cast straight to a floating type.
    return static_cast<long double>(reinterpret_cast<uintptr_t>(&__ehdr_start));
  // Read once, at registration. The hook's ParentWindow has to be set before InitStandardSymbols
  // runs, or PARENTWINDOW keeps the earlier value.
  case TRowValue::ParentWindow: return static_cast<long double>(CompilerHooks().ParentWindow);
  }
  // All enumerators return above; this line gives the function a result on the path the compiler
  // still sees after the switch.
  return 0;
}

// The common start of a standard symbol's token. Class 3 is the normal case; GLOBAL and PARAMS
// change it to 2 afterwards because they refer to live values.
TToken StandardToken(std::string_view key, uint16_t code) {
  TToken t;
  t.Name = AnsiString(key);
  t.Code = code;
  t.SymbolClass = 3;
  return t;
}

// Holds the one set of tables, null until InitStandardSymbols installs it. It returns the pointer
// by reference so that the installation can assign to it, and the static inside the function
// exists from the first call, whatever the order in which other globals are initialised.
std::unique_ptr<TStandardSymbolTables>& Tables() {
  static std::unique_ptr<TStandardSymbolTables> tables;
  return tables;
}

} // namespace

// ---- form members ----------------------------------------------------------

int32_t TFormMemberTable::Find(std::string_view name) const {
  // A binary search over 1-based positions, with the name folded to upper case because the keys
  // are written that way. With the 23 members registered here, "row" probes positions 12 (LINE),
  // 18 (ROWPACK), 15 (PACK) and 16 (ROW), and returns 16.
  AnsiString key = AsciiUpperCase(name);
  int32_t low = 1, high = Count();
  while (low <= high) {
    int32_t mid = low + (high - low) / 2;
    // This compares in the same byte order that CheckOrder enforces on registration. If the two
    // orders differed, the search could miss members that are present.
    int c = Item(mid).Key.view().compare(key.view());
    if (c == 0) return mid;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  // Positions start at 1, so 0 is free to mean "not found". An empty table gets here at once,
  // since high is then 0.
  return 0;
}

// ---- registration family ---------------------------------------------------

void TStandardSymbolTables::CheckOrder(std::string_view key, const char* tableText) {
  // Keys must rise strictly, so a repeated key is refused just like a misplaced one. An empty
  // lastKey_ means that there is no key yet to compare with. The form members begin with CELL,
  // which sorts before the last symbol keys, so the comparison has to start afresh between the two
  // lists.
  if (!lastKey_.empty() && !(lastKey_.view() < key)) {
    // The caller's text ends in an opening bracket, and the key and closing bracket complete it,
    // as in "Wrong sort in Standard Symbols (ADDR)".
    std::string message = tableText;
    message += key;
    message += ')';
    throw Exception(std::move(message));
  }
  // Stored after the check, so a refused key does not become the one that later keys are measured
  // against.
  lastKey_ = AnsiString(key);
}

// Adds the text offered by completion, which is separate from the symbol itself. An empty display
// adds nothing, so operators such as AND can be compiled without being offered.
void TStandardSymbolTables::AddCompletionWord(std::string_view display, uint16_t code) {
  if (display.empty()) return;
  char prefix = CompletionPrefix(code);
  // The prefix is a single character without a terminating zero, hence the view of length 1. The
  // constant ALLEFT becomes "+alLEFT".
  CompletionWords.push_back(AnsiString(std::string_view(&prefix, 1)) + display);
}

// The order check comes first, so a refused key leaves neither a completion word nor a symbol
// behind. The other registration calls follow the same sequence.
void TStandardSymbolTables::AddStandardKeyword(std::string_view key, std::string_view display,
                                               uint16_t code) {
  CheckOrder(key, "Wrong sort in Standard Symbols (");
  AddCompletionWord(display, code);
  Symbols.Add(StandardToken(key, code));
}

void TStandardSymbolTables::AddStandardConstant(std::string_view key, std::string_view display,
                                                uint16_t code, long double value) {
  CheckOrder(key, "Wrong sort in Standard Symbols (");
  AddCompletionWord(display, code);
  TToken t = StandardToken(key, code);
  // Whole numbers are stored as floating values too: TRUE is registered as the floating value 1.
  // Code that reads an id or an ordinal from such a symbol must convert it.
  t.Value.SetFloat(value);
  Symbols.Add(t);
}

// Registers a control property as a constant with the code tkPropertyId and its id as the value,
// then records its name for the run-time. PRALIGN with id 18 gives the completion word
// "1('').Align", and its entry in PropertyNames is number 18.
void TStandardSymbolTables::AddStandardProperty(std::string_view key, std::string_view display,
                                                int32_t id, std::string_view tableName) {
  // The id is used as an index below, so it must lie from 1 to kPropTypeCount - 1. The length test
  // protects substr(2), which throws for a key shorter than two characters.
  if (id < 1 || id >= kPropTypeCount || key.size() < 2)
    throw Exception("Wrong property registration (" + std::string(key) + ")");
  // The order check happens inside this call, so a misplaced key throws before PropertyNames is
  // touched.
  AddStandardConstant(key, "('')." + std::string(display), tkPropertyId, id);
  // Without a table name of its own, a property is stored under its key less the first two
  // letters, so PRALIGN is stored as "ALIGN".
  PropertyNames[static_cast<size_t>(id)] =
      AnsiString(tableName.empty() ? key.substr(2) : tableName);
}

// The counterpart of AddStandardConstant for text values. The code and class of the token are set
// the same way, and just the type of its value differs.
void TStandardSymbolTables::AddStandardStringConst(std::string_view key, std::string_view display,
                                                   uint16_t code, std::string_view value) {
  CheckOrder(key, "Wrong sort in Standard Symbols (");
  AddCompletionWord(display, code);
  TToken t = StandardToken(key, code);
  t.Value.SetString(value);
  Symbols.Add(t);
}

// Registers a member of a form. Members go to FormMembers, not to Symbols, so FindSymbol does not
// find them; TFormMemberTable::Find does. lastDefault is the index of the last default to keep, or
// -1 for none.
void TStandardSymbolTables::AddFormMemberSymbol(std::string_view key, std::string_view display,
                                                uint8_t id, uint8_t kind, int32_t lastDefault,
                                                std::span<const TVar> defaults,
                                                std::string_view paramTypes) {
  // Both limits guard an access further down: the id indexes PropertyNames, and lastDefault + 1
  // values are copied out of the span. With an empty span, lastDefault has to be -1.
  if (id >= kPropTypeCount || lastDefault >= static_cast<int32_t>(defaults.size()))
    throw Exception("Wrong form member registration (" + std::string(key) + ")");
  CheckOrder(key, "Wrong sort in Form member symbols (");
  // The word takes the property code, so members are offered with the same "1('')." beginning as
  // control properties. CELL becomes "1('').Cell(,)".
  AddCompletionWord("('')." + std::string(display), tkPropertyId);
  TFormMember member;
  member.Key = AnsiString(key);
  member.Display = AnsiString(display);
  member.Id = id;
  member.Kind = kind;
  member.ParamTypes = AnsiString(paramTypes);
  // Copies the values from 0 to lastDefault, that is two for PACK and ROWPACK, whose lastDefault
  // is 1, and none when it is -1.
  member.Defaults.assign(defaults.begin(), defaults.begin() + (lastDefault + 1));
  // Appended at the end without sorting. The binary search in Find relies on CheckOrder having
  // accepted the key above.
  FormMembers.Append(std::move(member));
  // The member's whole key is stored; unlike a property's key, it has no two-letter beginning to
  // drop.
  PropertyNames[id] = AnsiString(key);
}

// The short form for members without defaults. It writes one 'M' per parameter, so MOVEROW with a
// count of 2 is registered with "MM".
void TStandardSymbolTables::AddFormMethod(std::string_view key, std::string_view display,
                                          uint8_t id, uint8_t kind, int32_t paramCount) {
  AddFormMemberSymbol(key, display, id, kind, -1, {},
                      std::string(static_cast<size_t>(paramCount), 'M'));
}

// GLOBAL is a name for one variable of the process rather than a value copied into the table, so
// its token holds a reference.
void TStandardSymbolTables::AddStandardGlobal() {
  CheckOrder("GLOBAL", "Wrong sort in Standard Symbols (");
  AddCompletionWord("Global", tcSimpleVar);
  TToken t = StandardToken("GLOBAL", tcSimpleVar);
  t.SymbolClass = 2;
  // The variable lives outside the program's registers, so the token gets -1 and is reached
  // through the reference in its value.
  t.Register = -1;
  // The address stays good because ProgramGlobals returns a static object. Result may be given new
  // contents, but it must not be moved to another place once the symbol is registered.
  t.Value.SetRef(&ProgramGlobals().Result);
  Symbols.Add(t);
}

// Built like GLOBAL, but as an array: the token refers to Arguments, which InitStandardSymbols
// turns into an array after the tables are in place.
void TStandardSymbolTables::AddStandardParams() {
  CheckOrder("PARAMS", "Wrong sort in Standard Symbols (");
  AddCompletionWord("Params", tcArray);
  TToken t = StandardToken("PARAMS", tcArray);
  t.SymbolClass = 2;
  t.Register = -1;
  // Just the address is taken here, so it does not matter that Arguments has not been created yet.
  t.Value.SetRef(&ProgramGlobals().Arguments);
  Symbols.Add(t);
}

namespace {

// Changes the letters a to z and leaves all other bytes alone, whatever the locale. Hashing and
// comparing both use it, so the two agree on which names are equal.
constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// FNV-1a of the name with its ASCII letters in upper case (as the symbols'
// keys are written).
uint32_t SymbolHash(std::string_view name) noexcept {
  // The product wraps around at 32 bits, which is well defined for an unsigned type and part of
  // how this hash works.
  uint32_t h = 2166136261u;
  // Each character is folded before it is mixed in, so "Print" and "PRINT" start their search at
  // the same slot. The cast keeps bytes above 127 from being extended with their sign.
  for (char c : name)
    h = (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 16777619u;
  return h;
}

} // namespace

// Builds an open-addressed hash index over Symbols. It covers the symbols present at the time of
// the call, so it has to run after the last of them is added, and again if more are added later.
void TStandardSymbolTables::IndexSymbols() {
  // The size is a power of two, which lets a mask stand in for the remainder, and at least four
  // times the number of symbols. For 400 symbols it doubles from 16 up to 2048. At most a quarter
  // of the slots are taken, so a search is sure to meet an empty one.
  size_t size = 16;
  while (size < 4 * static_cast<size_t>(Symbols.Count()))
    size *= 2;
  // Zero marks an empty slot, which works because symbol positions start at 1. Assigning also
  // wipes an index built earlier.
  index_.assign(size, 0);
  for (int32_t i = 1; i <= Symbols.Count(); ++i) {
    size_t slot = SymbolHash(Symbols.Item(i).Name.view()) & (size - 1);
    // When the slot is taken, the next ones are tried in turn, wrapping from the last to the
    // first. FindSymbol must step in exactly the same way.
    while (index_[slot] != 0)
      slot = (slot + 1) & (size - 1);
    // The position in Symbols is stored rather than a pointer, so the index does not depend on
    // where the tokens lie in memory.
    index_[slot] = i;
  }
}

// Returns the 1-based position of the symbol, or 0 when there is none, for a name in any mixture
// of ASCII letter cases.
int32_t TStandardSymbolTables::FindSymbol(std::string_view name) const noexcept {
  // Until IndexSymbols has run there are no slots, and the mask computed below would be
  // meaningless, so the table's own search answers instead.
  if (index_.empty()) return Symbols.Find(name);
  const size_t mask = index_.size() - 1;
  // The loop has no end condition of its own. It stops at a match or at an empty slot, which the
  // sizing in IndexSymbols guarantees.
  for (size_t slot = SymbolHash(name) & mask;; slot = (slot + 1) & mask) {
    const int32_t i = index_[slot];
    // An empty slot ends the search: had the name been indexed, it would have taken this slot or
    // one already passed.
    if (i == 0) return 0;
    const std::string_view key = Symbols.Item(i).Name.view();
    // Equal lengths make it valid to index both texts with the same k below. The continue still
    // moves on to the next slot.
    if (key.size() != name.size()) continue;
    size_t k = 0;
    // Just the searched name is folded, not the key. A key registered with a lower-case letter
    // would never match here.
    while (k < key.size() && key[k] == AsciiUpper(name[k]))
      ++k;
    if (k == key.size()) return i;
  }
}

// Fills all the tables in three steps: the symbols together with the built-ins, the form members,
// and last the bare completion words. The first two steps need ascending keys, which is why the
// lists are merged instead of being registered one after the other.
void TStandardSymbolTables::RegisterAll() {
  // The built-ins' keywords join the list in key order.
  std::vector<TSymbolRow> builtins = {
#define TORVAN_BUILTIN_ROW(key, code, completion, opcode, folded)                                  \
  Keyword(#key, tk##key, completion),
      TORVAN_BUILTINS(TORVAN_BUILTIN_ROW)
#undef TORVAN_BUILTIN_ROW
  };
  // The keys are compared as views because comparing the char pointers would order them by
  // address.
  const auto byKey = [](const TSymbolRow& a, const TSymbolRow& b) {
    return std::string_view(a.Key) < std::string_view(b.Key);
  };
  // The built-ins may stand in their own table in another order, so they are sorted here. The
  // symbol list is not sorted and has to be written in order.
  std::sort(builtins.begin(), builtins.end(), byKey);
  std::vector<TSymbolRow> rows;
  rows.reserve(std::size(kStandardSymbols) + builtins.size());
  // Merging needs both inputs sorted by this same comparison. A key that occurs in both lists
  // comes out twice in a row, and CheckOrder then refuses the second one.
  std::merge(std::begin(kStandardSymbols), std::end(kStandardSymbols), builtins.begin(),
             builtins.end(), std::back_inserter(rows), byKey);
  for (const TSymbolRow& row : rows) {
    // A view must not be made from a null pointer, so a missing display text becomes an empty one,
    // which AddCompletionWord skips.
    std::string_view display = row.Display ? row.Display : "";
    switch (row.Kind) {
    case TRowKind::Keyword: AddStandardKeyword(row.Key, display, row.Code); break;
    // These three kinds share one call. The row's own code keeps them apart, so a system variable
    // still becomes a tcSystemVar token and not a tcConstant one.
    case TRowKind::Constant:
    case TRowKind::SystemVariable:
    case TRowKind::AccessType:
      AddStandardConstant(row.Key, display, row.Code, RowNumber(row));
      break;
    // For this kind, row.Code is the property's id, as set by the Property helper.
    case TRowKind::Property: AddStandardProperty(row.Key, display, row.Code); break;
    case TRowKind::StringConstant:
      AddStandardStringConst(row.Key, display, row.Code, row.Text);
      break;
    case TRowKind::Global: AddStandardGlobal(); break;
    case TRowKind::Params: AddStandardParams(); break;
    }
  }
  // Must stand between the two lists, because the form members have an order of their own that
  // begins again at CELL.
  BeginFormMembers();
  for (const TFormMemberRow& row : kFormMembers) {
    // Collected anew for each row, so the defaults of one member cannot reach the next. The
    // registration copies them, and the vector may go when the row is done.
    std::vector<TVar> defaults;
    for (const TDefaultRow& d : row.Defaults) {
      if (d.Kind == TDefaultRow::OfText)
        defaults.push_back(TVar::FromString(d.Text));
      else if (d.Kind == TDefaultRow::OfInteger)
        defaults.push_back(TVar::FromInt(d.Integer));
    }
    const std::string_view types = row.ParamTypes;
    // The number of defaults decides the route. PACK and ROWPACK take the longer call, with 2 - 1
    // = 1 as the index of the last default.
    if (defaults.empty())
      AddFormMethod(row.Key, row.Display, row.Id, row.Kind, static_cast<int32_t>(types.size()));
    else
      AddFormMemberSymbol(row.Key, row.Display, row.Id, row.Kind,
                          static_cast<int32_t>(defaults.size()) - 1, defaults, types);
  }
  // These words have no symbol and no key, so they skip the order check; the code passed here just
  // selects their prefix.
  for (const char* word : kCalcCommandWords)
    AddCompletionWord(word, tkCalcCommand);
}

// ---- the process-wide tables -------------------------------------------------

TProgramGlobals& ProgramGlobals() {
  // The tokens of GLOBAL and PARAMS hold addresses inside this object, so it has to remain a
  // single object for the whole process.
  static TProgramGlobals globals;
  return globals;
}

// The connections the surrounding program supplies. Since InitStandardSymbols reads them while it
// builds the tables, they have to be filled in before that call.
TCompilerHooks& CompilerHooks() {
  static TCompilerHooks hooks;
  return hooks;
}

// Lets a caller ask whether the tables exist without running into the exception that
// StandardSymbols throws.
bool StandardSymbolsBuilt() noexcept {
  return Tables() != nullptr;
}

// The reference can be kept: once installed, the tables are not replaced, because
// InitStandardSymbols returns early when they exist.
const TStandardSymbolTables& StandardSymbols() {
  if (!Tables()) throw Exception("The standard symbols are not built");
  return *Tables();
}

// Prepares the compiler's process-wide state. A repeated call just sets the separators again and
// leaves the tables, hooks and global values as they are. If registration throws, no tables are
// installed and a later call starts over.
void InitStandardSymbols() {
  // Set on each call, ahead of the early return, so the separators are restored even when the
  // tables were built long before.
  TFormatSettings& fs = FormatSettings();
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.DateSeparator = '/';
  if (Tables()) return;

  const TCompilerHooks& hooks = CompilerHooks();
  // The hook is optional. It runs ahead of the registration, and again if an earlier attempt
  // failed and the call is repeated.
  if (hooks.InitCallbackSlots) hooks.InitCallbackSlots();
  // Built aside and installed whole: a registration that fails leaves no
  // half-filled table behind.
  auto tables = std::make_unique<TStandardSymbolTables>();
  // The index is made from the finished list, so the registration has to come first.
  tables->RegisterAll();
  tables->IndexSymbols();
  // From here on StandardSymbols answers instead of throwing. The steps below already read the
  // tables through the installed pointer.
  Tables() = std::move(tables);
  // The run-time looks a control property up by the name the compiler
  // registered for its code.
  SetPropertyNameTable(Tables()->PropertyNames);
  // EXECCODE runs other source text through the compiler.
  HostHooks().Services.RunSource = RunSourceText;

  // Both values are changed in place, after the registration took their addresses, so the
  // references in the symbols stay good.
  TProgramGlobals& globals = ProgramGlobals();
  globals.Result.Clear();
  globals.Result.SetString("");
  globals.Arguments.Clear();
  // Makes Arguments a real array, as the tcArray code of PARAMS promises. The old contents are
  // cleared first.
  TMemArr::Create(globals.Arguments, false);
  // The arguments array lives as long as the program: it must never show
  // in a run's clean-up report.
  TakeArrayCount();
}

} // namespace torvan
