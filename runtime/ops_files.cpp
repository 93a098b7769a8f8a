// Cold handlers of the file opcodes: FILE variables (mapped files read and
// written as bytes, records and typed elements), value files of arrays, file
// and folder functions, folder listings, the file dialogs and external
// programs. Every name a script gives goes through the path layer; the
// objects (TMemFile, the value-file routines) do the work.
#include <algorithm>
#include <string>

#include "platform/paths.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/memfile.h"
#include "runtime/ops.h"
#include "runtime/services.h"
#include "runtime/value_files.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// Runs the file opcodes. A handler takes its inputs from operand cells after the opcode, from
// VMStack, or from both; stack values come off in the reverse of the order they were pushed. It
// hands them to the file, array or path routine and returns the address just past its own cells,
// so the number added to ip must match the operands used. Results go to a register or back on the
// stack. Failures are raised as errors, not returned.
constexpr const char* kNotInitialized = "File variable is not initialized";

// Inputs come through here, so an operand that refers to another value yields that value. Result
// registers are taken with OperandCell instead, because they are written in place.
TVar* Value(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

// Of gives null when the value holds no FILE object, which becomes a script error here. OpFileOpen
// can't use this, since it has to accept a variable that holds no file yet.
TMemFile& FileOperand(TCodes& code, TCodeCell* ip, int n) {
  TMemFile* file = TMemFile::Of(*Value(code, ip, n));
  if (!file) RaiseRuntimeError(kNotInitialized);
  return *file;
}

TMemArr& ArrayOperand(TVar* v) {
  TMemArr* array = TMemArr::Of(*v);
  if (!array) RaiseRuntimeError("Array used before initialization");
  return *array;
}

// Result registers are overwritten, never released: a register may still
// show an object that was moved on to its holder.
void SetResultInt(TCodeCell* ip, int n, int32_t i) {
  TVar* r = OperandCell(ip, n);
  if (r->Kind != vkArray && r->Kind != vkStruct) r->Text.clear();
  r->SetInt(i);
}

void SetResultString(TCodeCell* ip, int n, const AnsiString& text) {
  OperandCell(ip, n)->SetString(text);
}

// Fills the array result of operand n through `fill`, which gets the
// result value holding nothing (it makes the array) or the new empty array
// made here. A failure leaves the integer 0 there and passes the error on.
template <typename Fill> void ArrayResult(TCodeCell* ip, int n, Fill&& fill) {
  // The old content is dropped without Clear, following the rule for result registers above.
  // Handlers therefore read their number and name operands before they call this.
  TVar* r = OperandCell(ip, n);
  *r = TVar();
  try {
    fill(*r);
  } catch (...) {
    // Unlike the old content, whatever fill stored belongs to this register, so a half-built array
    // is released before the value is reset.
    r->Clear();
    *r = TVar();
    r->SetInt(0);
    throw;
  }
}

TMemArr& NewArray(TVar& r) {
  return *TMemArr::Create(r, true);
}

// Just the low byte counts: 1 and -1 are on, 0 and 256 are off.
bool FlagOn(int32_t flag) noexcept {
  return (flag & 0xFF) != 0;
}

} // namespace

// ---- FILE variables ----------------------------------------------------------------

TCodeCell* OpFileOpen(TCodes& code, TCodeCell* ip) {
  // The creation size is on top of the stack, then the read-only flag, then the name.
  const int32_t creationSize = VMStack.PopInt();
  const bool readOnly = VMStack.PopInt() != 0;
  const AnsiString name = VMStack.PopString();
  TVar* v = Value(code, ip, 1);
  TMemFile* file = TMemFile::Of(*v);
  // A variable that already holds a file keeps its object, and Open is called on it again.
  // Otherwise whatever the variable held is released first. The object is in place before Open
  // runs, so the variable still holds it if Open raises an error.
  if (!file) {
    v->Clear();
    file = TMemFile::Create(*v);
  }
  v->V3 = creationSize;
  file->Open(name, readOnly, creationSize);
  return ip + 2;
}

TCodeCell* OpFileType(TCodes& code, TCodeCell* ip) {
  const int32_t type = VMStack.PopInt();
  const int32_t recordSize = VMStack.PopInt();
  TMemFile& file = FileOperand(code, ip, 1);
  file.DefaultAccess = type;
  // A record size of 0 or less becomes 1, so that OpRecCount doesn't divide by zero and a record
  // is at least one byte.
  file.RecordSize = recordSize < 1 ? 1 : recordSize;
  return ip + 2;
}

TCodeCell* OpFileSize(TCodes& code, TCodeCell* ip) {
  SetResultInt(ip, 2, FileOperand(code, ip, 1).CurrentSize());
  return ip + 3;
}

TCodeCell* OpRecCount(TCodes& code, TCodeCell* ip) {
  const TMemFile& file = FileOperand(code, ip, 1);
  // Whole records are counted: 100 bytes in records of 32 give 3, and the last 4 bytes are left
  // out.
  SetResultInt(ip, 2, file.CurrentSize() / file.RecordSize);
  return ip + 3;
}

TCodeCell* OpFileStr(TCodes& code, TCodeCell* ip) {
  const TMemFile& file = FileOperand(code, ip, 1);
  const int32_t offset = Value(code, ip, 2)->GetInt();
  const int32_t length = Value(code, ip, 3)->GetInt();
  SetResultString(ip, 4, file.ReadString(offset, length));
  return ip + 5;
}

TCodeCell* OpFileExtend(TCodes& code, TCodeCell* ip) {
  const int32_t records = VMStack.PopInt();
  FileOperand(code, ip, 1).Extend(records);
  return ip + 2;
}

TCodeCell* OpFileSetSize(TCodes& code, TCodeCell* ip) {
  const int32_t records = VMStack.PopInt();
  FileOperand(code, ip, 1).SetSize(records);
  return ip + 2;
}

TCodeCell* OpFileInsert(TCodes& code, TCodeCell* ip) {
  // The script side pushes record, count and grow in that order. InsertRecords takes record
  // numbers as they are, while OpFileDelete has to turn them into bytes.
  const int32_t grow = VMStack.PopInt();
  const int32_t count = VMStack.PopInt();
  const int32_t record = VMStack.PopInt();
  FileOperand(code, ip, 1).InsertRecords(record, count, FlagOn(grow));
  return ip + 2;
}

TCodeCell* OpFileDelete(TCodes& code, TCodeCell* ip) {
  const int32_t truncate = VMStack.PopInt();
  const int32_t count = VMStack.PopInt();
  const int32_t record = VMStack.PopInt();
  // DeleteBytes works in bytes, so both values are multiplied by RecordSize, and in 64 bits:
  // record 70000 with a record size of 40000 starts at byte 2800000000, more than an int32_t can
  // hold.
  TMemFile& file = FileOperand(code, ip, 1);
  // Counted in records, as insertion is.
  file.DeleteBytes(int64_t{record} * file.RecordSize, int64_t{count} * file.RecordSize,
                   FlagOn(truncate));
  return ip + 2;
}

TCodeCell* OpFileCopy(TCodes& code, TCodeCell* ip) {
  const int32_t length = VMStack.PopInt();
  const int32_t offset = VMStack.PopInt();
  const int32_t sourceOffset = VMStack.PopInt();
  // Operand 1 is the file read from and operand 2 the one written to. Both must hold a FILE object
  // before CopyFrom is called.
  const TMemFile& source = FileOperand(code, ip, 1);
  FileOperand(code, ip, 2).CopyFrom(source, length, offset, sourceOffset);
  return ip + 3;
}

TCodeCell* OpFileRead(TCodes& code, TCodeCell* ip) {
  const TMemFile& file = FileOperand(code, ip, 2);
  const int32_t offset = Value(code, ip, 3)->GetInt();
  const int32_t type = Value(code, ip, 4)->GetInt();
  const int32_t count = Value(code, ip, 5)->GetInt();
  // ReadToArray makes the array itself, so it gets the bare result value and not one prepared by
  // NewArray.
  ArrayResult(ip, 1, [&](TVar& r) { file.ReadToArray(r, offset, type, count); });
  return ip + 6;
}

TCodeCell* OpFileWrite(TCodes& code, TCodeCell* ip) {
  TVar* array = Value(code, ip, 1);
  // The guard is set up before the operand checks that can raise an error, so an early exit passes
  // through it as well.
  TTempRelease release{array};
  TMemFile& file = FileOperand(code, ip, 2);
  const int32_t offset = Value(code, ip, 3)->GetInt();
  const int32_t type = Value(code, ip, 4)->GetInt();
  file.WriteFromArray(ArrayOperand(array), offset, type);
  return ip + 5;
}

TCodeCell* OpFileFind(TCodes& code, TCodeCell* ip) {
  TVar* pattern = Value(code, ip, 3);
  TTempRelease release{pattern};
  const TMemFile& file = FileOperand(code, ip, 2);
  const int32_t length = Value(code, ip, 4)->GetInt();
  const int32_t start = Value(code, ip, 5)->GetInt();
  // The result array is created inside the callback, so a failing search goes through the cleanup
  // in ArrayResult.
  ArrayResult(ip, 1, [&](TVar& r) { file.FindBytes(NewArray(r), *pattern, length, start); });
  return ip + 6;
}

TCodeCell* OpFileCompare(TCodes& code, TCodeCell* ip) {
  const TMemFile& file = FileOperand(code, ip, 2);
  const TMemFile& other = FileOperand(code, ip, 3);
  const int32_t length = Value(code, ip, 4)->GetInt();
  const int32_t otherOffset = Value(code, ip, 5)->GetInt();
  const int32_t ownOffset = Value(code, ip, 6)->GetInt();
  // The separator is the one of the code that runs the instruction; CompareBytes receives it along
  // with the three numbers.
  const char separator = code.GetSeparator();
  ArrayResult(ip, 1, [&](TVar& r) {
    file.CompareBytes(NewArray(r), other, length, otherOffset, ownOffset, separator);
  });
  return ip + 7;
}

// ---- value files --------------------------------------------------------------------

TCodeCell* OpLoadArray(TCodes& code, TCodeCell* ip) {
  const AnsiString name = Value(code, ip, 2)->GetString();
  // Cell 3 is a plain number in the instruction, not an operand to resolve; nonzero selects XML.
  const bool xml = ip[3] != 0;
  ArrayResult(ip, 1, [&](TVar& r) {
    TMemArr& array = NewArray(r);
    if (xml)
      array.LoadFromXMLFile(name);
    else
      array.LoadFromTextFile(name);
  });
  return ip + 4;
}

TCodeCell* OpSaveArray(TCodes& code, TCodeCell* ip) {
  const int32_t format = VMStack.PopInt();
  // Held in 64 bits because first + n - 1 can pass the int32_t range: first 2 with n 2147483647
  // gives 2147483648 before the clamp.
  int64_t n = VMStack.PopInt();
  int64_t first = VMStack.PopInt();
  const AnsiString name = VMStack.PopString();
  TVar* v = Value(code, ip, 1);
  TTempRelease release{v};
  TMemArr& array = ArrayOperand(v);
  // Positions count from 1 (there is no element 0); the last one is
  // clamped to the count.
  if (first < 1) first = 1;
  // A negative count means everything from first on: with 10 elements and first 4, n becomes 10
  // and the end 13 is cut to 10.
  if (n < 0) n = array.Count();
  const int64_t last = std::min<int64_t>(first + n - 1, array.Count());
  const auto f = static_cast<int32_t>(first);
  // Keeps an empty range in the form "last is first - 1". With 3 elements, first 10 and n 5, last
  // is cut to 3 and then raised to 9, so the range is 10 to 9. A count of 0 ends the same way.
  const auto l = static_cast<int32_t>(std::max<int64_t>(last, first - 1));
  if (format != 0)
    array.SaveToXMLFile(name, f, l);
  else
    array.SaveToTextFile(name, f, l);
  return ip + 2;
}

TCodeCell* OpAppendFile(TCodes& code, TCodeCell* ip) {
  const AnsiString name = VMStack.PopString();
  TVar* v = Value(code, ip, 1);
  TTempRelease release{v};
  // The array check runs before the call, so a variable that holds no array raises its error
  // before the file is touched.
  AppendToTextFile(ArrayOperand(v), name);
  return ip + 2;
}

// ---- files and folders --------------------------------------------------------------

TCodeCell* OpLoadDir(TCodes& code, TCodeCell* ip) {
  const int32_t depth = VMStack.PopInt();
  // Just the value 1 turns this flag and the next one on; 2 or -1 leaves them off, unlike the
  // read-only flag of OpFileOpen.
  const bool details = VMStack.PopInt() == 1;
  const bool fullPath = VMStack.PopInt() == 1;
  const std::string path = ScriptPath(VMStack.PopString().view());
  const char separator = code.GetSeparator();
  ArrayResult(ip, 1, [&](TVar& r) {
    NewArray(r).LoadDirectory(path, fullPath, depth, details, separator);
  });
  return ip + 2;
}

TCodeCell* OpAppDir(TCodes&, TCodeCell* ip) {
  VMStack.PushString(AnsiString(ProgramFolder()));
  return ip + 1;
}

TCodeCell* OpRename(TCodes&, TCodeCell* ip) {
  const AnsiString newName = VMStack.PopString();
  const AnsiString oldName = VMStack.PopString();
  // A new name made of a single newline is the request to delete the old file instead of renaming
  // it.
  if (newName.view() == "\n") {
    if (!DeleteFile(oldName.view())) RaiseRuntimeError("Cannot delete file " + oldName.str());
  } else if (!RenameNoReplace(oldName.view(), newName.view())) {
    RaiseRuntimeError("Cannot rename file " + oldName.str() + " to " + newName.str());
  }
  return ip + 1;
}

TCodeCell* OpRmDir(TCodes& code, TCodeCell* ip) {
  const AnsiString folder = Value(code, ip, 1)->GetString();
  if (!RemoveDirectory(folder.view()))
    RaiseRuntimeError("Cannot delete directory " + folder.str() + ". Not exists or not empty.");
  return ip + 2;
}

TCodeCell* OpFileOp(TCodes&, TCodeCell* ip) {
  // Copy and move must stay last: the test selector >= foCopy decides whether a second name is
  // popped. Selectors 1 to 4 push one result, while 5 to 7 push nothing and report failure by
  // raising an error.
  enum : int32_t { foName = 1, foFolder, foFileExists, foFolderExists, foMakeDir, foCopy, foMove };
  const int32_t selector = VMStack.PopInt();
  std::string text = VMStack.PopString().str();
  std::string source;
  // The source lies below the target on the stack. With source "in/a.txt", the target "out/"
  // becomes "out/a.txt", and an empty target becomes "a.txt".
  if (selector >= foCopy) {
    source = VMStack.PopString().str();
    // A target that names only a folder takes the source's file name.
    if (FileNamePart(text).empty()) text += FileNamePart(source);
  }
  switch (selector) {
  case foName: VMStack.PushString(AnsiString(FileNamePart(text))); break;
  case foFolder: VMStack.PushString(AnsiString(FolderPart(text))); break;
  case foFileExists: VMStack.PushInt(FileExists(text) ? 1 : 0); break;
  case foFolderExists: VMStack.PushInt(DirectoryExists(text) ? 1 : 0); break;
  case foMakeDir:
    if (!MakeDirectories(text)) RaiseRuntimeError("Failure to create directory (" + text + ")");
    break;
  case foCopy:
    if (!CopyFileReplacing(source, text))
      RaiseRuntimeError("Failure to copy file (" + source + ")");
    break;
  case foMove:
    if (!MoveFileNoReplace(source, text))
      RaiseRuntimeError("Failure to move file (" + source + ")");
    break;
  default: break;
  }
  return ip + 1;
}

// ---- dialogs and programs -------------------------------------------------------------

TCodeCell* OpOpenDialog(TCodes& code, TCodeCell* ip) {
  // The inputs are copied before the dialog opens, and the result register is written after it
  // returns. The answer is one string even when several files may be chosen.
  const AnsiString folder = Value(code, ip, 1)->GetString();
  const AnsiString filter = Value(code, ip, 2)->GetString();
  const bool multiple = Value(code, ip, 3)->GetInt() != 0;
  SetResultString(ip, 4,
                  OpenFileDialog(folder.view(), filter.view(), code.GetSeparator(), multiple));
  return ip + 5;
}

TCodeCell* OpSaveDialog(TCodes& code, TCodeCell* ip) {
  const AnsiString folder = Value(code, ip, 1)->GetString();
  const AnsiString filter = Value(code, ip, 2)->GetString();
  const bool multiple = Value(code, ip, 3)->GetInt() != 0;
  SetResultString(ip, 4,
                  SaveFileDialog(folder.view(), filter.view(), code.GetSeparator(), multiple));
  return ip + 5;
}

TCodeCell* OpDirDialog(TCodes& code, TCodeCell* ip) {
  const AnsiString folder = Value(code, ip, 1)->GetString();
  SetResultString(ip, 2, SelectDirectoryDialog(folder.view()));
  return ip + 3;
}

TCodeCell* OpRunApp(TCodes& code, TCodeCell* ip) {
  // The arguments are passed on as the value itself, not as text, so RunProgram sees what kind of
  // value the script gave.
  TVar* arguments = Value(code, ip, 3);
  TTempRelease release{arguments};
  const AnsiString path = Value(code, ip, 1)->GetString();
  const bool wait = Value(code, ip, 2)->GetInt() != 0;
  // The path is converted for the call, while the message below quotes it as the script wrote it.
  if (!RunProgram(ScriptPath(path.view()), *arguments, wait))
    RaiseRuntimeError("Application \"" + path.str() + "\" cannot be executed");
  return ip + 4;
}

} // namespace torvan
