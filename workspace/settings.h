// The settings record the data file carries: window geometry and panel
// widths, the current problem, the editor font, the date format, the
// defaults for built executables, the tree texts and the update-check
// state, followed by the display format and naming options of new
// calculations. The current workspace's are the ones in use.
#pragma once

#include <cstdint>

#include "platform/ansistring.h"
#include "platform/comfile.h"

namespace torvan {

struct TCFG {
  int32_t Top = 0, Left = 0, Width = 0, Height = 0;
  int32_t Panel3Width = 0;
  // The item indexes of the last selections: the applications page's
  // (tag 106) and the library page's (tag 107).
  int32_t AppItemIndex = 0, LibItemIndex = 0;
  int32_t CurrentProblemIndex = 0;
  // 0: the workspace was saved while only a values window showed.
  uint8_t MainWindowVisible = 0;
  int16_t ValuesCalcIndex = 0; // the calculation of that values window
  AnsiString CurrentProblem;
  AnsiString FontName;
  int32_t FontSize = 0, FontCharset = 0;
  int32_t DateFormat = 0; // 0 "dd/mm/yyyy", 1 "mm/dd/yyyy"
  AnsiString Stored119;
  int32_t ExeTop = 0, ExeLeft = 0, ExeWidth = 0, ExeHeight = 0;
  uint8_t ExeDefVisible = 0, ExeTrm = 0;
  AnsiString DesignerText;
  int32_t DesignerLeft = 0, DesignerTop = 0, DesignerWidth = 0, DesignerHeight = 0;
  AnsiString CalcTreeText, LibTreeText, AppTreeText;
  int32_t Rects[8] = {};
  int32_t ActivePage = 0;
  int32_t AppLastKind = 0; // the applications page's last selected node kind (tag 142)
  int32_t AppEditWord = 0;
  uint8_t ExeAllFunc = 0, ExeAllConst = 0;
  int32_t Panel2Width = 0, Panel6Width = 0;
  int32_t LibLastKind = 0; // the library page's last selected node kind (tag 301)
  int32_t UdfWord = 0;
  uint8_t UpdateCheck = 0;
  double LastCheck = 0;        // day number of the last update check
  int32_t InstallNumber = 0;   // tick count at the first check
  double NextAnnouncement = 0; // no new-version announcement before this day
  int32_t ExesBuilt = 0;
  int32_t UpdateWord2 = 0;
  int32_t Starts = 0;
};

// The naming options of new calculations (general options).
struct TNamingOptions {
  AnsiString Prefix;
  AnsiString NameText;
  uint8_t UsePrefix = 0, UseName = 0, FastCreate = 0;
};

// The current workspace's settings (a stand-in before there is one).
TCFG& CFG();
TNamingOptions& NamingOptions();

// The settings of a new workspace (no data file).
void InitDefaultValues();
// The settings record, the default display format of new calculations
// and the naming options. Loading sets the load defaults first and then
// keeps every field the file lacks.
void SaveLoadSettings(TCOMFile& file, bool isLoad);
// The short date format of the date-format index; other values leave it.
void ApplyDateFormat();

} // namespace torvan
