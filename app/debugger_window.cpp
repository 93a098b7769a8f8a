/*
 * Puts the debugger's model on screen with Qt widgets and carries input back to it. Actions run
 * through Execute, which commits an open watch editor, calls the model and then checks whether a
 * waiting stop may end. The model answers through the view methods, which fill the code view, the
 * grid and the geometry. A stop blocks its caller in WaitForCommand, a nested event loop whose end
 * condition is shared with Execute and closeEvent through loop_ and done_. The watch grid turns
 * Enter and Backspace into row changes, and filling_ keeps the window's own cell updates from
 * being taken for typing. WireDebugger finally connects the window with the frames and the main
 * window.
 */
#include "app/debugger_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/app_frame_model.h"
#include "app/editor_frames.h"
#include "app/seams.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/calculations.h"
#include "workspace/debug_run.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"
#include "ui/help_contexts.h"

namespace torvan {

namespace {

// While the run is stopped every other visible window is disabled, as
// under a modal dialog; exactly those are enabled again.
class TOthersDisabled {
 public:
  // Windows that are hidden or already disabled are passed over, so the destructor cannot enable
  // one that something else had disabled.
  explicit TOthersDisabled(QWidget* self) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != self && w->isVisible() && w->isEnabled()) {
        w->setEnabled(false);
        disabled_.emplace_back(w);
      }
  }
  ~TOthersDisabled() {
    for (const QPointer<QWidget>& w : disabled_)
      if (w) w->setEnabled(true);
  }
  TOthersDisabled(const TOthersDisabled&) = delete;
  TOthersDisabled& operator=(const TOthersDisabled&) = delete;

 private:
  // Guarded pointers, because a window may be destroyed while the stop lasts; its entry then reads
  // as null and is skipped.
  std::vector<QPointer<QWidget>> disabled_;
};

// Width and height are passed rather than right and bottom, as TScreenRect::Contains excludes the
// far edge: left 0 and width 1920 cover x from 0 to 1919.
TScreenRect RectOf(const QRect& r) {
  return {r.left(), r.top(), r.width(), r.height()};
}

} // namespace

// ---- the watch grid -------------------------------------------------------------------

// Makes the grid's in-place editors and lets the grid see their keys first.
class TWatchDelegate final : public QStyledItemDelegate {
 public:
  explicit TWatchDelegate(TWatchGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // The grid's eventFilter then gets a key before the line edit acts on it, which is what lets
      // Backspace in an empty editor delete the row.
      line->installEventFilter(grid_);
      grid_->editor_ = line;
    }
    return editor;
  }

 private:
  TWatchGrid* grid_;
};

TWatchGrid::TWatchGrid(QWidget* parent) : QTableWidget(1, 2, parent) {
  // A view does not own its delegate; the grid is passed as its parent so that it is deleted with
  // the grid.
  setItemDelegate(new TWatchDelegate(this));
  setHorizontalHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Result")});
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->resizeSection(0, 150);
  horizontalHeader()->resizeSection(1, 500);
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // With all triggers on, moving to an expression cell already opens its editor. Enter and
  // Backspace therefore have two ways in: keyPressEvent without an editor, eventFilter and
  // closeEditor with one.
  setEditTriggers(QAbstractItemView::AllEditTriggers);
}

// Handles the keys while no editor is open. Enter has the model add a row, and a Backspace the
// model does not use goes on to the base class.
void TWatchGrid::keyPressEvent(QKeyEvent* e) {
  if (state() != EditingState) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OnInsertRow) {
      Guarded([&] { OnInsertRow(); });
      // The current index is read after the callback, because inserting makes the new row current
      // and that is the cell to edit.
      edit(currentIndex());
      return;
    }
    if (e->key() == Qt::Key_Backspace && OnDeleteRow) {
      bool used = false;
      Guarded([&] { used = OnDeleteRow(); });
      if (used) return;
    }
  }
  QTableWidget::keyPressEvent(e);
}

// The editing state is asked as well as the pointer: a closed editor is deleted later, so editor_
// can still be set for a moment after editing ended.
QLineEdit* TWatchGrid::OpenEditor() const {
  return Editing() ? editor_.data() : nullptr;
}

// The committed text reaches the model through itemChanged and SetWatchExpression. The editor
// itself stays open.
void TWatchGrid::CommitOpenEditor() {
  if (QLineEdit* editor = OpenEditor()) commitData(editor);
}

bool TWatchGrid::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && watched == editor_ && Editing()) {
    const auto* key = static_cast<QKeyEvent*>(e);
    // Backspace with a modifier, or with text left in the editor, stays an ordinary editing key.
    if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier &&
        editor_->text().isEmpty()) {
      bool used = false;
      Guarded([&] { used = DeleteFromEditor(editor_); });
      if (used) return true;
    }
  }
  return QTableWidget::eventFilter(watched, e);
}

bool TWatchGrid::DeleteFromEditor(QLineEdit* editor) {
  if (!OnDeleteRow) return false;
  // The cell takes the editor's empty text; the rows change with no
  // editor open.
  commitData(editor);
  // NoHint matters here: closeEditor below takes SubmitModelCache for Enter and would queue a new
  // row. The commit has to come earlier, since the model judges its own stored expression. If a
  // cell held x and the user erased it, the model still has x until commitData.
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  OnDeleteRow();
  // The grid keeps the focus on the row that is current now.
  setFocus();
  // The key counts as used whatever the callback returned, because the editor it was meant for is
  // closed by now.
  return true;
}

// The hint tells how the editing ended. Enter arrives as SubmitModelCache; Tab, Escape and
// DeleteFromEditor bring other hints and add no row. The grid is the context object of the queued
// call, so the call is dropped if the grid is destroyed first.
void TWatchGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableWidget::closeEditor(editor, hint);
  // Enter in the editor (the cell is committed by now).
  // The view is still letting go of the old editor: the row and the new
  // editor come once it has.
  if (hint == QAbstractItemDelegate::SubmitModelCache && OnInsertRow)
    QMetaObject::invokeMethod(
        this,
        [this] {
          Guarded([&] { OnInsertRow(); });
          edit(currentIndex());
        },
        Qt::QueuedConnection);
}

// ---- the window -----------------------------------------------------------------------

TDebuggerWindow::TDebuggerWindow(TWorkspace& workspace) : QWidget(nullptr) {
  setObjectName(QStringLiteral("TDBGR"));
  setWindowTitle(QStringLiteral("Debugger"));
  HelpContext = kDebuggerHelpContext;
  InstallWindowKeys();
  // The model is made before the widgets, because the callbacks set below and ShowWatches go
  // through model_.
  model_ = std::make_unique<TDebuggerModel>(workspace, *this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);

  struct TDef {
    TCommand Command;
    const char* Name;
    const char* Text;
    QKeySequence Key;
    QStyle::StandardPixmap Icon;
    bool OnBar;
  };
  // The order here is the order on the tool bar, not that of TCommand; actions_ is indexed by the
  // command, so the two may differ. SP_CustomBase stands for no icon.
  const TDef defs[] = {
      {cmStepOver, "Action1", "Step Over", QKeySequence(Qt::Key_F8), QStyle::SP_ArrowDown, true},
      {cmTraceInto, "Action3", "Trace Into", QKeySequence(Qt::Key_F7), QStyle::SP_ArrowRight, true},
      {cmRun, "Action2", "Run", QKeySequence(Qt::Key_F9), QStyle::SP_MediaPlay, true},
      {cmStop, "Action6", "Stop", QKeySequence(), QStyle::SP_MediaStop, true},
      {cmEvaluate, "Action4", "Evaluate", QKeySequence(Qt::Key_F10), QStyle::SP_BrowserReload,
       true},
      {cmClearAll, "SpeedButton6", "Clear all Breakpoints", QKeySequence(),
       QStyle::SP_DialogResetButton, true},
      {cmClose, "Action5", "Close", QKeySequence(Qt::Key_Escape), QStyle::SP_DialogCloseButton,
       true},
      {cmDebugPad, "DebugPad", "DebugPad", QKeySequence(Qt::Key_F11), QStyle::SP_CustomBase, false},
      {cmDropPad, "DropSrachPad", "DropSrachPad", QKeySequence(Qt::CTRL | Qt::Key_F11),
       QStyle::SP_CustomBase, false},
  };
  for (const TDef& d : defs) {
    auto* a = new QAction(QString::fromLatin1(d.Text), this);
    a->setObjectName(QString::fromLatin1(d.Name));
    a->setToolTip(QString::fromLatin1(d.Text));
    if (!d.Key.isEmpty()) a->setShortcut(d.Key);
    a->setShortcutContext(Qt::WindowShortcut);
    if (d.Icon != QStyle::SP_CustomBase) a->setIcon(style()->standardIcon(d.Icon));
    // A shortcut works only when its action belongs to a widget. Adding it to the window keeps F11
    // and Ctrl+F11 alive though they have no button.
    addAction(a);
    if (d.OnBar) bar->addAction(a);
    // Copied for the lambda, since d refers to an array that is gone when the constructor returns.
    const TCommand c = d.Command;
    connect(a, &QAction::triggered, this, [this, c] { Execute(c); });
    actions_[c] = a;
  }

  split_ = new QSplitter(Qt::Vertical, this);
  layout->addWidget(split_, 1);
  code_ = new TCodeEdit(split_);
  code_->setObjectName(QStringLiteral("DBGText"));
  TFunctions* functions = &workspace.Functions;
  // The lambda keeps a plain pointer into the workspace, which therefore has to outlive the code
  // view.
  code_->OnHighlight = [functions] { return std::make_unique<THText>(functions); };
  code_->Loaded();
  code_->SetForDbg(true);
  // Editing would move lines away from the line table.
  code_->SetReadOnly(true);
  // Both results are set before the model is asked, so a call that ends early leaves the line
  // without a mark and unable to hold a breakpoint.
  code_->OnLineInfo = [this](int32_t line, bool& canHold, int32_t& mode) {
    canHold = false;
    mode = 0;
    Guarded([&] { model_->LineInfo(line, canHold, mode); });
  };
  code_->OnGutterClick = [this](int32_t line) { Guarded([&] { model_->GutterClick(line); }); };
  code_->viewport()->installEventFilter(this);

  ev_ = new QWidget(split_);
  ev_->setObjectName(QStringLiteral("Ev"));
  auto* evLayout = new QVBoxLayout(ev_);
  evLayout->setContentsMargins(0, 0, 0, 0);
  grid_ = new TWatchGrid(ev_);
  grid_->setObjectName(QStringLiteral("CdeVars"));
  evLayout->addWidget(grid_);
  // Extra height goes to the code view; the watch panel keeps its own when the window is resized.
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 0);
  grid_->OnInsertRow = [this] { model_->InsertWatchRow(); };
  grid_->OnDeleteRow = [this] { return model_->DeleteWatchRow(); };
  // Changes made by ShowWatches and ShowWatchResult raise this signal too. Without the filling_
  // test they would come back to the model as typed expressions.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || item->column() != 0) return;
    Guarded([&] { model_->SetWatchExpression(item->row(), FromQString(item->text())); });
  });
  ShowWatches();

  // Quitting ends a stopped run (the nested loop returns with it).
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Guarded([&] { model_->Quit(); }); });

  model_->InstallBreakHook();
  // The end of a debug run shows the code inactive again.
  if (TDebug* debug = Debugger())
    debug->Hooks.ShowInactive = [this] { Guarded([&] { model_->ShowCode(); }); };
  EnableRunActions(false);
  TDebuggerSection none;
  // Has to follow the creation of both panes, as it divides the splitter between them.
  SetGeometry(none);
}

TDebuggerWindow::~TDebuggerWindow() {
  if (loop_) loop_->quit();
  // The hook captures this window and must not be called after it is gone.
  if (TDebug* debug = Debugger()) debug->Hooks.ShowInactive = nullptr;
}

void TDebuggerWindow::Execute(TCommand c) {
  Guarded([&] {
    // A watch being typed counts as it stands (F10 with the editor open).
    grid_->CommitOpenEditor();
    switch (c) {
    case cmStepOver: model_->StepOver(); break;
    case cmRun: model_->Run(); break;
    case cmTraceInto: model_->TraceInto(); break;
    case cmStop: model_->Stop(); break;
    case cmEvaluate: model_->Evaluate(); break;
    case cmClearAll: model_->ClearAllBreakpoints(); break;
    // Closing goes through closeEvent, where the model may refuse.
    case cmClose: close(); break;
    case cmDebugPad:
      if (OnRunCurrent) OnRunCurrent();
      break;
    case cmDropPad:
      if (OnDebugCurrent) OnDebugCurrent();
      break;
    case cmCount: break;
    }
  });
  // The model changes the state of the run but knows nothing of the event loop, so the loop is
  // checked after each command.
  CheckLoop();
}

// Quits the innermost wait once its condition holds. A command that leaves the run stopped leaves
// the loop running, and with no wait there is nothing to do.
void TDebuggerWindow::CheckLoop() {
  if (loop_ && done_ && done_()) loop_->quit();
}

void TDebuggerWindow::closeEvent(QCloseEvent* e) {
  bool close = true;
  Guarded([&] { close = model_->CloseQuery(); });
  if (!close) {
    e->ignore();
    return;
  }
  e->accept();
  // CloseQuery may have ended a stopped run, and WaitForCommand has to return in that case too.
  CheckLoop();
}

bool TDebuggerWindow::eventFilter(QObject* watched, QEvent* e) {
  // The release is only watched; it still goes on to the code view.
  if (watched == code_->viewport() && e->type() == QEvent::MouseButtonRelease) code_->Rehighlight();
  return QWidget::eventFilter(watched, e);
}

void TDebuggerWindow::ApplyEditorFontSize(int32_t size) {
  code_->SetFontSize(size);
}

void TDebuggerWindow::ShowCode(TCodes& code) {
  // The code is set first because the model's ShowCode shows whichever code it holds. The window
  // is not raised here; that is left to Show.
  model_->SetCode(&code);
  model_->ShowCode();
}

void TDebuggerWindow::Show() {
  ShowWindow();
}

void TDebuggerWindow::SetCaption(std::string_view caption) {
  setWindowTitle(ToQString(caption));
}

void TDebuggerWindow::EnableRunActions(bool enabled) {
  // The other commands, such as Evaluate and Close, do not depend on a stop and keep their state.
  for (TCommand c : {cmStepOver, cmRun, cmTraceInto, cmStop})
    actions_[c]->setEnabled(enabled);
}

void TDebuggerWindow::SetSourceText(std::string_view text) {
  code_->SetText(text);
}

void TDebuggerWindow::GotoLine(int32_t line) {
  code_->GotoLine(line);
}

void TDebuggerWindow::Rehighlight() {
  code_->Rehighlight();
  code_->viewport()->update();
}

// Rebuilds the cells from the model's rows. setItem deletes the item it replaces, so no pointer to
// a cell's item may be kept across this call.
void TDebuggerWindow::ShowWatches() {
  filling_ = true;
  const auto& rows = model_->Watches();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    auto* expression = new QTableWidgetItem(ToQString(rows[i].Expression.view()));
    expression->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    grid_->setItem(r, 0, expression);
    auto* result = new QTableWidgetItem(ToQString(rows[i].Result.view()));
    // Only the expression column can be selected or edited.
    result->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(r, 1, result);
  }
  filling_ = false;
}

void TDebuggerWindow::ShowWatchResult(int32_t row) {
  const auto& rows = model_->Watches();
  // The row is checked against the grid as well, which may hold fewer rows than the model until
  // ShowWatches has run.
  if (row < 0 || static_cast<size_t>(row) >= rows.size() || row >= grid_->rowCount()) return;
  filling_ = true;
  if (QTableWidgetItem* item = grid_->item(row, 1))
    item->setText(ToQString(rows[row].Result.view()));
  filling_ = false;
}

int32_t TDebuggerWindow::CurrentWatchRow() const {
  // Gives -1 when no cell is current.
  return grid_->currentRow();
}

void TDebuggerWindow::SetCurrentWatchRow(int32_t row) {
  grid_->setCurrentCell(row, 0);
}

bool TDebuggerWindow::WatchEditorOpenOn(int32_t row) const {
  return grid_->Editing() && grid_->currentRow() == row;
}

void TDebuggerWindow::SetWatchEditorCaret(int32_t position) {
  // A negative position leaves the caret where it is.
  if (position < 0) return;
  // An editor that was closed but not yet deleted is still a child of the viewport; the visibility
  // test passes it over.
  for (QLineEdit* editor : grid_->viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) {
      editor->deselect();
      editor->setCursorPosition(position);
    }
}

void TDebuggerWindow::ShowWindow() {
  show();
  setEnabled(true);
  raise();
  activateWindow();
}

// Holds the caller, and with it the stopped run, until done() is true, while a nested loop keeps
// this window working. A condition that is already met returns before any window is disabled. The
// other windows are enabled again when `others` goes out of scope.
void TDebuggerWindow::WaitForCommand(const std::function<bool()>& done) {
  if (done()) return;
  TOthersDisabled others(this);
  ShowWindow();
  QEventLoop loop;
  // A stop can begin inside another stop's loop. The outer loop and its condition are put back at
  // the end, so that CheckLoop serves the outer wait again.
  QEventLoop* outer = loop_;
  std::function<bool()> outerDone = done_;
  loop_ = &loop;
  done_ = done;
  while (!done()) {
    loop.exec();
    // Only the application's exit ends the loop without a command (it
    // ends every loop): the run ends as by Stop.
    if (!done()) model_->Stop();
  }
  loop_ = outer;
  done_ = outerDone;
}

void TDebuggerWindow::GetGeometry(TDebuggerSection& s) const {
  // The position is the frame's but the size is the client area's, matching what move() and
  // resize() take. With a 30 pixel title bar and a frame at 100, storing the client's top would
  // give 130, and the window would sink by 30 with each save and load.
  const QRect frame = frameGeometry();
  s.Top = frame.top();
  s.Left = frame.left();
  s.Width = width();
  s.Height = height();
  // Until the window is laid out the panel's height is the one asked for.
  s.WatchPanelHeight = isVisible() ? ev_->height() : watchHeight_;
}

void TDebuggerWindow::SetGeometry(const TDebuggerSection& section) {
  // A copy, because FitDebuggerGeometry changes the section it is given.
  TDebuggerSection s = section;
  std::vector<TScreenRect> screens;
  for (QScreen* screen : QGuiApplication::screens())
    screens.push_back(RectOf(screen->geometry()));
  TScreenRect primary{0, 0, 1024, 768};
  // New positions use the area free of task bars, while the list above holds the full screens, so
  // a window partly under a task bar still counts as on screen.
  if (QScreen* p = QGuiApplication::primaryScreen()) primary = RectOf(p->availableGeometry());
  FitDebuggerGeometry(s, primary, screens);
  resize(s.Width, s.Height);
  move(s.Left, s.Top);
  const int watch = s.WatchPanelHeight;
  // Kept for GetGeometry, which returns it while the window is hidden and the panel has no real
  // height.
  watchHeight_ = watch;
  // Height 480 with a panel of 120 gives 360 and 120. Height 100 would give -20 for the code view,
  // so at least 1 is asked for.
  split_->setSizes({std::max(1, s.Height - watch), watch});
}

// The debugger window between the frames, the main window and the debug
// runs: the frames hand it code, F11 and Ctrl+F11 reach the application
// frame, its section goes with the data file.
void WireDebugger(TDebuggerWindow& debugger, TEditorFrames& frames, TWorkspace& workspace,
                  TWindowSeams& seams) {
  // The callbacks set in this function hold references, so the debugger, the frames and the
  // workspace must outlive their use.
  frames.Debugger().OnShowCode = [&debugger](TCodes& code) { debugger.ShowCode(code); };
  frames.Debugger().OnShow = [&debugger] { debugger.Show(); };
  debugger.OnRunCurrent = [&frames] {
    if (frames.App()) frames.App()->Model().RunCurrent();
  };
  debugger.OnDebugCurrent = [&frames] {
    if (frames.App()) frames.App()->Model().DebugCurrent();
  };
  debugger.Model().FrameCodes = [&frames] {
    std::vector<TCodes*> codes;
    if (frames.App())
      for (int slot = 0; slot < kCodeSlots; ++slot)
        codes.push_back(frames.App()->Model().Code(slot));
    return codes;
  };
  seams.ShowDebugger = [&debugger] { debugger.Show(); };
  seams.DebugCalculation = [&debugger](TCalculation* row, int32_t index) {
    // The expression's text shows in the window (its breakpoints are set
    // there), then the row runs under the debugger.
    if (TCodes* code = row->ExpressionCode()) debugger.Model().ShowCodeAndWindow(*code);
    // Runs even when the row has no expression code; there is then just nothing to show
    // beforehand.
    row->RunDebugged(index);
  };
  // The handler already installed is copied and called first, then the debugger adds its section.
  // One that is assigned to the seam later without such chaining would cut this one off.
  auto store = seams.StoreFrames;
  seams.StoreFrames = [store, &debugger, &workspace](bool forced) {
    if (store) store(forced);
    debugger.StoreSection(workspace.DebuggerSection);
  };
  auto fonts = seams.ApplyFonts;
  seams.ApplyFonts = [fonts, &debugger] {
    if (fonts) fonts();
    debugger.ApplyEditorFontSize(CFG().FontSize);
  };
  // The seam runs on later font changes; this call sets the size for the start.
  debugger.ApplyEditorFontSize(CFG().FontSize);
}

} // namespace torvan
