/*
 * Makes the small dialogs and hands the main window the callbacks that open them. InstallDialogs
 * fills the seams with lambdas that keep a pointer to the workspace, so the workspace must outlive
 * them. The options window and the command selector sit in one static record and are reused, while
 * the other dialogs are made for a single call. Dialogs that need the main form look it up at each
 * opening.
 */
#include "app/dialogs_install.h"

#include <QApplication>
#include <QPointer>
#include <memory>

#include "app/about_box.h"
#include "app/command_selector.h"
#include "app/expression_editor.h"
#include "app/main_window.h"
#include "app/options_dialogs.h"
#include "app/seams.h"
#include "app/tree_ops.h"
#include "app/tree_view.h"
#include "editor/highlighter.h"
#include "ui/guarded.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// The two windows that live for the whole run. They go when the event
// loop ends, before the workspace and the application.
struct TKeptDialogs {
  QPointer<TGOptions> Options;
  QPointer<TFCmd> Selector;
};

TKeptDialogs& Kept() {
  static TKeptDialogs kept;
  return kept;
}

// The guarded pointers turn null when their windows are destroyed, so for a window already gone,
// or a selector never opened, the delete does nothing.
void DeleteKept() {
  delete Kept().Options.data();
  delete Kept().Selector.data();
}

// The main window: the dialogs sit over it and place tree nodes in it.
TMainForm* MainForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<TMainForm*>(w)) return main;
  return nullptr;
}

// The problem whose rows hold `row`: a values window may show a row of a
// problem the sheet does not show.
TCalculations* RowsHolding(TWorkspace& w, const TCalculation* row) {
  // Items counts from 1, and a row is matched by its address, not by its name.
  for (int32_t p = 1; p <= w.Problems.Count(); ++p) {
    TCalculations& rows = w.Problems.Items(p)->Rows;
    for (int32_t i = 1; i <= rows.Count(); ++i)
      if (rows.Items(i) == row) return &rows;
  }
  return nullptr;
}

void ShowExpressionEditor(TWorkspace& w, bool edit, int32_t index) {
  if (edit && (index < 1 || index > w.Expressions.Count())) return;
  TMainForm* main = MainForm();
  TTreeOps* ops = main ? &main->Ops() : nullptr;
  TWorkspaceTree* tree = main ? main->TreeView(tiCalc) : nullptr;
  TTreeNode* selected = tree ? tree->SelectedNode() : nullptr;
  // A new expression is opened as index 0 whatever index came in: edit = false with index 3 gives
  // 0.
  auto dialog = std::make_unique<TEditExpr>(w, edit ? index : 0, ops, selected, main);
  if (dialog->exec() == QDialog::Accepted && tree && dialog->StoredNode())
    tree->SelectNode(dialog->StoredNode());
}

TCalculation* ShowCalculationOptions(TWorkspace& w, TCalculation* row) {
  if (!row) return row;
  TCalculations* rows = RowsHolding(w, row);
  if (!rows) return row;
  auto dialog = std::make_unique<TCOptions>(w, *rows, *row, MainForm());
  dialog->exec();
  // An accepted change puts a copy in the row's place, so the caller must go on with the pointer
  // returned here and not with its own.
  return dialog->Calculation();
}

} // namespace

void ShowCommandSelector(TWorkspace& workspace) {
  TKeptDialogs& kept = Kept();
  if (!kept.Selector) kept.Selector = new TFCmd(workspace);
  if (kept.Selector->isVisible()) return;
  kept.Selector->Execute();
}

void InstallDialogs(TWorkspace& workspace, TWindowSeams& seams) {
  TWorkspace* w = &workspace;
  TKeptDialogs& kept = Kept();
  if (!kept.Options) kept.Options = new TGOptions(workspace, FixedPitchFonts());
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
    DeleteKept();
    THText::DefaultCommandSelector() = nullptr;
  });
  seams.ShowExpressionEditor = [w](bool edit, int32_t index) {
    ShowExpressionEditor(*w, edit, index);
  };
  seams.ShowCalculationOptions = [w](TCalculation* row) { return ShowCalculationOptions(*w, row); };
  seams.ShowGeneralOptions = [] {
    if (TGOptions* options = Kept().Options) {
      // The flags are passed along because setParent without them would turn the window into a
      // plain child widget inside the main form.
      options->setParent(MainForm(), options->windowFlags());
      options->Execute();
    }
  };
  seams.ShowAboutBox = [] {
    TAboutBox box(MainForm());
    box.exec();
  };
  THText::DefaultCommandSelector() = [w] { Guarded([&] { ShowCommandSelector(*w); }); };
}

} // namespace torvan
