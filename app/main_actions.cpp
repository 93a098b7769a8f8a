/*
 * Holds the constant table of the main window's actions and answers three questions about
 * commands. MainActions and MainAction read the table by row or by command, and RouteKey turns a
 * key and its context into a command. RouteKey settles the keys whose meaning depends on focus or
 * page first, then looks the rest up in the table. RefusedWhileRunning is separate from the
 * routing: a key can route to a command that is refused during a run.
 */
#include "app/main_actions.h"

#include <QtCore/qnamespace.h>

namespace torvan {

namespace {

constexpr int kCtrl = Qt::ControlModifier;
constexpr int kCtrlAlt = kCtrl | Qt::AltModifier;

constexpr TMainAction kActions[] = {
    {cmInsert, "ActInsert", "Create",
     "New Expression, Calculation, Problem, Function, Class, Application", Qt::Key_F3, 0},
    {cmDelete, "ActDel", "Delete",
     "Delete Expression, Caluclation, Problem, Function, Class, Application, Empty Folder",
     Qt::Key_F4, 0},
    {cmRun, "ActRun", "Run", "Recalculate all Calculations", Qt::Key_F10, 0},
    {cmExit, "ActExit", "Exit", "Exit Program", Qt::Key_Escape, 0},
    {cmShowDebugger, "ActDbg", "Debugger", "Show Debugger Window", Qt::Key_F5, 0},
    {cmDebug, "ActDebug", "Debug", "Debug", Qt::Key_F8, 0},
    {cmNewFolder, "NewFolder", "New Folder", "New Folder", kCtrlAlt | Qt::Key_N, 7},
    {cmDesigner, "ActVFD", "Designer", "Visual Form Designer", Qt::Key_F6, 0},
    {cmEdit, "ActEdit", "Edit", "Edit Expression, Calculation, Function or Problem", 0, 0},
    {cmMoveUp, "actMoveUp", "Move Up", "Move Up", kCtrlAlt | Qt::Key_U, 1},
    {cmMoveDown, "actMoveDown", "Move Down", "Move Down", kCtrlAlt | Qt::Key_D, 2},
    {cmMakeFirst, "actMakeFirst", "Make First", "Make First", kCtrlAlt | Qt::Key_F, 3},
    {cmMakeLast, "actMakeLast", "Make Last", "Make Last", kCtrlAlt | Qt::Key_L, 4},
    {cmSort, "actSort", "Sort", "Sort", kCtrlAlt | Qt::Key_S, 5},
    {cmRename, "actRename", "Rename", "Rename", Qt::Key_F2, 6},
    {cmCleanupReport, "CleanupReport", "Clean-up Report", "Clean-up Report", kCtrl | Qt::Key_F12,
     0},
    {cmSave, "SaveButton", "Save", "Save all changes", 0, 0},
    {cmGeneralOptions, "GeneralOptions", "Options", "General Options", 0, 0},
    {cmAbout, "AboutButton", "About", "About Torvan", 0, 0},
    {cmHelp, "HelpButton", "Help", "Help", 0, 0},
};

} // namespace

std::span<const TMainAction> MainActions() {
  return kActions;
}

const TMainAction& MainAction(TMainCommand command) {
  for (const TMainAction& a : kActions)
    if (a.Command == command) return a;
  // A command without a row, such as cmNone or cmAppFrameKey, gets the first row, cmInsert, so the
  // reference is valid but does not show that the lookup failed.
  return kActions[0];
}

TMainCommand RouteKey(int keyCombination, const TKeyContext& context) {
  // Key 0 must stop here: rows without a key hold 0, and the search below would answer cmEdit, the
  // first of them.
  if (context.ItemEditorOpen || keyCombination == 0) return cmNone;
  switch (keyCombination) {
  // F2 edits the rows on the sheet; anywhere else it renames the node
  // selected in the page's tree, whatever control has the focus (a click
  // on a node leaves the focus in the editor that shows the item).
  case Qt::Key_F2: return context.Focus == faSheet ? cmEdit : cmRename;
  // The Applications page runs and debugs its own code.
  case Qt::Key_F10:
    // On page 0 the key goes to the frame or to nobody; it does not fall through to the table,
    // where F10 would mean cmRun.
    if (context.Page == 0) return context.AppFrameTakesKeys ? cmAppFrameKey : cmNone;
    return cmRun;
  case Qt::Key_F8:
    if (context.Page == 0) return context.AppFrameTakesKeys ? cmAppFrameKey : cmNone;
    return cmDebug;
  default: break;
  }
  // An exact match, modifiers included: Ctrl+F12 gives cmCleanupReport, plain F12 gives cmNone.
  for (const TMainAction& a : kActions)
    if (a.Key == keyCombination) return a.Command;
  return cmNone;
}

bool RefusedWhileRunning(TMainCommand command) {
  switch (command) {
  case cmNone:
  case cmExit:
  case cmShowDebugger:
  case cmAbout:
  case cmHelp: return false;
  // A command added later is refused during a run until it is listed above.
  default: return true;
  }
}

} // namespace torvan
