// Out-of-line ("cold") opcode handlers. Each takes the running code and the
// address of its instruction, does its work and returns the address of the
// next instruction; errors are raised as run-time errors. The executor's
// table in executor.cpp says which opcode runs which handler.
#pragma once

#include <string_view>

#include "runtime/codes.h"
#include "runtime/vmstack.h"

namespace torvan {

using TColdHandler = TCodeCell* (*)(TCodes& code, TCodeCell* ip);

// Operand n (1-based) of the instruction at ip, as the cell holds it.
inline TVar* OperandCell(TCodeCell* ip, int n) noexcept {
  return reinterpret_cast<TVar*>(ip[n]);
}
inline TCodeCell* JumpTarget(TCodeCell* ip, int n) noexcept {
  return reinterpret_cast<TCodeCell*>(ip[n]);
}

// Patterns.
TCodeCell* OpRegexAll(TCodes& code, TCodeCell* ip);
TCodeCell* OpRegexReplaceCallback(TCodes& code, TCodeCell* ip);
TCodeCell* OpRegexReplace(TCodes& code, TCodeCell* ip);

// A popped value: whatever object it holds is released when the handler
// is done with it, also when it fails.
struct TPopped {
  TVar value;
  TPopped() : value(VMStack.PopValue()) {}
  ~TPopped() { value.Clear(); }
  TPopped(const TPopped&) = delete;
  TPopped& operator=(const TPopped&) = delete;
};

// An operand that is a temporary array or structure is released when the
// handler is done with it, also when it fails.
struct TTempRelease {
  TVar* v;
  ~TTempRelease() { v->ReleaseTemp(); }
};

// A number the table holds for opcodes not built into this run-time.
TCodeCell* OpInvalid(TCodes& code, TCodeCell* ip);

// Control flow, calls and frames.
TCodeCell* OpEnter(TCodes& code, TCodeCell* ip);
TCodeCell* OpLeave(TCodes& code, TCodeCell* ip);
TCodeCell* OpRaise(TCodes& code, TCodeCell* ip);
TCodeCell* OpEval(TCodes& code, TCodeCell* ip);
TCodeCell* OpForInit(TCodes& code, TCodeCell* ip);
TCodeCell* OpForInit1(TCodes& code, TCodeCell* ip);
TCodeCell* OpAppendTop(TCodes& code, TCodeCell* ip);
TCodeCell* OpPushRef(TCodes& code, TCodeCell* ip);
TCodeCell* OpArgShare(TCodes& code, TCodeCell* ip);
TCodeCell* OpArgBuffer(TCodes& code, TCodeCell* ip);
TCodeCell* OpPushArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpPushBuffer(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetRefIndex(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetRef2(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetRefName(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetRefField(TCodes& code, TCodeCell* ip);
TCodeCell* OpClassNew(TCodes& code, TCodeCell* ip);
TCodeCell* OpClassDone(TCodes& code, TCodeCell* ip);
TCodeCell* OpClassCall(TCodes& code, TCodeCell* ip);

// The set-up of array loops (ops_loops.cpp); their steps run inline.
TCodeCell* OpForArrInit(TCodes& code, TCodeCell* ip);
TCodeCell* OpForArrInitX(TCodes& code, TCodeCell* ip);

// Calls of library functions and of the host's names (ops_calls.cpp).
TCodeCell* OpIntern(TCodes& code, TCodeCell* ip);
TCodeCell* OpExtern(TCodes& code, TCodeCell* ip);
TCodeCell* OpHost(TCodes& code, TCodeCell* ip);
// Function references and the calls through them (ops_calls.cpp).
TCodeCell* OpPushFunc(TCodes& code, TCodeCell* ip);
TCodeCell* OpCallFunc(TCodes& code, TCodeCell* ip);

// The main window, waits, printing, message boxes, running another
// source text and object sizes (ops_services.cpp).
TCodeCell* OpShowMain(TCodes& code, TCodeCell* ip);
TCodeCell* OpWait(TCodes& code, TCodeCell* ip);
TCodeCell* OpEndWait(TCodes& code, TCodeCell* ip);
TCodeCell* OpPrintOut(TCodes& code, TCodeCell* ip);
TCodeCell* OpBeep(TCodes& code, TCodeCell* ip);
TCodeCell* OpConfirm(TCodes& code, TCodeCell* ip);
TCodeCell* OpMessage(TCodes& code, TCodeCell* ip);
TCodeCell* OpRunCode(TCodes& code, TCodeCell* ip);
TCodeCell* OpObjSize(TCodes& code, TCodeCell* ip);

// Texts (ops_string.cpp).
TCodeCell* OpConcat(TCodes& code, TCodeCell* ip);
TCodeCell* OpAppendStr(TCodes& code, TCodeCell* ip);
TCodeCell* OpAppendTo(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormatValue(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormatArr(TCodes& code, TCodeCell* ip);
TCodeCell* OpLen(TCodes& code, TCodeCell* ip);
TCodeCell* OpMid(TCodes& code, TCodeCell* ip);
TCodeCell* OpFrom(TCodes& code, TCodeCell* ip);
TCodeCell* OpPos(TCodes& code, TCodeCell* ip);
TCodeCell* OpUpper(TCodes& code, TCodeCell* ip);
TCodeCell* OpLower(TCodes& code, TCodeCell* ip);
TCodeCell* OpChr(TCodes& code, TCodeCell* ip);
TCodeCell* OpAsc(TCodes& code, TCodeCell* ip);
TCodeCell* OpToUtf8(TCodes& code, TCodeCell* ip);
TCodeCell* OpFromUtf8(TCodes& code, TCodeCell* ip);
TCodeCell* OpTrim(TCodes& code, TCodeCell* ip);
TCodeCell* OpTrimLeft(TCodes& code, TCodeCell* ip);
TCodeCell* OpTrimRight(TCodes& code, TCodeCell* ip);
TCodeCell* OpPad(TCodes& code, TCodeCell* ip);
TCodeCell* OpDelStr(TCodes& code, TCodeCell* ip);
TCodeCell* OpInsStr(TCodes& code, TCodeCell* ip);
TCodeCell* OpReplace(TCodes& code, TCodeCell* ip);
TCodeCell* OpPartCount(TCodes& code, TCodeCell* ip);
TCodeCell* OpIsNumber(TCodes& code, TCodeCell* ip);
TCodeCell* OpTryNumber(TCodes& code, TCodeCell* ip);

// CHR and ASC, shared with the compiler's folding of constant arguments:
// the one-character text of the low 8 bits of a code, and the code (0 to
// 255) of a text's first character. An empty text raises the plain error
// "No character to convert" (a compile error when folding, a run-time
// error with the line when running).
AnsiString CharOfCode(int32_t code);
int32_t CodeOfFirstChar(std::string_view text);

// Dates and times (ops_dates.cpp).
TCodeCell* OpToday(TCodes& code, TCodeCell* ip);
TCodeCell* OpNow(TCodes& code, TCodeCell* ip);
TCodeCell* OpEncodeDate(TCodes& code, TCodeCell* ip);
TCodeCell* OpStrToDate(TCodes& code, TCodeCell* ip);
TCodeCell* OpDateToStr(TCodes& code, TCodeCell* ip);
TCodeCell* OpYear(TCodes& code, TCodeCell* ip);
TCodeCell* OpMonth(TCodes& code, TCodeCell* ip);
TCodeCell* OpDay(TCodes& code, TCodeCell* ip);
TCodeCell* OpWeekday(TCodes& code, TCodeCell* ip);

// Output text (ops_output.cpp).
TCodeCell* OpPrint(TCodes& code, TCodeCell* ip);
TCodeCell* OpClearOutput(TCodes& code, TCodeCell* ip);
TCodeCell* OpPrintFmt(TCodes& code, TCodeCell* ip);
TCodeCell* OpPrintFmtTo(TCodes& code, TCodeCell* ip);
TCodeCell* OpMakeColoured(TCodes& code, TCodeCell* ip);

// Arrays, structures and aggregates (ops_arrays.cpp).
TCodeCell* OpNewArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpNewArrayN(TCodes& code, TCodeCell* ip);
TCodeCell* OpArrSize(TCodes& code, TCodeCell* ip);
TCodeCell* OpNeedArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpCount(TCodes& code, TCodeCell* ip);
TCodeCell* OpRefCount(TCodes& code, TCodeCell* ip);
TCodeCell* OpInsert(TCodes& code, TCodeCell* ip);
TCodeCell* OpAddVal(TCodes& code, TCodeCell* ip);
TCodeCell* OpInsertArr(TCodes& code, TCodeCell* ip);
TCodeCell* OpAddArr(TCodes& code, TCodeCell* ip);
TCodeCell* OpAddArrX(TCodes& code, TCodeCell* ip);
TCodeCell* OpAddElems(TCodes& code, TCodeCell* ip);
TCodeCell* OpDelete(TCodes& code, TCodeCell* ip);
TCodeCell* OpShare(TCodes& code, TCodeCell* ip);
TCodeCell* OpArrLeft(TCodes& code, TCodeCell* ip);
TCodeCell* OpArrRight(TCodes& code, TCodeCell* ip);
TCodeCell* OpArrMid(TCodes& code, TCodeCell* ip);
TCodeCell* OpIntersect(TCodes& code, TCodeCell* ip);
TCodeCell* OpUnion(TCodes& code, TCodeCell* ip);
TCodeCell* OpExcept(TCodes& code, TCodeCell* ip);
TCodeCell* OpConcatArr(TCodes& code, TCodeCell* ip);
TCodeCell* OpUnique(TCodes& code, TCodeCell* ip);
TCodeCell* OpReverse(TCodes& code, TCodeCell* ip);
TCodeCell* OpMerge(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortRange(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortNum(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortFunc(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortedNum(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortedCopy(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortCallback(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetDefField(TCodes& code, TCodeCell* ip);
TCodeCell* OpFindSub(TCodes& code, TCodeCell* ip);
TCodeCell* OpFindSubAll(TCodes& code, TCodeCell* ip);
TCodeCell* OpContains(TCodes& code, TCodeCell* ip);
TCodeCell* OpSearch(TCodes& code, TCodeCell* ip);
TCodeCell* OpSearchCB(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortedInsert(TCodes& code, TCodeCell* ip);
TCodeCell* OpSortedMerge(TCodes& code, TCodeCell* ip);
TCodeCell* OpJoin(TCodes& code, TCodeCell* ip);
TCodeCell* OpSplit(TCodes& code, TCodeCell* ip);
TCodeCell* OpToClipboard(TCodes& code, TCodeCell* ip);
TCodeCell* OpFromClipboard(TCodes& code, TCodeCell* ip);
TCodeCell* OpPrintArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpAggregate(TCodes& code, TCodeCell* ip);
TCodeCell* OpFieldIndex(TCodes& code, TCodeCell* ip);
TCodeCell* OpFieldOrDefault(TCodes& code, TCodeCell* ip);
TCodeCell* OpFieldNames(TCodes& code, TCodeCell* ip);
TCodeCell* OpDefField(TCodes& code, TCodeCell* ip);
TCodeCell* OpDelFields(TCodes& code, TCodeCell* ip);

// Characters and delimited parts of texts (ops_text_parts.cpp).
TCodeCell* OpCharAt(TCodes& code, TCodeCell* ip);
TCodeCell* OpGetPart(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetChar(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetPartChar(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetPart(TCodes& code, TCodeCell* ip);

// Files, value files, folders, dialogs and programs (ops_files.cpp).
TCodeCell* OpFileOpen(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileType(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileSize(TCodes& code, TCodeCell* ip);
TCodeCell* OpRecCount(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileStr(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileExtend(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileSetSize(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileInsert(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileDelete(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileCopy(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileRead(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileWrite(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileFind(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileCompare(TCodes& code, TCodeCell* ip);
TCodeCell* OpLoadArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpSaveArray(TCodes& code, TCodeCell* ip);
TCodeCell* OpAppendFile(TCodes& code, TCodeCell* ip);
TCodeCell* OpLoadDir(TCodes& code, TCodeCell* ip);
TCodeCell* OpAppDir(TCodes& code, TCodeCell* ip);
TCodeCell* OpRename(TCodes& code, TCodeCell* ip);
TCodeCell* OpRmDir(TCodes& code, TCodeCell* ip);
TCodeCell* OpFileOp(TCodes& code, TCodeCell* ip);
TCodeCell* OpOpenDialog(TCodes& code, TCodeCell* ip);
TCodeCell* OpSaveDialog(TCodes& code, TCodeCell* ip);
TCodeCell* OpDirDialog(TCodes& code, TCodeCell* ip);
TCodeCell* OpRunApp(TCodes& code, TCodeCell* ip);

// The run-time settings by a popped selector (ops_system.cpp).
TCodeCell* OpSystem(TCodes& code, TCodeCell* ip);

} // namespace torvan
