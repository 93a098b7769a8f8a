/*
 * Builds, stores and copies script programs with their executable settings. A new item takes
 * either the given settings or defaults read from the configuration at that moment, and one field
 * table drives both saving and loading. The list creates empty items through a factory when it
 * loads and can propose an unused numeric name.
 */
#include "workspace/applications.h"

#include <string>

#include "workspace/settings.h"

namespace torvan {

namespace {

TCalcObj* NewApp() {
  return new TCalcApp;
}

} // namespace

TCXFInfo DefaultExecutableSettings(std::string_view fileName) {
  const TCFG& cfg = CFG();
  TCXFInfo exe;
  exe.FileName = AnsiString(fileName);
  exe.Title = "Torvan Application";
  exe.Top = cfg.ExeTop;
  exe.Left = cfg.ExeLeft;
  exe.Width = cfg.ExeWidth;
  exe.Height = cfg.ExeHeight;
  exe.DefVisible = cfg.ExeDefVisible;
  exe.Trm = cfg.ExeTrm;
  exe.AllFunc = cfg.ExeAllFunc;
  exe.AllConst = cfg.ExeAllConst;
  exe.Charset = cfg.FontCharset;
  return exe;
}

TCalcApp::TCalcApp(std::string_view name, const TCXFInfo* settings, std::string_view source,
                   std::string_view description)
    : TCalcObj(name), Description(description), Source(source),
      Exe(settings ? *settings : DefaultExecutableSettings(description)) {}

void TCalcApp::SaveLoad(TCOMFile& file, bool isLoad) {
  // The record holds no selection, so a loaded editor starts with these reset values instead of
  // those left from before.
  if (isLoad) Editor.SelStart = 0, Editor.SelEnd = -1;
  const TRecordField fields[] = {
      {100, 'S', &Name},           {101, 'S', &Description},    {102, 'S', &Source},
      {103, 'I', &Editor.LeftCol}, {104, 'I', &Editor.TopLine}, {105, 'I', &Editor.CaretX},
      {106, 'I', &Editor.CaretY},  {200, 'S', &Exe.FileName},   {201, 'S', &Exe.Title},
      {202, 'I', &Exe.Top},        {203, 'I', &Exe.Left},       {204, 'I', &Exe.Width},
      {205, 'I', &Exe.Height},     {206, 'B', &Exe.DefVisible}, {207, 'B', &Exe.Trm},
      {208, 'B', &Exe.AllFunc},    {209, 'B', &Exe.AllConst},   {210, 'B', &Exe.Console},
      {211, 'S', &Exe.IconFile},   {212, 'I', &Exe.Charset},
  };
  file.RecordIO(fields, isLoad);
}

AnsiString TCalcApp::GetColumnText(int32_t column) const {
  if (column == 1) return Name;
  if (column == 2) return Description;
  return AnsiString();
}

TCalcObj* TCalcApp::Clone() const {
  // Owner, selection and sort index are not copied, so the clone belongs to no list until one adds
  // it.
  auto* copy = new TCalcApp(Name.view(), &Exe, Source.view(), Description.view());
  copy->Editor = Editor;
  return copy;
}

TCalcApps::TCalcApps() : TCalcList(NewApp, false) {}

AnsiString TCalcApps::FreeNumberName() const {
  // Starts at 1 each time, so gaps are reused: with the names 1, 2 and 4 the result is 3.
  for (int32_t n = 1;; ++n) {
    const std::string name = std::to_string(n);
    if (IndexOfName(name) == 0) return AnsiString(name);
  }
}

} // namespace torvan
