// Applications: script programs kept in the workspace, each with its
// source, the editor state of its source and the settings of the
// stand-alone executable that can be built from it.
#pragma once

#include <cstdint>

#include "workspace/calc_list.h"
#include "workspace/expressions.h"

namespace torvan {

// The settings of one stand-alone executable.
struct TCXFInfo {
  AnsiString FileName;
  AnsiString Title;
  int32_t Top = 0, Left = 0, Width = 0, Height = 0;
  uint8_t DefVisible = 0, Trm = 0, AllFunc = 0, AllConst = 0;
  uint8_t Console = 0;
  AnsiString IconFile;
  int32_t Charset = 0; // -1: the editor font's charset
};

// A new executable's settings: file name `fileName`, the title "Torvan
// Application", position, size and four flags from the settings' defaults
// for built executables, the charset from the editor font's.
TCXFInfo DefaultExecutableSettings(std::string_view fileName);

class TCalcApp : public TCalcObj {
 public:
  TCalcApp() = default;
  // Without `settings` the executable takes the defaults, named after the
  // description.
  TCalcApp(std::string_view name, const TCXFInfo* settings, std::string_view source,
           std::string_view description = "New Application");

  void SaveLoad(TCOMFile& file, bool isLoad) override;
  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;

  AnsiString Description = "New Application";
  AnsiString Source;
  TEditorSlot Editor;
  TCXFInfo Exe;
};

class TCalcApps : public TCalcList {
 public:
  TCalcApps();
  TCalcApp* Items(int32_t index) const { return static_cast<TCalcApp*>(TCalcList::Items(index)); }
  // The smallest number from 1 that no application has as its name.
  AnsiString FreeNumberName() const;
};

} // namespace torvan
