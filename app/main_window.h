// The main window: the three pages (Applications, Calculations, Library),
// each a workspace tree beside its editor, the tool bar, the tree pop-up,
// the keys, saving and closing. Its logic stands on TTreeOps and the
// command table; the editors of the pages plug in through the seams.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <memory>
#include <string>

#include "app/library_tree.h"
#include "app/main_actions.h"
#include "app/qt_host.h"
#include "app/seams.h"
#include "app/tree_ops.h"
#include "ui/my_form.h"
#include "workspace/watcher.h"

class QAction;
class QLabel;
class QToolBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace torvan {

class TWorkspace;
class TWorkspaceTree;
class TVersionCheck;

constexpr const char* kMainCaption = "Torvan 10.4";

class TMainForm final : public QMainWindow, public TMyWindow {
  Q_OBJECT

 public:
  struct TOptions {
    std::string DataFile;                          // "torvan.cdt" with its folder
    std::chrono::milliseconds WatcherPeriod{2000}; // the background watcher's tick
  };

  TMainForm(TWorkspace& workspace, TWindowSeams seams, TOptions options, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The start-up steps after the data file was read: trees, current
  // problem, geometry, page, the stored selections, panel widths and the
  // values window that may stand in for this window. A new workspace (no
  // data file) opens the Calculations page.
  void AfterLoad(bool newWorkspace);
  // Shows the window unless a values window stands in for it.
  void ShowAtStart();
  // Another start asked: restore, raise, activate.
  void Activate();
  // Termination signals and the end of the session: save, then close.
  void SessionEnding();
  void StartVersionCheck(const std::string& url);

  // Runs a command when it is enabled and allowed now; true when run.
  bool Execute(TMainCommand command);
  bool CommandEnabled(TMainCommand command) const;
  void UpdateActionStates();
  // Off while a debug run holds the workspace.
  void EnableEditActions(bool enabled);
  // A run or a debug run is in progress.
  bool RunActive() const;
  // The save button; false when the file could not be written.
  bool SaveDataFile();
  void SetCalcTitle(const QString& text);
  // The problem dialog: 1 new, 2 edit the current problem, 3 copy it.
  void ShowProblemDialog(int mode);

  TTreeOps& Ops() { return ops_; }
  TQtHost& Host() { return host_; }
  // The Library tree as the function and constants frames change it.
  ILibraryTree& LibraryTree() { return libTree_; }
  TWorkspaceTree* TreeView(TTreeId id) const { return trees_[id]; }
  TWorkspaceTree* ActiveTree() const;
  QTabWidget* Pages() const { return pg_; }
  QAction* Action(TMainCommand command) const;
  QWidget* Sheet() const { return sheet_; }
  QLabel* CalcTitle() const { return calcTitle_; }
  TShiftKeyState& ShiftKeys() { return shiftKeys_; }
  // The last command a key ran (tests look at the routing).
  TMainCommand LastKeyCommand() const { return lastKeyCommand_; }

 signals:
  // The window closed for good (the application ends).
  void Closed();

 protected:
  bool WindowKey(const QKeyEvent& key, QWidget* focus, bool act) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildPage(TTreeId tree, QWidget* editor, const char* panelName);
  void CreateActions();
  void ConnectTree(TWorkspaceTree* tree);
  TFocusArea AreaOf(const QWidget* widget) const;
  bool GridFocused() const;
  TTreeNode* SelectedNode() const;
  void Select(TWorkspaceTree* tree, const TTreeNode* node);
  void ShowSelectedItem(TWorkspaceTree* tree);
  void SelectProblemFromTree();
  void ShowEditorFrame(TFrame frame);
  void PageChanged(int page);
  void TreePopup(TWorkspaceTree* tree, const QPoint& position);
  void CurrentProblemChanged();
  // The title panel shows the current problem's description.
  void UpdateCalcTitle();
  void StoreEditors();
  void RestoreGeometry(bool newWorkspace);
  void ApplyFontCharset();
  void CloseWhenStopped();
  void FollowShiftKeys(QObject* watched, QEvent* event);

  // The commands.
  void ActInsert();
  void ActRun();
  void ActDebug();
  void EditSelected();
  void DeleteSelected();
  void RenameSelected();
  void TreeAction(int tag);
  void ShowHelp();

  TWorkspace& w_;
  TWindowSeams seams_;
  TOptions options_;
  TTreeOps ops_;
  TLibraryTreeOps libTree_{ops_};
  TQtHost host_;
  THost* previousHost_ = nullptr;
  TShiftKeyState shiftKeys_;
  std::unique_ptr<TBackProccess> watcher_;
  std::unique_ptr<TVersionCheck> versionCheck_;

  QTabWidget* pg_ = nullptr;
  TWorkspaceTree* trees_[kTreeCount] = {};
  QSplitter* panels_[kTreeCount] = {};
  QLabel* calcTitle_ = nullptr;
  QToolBar* calcBar_ = nullptr; // the Calculations page's own: its run button
  QWidget* sheet_ = nullptr;
  QWidget* appFrame_ = nullptr;
  QWidget* functionFrame_ = nullptr;
  QWidget* constantsFrame_ = nullptr;
  QStackedWidget* libStack_ = nullptr;
  QAction* actions_[cmAppFrameKey + 1] = {};
  TFrame libFrame_ = TFrame::None;

  bool editEnabled_ = true;
  int runLock_ = 0;     // a command of this window is running code
  int quietSelect_ = 0; // selections made by the window show nothing by themselves
  bool showMain_ = true;
  bool geometryKnown_ = false;
  bool closePending_ = false; // a close waits for the run to stop
  bool closed_ = false;
  int lastKey_ = 0;
  int32_t problemsListener_ = 0; // the title follows the problems list
  TMainCommand lastKeyCommand_ = cmNone;
  QTimer* closeTimer_ = nullptr;
  QTimer* runEndTimer_ = nullptr; // looks for the end of a run the actions wait for
};

} // namespace torvan
