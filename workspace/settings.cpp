/*
 * Picks the settings and naming options in use, resets them for a new workspace, and moves them to
 * or from the data file. Everything goes through CFG() and NamingOptions(), which look up the
 * current workspace on each call, so a workspace must be current before its own settings can be
 * reset or loaded. The program-wide date format lies outside the record and follows it only when
 * ApplyDateFormat runs.
 */
#include "workspace/settings.h"

#include "platform/datetime.h"
#include "platform/floattext.h"
#include "workspace/calculations.h"
#include "workspace/workspace.h"

namespace torvan {

// A reference kept across a change of workspace still points at the earlier workspace's settings.
TCFG& CFG() {
  if (TWorkspace* w = TWorkspace::Current()) return w->Settings;
  static TCFG settings;
  return settings;
}

TNamingOptions& NamingOptions() {
  if (TWorkspace* w = TWorkspace::Current()) return w->Naming;
  static TNamingOptions options;
  return options;
}

void InitDefaultValues() {
  TCFG& c = CFG();
  // Whole-struct assignment comes first: it clears the fields not named below, and would undo the
  // values that follow if it came after them.
  c = TCFG();
  NamingOptions() = TNamingOptions();
  c.MainWindowVisible = 1;
  c.CurrentProblemIndex = 1;
  TCalcFormat& format = DefaultCalcFormat();
  format = TCalcFormat();
  format.Digits = 2;
  format.Columns[1].FontStyle |= 1;
  c.FontName = "Courier New";
  c.FontSize = 10;
  c.FontCharset = 0;
  c.DateFormat = 0;
  c.ExeTop = 0;
  c.ExeLeft = 0;
  c.ExeWidth = 420;
  c.ExeHeight = 350;
  c.ExeDefVisible = 1;
  c.ExeTrm = 1;
  // Both dates start one day back, so with today as day 100 they hold 99 and the first
  // announcement is not held off.
  c.LastCheck = Today() - 1;
  c.NextAnnouncement = c.LastCheck;
  c.InstallNumber = 0;
  c.UpdateCheck = 1;
}

void SaveLoadSettings(TCOMFile& file, bool isLoad) {
  TCFG& c = CFG();
  if (isLoad) {
    const int32_t rects[8] = {20, 20, 360, 464, 20, 20, 389, 464};
    for (int i = 0; i < 8; ++i)
      c.Rects[i] = rects[i];
    c.AppLastKind = 10;
    c.Panel6Width = 200;
    c.LibLastKind = 4;
  }
  // The type letter must fit the member behind the pointer: 'B' uint8_t, 'i' int16_t, 'I' int32_t,
  // 'D' double, 'S' AnsiString.
  const TRecordField fields[] = {
      {101, 'I', &c.Top},
      {102, 'I', &c.Left},
      {103, 'I', &c.Width},
      {104, 'I', &c.Height},
      {105, 'I', &c.Panel3Width},
      {106, 'I', &c.AppItemIndex},
      {107, 'I', &c.LibItemIndex},
      {108, 'I', &c.CurrentProblemIndex},
      {109, 'B', &c.MainWindowVisible},
      {110, 'i', &c.ValuesCalcIndex},
      {113, 'S', &c.CurrentProblem},
      {115, 'S', &c.FontName},
      {116, 'I', &c.FontSize},
      {117, 'I', &c.FontCharset},
      {118, 'I', &c.DateFormat},
      {119, 'S', &c.Stored119},
      {120, 'I', &c.ExeTop},
      {121, 'I', &c.ExeLeft},
      {122, 'I', &c.ExeWidth},
      {123, 'I', &c.ExeHeight},
      {124, 'B', &c.ExeDefVisible},
      {125, 'B', &c.ExeTrm},
      {126, 'S', &c.DesignerText},
      {127, 'I', &c.DesignerLeft},
      {128, 'I', &c.DesignerTop},
      {129, 'I', &c.DesignerWidth},
      {130, 'I', &c.DesignerHeight},
      {145, 'S', &c.CalcTreeText},
      {132, 'S', &c.LibTreeText},
      {201, 'S', &c.AppTreeText},
      {133, 'I', &c.Rects[0]},
      {134, 'I', &c.Rects[1]},
      {135, 'I', &c.Rects[2]},
      {136, 'I', &c.Rects[3]},
      {137, 'I', &c.Rects[4]},
      {138, 'I', &c.Rects[5]},
      {139, 'I', &c.Rects[6]},
      {140, 'I', &c.Rects[7]},
      {141, 'I', &c.ActivePage},
      {142, 'I', &c.AppLastKind},
      {143, 'I', &c.AppEditWord},
      {150, 'B', &c.ExeAllFunc},
      {151, 'B', &c.ExeAllConst},
      {200, 'I', &c.Panel2Width},
      {202, 'I', &c.Panel6Width},
      {301, 'I', &c.LibLastKind},
      {302, 'I', &c.UdfWord},
      {401, 'B', &c.UpdateCheck},
      {402, 'D', &c.LastCheck},
      {403, 'I', &c.InstallNumber},
      {404, 'D', &c.NextAnnouncement},
      {405, 'I', &c.ExesBuilt},
      {406, 'I', &c.UpdateWord2},
      {407, 'I', &c.Starts},
  };
  static_assert(sizeof fields / sizeof fields[0] == 54);
  file.RecordIO(fields, isLoad);
  // Settings, format and naming follow each other in this order for both saving and loading. The
  // naming tags start at 101 again, so a tag has meaning only within its own record.
  SaveLoadFormatRecord(file, DefaultCalcFormat(), isLoad);
  TNamingOptions& n = NamingOptions();
  const TRecordField naming[] = {
      {101, 'S', &n.Prefix},  {102, 'S', &n.NameText},   {103, 'B', &n.UsePrefix},
      {104, 'B', &n.UseName}, {105, 'B', &n.FastCreate},
  };
  file.RecordIO(naming, isLoad);
  // Size and charset are replaced together with a missing name, even when the file supplied them.
  if (isLoad && c.FontName.empty()) {
    c.FontName = "Courier New";
    c.FontSize = 10;
    c.FontCharset = 0;
  }
}

void ApplyDateFormat() {
  const int32_t f = CFG().DateFormat;
  if (f == 0) FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  if (f == 1) FormatSettings().ShortDateFormat = "mm/dd/yyyy";
}

} // namespace torvan
