#include "exe/code_blob.h"

#include <algorithm>
#include <numeric>

#include "compiler/compile.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "compiler/resolution.h"
#include "runtime/codes.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// Sets a flag for the life of a scope and puts the old value back.
class TFlagScope {
 public:
  TFlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~TFlagScope() { flag_ = old_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// Writes the items as a list of their own: count, then each record with
// the sort index of this list's order rather than the workspace list's,
// which is restored afterwards.
void WritePackedItems(TCOMFile& file, const std::vector<TCalcObj*>& items) {
  const size_t n = items.size();
  std::vector<AnsiString> upper;
  upper.reserve(n);
  for (TCalcObj* item : items)
    upper.push_back(AnsiUpperCase(item->Name));
  // sorted[k]: the 0-based list position of the k-th name in order.
  std::vector<size_t> sorted(n);
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
    return std::lexicographical_compare(
        upper[a].view().begin(), upper[a].view().end(), upper[b].view().begin(),
        upper[b].view().end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  std::vector<int32_t> saved(n);
  for (size_t i = 0; i < n; ++i)
    saved[i] = items[i]->SortIndex;
  struct TRestore {
    const std::vector<TCalcObj*>& Items;
    const std::vector<int32_t>& Saved;
    ~TRestore() {
      for (size_t i = 0; i < Items.size(); ++i)
        Items[i]->SortIndex = Saved[i];
    }
  } restore{items, saved};
  for (size_t k = 0; k < n; ++k)
    items[k]->SortIndex = static_cast<int32_t>(sorted[k] + 1);
  file.WriteInt(static_cast<int32_t>(n));
  for (TCalcObj* item : items)
    item->SaveLoad(file, false);
}

void RunRecordIO(TCOMFile& file, TRunRecord& run, bool isLoad) {
  const TRecordField fields[] = {
      {101, 'S', &run.Source},     {102, 'I', &run.Top},    {103, 'I', &run.Left},
      {104, 'I', &run.Width},      {105, 'I', &run.Height}, {111, 'B', &run.DefVisible},
      {112, 'B', &run.Trm},        {108, 'S', &run.Title},  {109, 'I', &run.Charset},
      {110, 'I', &run.DateFormat},
  };
  file.RecordIO(fields, isLoad);
}

} // namespace

bool TestCompile(TWorkspace& workspace, std::string_view source) {
  workspace.ResetCompiledCode(true);
  TFlagScope standAlone(NameSources().StandAlone, true);
  try {
    TCodes* code = CompileCode(source, "Test", 0, false, false, {}, 0, nullptr, nullptr);
    TCodes::Dispose(code);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<uint8_t> PackCodeBlob(TWorkspace& workspace, std::string_view source,
                                  const TCXFInfo& exe, const TCFG& settings) {
  TCOMFile file;
  if (exe.AllConst) {
    workspace.Constants.SaveLoad(file, false);
  } else {
    std::vector<TCalcObj*> used;
    for (int32_t i = 1; i <= workspace.Constants.Count(); ++i)
      if (workspace.Constants.Items(i)->Used) used.push_back(workspace.Constants.Items(i));
    WritePackedItems(file, used);
    // A packed list has no source of its own: its source record is empty.
    AnsiString none;
    int32_t zero = 0;
    const TRecordField fields[] = {
        {100, 'S', &none}, {101, 'I', &zero}, {102, 'I', &zero},
        {103, 'I', &zero}, {104, 'I', &zero},
    };
    file.RecordIO(fields, false);
  }
  if (exe.AllFunc) {
    workspace.Functions.SaveLoad(file, false);
  } else {
    std::vector<TCalcObj*> compiled;
    for (int32_t i = 1; i <= workspace.Functions.Count(); ++i)
      if (workspace.Functions.Items(i)->Code) compiled.push_back(workspace.Functions.Items(i));
    WritePackedItems(file, compiled);
  }
  TRunRecord run;
  run.Source = AnsiString(source);
  run.Top = exe.Top;
  run.Left = exe.Left;
  run.Width = exe.Width;
  run.Height = exe.Height;
  run.DefVisible = exe.DefVisible;
  run.Trm = exe.Trm;
  run.Title = exe.Title;
  run.Charset = exe.Charset == -1 ? settings.FontCharset : exe.Charset;
  run.DateFormat = settings.DateFormat;
  RunRecordIO(file, run, false);
  return std::vector<uint8_t>(file.Buffer(), file.Buffer() + file.Position());
}

void ReadCodeBlob(std::span<const uint8_t> blob, TConstants& constants, TFunctions& functions,
                  TRunRecord& run) {
  TCOMFile file(blob.data(), blob.size());
  constants.SaveLoad(file, true);
  functions.SaveLoad(file, true);
  run = TRunRecord();
  RunRecordIO(file, run, true);
  // Bytes past the run record are no part of this format: the blob is
  // damaged or of another version, and must not run on what was read.
  if (file.Remaining() != 0) throw Exception("Invalid or corrupted file");
}

} // namespace torvan
