// The command table: one command per key, page and focus.
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <set>

#include "app/main_actions.h"

namespace torvan {
namespace {

// Checks the main window's command table and the two decisions made from it. MainActions() lists
// the actions with their keys, and RouteKey() turns a key, the page, the focus and two flags into
// one command or cmNone. RefusedWhileRunning() then tells which commands are turned down during a
// script run.
TEST(MainActions, NoTwoActionsShareAKey) {
  std::set<int> keys;
  for (const TMainAction& a : MainActions()) {
    // A Key of 0 means no shortcut, and several actions may have it. For the rest, insert().second
    // is false as soon as a key turns up twice.
    if (a.Key) {
      EXPECT_TRUE(keys.insert(a.Key).second) << a.Name;
    }
  }
  EXPECT_EQ(MainAction(cmSort).Tag, 5);
  EXPECT_EQ(MainAction(cmNewFolder).Tag, 7);
  EXPECT_STREQ(
      MainAction(cmDelete).Hint,
      "Delete Expression, Caluclation, Problem, Function, Class, Application, Empty Folder");
}

TEST(MainActions, RoutesEachKeyByPageAndFocus) {
  const int ctrl = Qt::ControlModifier;
  const int ctrlAlt = ctrl | Qt::AltModifier;
  struct Case {
    int Key;
    int Page;
    TFocusArea Focus;
    bool Editor, Frame;
    TMainCommand Command;
  };
  // An open item editor comes first: F2 and Escape give cmNone there, leaving the key to the
  // editor. AppFrameTakesKeys matters to F8 and F10 on page 0 only: F10 gives cmAppFrameKey with
  // it and cmNone without, while page 1 runs either way.
  const Case cases[] = {
      {Qt::Key_F2, 1, faTree, false, false, cmRename},
      {Qt::Key_F2, 1, faSheet, false, false, cmEdit},
      {Qt::Key_F2, 2, faFrame, false, false, cmRename},
      {Qt::Key_F2, 0, faFrame, false, true, cmRename},
      {Qt::Key_F2, 0, faOther, false, true, cmRename},
      {Qt::Key_F2, 1, faTree, true, false, cmNone},
      {Qt::Key_F10, 1, faTree, false, true, cmRun},
      {Qt::Key_F10, 0, faTree, false, true, cmAppFrameKey},
      {Qt::Key_F10, 0, faTree, false, false, cmNone},
      {Qt::Key_F8, 2, faFrame, false, true, cmDebug},
      {Qt::Key_F8, 0, faFrame, false, true, cmAppFrameKey},
      {Qt::Key_Escape, 1, faTree, false, false, cmExit},
      {Qt::Key_Escape, 1, faTree, true, false, cmNone},
      {Qt::Key_F3, 1, faSheet, false, false, cmInsert},
      {Qt::Key_F4, 0, faTree, false, false, cmDelete},
      {Qt::Key_F5, 0, faOther, false, false, cmShowDebugger},
      {Qt::Key_F6, 0, faOther, false, false, cmDesigner},
      {ctrl | Qt::Key_F12, 2, faTree, false, false, cmCleanupReport},
      {ctrlAlt | Qt::Key_U, 2, faTree, false, false, cmMoveUp},
      {ctrlAlt | Qt::Key_N, 2, faTree, false, false, cmNewFolder},
      {ctrlAlt | Qt::Key_S, 2, faTree, false, false, cmSort},
      {Qt::Key_F12, 2, faTree, false, false, cmNone},
      {Qt::Key_A, 2, faTree, false, false, cmNone},
  };
  for (const Case& c : cases) {
    // A new context for each row keeps flags from carrying over.
    TKeyContext context;
    context.Page = c.Page;
    context.Focus = c.Focus;
    context.ItemEditorOpen = c.Editor;
    context.AppFrameTakesKeys = c.Frame;
    EXPECT_EQ(RouteKey(c.Key, context), c.Command) << std::hex << c.Key << " page " << c.Page;
  }
}

TEST(MainActions, ARunningScriptKeepsOnlyTheHarmlessCommands) {
  // Exit has to stay available, because closing the main window is a way to stop a long run.
  for (TMainCommand c : {cmExit, cmShowDebugger, cmAbout, cmHelp})
    EXPECT_FALSE(RefusedWhileRunning(c));
  for (TMainCommand c : {cmInsert, cmDelete, cmRun, cmDebug, cmEdit, cmRename, cmSort, cmNewFolder,
                         cmCleanupReport, cmSave, cmGeneralOptions, cmDesigner, cmAppFrameKey})
    EXPECT_TRUE(RefusedWhileRunning(c));
}

} // namespace
} // namespace torvan
