// Every statement keyword, block word, list function and built-in function
// of the language, each in a typical form of its use, compiled and run: the
// table says what each form does today (runs to a result, fails at run
// time with a message, or is refused by the compiler with a message). A
// form that is built later flips its entry. No form may crash the run-time
// or reach an opcode the virtual machine has no handler for.
//
// Each form runs in a child process, so that a crash or a hang is reported
// as the form's own failure instead of ending the whole test run, and in an
// empty folder of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "runtime/codes.h"
#include "runtime/opcodes.h"

using namespace torvan;

namespace {

// The underlying type is char because the value travels as one byte: RunForm's child puts it at
// the front of its report, and the parent casts that byte back. The three letters must therefore
// stay distinct. A new outcome needs its own letter and a case in OutcomeName, or it shows up as
// "?" in failure messages.
enum class TOutcome : char {
  Runs = 'R',     // compiles and runs to the result text
  RunError = 'E', // compiles; the run fails with the text
  Refused = 'C',  // the compiler refuses it with the text
};

// One row of the table. Several rows may share a Key, as the two SORT rows do, when a keyword has
// more than one typical form. The row order carries no meaning, since the rows run in separate
// processes and folders.
struct TForm {
  // Compared byte for byte with the symbol's Name in the standard table, so it is written in
  // capitals even where Source spells the word in mixed case.
  const char* Key; // the standard symbol the form shows
  const char* Source;
  TOutcome Outcome;
  const char* Text;
};

// Short names for the enumerators, since a scoped enum would otherwise need its full qualification
// in each row of the table.
constexpr TOutcome Runs = TOutcome::Runs;
constexpr TOutcome RunError = TOutcome::RunError;
constexpr TOutcome Refused = TOutcome::Refused;

// The FILE, FORM, BUFFER and automation forms declare their variable the
// way a script does, so that they flip as a whole once their kind exists.
const TForm kForms[] = {
    // ---- statements and statement-level procedures ----
    {"WHILE", "i := 0; while(i < 3); i++; end; i", Runs, "3"},
    {"REPEAT", "i := 0; repeat i++; until(i >= 2); i", Runs, "2"},
    {"SET", "SET a := [1, 2]; a(2)", Runs, "2"},
    {"MSG", "MSG('a', 1); DESCR", Runs, "a1"},
    {"FUNCTION", "function f(x); x * 2; end; f(21)", Runs, "42"},
    {"PROPERTY", "v := 0; property p; getvalue: v; setvalue: v := result; end; p := 4; p", Runs,
     "4"},
    {"IF", "if(1 < 2); x := 'y'; else x := 'n'; end; x", Runs, "y"},
    {"DELETE", "s := 'abc'; Delete(s, 1, 1); s", Runs, "bc"},
    {"INSERT", "s := 'ac'; Insert('b', s, 2); s", Runs, "abc"},
    {"FOR", "s := 0; for(i, 1, 3); s += i; end; s", Runs, "6"},
    {"PRINT", "Print('x')", Runs, ""},
    {"SORT", "SET a := ['b', 'a']; Sort(a); a(1)", Runs, "a"},
    {"SORT", "SET a := ['b', 'a']; SET c := Sort(a); c(1) & a(1)", Runs, "ab"},
    {"SORTN", "SET a := [10, 9]; Sortn(a); a(1)", Runs, "9"},
    {"ARRDEL", "SET a := [1, 2]; ArrDel(a, 1); a(1)", Runs, "2"},
    {"WRITE", "SET a := [1, 2]; Write('forms.txt', a); SET r := Read('forms.txt'); r(2)", Runs,
     "2"},
    {"APPEND",
     "Append('forms.txt', [1]); Append('forms.txt', [2]); SET r := Read('forms.txt'); r(2)", Runs,
     "2"},
    {"SELECT", "x := 2; select case(x = 1); y := 'a'; case(x = 2); y := 'b'; end; y", Runs, "b"},
    {"CLEAR", "Clear", Runs, ""},
    {"ARRINS", "SET a := [1, 3]; ArrIns(a, 2, 2); a(2)", Runs, "2"},
    {"ARRADD", "SET a := [1]; ArrAdd(a, 2); a(2)", Runs, "2"},
    {"DELFILE", "Append('forms.txt', [1]); DelFile('forms.txt'); FileExists('forms.txt')", Runs,
     "0"},
    {"DELDIR", "MakeDir('forms'); DelDir('forms'); DirExists('forms')", Runs, "0"},
    {"RENFILE",
     "Append('forms.txt', [1]); RenFile('forms.txt', 'forms2.txt'); FileExists('forms2.txt')", Runs,
     "1"},
    {"REPLACE", "s := 'abc'; Replace(s, 'b', 'x'); s", Runs, "axc"},
    {"CLIPWRITE", "SET a := [1]; ClipWrite(a)", Runs, ""},
    {"MAKEDIR", "MakeDir('forms\\a'); DirExists('forms/a')", Runs, "1"},
    {"COPYFILE",
     "Append('forms.txt', [1]); CopyFile('forms.txt', 'forms2.txt'); FileExists('forms2.txt')",
     Runs, "1"},
    {"MOVEFILE",
     "Append('forms.txt', [1]); MoveFile('forms.txt', 'forms2.txt'); FileExists('forms.txt')", Runs,
     "0"},
    {"PRINTARR", "SET a := [1]; PrintArr(a)", Runs, ""},
    {"PRINTF", "printf('%s', [1])", Runs, ""},
    {"REREPLACE", "s := 'abc'; REReplace(s, 'b', 'x'); s", Runs, "axc"},
    {"FILERECDEF",
     "SET f := FILE('forms.bin', 0, 8); f(1, atINT) := 5; FileRecDef(f, 4, atINT); f(1)", Runs,
     "5"},
    {"FILEADD", "SET f := FILE('forms.bin', 0, 1); FileAdd(f, 2); SIZE(f)", Runs, "3"},
    {"FILEDEL", "SET f := FILE('forms.bin', 0, 3); f(2) := 7; FileDel(f, 0, 1); SIZE(f) & f(1)",
     Runs, "27"},
    {"FILEINS", "SET f := FILE('forms.bin', 0, 2); f(0) := 7; FileIns(f, 0, 1); SIZE(f) & f(1)",
     Runs, "37"},
    {"ERROR", "Error('bad ', 1)", RunError, "(RT) bad 1 - Line 1"},
    {"EXTERN", "EXTERN(a); a", Refused, "External parameters not permited"},
    {"INTERN", "INTERN(ARR a); 1", Runs, "1"},
    {"FILETOFILE",
     "SET f := FILE('a.bin', 0, 2); f(1) := 9; SET g := FILE('b.bin', 0, 2); FileToFile(f, g); "
     "g(1)",
     Runs, "9"},
    {"ARRTOFILE", "SET f := FILE('forms.bin', 0, 2); ArrToFile([1, 2], f); f(1)", Runs, "2"},
    {"SHOWFORM", "SET f := FORM; ShowForm(f)", RunError,
     "(RT) Form variable not initialized - Line 1"},
    {"CLOSEFORM", "SET f := FORM; CloseForm(f)", RunError,
     "(RT) Form variable not initialized - Line 1"},
    {"SHOW", "Show; 1", Runs, "1"},
    {"HIDE", "Hide; 1", Runs, "1"},
    {"SETOUTPUT", "SET f := FORM; SetOutput(f, 'Memo1')", RunError,
     "(RT) Form variable not initialized - Line 1"},
    {"CONST", "Const c = 5; c", Runs, "5"},
    {"EXECAPP", "ExecApp('true', 1, []); 1", Runs, "1"},
    {"BUFFERFILL", "SET b := BUFDEF(s: atCHAR[3]); BufferFill(b, 66, 2); b.s", Runs, "BB"},
    {"MEMFILL", "SET b := BUFDEF(a: atBYTE); MemFill(&b, 1, 7); b.a", Runs, "7"},
    {"PUBLIC", "public(x); 1", Refused,
     "PUBLIC constants/variables can be declared only in Classes"},
    {"NORET", "x := 1; 5; NORET x + 1", Runs, "5"},
    {"SETFILESIZE", "SET f := FILE('forms.bin', 0, 1); SetFileSize(f, 5); SIZE(f)", Runs, "5"},
    {"MOVMEM", "SET a := BUFDEF(v: atINT) = [5]; SET b := BUFDEF(v: atINT); MovMem(&a, &b, 4); b.v",
     Runs, "5"},
    {"RANDOMIZE", "Randomize; 1", Runs, "1"},
    {"SETARRFIELD", "SET a := []; s.v := 3; ArrAdd(a, s); SetArrField(a, 'v'); SUM(a)", Runs, "3"},
    {"XWRITE", "SET a := [1, [2]]; xwrite('forms.xml', a); SET r := xread('forms.xml'); r(2)(1)",
     Runs, "2"},
    {"SETTIMER", "SET f := FORM; SetTimer(f, 10)", RunError,
     "(RT) Form variable not initialized - Line 1"},
    {"WAIT", "Wait; 1", Runs, "1"},
    {"WAITQUIT", "WaitQuit; 1", Runs, "1"},
    {"TOPRINTER", "ToPrinter; 1", Runs, "1"},
    {"SHOWMESSAGE", "ShowMessage('hi', 1); 1", Runs, "1"},
    {"PRINTBUF", "SET b := BUFFER; PrintBuf(b)", RunError,
     "(RT) Uninitialized Buffer variable (b) - Line 1"},
    {"FIELDDEL", "s.a := 1; s.b := 2; FieldDel(s, ['a']); SET r := FIELDS(s); SIZE(r) & r(1)", Runs,
     "1B"},

    // ---- block words, declarations and special forms ----
    {"END", "if(1); x := 1; end; x", Runs, "1"},
    {"ELSE", "if(0); x := 1; else x := 2; end; x", Runs, "2"},
    {"ELSEIF", "if(0); x := 1; elseif(1); x := 3; end; x", Runs, "3"},
    {"BREAK", "for(i, 1, 5); if(i = 2); break; end; end; i", Runs, "2"},
    {"BREAKALL", "for(i, 1, 3); for(j, 1, 3); breakall; end; end; i & j", Runs, "11"},
    {"RESULT", "7; RESULT + 1", Runs, "8"},
    {"BEEP", "BEEP; 1", Runs, "1"},
    {"EXIT", "exit(3); 4", Runs, "3"},
    {"CONTINUE", "s := ''; for(i, 1, 3); if(i = 2); continue; end; s &= i; end; s", Runs, "13"},
    {"UNTIL", "i := 0; repeat i++; until(i = 3); i", Runs, "3"},
    {"CASE", "select case(1); x := 'a'; end; x", Runs, "a"},
    {"FILE", "SET f := FILE('forms.bin')", RunError, "(RT) Cannot open file forms.bin - Line 1"},
    {"SORTED", "SET a := [1, 2, 3]; 2 IN SORTED(a)", Runs, "1"},
    {"NSORTED", "SET a := [1, 2, 3]; 2 IN NSORTED(a)", Runs, "1"},
    {"TRY", "try x := 1; finally x := 2; end; x", Runs, "2"},
    {"FINALLY", "s := ''; for(i, 1, 3); try break; finally s &= 'f'; end; end; s", Runs, "f"},
    {"FORM", "SET f := FORM; 1", Runs, "1"},
    {"FORWARD", "function f(x); forward; y := f(2); function f(x); x + 1; end; y", Runs, "3"},
    {"BUFFER", "SET b := BUFFER; SIZE(b)", Runs, "0"},
    {"FORMID", "SET f := FORMID('main')", RunError, "(RT) FORM ID not found (main) - Line 1"},
    {"CLASS", "SET c := CLASS Counter", Refused, "CLASS definition expected"},
    {"GETVALUE", "property p; getvalue: 5; setvalue: end; p", Runs, "5"},
    {"SETVALUE", "v := 0; property p; getvalue: v; setvalue: v := result * 2; end; p := 3; v", Runs,
     "6"},
    {"DEFAULT", "property p; public; default; getvalue: 1; setvalue: end; 1", Refused,
     "Only function in a Class can be Public"},
    {"ADDR", "SET a := BUFDEF(v: atINT) = [3]; SET b := BUFDEF(v: atINT) ADDR(&a); b.v", Runs, "3"},
    {"API", "SET labs := BUFDEF(x: atINT64) API('libc.so.6', atINT64); labs.x := -4; APICall labs",
     Runs, "4"},
    {"FOLDER", "FOLDER", Refused, "Syntax error"},
    {"UNION", "SET a := [1] UNION [2]; a(2)", Runs, "2"},
    {"OBJP", "SET o := OBJP(0)", RunError, "(RT) Automation object value is needed - Line 1"},
    {"OBJV", "SET o := OBJV(x)", Refused, "expected ( Automation object variable )"},
    {"OBJC", "SET o := OBJC('Forms.Server')", RunError,
     "(RT) Object cannot created or initialized (Forms.Server) - Line 1"},
    {"CALLAT", "SET b := BUFFER CALLAT(0); APICall b", RunError,
     "(RT) No DLL(API) or Function(CALLADDR) attached to the BUFFER variable. See SET command - "
     "Line 1"},
    {"USE", "SET b := BUFDEF(x: atINT) API('libc.so.6') USE('abs'); b.x := -5; APICall b", Runs,
     "5"},
    {"INHERITS", "inherits Counter; end; 1", Refused, "Syntax error"},

    // ---- file, array and list functions ----
    {"FILESEARCH",
     "SET f := FILE('forms.bin', 0, 4); f(2) := 120; SET r := FileSearch(f, 'x'); r(1)", Runs, "2"},
    {"FILECOMPARE",
     "SET f := FILE('a.bin', 0, 2); SET g := FILE('b.bin', 0, 2); g(1) := 5; SET r := "
     "FileCompare(f, g); r(1)",
     Runs, "1|0|5"},
    {"READFILE",
     "SET f := FILE('forms.bin', 0, 2); f(1) := 3; SET r := READFile(f, 0, atBYTE, 2); r(2)", Runs,
     "3"},
    {"REFIND", "SET r := REFind('a+', 'caab'); r(1)", Runs, "2|aa"},
    {"CLIPREAD", "ClipWrite(['p', 'q']); SET r := ClipRead(); r(2)", Runs, "q"},
    {"UNPACK", "SET r := UnPack('a|b'); r(2)", Runs, "b"},
    {"READ", "SET r := Read('forms.txt')", RunError,
     "(RT) failure to read file (forms.txt) - Line 1"},
    {"XREAD",
     "Append('f.xml', ['<TORVAN>', '<L>a</L>', '</TORVAN>']); SET r := xread('f.xml'); r(1)", Runs,
     "a"},
    {"READDIR", "Append('forms.txt', [1]); SET r := READDir('*', 0, 0, 0); r(1)", Runs,
     "forms.txt"},
    {"FIELDS", "s.a := 1; s.b := 2; SET r := FIELDS(s); r(2)", Runs, "B"},
    {"ARRCOL", "SET a := []; s.v := 3; ArrAdd(a, s); SET c := ArrCol(a, 'v'); c(1)", Runs, "3"},
    {"UNIQUE", "SET r := UNIQUE(['b', 'a', 'B']); r(1) & r(2) & SIZE(r)", Runs, "aB2"},
    {"REVERSE", "SET r := REVERSE([1, 2]); r(1)", Runs, "2"},
    {"MERGE", "SET r := Merge([1, 3], [2], 1); r(2)", Runs, "2"},

    // ---- built-in functions ----
    {"LADJ", "x := LAdj('a', 3); x", Runs, "a  "},
    {"RADJ", "x := RAdj('a', 3); x", Runs, "  a"},
    {"CADJ", "x := CAdj('a', 3); x", Runs, " a "},
    {"TRIM", "x := Trim(' a '); x", Runs, "a"},
    {"LTRIM", "x := LTrim(' a '); x", Runs, "a "},
    {"RTRIM", "x := RTrim(' a '); x", Runs, " a"},
    {"TIME", "x := Time; QIF(x.H < 24 AND LEN(x.DS) = 8, 'ok', 'no')", Runs, "ok"},
    {"SQRT", "x := 16; SQRT(x)", Runs, "4"},
    {"COS", "COS(60)", Runs, "0.5"},
    {"COSH", "COSH(0)", Runs, "1"},
    {"SIN", "SIN(30)", Runs, "0.5"},
    {"SINH", "SINH(0)", Runs, "0"},
    {"TAN", "TAN(45)", Runs, "1"},
    {"TANH", "TANH(0)", Runs, "0"},
    {"ARCTAN", "ARCTAN(1)", Runs, "45"},
    {"LOG", "LOG(1000)", Runs, "3"},
    {"LN", "x := 1; LN(x)", Runs, "0"},
    {"LEN", "x := Len('abc'); x", Runs, "3"},
    {"FIND", "x := Find('abc', 'b'); x", Runs, "2"},
    {"MIN", "min(3, 1, 2)", Runs, "1"},
    {"MIN", "min([3, 1, 2])", Runs, "1"},
    {"MAX", "max(3, 1, 2)", Runs, "3"},
    {"ABS", "x := -2; ABS(x)", Runs, "2"},
    {"INT", "x := 2.7; int(x)", Runs, "2"},
    {"FRAC", "x := 2.5; FRAC(x)", Runs, "0.5"},
    {"SUM", "SUM(1, 2, 3)", Runs, "6"},
    {"AVRG", "AVRG(1, 2, 3)", Runs, "2"},
    // The sheet aggregates need the calculation sheet's host.
    {"COUNT", "Count('A*')", RunError, "(RT) Unknown extern call - Line 1"},
    {"ARCSIN", "ARCSIN(1)", Runs, "90"},
    {"ARCCOS", "ARCCOS(1)", Runs, "0"},
    {"REF", "REF('A')", RunError, "(RT) Unknown extern call - Line 1"},
    {"QIF", "QIf(1, 'a', 'b')", Runs, "a"},
    {"UPCASE", "x := UpCase('a'); x", Runs, "A"},
    {"LOCASE", "x := LoCase('A'); x", Runs, "a"},
    {"MID", "x := Mid('abc', 2, 1); x", Runs, "b"},
    {"MID", "SET r := Mid([1, 2, 3], 2, 1); r(1)", Runs, "2"},
    {"STR", "x := STR(1, 2); x", Runs, "12"},
    {"CHR", "chr(65)", Runs, "A"},
    {"CHR", "x := 65; chr(x)", Runs, "A"},
    {"ASC", "ASC('A')", Runs, "65"},
    {"ASC", "x := 'A'; ASC(x)", Runs, "65"},
    {"SIZE", "SET a := [1, 2]; SIZE(a)", Runs, "2"},
    {"FILERECS", "SET f := FILE('forms.bin', 0, 10); FileRecDef(f, 4); FileRecs(f)", Runs, "2"},
    {"ROUND", "Round(2.567, 2)", Runs, "2.57"},
    {"SEARCH", "SET a := ['x', 'y']; Search(a, 'Y')", Runs, "2"},
    {"SEARCH", "SET a := ['x', 'y', 'x']; SET r := Search(a, 'x'); r(2)", Runs, "3"},
    {"DATE", "x := Date(1, 2, 2020); x", Runs, "43862"},
    {"DATESTR", "x := DateStr(0); x", Runs, "30/12/1899"},
    {"STRDATE", "x := StrDate('01/02/2020'); x", Runs, "43862"},
    {"MONTH", "x := Month(0); x", Runs, "12"},
    {"DAY", "x := Day(0); x", Runs, "30"},
    {"YEAR", "x := Year(0); x", Runs, "1899"},
    {"WEEKDAY", "x := WeekDay(0); x", Runs, "7"},
    {"GETFILE", "x := GetFile('a\\b.txt'); x", Runs, "b.txt"},
    {"GETPATH", "x := GetPath('a\\b.txt'); x", Runs, "a/"},
    {"EXEPATH", "x := ExePath; DirExists(x) & Mid(x, Len(x), 1)", Runs, "1/"},
    {"FILEEXISTS", "x := FileExists('forms.txt'); x", Runs, "0"},
    {"PACK", "Pack([1, 2], ',')", Runs, "1,2"},
    {"LEFT", "x := Left('abc', 2); x", Runs, "ab"},
    {"LEFT", "SET r := Left([1, 2, 3], 2); SIZE(r)", Runs, "2"},
    {"RIGHT", "x := Right('abc', 2); x", Runs, "bc"},
    {"RIGHT", "SET r := Right([1, 2, 3], 2); r(1)", Runs, "2"},
    {"PARTSCOUNT", "x := PartsCount('a|b'); x", Runs, "2"},
    {"BINSEARCH", "SET a := [1, 3, 5]; BinSearch(a, 5, 1)", Runs, "3"},
    {"ARRBINADD", "SET a := [1, 5]; ArrBinAdd(a, 3, 1)", Runs, "2"},
    {"FORMDEF", "x := FormDef()", Runs, ""},
    {"RGB", "x := 1; RGB(x, 2, 3)", Runs, "197121"},
    {"EXECCODE", "x := ExecCode('1 + 1', r); x & r", Runs, "12"},
    {"GETANSI", "x := GetANSI('a'); x", Runs, "a"},
    {"GETUTF8", "x := GetUTF8('a'); x", Runs, "a"},
    {"ISNUMERIC", "x := IsNumeric('1'); x", Runs, "1"},
    {"SELECTFILE", "x := SelectFile('*.txt'); '[' & x & ']'", Runs, "[]"}, // no windows: cancelled
    {"BUFDEF", "SET b := BUFDef(a: atINT); b.a := 6; b.a", Runs, "6"},
    {"BUFDEF", "SIZE(BUFDef(a: atINT, b: atBYTE(3)))", Runs, "7"},
    {"CALLBACK", "function f(buf p); p.a; end; x := CallBack(f, BUFDef(a: atINT)); x > 0", Runs,
     "1"},
    {"APICALL", "x := APICall b", Refused, "expected ( BUFFER variable )"},
    {"GETWINHANDLE", "x := GetWinHandle(f); x", Refused, "expected ( FORM variable )"},
    {"DIREXISTS", "MakeDir('forms'); x := DirExists('forms'); x", Runs, "1"},
    {"STRF", "x := strf('%d', [1]); x", Runs, "1d"},
    {"RANDG", "x := Randg(0, 1); 1", Runs, "1"},
    {"RANDOM", "Random(4, 4)", Runs, "4"},
    {"GETSAVEFILE", "x := GetSaveFile('*.txt'); '[' & x & ']'", Runs, "[]"},
    {"SELECTDIR", "x := SelectDir('.'); '[' & x & ']'", Runs, "[]"},
    {"VCS", "x := vcs('a', 255); x.V & x.C", Runs, "a255"},
    {"TODAY", "x := Today; QIF(x.Y > 2000, 'ok', 'no')", Runs, "ok"},
    // Field numbers are those of the run-time's field-name registry.
    {"FIELDEXISTS", "s.a := 1; (FieldExists(s, 'a') > 0) & FieldExists(s, 'zz')", Runs, "10"},
    {"VALIDDATE", "d := 0; x := ValidDate('01/02/2020', d); x & ',' & d", Runs, "1,43862"},
    {"CONFIRM", "x := Confirm('Go?'); x", Runs, "0"},
    {"FLDV", "s.a := 1; fldv(s, 'b', 'none')", Runs, "none"},
    {"FILECOPYSTR", "SET f := FILE('forms.bin', 0, 2); f(0) := 65; x := FileCopyStr(f, 0, 1); x",
     Runs, "A"},
};

// Picks the symbol codes that must have a row. The four ranges span 65 + 37 + 14 + 86 = 202 codes,
// more than the 193 names the test below expects, so a code inside a range need not have a symbol.
// Codes 140, 178 and 193 to 219 lie in the gaps: a symbol with such a code needs no row, and a row
// for it would be reported as not walked.
bool InWalkedRanges(uint16_t code) {
  return (code >= 75 && code <= 139) || (code >= 141 && code <= 177) ||
         (code >= 179 && code <= 192) || (code >= 220 && code <= 305);
}

// What the parent learned about one child. The defaults describe a child that delivered nothing,
// which is also what RunForm returns when it cannot make the folder or the pipe. Outcome and Text
// mean something only once Reported is true.
struct TChildResult {
  TOutcome Outcome = TOutcome::Refused;
  std::string Text;
  int Signal = 0; // the signal that ended the child, 0 when it exited
  // Tells a form with an empty result from a child that sent nothing: a successful run with no
  // text still sends the single byte "R".
  bool Reported = false;
};

// Sends the whole block even when write takes only part of it, by moving the pointer on by the
// count taken. If 600 bytes are offered and 512 are taken, the next round offers the remaining 88.
// An error or a count of zero ends the loop without notice, and the reader then gets a shorter
// report.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Compiles and runs `source` in a child process: its outcome, or the signal
// that ended it. A form that hangs is ended by an alarm.
TChildResult RunForm(const char* source) {
  // Each form works in a folder of its own: the file forms start with no
  // files, and leave none behind.
  char folder[] = "/tmp/torvan-forms-XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why the name is a writable array and
  // not a pointer to a literal. From here on `folder` holds the real path, and both the child's
  // chdir and the final removal use it.
  if (!mkdtemp(folder)) return {};
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  // The folder and the pipe exist before the fork, so parent and child share both. Below, the
  // child keeps the write end and the parent the read end.
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, so
    // test output waiting there is not printed a second time. Leaving here sends no report, and
    // the parent sees Reported as false.
    if (chdir(folder) != 0) _exit(1);
    // After 20 seconds SIGALRM arrives, whose default action ends the process. The parent then
    // finds that signal in the wait status, so a hanging form shows up as ended by a signal and
    // does not stall the test run.
    alarm(20);
    TCodes* code = nullptr;
    // The source goes through CompileAndRun twice with the same `code` variable, and the two calls
    // differ only in the sixth argument. The split is what tells the outcomes apart: a failure of
    // this first call is reported as a refusal, a failure of the second as a run-time error.
    TRunOutcome compiled = CompileAndRun(source, "Form", nullptr, 0, nullptr, false, code);
    std::string report;
    if (compiled.Failed()) {
      // The report is the outcome letter followed directly by the text, with no separator or
      // length. A refused FOLDER form sends "CSyntax error", and the WHILE form that ends in 3
      // sends "R3".
      report = std::string(1, static_cast<char>(TOutcome::Refused)) + compiled.Text.str();
    } else {
      // Reached only when the first call succeeded, with the `code` that call left behind.
      TRunOutcome ran = CompileAndRun(source, "Form", nullptr, 0, nullptr, true, code);
      report =
          std::string(1, static_cast<char>(ran.Failed() ? TOutcome::RunError : TOutcome::Runs)) +
          ran.Text.str();
    }
    // Placed after both branches so that one disposal serves a refused form as well as one that
    // ran. The report already holds its own copy of the text by now.
    TCodes::Dispose(code);
    // The report goes out only after the form has finished and its code is disposed of. A crash at
    // an earlier point therefore leaves the pipe empty, and a half-done form cannot pass for a
    // result.
    WriteAll(pipeEnds[1], report.data(), report.size());
    close(pipeEnds[1]);
    // The child must end here. Falling out of the block would let it carry on as a second copy of
    // the test program.
    _exit(0);
  }
  // The parent has to give up its own copy of the write end. While that copy stayed open, the read
  // loop below would not see the end of the data and would wait forever after the child had gone.
  close(pipeEnds[1]);
  std::string received;
  char buffer[512];
  // The pipe is drained before the child is waited for. In the other order, a report larger than
  // the pipe can hold would block the child in write while the parent sat in waitpid, and neither
  // would move on.
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    // Zero means that the write end is closed, normally because the child has ended. A read error
    // ends the loop the same way and keeps what has arrived so far.
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  // Collects the child so that no zombie stays behind for each row of the table, and fetches the
  // status that tells a signal from a normal exit.
  waitpid(child, &status, 0);
  // The overload with an error code does not throw for file system errors, so a folder that cannot
  // be removed does not change the form's result. It runs after the wait, when the child no longer
  // works in the folder.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  TChildResult result;
  // The exit code itself is not looked at: a child that left through _exit(1) is recognised by its
  // missing report.
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  // Undoes the child's packing. From "R42", the first byte becomes the Runs outcome and "42" the
  // text; from a lone "R", the text is empty and Reported is still true.
  if (!received.empty()) {
    result.Reported = true;
    result.Outcome = static_cast<TOutcome>(received[0]);
    result.Text = received.substr(1);
  }
  return result;
}

// Gives the words for failure messages. The switch has no default, so that a compiler can warn
// when an enumerator is added without a case here.
const char* OutcomeName(TOutcome outcome) {
  switch (outcome) {
  case TOutcome::Runs: return "runs";
  case TOutcome::RunError: return "run-time error";
  case TOutcome::Refused: return "compile error";
  }
  // Reached when the byte taken from the pipe is none of the three letters. Because the enum has a
  // fixed underlying type, the cast in RunForm may hold such a value.
  return "?";
}

// Compares the table with the standard symbols in both directions: a symbol in the walked ranges
// without a row fails, and so does a row whose key is no such symbol. Nothing is compiled here, so
// a gap in the table is found without running a form.
TEST(KeywordForms, EveryKeywordHasAForm) {
  // A set, because keys repeat in the table: MIN, CHR and SEARCH, for instance, have two rows
  // each.
  std::set<std::string> formKeys;
  for (const TForm& form : kForms)
    formKeys.insert(form.Key);
  const TTokens& symbols = StandardSymbols().Symbols;
  std::set<std::string> walked;
  // The symbol table counts from 1, so the loop includes Count() itself.
  for (int32_t i = 1; i <= symbols.Count(); ++i) {
    const TToken& symbol = symbols.Item(i);
    if (!InWalkedRanges(symbol.Code)) continue;
    // Collects names, not entries: two symbols with the same name would count once towards the 193
    // expected below. Adding a keyword to the language in these ranges means adding a row and
    // raising that number.
    walked.insert(symbol.Name.str());
    EXPECT_TRUE(formKeys.count(symbol.Name.str())) << "no form for " << symbol.Name.str();
  }
  // 63 statements, 34 block words, 14 list functions, 82 built-ins.
  EXPECT_EQ(walked.size(), 193u);
  // The reverse check catches misspelt keys and rows whose symbol was removed or moved out of the
  // walked ranges.
  for (const std::string& key : formKeys)
    EXPECT_TRUE(walked.count(key)) << key << " is not a walked standard symbol";
}

// Runs the rows one after another, each through RunForm. The ASSERT checks end the test at the
// first row that was killed or sent nothing, while a wrong outcome or text is noted and the next
// row still runs.
TEST(KeywordForms, EachFormDoesWhatTheTableSays) {
  for (const TForm& form : kForms) {
    // Adds the key and the source to the failures in this round of the loop, since the checks
    // below would otherwise not say which row they belong to.
    SCOPED_TRACE(std::string(form.Key) + ": " + form.Source);
    const TChildResult result = RunForm(form.Source);
    // Checked before Reported, because a child killed in mid-run normally sends nothing, and the
    // signal's name says more than a missing report does.
    ASSERT_EQ(result.Signal, 0) << "ended by signal " << result.Signal << " ("
                                << strsignal(result.Signal) << ")";
    ASSERT_TRUE(result.Reported);
    // Kept apart from the comparison with the table, so that a row cannot make a missing opcode
    // handler acceptable by listing its message as the expected text.
    EXPECT_EQ(result.Text.find("Invalid opcode"), std::string::npos) << result.Text;
    // Comparing the names makes a failure print words and not character codes. One side is turned
    // into a std::string because two char pointers would be compared by address.
    EXPECT_EQ(OutcomeName(result.Outcome), std::string(OutcomeName(form.Outcome))) << result.Text;
    EXPECT_EQ(result.Text, form.Text);
  }
}

} // namespace
