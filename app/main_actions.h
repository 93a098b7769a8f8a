// The main window's command table: every action with its name, caption,
// hint, key and tree tag, and the one rule that gives each key to exactly
// one command for the page and the control that has the focus. The window
// takes its keys before any control, so no key is ever claimed twice.
#pragma once

#include <cstdint>
#include <span>

namespace torvan {

enum TMainCommand : uint8_t {
  cmNone,
  cmInsert,
  cmDelete,
  cmRun,
  cmExit,
  cmShowDebugger,
  cmDebug,
  cmNewFolder,
  cmDesigner,
  cmEdit,
  cmMoveUp,
  cmMoveDown,
  cmMakeFirst,
  cmMakeLast,
  cmSort,
  cmRename,
  cmCleanupReport,
  cmSave,
  cmGeneralOptions,
  cmAbout,
  cmHelp,
  cmAppFrameKey, // F10 and F8 on the Applications page: the frame's own
};

struct TMainAction {
  TMainCommand Command;
  const char* Name;
  const char* Caption;
  const char* Hint;
  int Key; // a Qt key combination; 0: none
  int Tag; // the tree action's tag; 0: none
};

std::span<const TMainAction> MainActions();
const TMainAction& MainAction(TMainCommand command);

// Where the focus is inside the main window.
enum TFocusArea : uint8_t { faOther, faTree, faSheet, faFrame };

struct TKeyContext {
  int Page = 1; // 0 Applications, 1 Calculations, 2 Library
  TFocusArea Focus = faOther;
  bool ItemEditorOpen = false;    // an in-place editor keeps every key
  bool AppFrameTakesKeys = false; // the Applications page has its frame
};

// The command a key runs there; cmNone: the key is not the window's.
TMainCommand RouteKey(int keyCombination, const TKeyContext& context);

// Commands a running script must not see: they would free or change what
// the run works on. Showing the debugger, help, the about box and closing
// (which stops the run first) stay.
bool RefusedWhileRunning(TMainCommand command);

} // namespace torvan
