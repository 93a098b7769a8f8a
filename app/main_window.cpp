/*
 * Builds the main window and joins it to the workspace, the process-wide host hooks and the
 * editors made through the seams. The constructor installs callbacks that the destructor takes out
 * again; between them AfterLoad restores the stored selections and layout, and must run before
 * ShowAtStart, since it decides whether this window appears at all. StoreEditors carries the
 * window's state back into the configuration when the workspace calls it. Closing may take several
 * passes: while a script runs, closeEvent only posts a stop request, and a timer tries again once
 * RunActive turns false.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/tree_view.h"
#include "app/window_place.h"
#include "compiler/compile.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/datetime.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "workspace/debug_run.h"
#include "workspace/update_check.h"
#include "workspace/workspace.h"
#include "ui/help_contexts.h"

namespace torvan {

namespace {

// Used for the first resize and in place of a stored width or height that is not positive.
constexpr QSize kDesignedSize(980, 640);
constexpr int kDesignedPanel = 240;
// X11 key codes of the two Shift keys.
constexpr quint32 kLeftShiftCode = 50;
constexpr quint32 kRightShiftCode = 62;

// A plain function rather than a lambda, so the destructor can compare its address with the
// installed hook. The host is looked up at each call, so a later change of host is followed.
void PumpMessages() {
  CurrentHost().ProcessEvents();
}

} // namespace

// ops_ is built from the members, not from the moved-from parameter, so w_ and seams_ must stay
// declared before it.
TMainForm::TMainForm(TWorkspace& workspace, TWindowSeams seams, TOptions options, QWidget* parent)
    : QMainWindow(parent), w_(workspace), seams_(std::move(seams)), options_(std::move(options)),
      ops_(w_, seams_) {
  InstallWindowKeys();
  HelpContext = kMainWindowHelpContext;
  setWindowTitle(QString::fromLatin1(kMainCaption));
  host_.SetMainWindow(this);
  // The host found here is put back by the destructor.
  previousHost_ = SetCurrentHost(&host_);
  HostHooks().PumpMessages = PumpMessages;
  HostHooks().EntryPoints.BeginBusy = TQtHost::BeginBusy;
  HostHooks().EntryPoints.EndBusy = TQtHost::EndBusy;
  // The callbacks from here on capture this window; those held by longer-lived objects have to be
  // cleared in the destructor.
  if (TDebug* debug = Debugger())
    debug->Hooks.EnableRunActions = [this](bool enabled) { EnableEditActions(enabled); };
  w_.StoreEditors = [this] { StoreEditors(); };
  ops_.OnCurrentProblemChanged = [this] { CurrentProblemChanged(); };
  ops_.OnShowFrame = [this](TFrame frame) { ShowEditorFrame(frame); };

  BuildWindow();
  CreateActions();
  // Both callbacks test the pointer because the destructor sets trees_ to null while libTree_
  // still exists.
  libTree_.GetSelected = [this] { return trees_[tiLib] ? trees_[tiLib]->SelectedNode() : nullptr; };
  libTree_.SetSelected = [this](TTreeNode* node) {
    if (trees_[tiLib]) Select(trees_[tiLib], node);
  };
  // The address test lets through only notices about the problems list itself. The returned id is
  // what the destructor needs to end the listening.
  problemsListener_ = w_.Problems.Notices.Listen([this](TCalcList& list) {
    if (&list == &w_.Problems) Guarded([&] { UpdateCalcTitle(); });
  });
  resize(kDesignedSize);

  // The watcher starts with the window and ends when it closes.
  watcher_ = std::make_unique<TBackProccess>(shiftKeys_, options_.WatcherPeriod);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    Guarded([&] {
      const bool active = s == Qt::ApplicationActive;
      StopAllowed().store(active, std::memory_order_relaxed);
      // Once another program has the focus, the release of a held Shift key may never arrive here,
      // and the key would seem held for good.
      if (!active) {
        shiftKeys_.SetLeft(false);
        shiftKeys_.SetRight(false);
      }
    });
  });
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget*) { Guarded([&] { UpdateActionStates(); }); });
  // Only created here; closeEvent starts it when a close has to wait for a run.
  closeTimer_ = new QTimer(this);
  closeTimer_->setInterval(50);
  connect(closeTimer_, &QTimer::timeout, this, [this] { Guarded([&] { CloseWhenStopped(); }); });
}

TMainForm::~TMainForm() {
  w_.Problems.Notices.Forget(problemsListener_);
  // The pages go first, while everything their signals reach still lives.
  QObject::disconnect(qApp, nullptr, this, nullptr);
  qApp->removeEventFilter(this);
  // The trees are still alive here and are cut off one by one, so that their teardown cannot call
  // back into this window.
  for (TWorkspaceTree* tree : trees_) {
    QObject::disconnect(tree->selectionModel(), nullptr, this, nullptr);
    QObject::disconnect(tree, nullptr, this, nullptr);
  }
  // Deletes the trees and editors with it, as they are its descendants. The pointers are nulled
  // right after because callbacks such as those of libTree_ still test them.
  delete pg_;
  pg_ = nullptr;
  for (TWorkspaceTree*& tree : trees_)
    tree = nullptr;
  if (watcher_) watcher_->Terminate();
  // The check's callback captures this window, so the check is ended and joined before any member
  // goes.
  if (versionCheck_) {
    versionCheck_->Terminate();
    versionCheck_->Join();
  }
  if (TDebug* debug = Debugger()) debug->Hooks.EnableRunActions = nullptr;
  w_.StoreEditors = nullptr;
  // The hooks are cleared only while they are still this window's; a host that replaced them keeps
  // its own. BeginBusy is tested for the pair.
  if (HostHooks().EntryPoints.BeginBusy == TQtHost::BeginBusy) {
    HostHooks().EntryPoints.BeginBusy = nullptr;
    HostHooks().EntryPoints.EndBusy = nullptr;
  }
  if (HostHooks().PumpMessages == PumpMessages) HostHooks().PumpMessages = nullptr;
  SetCurrentHost(previousHost_);
}

// ---- building the window ---------------------------------------------------------------

QWidget* TMainForm::BuildPage(TTreeId tree, QWidget* editor, const char* panelName) {
  auto* splitter = new QSplitter(Qt::Horizontal);
  // The tree id indexes trees_ and panels_ and is also the page's tab index.
  trees_[tree] = new TWorkspaceTree(ops_, tree);
  trees_[tree]->setObjectName(QString::fromLatin1(panelName));
  // Handed over as a question, not a value, so the tree gets the state at the moment it asks.
  trees_[tree]->Locked = [this] { return RunActive(); };
  splitter->addWidget(trees_[tree]);
  splitter->addWidget(editor);
  // Factors 0 and 1 give extra width to the editor while the tree keeps its own.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  // Starts as 240 for the tree and 980 - 240 = 740 for the editor; the splitter scales the two to
  // the width it really has.
  splitter->setSizes({kDesignedPanel, kDesignedSize.width() - kDesignedPanel});
  panels_[tree] = splitter;
  ConnectTree(trees_[tree]);
  return splitter;
}

// Tabs must be added in the order of TTreeId, because setCurrentIndex(tiCalc) and the stored page
// number use the ids as tab indexes.
void TMainForm::BuildWindow() {
  pg_ = new QTabWidget(this);
  pg_->setObjectName(QStringLiteral("pg"));
  setCentralWidget(pg_);

  // A missing editor leaves its place blank.
  auto blank = [] { return new QWidget; };

  appFrame_ = seams_.CreateAppFrame ? seams_.CreateAppFrame(nullptr) : nullptr;
  pg_->addTab(BuildPage(tiCodes, appFrame_ ? appFrame_ : blank(), "Panel2"),
              QStringLiteral("Applications"));

  auto* calc = new QWidget;
  auto* calcLayout = new QVBoxLayout(calc);
  calcLayout->setContentsMargins(0, 0, 0, 0);
  calcLayout->setSpacing(2);
  calcTitle_ = new QLabel(calc);
  calcTitle_->setObjectName(QStringLiteral("CalcTitle"));
  calcTitle_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  calcTitle_->setMargin(4);
  QFont titleFont = calcTitle_->font();
  titleFont.setBold(true);
  calcTitle_->setFont(titleFont);
  // The page's small tool bar (the run button) beside the title.
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(2);
  calcBar_ = new QToolBar(calc);
  calcBar_->setObjectName(QStringLiteral("CalcBar"));
  calcBar_->setIconSize(QSize(16, 16));
  calcBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  titleRow->addWidget(calcBar_);
  titleRow->addWidget(calcTitle_, 1);
  calcLayout->addLayout(titleRow);
  sheet_ = seams_.CreateSheet ? seams_.CreateSheet(calc) : nullptr;
  calcLayout->addWidget(sheet_ ? sheet_ : blank(), 1);
  pg_->addTab(BuildPage(tiCalc, calc, "Panel3"), QStringLiteral("Calculations"));

  libStack_ = new QStackedWidget;
  // The blank page comes first, so the stack shows it until an editor is chosen.
  libStack_->addWidget(blank());
  functionFrame_ = seams_.CreateFunctionFrame ? seams_.CreateFunctionFrame(libStack_) : nullptr;
  constantsFrame_ = seams_.CreateConstantsFrame ? seams_.CreateConstantsFrame(libStack_) : nullptr;
  // A frame that was not made takes no place, so the index of the constants frame varies; find
  // frames by pointer, not by number.
  if (functionFrame_) libStack_->addWidget(functionFrame_);
  if (constantsFrame_) libStack_->addWidget(constantsFrame_);
  pg_->addTab(BuildPage(tiLib, libStack_, "Panel6"), QStringLiteral("Library"));

  // Set before the signal is connected, so PageChanged does not run while the actions do not exist
  // yet.
  pg_->setCurrentIndex(tiCalc);
  connect(pg_, &QTabWidget::currentChanged, this,
          [this](int page) { Guarded([&] { PageChanged(page); }); });
}

void TMainForm::CreateActions() {
  auto* bar = addToolBar(QStringLiteral("Main"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const TMainAction& a : MainActions()) {
    QString text = QString::fromLatin1(a.Caption);
    // The key shows in the menus; the window itself routes every key, so
    // no action holds a shortcut of its own.
    if (a.Key) text += QLatin1Char('\t') + QKeySequence(a.Key).toString(QKeySequence::NativeText);
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(a.Name));
    action->setToolTip(QString::fromLatin1(a.Hint));
    action->setStatusTip(QString::fromLatin1(a.Hint));
    // Copied so that the lambda holds the command itself and not a reference to the loop's table
    // entry.
    const TMainCommand command = a.Command;
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    actions_[command] = action;
  }
  QStyle* s = style();
  struct TButton {
    TMainCommand Command;
    QStyle::StandardPixmap Icon;
    const char* Text;
  };
  // Each command used with button() needs an entry in MainActions(), since its action is
  // dereferenced there.
  const TButton buttons[] = {
      {cmInsert, QStyle::SP_FileDialogNewFolder, "Create"},
      {cmDelete, QStyle::SP_TrashIcon, "Delete"},
      {cmShowDebugger, QStyle::SP_MediaSeekForward, "Debugger"},
      {cmDesigner, QStyle::SP_FileDialogDetailedView, "Designer"},
      {cmSave, QStyle::SP_DialogSaveButton, "Save"},
      {cmGeneralOptions, QStyle::SP_FileDialogInfoView, "Options"},
      {cmAbout, QStyle::SP_MessageBoxInformation, "About"},
      {cmHelp, QStyle::SP_DialogHelpButton, "Help"},
      {cmExit, QStyle::SP_DialogCloseButton, "Exit"},
  };
  // The bars' buttons carry a short text of their own and follow their
  // action; the action keeps its caption and key for the menus.
  auto button = [this, s](const TButton& b) {
    auto* button = new QAction(s->standardIcon(b.Icon), QString::fromLatin1(b.Text), this);
    QAction* action = actions_[b.Command];
    button->setToolTip(action->toolTip());
    // The changed signal reports only later changes, so the present state is copied once by hand.
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    connect(button, &QAction::triggered, action, &QAction::trigger);
    return button;
  };
  for (const TButton& b : buttons)
    bar->addAction(button(b));
  // The Calculations page runs its problem from its own button.
  QAction* run = button({cmRun, QStyle::SP_MediaPlay, "Run"});
  run->setObjectName(QStringLiteral("CalcRun"));
  calcBar_->addAction(run);
  actions_[cmExit]->setToolTip(QStringLiteral("Exit Program"));
  UpdateActionStates();
}

// ---- start-up ---------------------------------------------------------------------------

void TMainForm::AfterLoad(bool newWorkspace) {
  // Held above zero until the end of the start-up steps, so the selections made here do not act
  // like the user's. It is a counter, so such stretches can nest.
  ++quietSelect_;
  ops_.RepairTrees();
  if (TTreeNode* apps = ops_.RootNode(tiCodes, 1))
    trees_[tiCodes]->expand(trees_[tiCodes]->Model().IndexOf(apps));
  if (TTreeNode* problems = ops_.ProblemsRoot()) {
    trees_[tiCalc]->expand(trees_[tiCalc]->Model().IndexOf(problems));
    Select(trees_[tiCalc], TTreeOps::FindNodeByName(problems, w_.Problems.CurrentName.view()));
  }
  RestoreGeometry(newWorkspace);

  TCFG& c = CFG();
  const int32_t appKind = c.AppLastKind, libKind = c.LibLastKind;
  ops_.SetLastSelectedKind(appKind);
  ops_.SetLastSelectedKind(libKind);
  const TWorkspace::TStoredSelection stored = w_.StoredSelection();
  // The kinds are read back from ops_, so SelectItem works with what ops_ holds and not with the
  // raw stored number.
  Select(trees_[tiCodes], ops_.SelectItem(ops_.AppLastKind(), stored.AppItem));
  Select(trees_[tiLib], ops_.SelectItem(ops_.LibLastKind(), stored.LibItem));
  const int32_t widths[kTreeCount] = {c.Panel2Width, c.Panel3Width, c.Panel6Width};
  for (int id = 0; id < kTreeCount; ++id)
    if (widths[id] > 0) {
      // Keeps the splitter's total and moves only the divide: a stored 300 in a total of 980 gives
      // 300 and 680. The editor is given at least 100, so a stored width larger than the window
      // cannot squeeze it to nothing.
      const QList<int> sizes = panels_[id]->sizes();
      const int total = sizes.value(0) + sizes.value(1);
      panels_[id]->setSizes({widths[id], std::max(total - widths[id], 100)});
    }
  // A values window stands in for this window only when there is one to
  // show; otherwise the program would run without any window.
  showMain_ = true;
  if (c.MainWindowVisible == 0 && seams_.ShowValuesWindow && stored.ValuesCalc > 0) {
    showMain_ = false;
    seams_.ShowValuesWindow(w_.Problems.CurrentCalculations()->Items(stored.ValuesCalc));
  }
  // Reset once it has been read, so the main window shows at the next start unless the value is
  // set to 0 again.
  c.MainWindowVisible = 1;
  if (seams_.SheetAdjustColumns) seams_.SheetAdjustColumns();
  ApplyFontCharset();
  --quietSelect_;
  UpdateActionStates();
}

void TMainForm::RestoreGeometry(bool newWorkspace) {
  const TCFG& c = CFG();
  // Each side falls back by itself: a stored width of 0 with height 700 gives 980 by 700. The
  // stored position counts only when both sides are positive; otherwise the window is centred.
  const QSize size(c.Width > 0 ? c.Width : kDesignedSize.width(),
                   c.Height > 0 ? c.Height : kDesignedSize.height());
  resize(size);
  // Some platforms place windows themselves.
  const bool placeable = QGuiApplication::platformName() != QLatin1String("wayland");
  if (placeable && c.Width > 0 && c.Height > 0) {
    // A place from another screen (or another scale) is moved onto this one.
    PlaceWindow(this, FitOnScreen(QRect(QPoint(c.Left, c.Top), size)));
    // Lets StoreEditors write the geometry even if this window is never shown; a centred window
    // waits for ShowAtStart.
    geometryKnown_ = true;
  } else if (placeable) {
    PlaceWindow(this, CentredOn(nullptr, size));
  }
  const int page = c.ActivePage;
  // A new workspace or a page outside 0 to kTreeCount - 1 opens Calculations.
  pg_->setCurrentIndex(newWorkspace || page < 0 || page >= kTreeCount ? tiCalc : page);
  // Called directly because currentChanged stays silent when the index does not change. When it
  // does change, PageChanged runs twice, so it has to bear repeating.
  PageChanged(pg_->currentIndex());
}

void TMainForm::ShowAtStart() {
  if (!showMain_) return;
  show();
  geometryKnown_ = true;
  raise();
  activateWindow();
}

void TMainForm::Activate() {
  // show() alone would leave a minimized window minimized. Unlike ShowAtStart, this ignores
  // showMain_.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMainForm::StartVersionCheck(const std::string& url) {
  versionCheck_ = std::make_unique<TVersionCheck>(url, [this](const std::optional<std::string>& v) {
    Guarded([&] {
      // A check that brought no answer ends without a message.
      if (!v) return;
      HandleVersionAnswer(*v, Today(), [this](std::string_view caption, std::string_view text) {
        QMessageBox::information(this, ToQString(caption), ToQString(text));
      });
    });
  });
  versionCheck_->Start();
}

// ---- saving and closing -----------------------------------------------------------------

void TMainForm::StoreEditors() {
  if (seams_.StoreFrames) seams_.StoreFrames(true);
  if (seams_.SheetStoreColumns) seams_.SheetStoreColumns();
  TCFG& c = CFG();
  c.CalcTreeText = SaveTreeToText(w_.CalcTree);
  c.LibTreeText = SaveTreeToText(w_.LibTree);
  c.AppTreeText = SaveTreeToText(w_.CodesTree);
  // Without a known geometry the stored values stay, rather than being overwritten by the size of
  // a window that was never placed or shown.
  if (geometryKnown_) {
    // The position includes the window's frame but the size does not, as resize() in
    // RestoreGeometry expects.
    const QRect frame = frameGeometry();
    c.Left = frame.left();
    c.Top = frame.top();
    c.Width = width();
    c.Height = height();
    int32_t* widths[kTreeCount] = {&c.Panel2Width, &c.Panel3Width, &c.Panel6Width};
    for (int id = 0; id < kTreeCount; ++id)
      if (const int w = panels_[id]->sizes().value(0); w > 0) *widths[id] = w;
  }
  c.ActivePage = pg_->currentIndex();
  c.AppLastKind = ops_.AppLastKind();
  c.LibLastKind = ops_.LibLastKind();
  // The shown items by name: their positions may have changed since.
  c.AppItemIndex = ops_.ShownApp().empty() ? 0 : w_.Applications.IndexOfName(ops_.ShownApp());
  c.LibItemIndex =
      ops_.ShownFunction().empty() ? 0 : w_.Functions.IndexOfName(ops_.ShownFunction());
}

// False means either refused or failed. closeEvent therefore tests for a run first, or its
// question would appear just because a script is running.
bool TMainForm::SaveDataFile() {
  // The frames would store under a running script.
  if (RunActive()) return false;
  return w_.SaveDataFile(options_.DataFile);
}

void TMainForm::SessionEnding() {
  // The result can be ignored: during a run nothing is saved here, but close() stops the run and
  // closeEvent saves again before the window goes.
  SaveDataFile();
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  Guarded([&] {
    // Refused in advance, so every early return below leaves the window open.
    event->ignore();
    if (closed_) {
      event->accept();
      return;
    }
    // Has to come before the RunActive test, which also counts a debug run and would post a stop
    // for it.
    if (RunState().Debug) return; // the debugger window ends its run itself
    if (RunActive()) {
      // Stop the run; the close completes once it has returned.
      StopRequest.Post(smTerminate);
      host_.SetQuitting(true);
      closePending_ = true;
      closeTimer_->start();
      return;
    }
    // Ends the waiting before the question is asked; its dialog runs an event loop in which a
    // timer tick could start a second close.
    closeTimer_->stop();
    closePending_ = false;
    if (!SaveDataFile() && !ConfirmYesNo("The workspace could not be saved. Close anyway?")) {
      // Takes back the quitting state that an earlier pass may have set, since the program goes
      // on.
      host_.SetQuitting(false);
      return;
    }
    // Set before Closed is emitted, so a further close event is accepted at the top without saving
    // or asking again.
    closed_ = true;
    watcher_->Terminate();
    if (versionCheck_) {
      versionCheck_->Terminate();
      versionCheck_->Join();
    }
    event->accept();
    emit Closed();
  });
}

void TMainForm::CloseWhenStopped() {
  // A tick that arrives after the close was settled only stops the timer.
  if (!closePending_) {
    closeTimer_->stop();
    return;
  }
  // The timer keeps running, so the next tick, 50 ms later, looks again.
  if (RunActive()) return;
  closeTimer_->stop();
  close();
}

bool TMainForm::RunActive() const {
  // Any one of the three signs is enough, so a debug run counts even while Nesting is 0. The
  // relaxed load gives a momentary answer and orders no other data.
  const TRunState& rs = RunState();
  return runLock_ > 0 || rs.Nesting.load(std::memory_order_relaxed) > 0 || rs.Debug != nullptr;
}

// ---- keys -----------------------------------------------------------------------------------

TFocusArea TMainForm::AreaOf(const QWidget* widget) const {
  // Walks from the widget up through its parents, so a cell editor inside the sheet counts as the
  // sheet. A null widget gives faOther.
  for (const QWidget* p = widget; p; p = p->parentWidget()) {
    for (TWorkspaceTree* tree : trees_)
      if (p == tree) return faTree;
    if (sheet_ && p == sheet_) return faSheet;
    if ((appFrame_ && p == appFrame_) || (functionFrame_ && p == functionFrame_) ||
        (constantsFrame_ && p == constantsFrame_))
      return faFrame;
  }
  return faOther;
}

// With act false it only tells whether the key would be taken. True means that an enabled command
// matched, whatever Execute then returns.
bool TMainForm::WindowKey(const QKeyEvent& key, QWidget* focus, bool act) {
  if (key.key() == Qt::Key_unknown || key.key() == 0) return false;
  TKeyContext context;
  context.Page = pg_->currentIndex();
  context.Focus = AreaOf(focus);
  context.ItemEditorOpen = ItemEditorOpen(focus);
  context.AppFrameTakesKeys = static_cast<bool>(seams_.AppFrameKey);
  // Keypad keys carry an extra modifier; without it, Delete on the keypad routes like the plain
  // Delete key.
  const int combination = key.keyCombination().toCombined() & ~static_cast<int>(Qt::KeypadModifier);
  const TMainCommand command = RouteKey(combination, context);
  if (command == cmNone || !CommandEnabled(command)) return false;
  if (act) {
    // Recorded before Execute, so the key and its command are already known while the command
    // runs.
    lastKey_ = key.key();
    lastKeyCommand_ = command;
    Execute(command);
  }
  return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  Guarded([&] { FollowShiftKeys(watched, event); });
  // The filter only watches; returning true would keep the event from its receiver.
  return false;
}

void TMainForm::FollowShiftKeys(QObject* watched, QEvent* event) {
  // The Shift keys are followed in every window of the program: the
  // watcher stops a run when both are held.
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Qt passes a key press to the window object as well as to the widget; only the widget's is
    // used.
    if (key->key() == Qt::Key_Shift && watched->isWidgetType()) {
      const bool down = type == QEvent::KeyPress;
      // Qt::Key_Shift is the same for both sides, so the scan code tells them apart: 50 sets the
      // left flag, 62 the right.
      if (key->nativeScanCode() == kLeftShiftCode) shiftKeys_.SetLeft(down);
      if (key->nativeScanCode() == kRightShiftCode) shiftKeys_.SetRight(down);
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    shiftKeys_.SetLeft(false);
    shiftKeys_.SetRight(false);
  }
}

} // namespace torvan
