// The debugger window's and the application frame's sections of the data
// file as plain records: the windows fill them before a save and read them
// after a load, so a file loads and saves the same without any window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/comfile.h"
#include "workspace/applications.h"

namespace torvan {

struct TWatchRow {
  AnsiString Expression;
  AnsiString Result;
};

struct TDebuggerSection {
  int32_t Top = 0, Left = 0, Width = 0, Height = 0;
  int32_t WatchPanelHeight = 0;
  std::vector<TWatchRow> Watches{1}; // the grid starts with one row
  void SaveLoad(TCOMFile& file, bool isLoad);
};

constexpr int kScratchPages = 10;

struct TAppFrameSection {
  int32_t OutputHeight = 0;
  AnsiString OutputText;
  int32_t ActivePage = 0; // 0-based index of the active scratch page
  AnsiString Sources[kScratchPages];
  TCXFInfo Exe[kScratchPages];
  TEditorSlot Editors[kScratchPages];
  // Each page's executable defaults ("App" + its number, "Torvan
  // Application", the settings' defaults): a new workspace starts with
  // them, and reading sets them before the record.
  void SetDefaults();
  void SaveLoad(TCOMFile& file, bool isLoad);
};

} // namespace torvan
