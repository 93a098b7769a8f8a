// The main window's commands and the trees' events: new, edit, delete,
// run and debug, the tree actions and the pop-up, which item a page shows
// and which problem is current.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include "app/main_window.h"
#include "app/problem_dialog.h"
#include "app/tree_view.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/help.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

// The command is the index into actions_. The bound keeps a value past the last enumerator from
// reading outside the array, and a slot may still hold null, so callers test the result.
QAction* TMainForm::Action(TMainCommand command) const {
  return command <= cmAppFrameKey ? actions_[command] : nullptr;
}

// The page index is also the index into trees_. A page without a tree, or the -1 of an empty tab
// widget, gives null.
TWorkspaceTree* TMainForm::ActiveTree() const {
  const int page = pg_->currentIndex();
  return page >= 0 && page < kTreeCount ? trees_[page] : nullptr;
}

TTreeNode* TMainForm::SelectedNode() const {
  TWorkspaceTree* tree = ActiveTree();
  return tree ? tree->SelectedNode() : nullptr;
}

// Several commands ask this first: when it is true they work on the sheet's rows instead of the
// tree's node.
bool TMainForm::GridFocused() const {
  return sheet_ && pg_->currentIndex() == tiCalc && AreaOf(QApplication::focusWidget()) == faSheet;
}

// Moves the selection without the consequences: while quietSelect_ is above zero, the
// currentChanged handler in ConnectTree does not show the item or switch the problem. It is a
// count, not a flag, so quiet stretches can nest. A caller that wants the item shown must ask for
// that itself, as DeleteSelected does.
void TMainForm::Select(TWorkspaceTree* tree, const TTreeNode* node) {
  if (!node) return;
  ++quietSelect_;
  tree->SelectNode(node);
  --quietSelect_;
}

// ---- enabling ---------------------------------------------------------------------------

bool TMainForm::CommandEnabled(TMainCommand command) const {
  if (RefusedWhileRunning(command) && RunActive()) return false;
  // This command has no row in the table, so its handler decides instead of an action's enabled
  // state.
  if (command == cmAppFrameKey) return static_cast<bool>(seams_.AppFrameKey);
  const QAction* action = Action(command);
  return action && action->isEnabled();
}

void TMainForm::UpdateActionStates() {
  // Calls that arrive before the actions are made end here; cmInsert stands for all of them.
  if (!actions_[cmInsert]) return;
  const bool grid = GridFocused();
  const bool running = RunActive();
  TTreeNode* node = SelectedNode();
  const TActionStates s = ops_.ActionStates(node, grid, running || !editEnabled_);
  // Creating needs the window that makes the item.
  bool canCreate = s.Insert;
  // The handler tested must be the one ActInsert will call for the same focus and kind, because
  // ActInsert calls it without a test. Problems and applications need none: they are made by the
  // dialog and by ops_.
  if (grid)
    canCreate = canCreate && static_cast<bool>(seams_.ShowNewCalculation);
  else if (node)
    switch (node->Data.Kind) {
    case tkExpressionItem:
      canCreate = canCreate && static_cast<bool>(seams_.ShowExpressionEditor);
      break;
    case tkFunctionItem:
    case tkClassItem: canCreate = canCreate && static_cast<bool>(seams_.ShowFunction); break;
    case tkProblemItem:
    case tkApplicationItem: break;
    default: canCreate = false; break;
    }
  actions_[cmInsert]->setEnabled(canCreate);
  actions_[cmDelete]->setEnabled(s.Delete);
  // With the focus on the sheet the tree's actions are off, so they cannot change a node while the
  // user is working on rows.
  actions_[cmMoveUp]->setEnabled(s.MoveUp && !grid);
  actions_[cmMoveDown]->setEnabled(s.MoveDown && !grid);
  actions_[cmMakeFirst]->setEnabled(s.MakeFirst && !grid);
  actions_[cmMakeLast]->setEnabled(s.MakeLast && !grid);
  actions_[cmSort]->setEnabled(s.Sort && !grid);
  actions_[cmRename]->setEnabled(s.Rename && !grid);
  actions_[cmNewFolder]->setEnabled(s.NewFolder && !grid);
  const bool free = editEnabled_ && !running;
  actions_[cmEdit]->setEnabled(free);
  actions_[cmRun]->setEnabled(free);
  actions_[cmDebug]->setEnabled(free && static_cast<bool>(seams_.DebugCalculation));
  // Exit does not depend on running, so the program can be closed during a run.
  actions_[cmExit]->setEnabled(editEnabled_);
  actions_[cmShowDebugger]->setEnabled(static_cast<bool>(seams_.ShowDebugger));
  actions_[cmDesigner]->setEnabled(!running && static_cast<bool>(seams_.ShowFormDesigner));
  actions_[cmCleanupReport]->setEnabled(!running);
  actions_[cmSave]->setEnabled(!running);
  actions_[cmGeneralOptions]->setEnabled(!running && static_cast<bool>(seams_.ShowGeneralOptions));
  actions_[cmAbout]->setEnabled(static_cast<bool>(seams_.ShowAboutBox));
  actions_[cmHelp]->setEnabled(true);
  for (int id = 0; id < kTreeCount; ++id)
    trees_[id]->Model().SetLocked(running || !editEnabled_);
  // A run started elsewhere (a frame's button, a script form's window) may
  // end with no event left that would come here: the actions follow its
  // end by themselves.
  if (running && !runEndTimer_) {
    // Made once, at the first update that finds a run active, and kept for later runs; the window
    // owns it.
    runEndTimer_ = new QTimer(this);
    runEndTimer_->setInterval(50);
    connect(runEndTimer_, &QTimer::timeout, this, [this] {
      Guarded([&] {
        if (!RunActive()) UpdateActionStates();
      });
    });
  }
  // The timer is touched when its state differs from the run's, so repeated updates during a run
  // do not restart the 50 ms interval. The tick that finds the run over calls this method again,
  // and that call stops the timer here.
  if (runEndTimer_ && running != runEndTimer_->isActive()) {
    if (running)
      runEndTimer_->start();
    else
      runEndTimer_->stop();
  }
}

void TMainForm::EnableEditActions(bool enabled) {
  editEnabled_ = enabled;
  UpdateActionStates();
}

// ---- running the commands ----------------------------------------------------------------

bool TMainForm::Execute(TMainCommand command) {
  // False means the command was refused and nothing ran. True means it was taken, not that it
  // changed something: a delete without an outcome also returns true.
  if (!CommandEnabled(command)) return false;
  Guarded([&] {
    switch (command) {
    case cmInsert: ActInsert(); break;
    case cmDelete: DeleteSelected(); break;
    case cmRun: ActRun(); break;
    case cmExit: close(); break;
    case cmShowDebugger: seams_.ShowDebugger(); break;
    case cmDebug: ActDebug(); break;
    case cmDesigner: seams_.ShowFormDesigner(); break;
    case cmEdit: EditSelected(); break;
    case cmRename: RenameSelected(); break;
    case cmNewFolder:
    case cmMoveUp:
    case cmMoveDown:
    case cmMakeFirst:
    case cmMakeLast:
    // The table's tag tells the tree operations what to do, for example 5 for cmSort and 7 for
    // cmNewFolder.
    case cmSort: TreeAction(MainAction(command).Tag); break;
    case cmCleanupReport: UserMessages().ShowInformation(TTreeOps::CleanupReport(w_)); break;
    case cmSave: SaveDataFile(); break;
    case cmGeneralOptions:
      seams_.ShowGeneralOptions();
      ApplyFontCharset();
      break;
    case cmAbout: seams_.ShowAboutBox(); break;
    case cmHelp: ShowHelp(); break;
    // F8 and F10 both route to this one command, so the frame needs the key itself to tell them
    // apart.
    case cmAppFrameKey: seams_.AppFrameKey(lastKey_); break;
    case cmNone: break;
    }
  });
  // A command may have moved the selection, changed the rows or started a run, so the states are
  // worked out again after each one.
  Guarded([&] { UpdateActionStates(); });
  return true;
}

// Calls the editors' handlers without testing them. That holds because UpdateActionStates enables
// cmInsert for a sheet or node kind when its handler is set, and Execute checks the action first.
void TMainForm::ActInsert() {
  if (GridFocused()) {
    const int32_t row = seams_.SheetCurrentRow ? seams_.SheetCurrentRow() : 0;
    seams_.ShowNewCalculation(row, false, 0);
    return;
  }
  TTreeNode* node = SelectedNode();
  if (!node) return;
  switch (node->Data.Kind) {
  case tkExpressionItem: seams_.ShowExpressionEditor(false, 0); break;
  case tkFunctionItem:
  case tkClassItem:
    seams_.ShowFunction(std::string(), true, node->Data.Kind == tkClassItem, -1);
    ShowEditorFrame(TFrame::Function);
    break;
  case tkProblemItem: ShowProblemDialog(pmNew); break;
  // NewApplication's result may go straight to Select, which ignores null.
  case tkApplicationItem: Select(trees_[tiCodes], ops_.NewApplication(node)); break;
  default: break;
  }
}

void TMainForm::EditSelected() {
  if (GridFocused()) {
    TCalculations* rows = w_.Problems.CurrentCalculations();
    if (!rows || !seams_.ShowValuesWindow) return;
    const int32_t current = seams_.SheetCurrentRow ? seams_.SheetCurrentRow() : 0;
    // Rows count from 1. With rows 2 and 5 selected and row 3 current, windows open for 2, 3 and
    // 5; a current row of 0 adds none.
    for (int32_t i = 1; i <= rows->Count(); ++i)
      if (rows->Items(i)->Selected || i == current) seams_.ShowValuesWindow(rows->Items(i));
    return;
  }
  TTreeNode* node = SelectedNode();
  if (!node || !node->Data.IsItem()) return;
  if (node->Data.Kind == tkExpressionItem && seams_.ShowExpressionEditor) {
    // An index of 0 means the name is not among the expressions, and no editor opens.
    if (const int32_t i = w_.Expressions.IndexOfName(node->Data.Name.view()))
      seams_.ShowExpressionEditor(true, i);
  } else if (node->Data.Kind == tkProblemItem) {
    // The dialog edits the current problem: the selected one.
    SelectProblemFromTree();
    // SelectProblemFromTree can return without switching, for example during a run. Without this
    // comparison the dialog would then edit a different problem from the one selected.
    if (w_.Problems.CurrentName == node->Data.Name) ShowProblemDialog(pmEdit);
  }
}

void TMainForm::DeleteSelected() {
  if (GridFocused()) {
    if (TCalculations* rows = w_.Problems.CurrentCalculations())
      ops_.DeleteRows(*rows, seams_.SheetCurrentRow ? seams_.SheetCurrentRow() : 0);
    return;
  }
  TWorkspaceTree* tree = ActiveTree();
  if (!tree) return;
  // Removing the node can move the tree's current node. Kept quiet, that passing selection is not
  // shown; the node named by the outcome is selected afterwards, and its item is then shown for
  // trees other than the Calculations one.
  ++quietSelect_;
  const TTreeOps::TOutcome outcome = ops_.DeleteNode(tree->SelectedNode());
  --quietSelect_;
  if (!outcome.Done) return;
  Select(tree, outcome.Select);
  if (tree != trees_[tiCalc]) ShowSelectedItem(tree);
}

void TMainForm::RenameSelected() {
  TWorkspaceTree* tree = ActiveTree();
  TTreeNode* node = tree ? tree->SelectedNode() : nullptr;
  if (TTreeOps::CanEdit(node)) tree->EditNode(node);
}

void TMainForm::TreeAction(int tag) {
  TWorkspaceTree* tree = ActiveTree();
  TTreeNode* node = tree ? tree->SelectedNode() : nullptr;
  if (!node) return;
  ++quietSelect_;
  TTreeNode* folder = ops_.TreeAction(tag, node);
  --quietSelect_;
  // A returned node is a folder whose name is opened for editing at once. Null stands for the
  // other actions, after which the node acted on is selected again.
  if (folder) {
    tree->EditNode(folder);
  } else {
    Select(tree, node);
  }
}

void TMainForm::ActRun() {
  TCalculations* rows = w_.Problems.CurrentCalculations();
  if (!rows) return;
  ++runLock_;
  UpdateActionStates();
  // The destructor lowers the count on every way out, an exception included. It is still raised
  // while the rows report their change and the sheet is refreshed below; Execute updates the
  // actions after it has dropped.
  struct TUnlock {
    TMainForm* Form;
    ~TUnlock() { --Form->runLock_; }
  } unlock{this};
  rows->RecalculateFrom(1);
  // The focus stays where it is when a close is waiting, as the window is about to go.
  if (sheet_ && !closePending_) sheet_->setFocus();
  rows->Changed();
  if (seams_.SheetRefresh) seams_.SheetRefresh();
}

void TMainForm::ActDebug() {
  TCalculations* rows = w_.Problems.CurrentCalculations();
  const int32_t index = seams_.SheetCurrentRow ? seams_.SheetCurrentRow() : 0;
  // Without a sheet the index is 0, which fails here along with a row past the end; valid rows are
  // 1 to Count.
  if (!rows || index < 1 || index > rows->Count()) return;
  if (seams_.CloseValuesWindows) seams_.CloseValuesWindows(*rows, nullptr);
  ++runLock_;
  struct TUnlock {
    TMainForm* Form;
    ~TUnlock() { --Form->runLock_; }
  } unlock{this};
  seams_.DebugCalculation(rows->Items(index), index);
  rows->Changed();
  if (seams_.SheetRefresh) seams_.SheetRefresh();
}

void TMainForm::ShowProblemDialog(int mode) {
  TProbForm dialog(ops_, static_cast<TProblemMode>(mode), trees_[tiCalc]->SelectedNode(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // NewNode may be null after an accepted dialog, and then the selection stays. The selection made
  // here is quiet, so it does not itself switch the current problem.
  if (TTreeNode* node = dialog.NewNode()) Select(trees_[tiCalc], node);
}

void TMainForm::ShowHelp() {
  if (Help().HtmlHelpCall(THelp::hcDisplayTopic, std::string()) == THelpResult::NoHelpInstalled)
    UserMessages().ShowInformation(THelp::kNoHelpMessage);
}

// ---- the trees -----------------------------------------------------------------------------

void TMainForm::ConnectTree(TWorkspaceTree* tree) {
  // Compared once and captured by value, so trees_[tiCalc] must be set before its tree is
  // connected.
  const bool calc = tree == trees_[tiCalc];
  // A change of the current node by keys or by the window; a click shows
  // its node on release (below), also when it was current already.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, tree, calc] {
    Guarded([&] {
      if (quietSelect_ == 0 && QApplication::mouseButtons() == Qt::NoButton) {
        if (calc)
          SelectProblemFromTree();
        else
          ShowSelectedItem(tree);
      }
      // Runs even when the selection was quiet or a mouse button is down, since the enabled
      // actions depend on the current node in those cases too.
      UpdateActionStates();
    });
  });
  connect(tree, &QAbstractItemView::clicked, this, [this, tree, calc] {
    Guarded([&] {
      if (calc)
        SelectProblemFromTree();
      else
        ShowSelectedItem(tree);
      UpdateActionStates();
    });
  });
  connect(tree, &QAbstractItemView::doubleClicked, this, [this, calc] {
    Guarded([&] {
      if (calc)
        Execute(cmEdit);
      else if (CommandEnabled(cmRename))
        RenameSelected();
    });
  });
  connect(tree, &QWidget::customContextMenuRequested, this,
          [this, tree](const QPoint& position) { Guarded([&] { TreePopup(tree, position); }); });
}

void TMainForm::ShowSelectedItem(TWorkspaceTree* tree) {
  // Showing another item stores the frames: never under a running script.
  if (RunActive()) return;
  // ShowNode can name another node to select in place of this one. Select is quiet, so this does
  // not lead back into ShowSelectedItem.
  if (TTreeNode* instead = ops_.ShowNode(tree->SelectedNode())) Select(tree, instead);
}

void TMainForm::SelectProblemFromTree() {
  if (RunActive()) return;
  TTreeNode* node = trees_[tiCalc]->SelectedNode();
  // A folder or an empty selection leaves the current problem as it is.
  if (!node || !node->Data.IsItem() || node->Data.Kind != tkProblemItem) return;
  // Problems are compared by name; picking the current one again stops here and does not set it a
  // second time.
  if (node->Data.Name == w_.Problems.CurrentName) return;
  ops_.SetCurrentProblem(node->Data.Name.view());
}

void TMainForm::CurrentProblemChanged() {
  TProblem* problem = w_.Problems.GetCurrent();
  // With no current problem the sheet is given null instead of the rows of the previous one. The
  // columns are adjusted last, once the new rows are in.
  if (seams_.SheetShowRows) seams_.SheetShowRows(problem ? &problem->Rows : nullptr);
  UpdateCalcTitle();
  if (seams_.SheetAdjustColumns) seams_.SheetAdjustColumns();
}

void TMainForm::UpdateCalcTitle() {
  const TProblem* problem = w_.Problems.GetCurrent();
  // The description is preferred and the name fills in when it is empty; with no problem the title
  // is blank.
  SetCalcTitle(problem ? ToQString(problem->Description.empty() ? problem->Name.view()
                                                                : problem->Description.view())
                       : QString());
}

void TMainForm::SetCalcTitle(const QString& text) {
  calcTitle_->setText(text);
}

// libFrame_ and the visible widget change together. Asking for a frame that was not made leaves
// both as they were.
void TMainForm::ShowEditorFrame(TFrame frame) {
  if (frame == TFrame::Function && functionFrame_) {
    libFrame_ = frame;
    libStack_->setCurrentWidget(functionFrame_);
  } else if (frame == TFrame::Constants && constantsFrame_) {
    libFrame_ = frame;
    libStack_->setCurrentWidget(constantsFrame_);
  }
  UpdateActionStates();
}

void TMainForm::PageChanged(int) {
  UpdateActionStates();
}

void TMainForm::TreePopup(TWorkspaceTree* tree, const QPoint& position) {
  const QModelIndex index = tree->indexAt(position);
  // The menu's actions work on the selected node, so the node under the pointer becomes current
  // first. Over empty space the earlier selection stays and the menu applies to that.
  if (index.isValid()) tree->setCurrentIndex(index);
  if (tree == trees_[tiCodes])
    ShowSelectedItem(tree);
  else
    SelectProblemFromTree();
  // Must follow the selection and come before the menu opens: the menu shares the window's actions
  // and shows their enabled state.
  UpdateActionStates();
  QMenu menu(this);
  menu.addAction(actions_[cmInsert]);
  menu.addAction(actions_[cmDelete]);
  menu.addAction(actions_[cmRename]);
  menu.addSeparator();
  menu.addAction(actions_[cmNewFolder]);
  menu.addSeparator();
  menu.addAction(actions_[cmMoveUp]);
  menu.addAction(actions_[cmMoveDown]);
  menu.addAction(actions_[cmMakeFirst]);
  menu.addAction(actions_[cmMakeLast]);
  menu.addSeparator();
  menu.addAction(actions_[cmSort]);
  // The position is in the viewport's coordinates, as indexAt above expects, so the viewport and
  // not the tree maps it to the screen.
  menu.exec(tree->viewport()->mapToGlobal(position));
}

void TMainForm::ApplyFontCharset() {
  // The charset is only stored: Qt's fonts cover every script.
  if (seams_.ApplyFonts) seams_.ApplyFonts();
  // The sheet is redrawn after the fonts are applied, so that it picks up the new ones.
  if (seams_.SheetRefresh) seams_.SheetRefresh();
}

} // namespace torvan
