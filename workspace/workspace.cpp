#include "workspace/workspace.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "compiler/resolution.h"
#include "platform/exceptions.h"
#include "runtime/debuginfo.h"
#include "workspace/calc_sheet.h"

namespace torvan {

namespace {

TWorkspace* current = nullptr;

// Replacing an expression re-binds every row that used it.
void ExpressionReplaced(TCalcList&, TCalcObj* old, TCalcObj* item) {
  TWorkspace* w = TWorkspace::Current();
  if (!w) return;
  for (int32_t i = 1; i <= w->Problems.Count(); ++i)
    w->Problems.Items(i)->Rows.UpdateForExpression(static_cast<TExpression*>(item),
                                                   old->Name.view());
}

// Sections of the data file whose lists other parts of the workspace keep
// (constants, applications): read over, written empty.
void SkipRecords(TCOMFile& file) {
  const int32_t n = file.ReadInt();
  if (n < 0) throw Exception("Invalid or corrupted file");
  for (int32_t i = 0; i < n; ++i)
    file.RecordIO({}, true);
}

void WriteEmptyConstants(TCOMFile& file) {
  file.WriteInt(0);
  AnsiString source;
  int32_t zero = 0;
  const TRecordField fields[] = {{100, 'S', &source},
                                 {101, 'I', &zero},
                                 {102, 'I', &zero},
                                 {103, 'I', &zero},
                                 {104, 'I', &zero}};
  file.RecordIO(fields, false);
}

} // namespace

TWorkspace::TWorkspace() : previous_(current) {
  current = this;
  Expressions.OnReplace = ExpressionReplaced;
  Functions.InstallHooks();
  TNameSources& sources = NameSources();
  sources.Functions = &Functions;
  sources.CalcSheet = &CalcSheetCommands();
}

TWorkspace::~TWorkspace() {
  Clear();
  Functions.RemoveHooks();
  current = previous_;
  TNameSources& sources = NameSources();
  if (current) {
    current->Functions.InstallHooks();
    sources.Functions = &current->Functions;
  } else {
    sources.Functions = nullptr;
    sources.CalcSheet = nullptr;
  }
}

TWorkspace* TWorkspace::Current() {
  return current;
}

void TWorkspace::Clear() {
  ResetCompiledCode(false);
  Problems.Clear();
  Functions.Clear();
  Expressions.Clear();
}

void TWorkspace::ResetCompiledCode(bool) {
  for (int32_t i = 1; i <= Expressions.Count(); ++i)
    Expressions.Items(i)->ResetCode();
  for (int32_t i = 1; i <= Functions.Count(); ++i) {
    TFunction* f = Functions.Items(i);
    f->Compiling = false;
    f->ResetCode();
  }
  // The structure-field names stay: structure values made by the
  // discarded code may still be alive and name their fields by them.
}

void TWorkspace::RemoveAllBreakpoints() {
  for (int32_t i = 1; i <= Expressions.Count(); ++i)
    if (TCodes* code = Expressions.Items(i)->Code) code->DebugInfo->ClearAllBreaks();
  for (int32_t i = 1; i <= Functions.Count(); ++i)
    if (TCodes* code = Functions.Items(i)->Code) code->DebugInfo->ClearAllBreaks();
}

std::string TWorkspace::DataFilePath(const std::string& folder) {
  if (folder.empty()) return "torvan.cdt";
  return folder.back() == '/' ? folder + "torvan.cdt" : folder + "/torvan.cdt";
}

void TWorkspace::SaveLoad(TCOMFile& file, bool isLoad) {
  if (isLoad) {
    AnsiString header;
    file.ReadStr(header);
    if (header != "TORVAN") throw Exception("The torvan.cdt file is not valid");
    Version = file.ReadInt();
    SkipRecords(file);       // constants
    file.RecordIO({}, true); // the constants' source record
  } else {
    file.WriteStr("TORVAN");
    file.WriteInt(Version);
    WriteEmptyConstants(file);
  }
  Expressions.SaveLoad(file, isLoad);
  Functions.SaveLoad(file, isLoad);
  Problems.SaveLoad(file, isLoad);
  // Applications; the settings sequence follows them in a complete file.
  if (isLoad)
    SkipRecords(file);
  else
    file.WriteInt(0);
}

void TWorkspace::LoadFromFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return;
  Clear();
  TCOMFile file(TCOMFileMode::ReadFile, path);
  try {
    SaveLoad(file, true);
  } catch (...) {
    Clear();
    throw;
  }
}

void TWorkspace::SaveToFile(const std::string& path) {
  const std::string temporary = path + ".tmp";
  {
    TCOMFile file(TCOMFileMode::WriteFile, temporary);
    try {
      SaveLoad(file, false);
      file.Flush();
    } catch (...) {
      std::remove(temporary.c_str());
      throw;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw EInOutError("Cannot write file \"" + path + "\"");
  }
}

} // namespace torvan
