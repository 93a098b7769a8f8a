/*
 * Builds the Qt widgets of the application, function and constants frames and ties them to their
 * models, which hold the logic. User input runs from a widget's signal or callback to the model,
 * and the model answers through the adapters, the status panels and the frame itself.
 * TEditorFrames plugs this into the main window in two steps: Install sets the factories and
 * callbacks, and Attach, once the frames exist, connects the library tree and the output pane. The
 * function and constants frames have no model before Attach, so their callbacks test for one.
 */
#include "app/editor_frames.h"

#include <QApplication>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/exe_config.h"
#include "app/main_window.h"
#include "compiler/compile.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "editor/item_state.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/paths.h"
#include "workspace/startup.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// The pane runs print to when they name none.
QPointer<QPlainTextEdit> defaultPane;
// Serves as the host's default-output hook. The guarded pointer turns null when the pane is
// destroyed, and the answer is then 0 instead of a stale handle.
intptr_t DefaultPane() {
  return defaultPane ? TQtHost::PaneHandle(defaultPane) : 0;
}

// The editor keeps a pointer to the workspace's function list and builds a new highlighter from it
// whenever OnHighlight is called, so the workspace must outlive the editor.
TCodeEdit* NewEditor(TWorkspace& w, QWidget* parent) {
  auto* e = new TCodeEdit(parent);
  TFunctions* functions = &w.Functions;
  e->OnHighlight = [functions] { return std::make_unique<THText>(functions); };
  e->Loaded();
  return e;
}

// Brings all line ends to LF, the form the output pane is filled with. The CRLF pairs go first,
// since the second step alone would turn each pair into two breaks: "a\r\nb\rc" becomes "a\nb\nc".
QString Crlf(std::string_view text) {
  QString s = ToQString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

} // namespace

// ---- the editor adapter --------------------------------------------------------------------

std::string TCodeEditAdapter::Text() const {
  return e_->Text();
}
void TCodeEditAdapter::SetText(std::string_view text) {
  e_->SetText(text);
}
void TCodeEditAdapter::Clear() {
  e_->Clear();
}
void TCodeEditAdapter::InsertText(std::string_view text) {
  e_->InsertText(text);
}
void TCodeEditAdapter::GotoLine(int32_t line) {
  e_->GotoLine(line);
}
int32_t TCodeEditAdapter::GetCaretTextPos() const {
  return e_->GetCaretTextPos();
}
void TCodeEditAdapter::SetCaretTextPos(int32_t position) {
  e_->SetCaretTextPos(position);
}
void TCodeEditAdapter::Rehighlight() {
  e_->Rehighlight();
}
void TCodeEditAdapter::SaveState(TEditorSlot& slot) const {
  TEdState state;
  e_->SaveState(state);
  // The local state is moved into the slot and must not be used after this call.
  SaveToSlot(std::move(state), slot);
}
void TCodeEditAdapter::RestoreState(const TEditorSlot& slot) {
  e_->RestoreState(StateOfSlot(slot));
}
bool TCodeEditAdapter::ReadOnly() const {
  return e_->ReadOnly();
}
void TCodeEditAdapter::SetFontSize(int32_t size) {
  e_->SetFontSize(size);
}
bool TCodeEditAdapter::Focus() {
  // isVisible is also false when a parent is hidden, so an editor on a tab page that is not in
  // front refuses the focus and the caller learns it from the result.
  if (!e_->isVisible() || !e_->isEnabled()) return false;
  e_->setFocus();
  return true;
}

// ---- the status panels ----------------------------------------------------------------------

TStatusPanels::TStatusPanels(int first, int second, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(this);
    labels_[i]->setObjectName(QStringLiteral("Status%1").arg(i + 1));
    labels_[i]->setAlignment(Qt::AlignCenter);
    labels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Only the third label stretches and takes the width that the two fixed ones leave.
    row->addWidget(labels_[i], i == 2 ? 1 : 0);
  }
  labels_[0]->setFixedWidth(first);
  labels_[1]->setFixedWidth(second);
}

void TStatusPanels::SetPanel(int panel, std::string_view text) {
  // Panels are numbered 1 to 3 while the array starts at 0; another number is ignored here and
  // reads as empty text in Panel.
  if (panel >= 1 && panel <= 3) labels_[panel - 1]->setText(ToQString(text));
}

std::string TStatusPanels::Panel(int panel) const {
  return panel >= 1 && panel <= 3 ? FromQString(labels_[panel - 1]->text()) : std::string();
}

void TStatusPanels::Repaint() {
  repaint();
}

// ---- the application frame --------------------------------------------------------------

TAppFrame::TAppFrame(TWorkspace& workspace, IDebuggerView* debugger, QWidget* parent)
    : QWidget(parent), w_(workspace) {
  setObjectName(QStringLiteral("AppEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("AppBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(bar);
  // The action is added to the frame as well as to the bar: its shortcut then works while the
  // focus is in the frame or in one of its children, but not elsewhere. A key of 0 means no
  // shortcut.
  auto action = [this, bar](const char* name, const char* text, const char* hint, int key) {
    auto* a = new QAction(QString::fromLatin1(text), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromLatin1(hint));
    if (key) {
      a->setShortcut(QKeySequence(key));
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(a);
    bar->addAction(a);
    return a;
  };
  QAction* clear = action("SpeedButton2", "Clear", "Clear Text of Top editor", 0);
  actEval_ = action("ActEval", "Run", "Compile and Execute Code", Qt::Key_F10);
  syntaxCheck_ = action("SyntaxCheck", "Check", "Syntax Check", 0);
  dropDbg_ = action("DropDbg", "To Debugger", "Drop code to the Debugger Window", Qt::Key_F11);
  runDbg_ = action("RunDbg", "Debug Run", "Run Code in Debug Mode", Qt::Key_F8);
  build_ = action("SpeedButton3", "Build", "Create Standalone Application file", 0);

  spl_ = new QSplitter(Qt::Vertical, this);
  spl_->setObjectName(QStringLiteral("Spl"));
  top_ = new QStackedWidget(spl_);
  tb_ = new QTabWidget(top_);
  tb_->setObjectName(QStringLiteral("tb"));
  // The scratch pages take the slots from 0 on and are labelled from 1, so slot 0 is the tab "1".
  // The application's editor gets its own slot, kAppSlot, below.
  for (int k = 0; k < kScratchPages; ++k)
    tb_->addTab(MakeEditor(k), QString::number(k + 1));
  appPanel_ = new QWidget(top_);
  appPanel_->setObjectName(QStringLiteral("AppPanel"));
  auto* appLayout = new QVBoxLayout(appPanel_);
  appLayout->setContentsMargins(0, 0, 0, 0);
  appName_ = new QLabel(appPanel_);
  appName_->setObjectName(QStringLiteral("AppName"));
  appName_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  appLayout->addWidget(appName_);
  appLayout->addWidget(MakeEditor(kAppSlot), 1);
  top_->addWidget(tb_);
  top_->addWidget(appPanel_);
  mem_ = new QPlainTextEdit(spl_);
  mem_->setObjectName(QStringLiteral("Mem"));
  mem_->setLineWrapMode(QPlainTextEdit::NoWrap);
  mem_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  spl_->addWidget(top_);
  spl_->addWidget(mem_);
  // Extra height goes to the editors when the window grows, and the output pane keeps its own.
  spl_->setStretchFactor(0, 1);
  spl_->setSizes({300, 120});
  // The filter lets eventFilter see the splitter's first resize, when a waiting output height can
  // be applied.
  spl_->installEventFilter(this);
  layout->addWidget(spl_, 1);
  status_ = new TStatusPanels(40, 40, this);
  layout->addWidget(status_);

  // MakeEditor has filled the adapters by now; the list has to be built after the last editor and
  // before the model that receives it.
  IFrameEditor* list[kCodeSlots];
  for (int k = 0; k < kCodeSlots; ++k)
    list[k] = adapters_[k].get();
  model_ = std::make_unique<TAppFrameModel>(w_, *this, list, *status_, *this, debugger);

  connect(clear, &QAction::triggered, this, [this] { Guarded([&] { model_->ClearOutput(); }); });
  connect(actEval_, &QAction::triggered, this, [this] { Guarded([&] { model_->Evaluate(); }); });
  connect(syntaxCheck_, &QAction::triggered, this,
          [this] { Guarded([&] { model_->SyntaxCheck(); }); });
  connect(dropDbg_, &QAction::triggered, this,
          [this] { Guarded([&] { model_->DebugCurrent(); }); });
  connect(runDbg_, &QAction::triggered, this, [this] { Guarded([&] { model_->RunCurrent(); }); });
  connect(build_, &QAction::triggered, this, [this] { Guarded([&] { SpeedButton3Click(); }); });
  // While the pane has the focus its caret shows in panels 1 and 2.
  connect(mem_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // The caret can also move without the focus, for instance when a run prints. The panels then
    // go on showing the editor's position. Qt counts from 0, so the very start of the text is
    // shown as 1 and 1.
    if (!mem_->hasFocus()) return;
    const QTextCursor c = mem_->textCursor();
    model_->CaretMoved(c.blockNumber() + 1, c.positionInBlock() + 1);
  });
  // This loops over every editor slot, so it must come after all the editors are made.
  ApplyFonts();
}

void TAppFrame::SpeedButton3Click() {
  // The build discards all compiled code, a running program's too.
  if (!model_->BuildAllowed()) return;
  TCXFInfo* exe = model_->CurrentExecutable();
  if (!exe) return;
  // The build gets the text as it stands in the editor now.
  ShowExeConfig(w_, model_->CurrentEditor().Text(), *exe, DataFolder(ProgramFolder()), window());
}

TAppFrame::~TAppFrame() {
  // The pane is a child widget and still exists here, so the comparison holds. A default pane that
  // belongs to another frame is left alone.
  if (defaultPane == mem_) defaultPane = nullptr;
}

// The slot is the common index of the editor, its adapter and the model's calls, so the three must
// stay in step. The callbacks capture it by value.
TCodeEdit* TAppFrame::MakeEditor(int slot) {
  TCodeEdit* e = NewEditor(w_, this);
  e->setObjectName(slot == kAppSlot ? QStringLiteral("AppText")
                                    : QStringLiteral("Page%1").arg(slot + 1));
  editors_[slot] = e;
  adapters_[slot] = std::make_unique<TCodeEditAdapter>(e);
  e->OnChange = [this, slot] {
    // The editors are made before the model, so a change raised during construction finds none and
    // is dropped.
    if (model_) model_->EditorChanged(slot);
  };
  e->OnCursorChange = [this, slot](int32_t x, int32_t y) {
    // The editor reports column then line, while the model takes line then column, hence the
    // swapped arguments. An editor that is not the current one must not overwrite the panels.
    if (model_ && model_->CurrentSlot() == slot) model_->CaretMoved(y, x);
  };
  return e;
}

void TAppFrame::ApplyFonts() {
  const TCFG& c = CFG();
  mem_->setFont(CodeEditorFont(c.FontSize));
  for (TCodeEdit* e : editors_)
    e->SetFontSize(c.FontSize);
}

int TAppFrame::ActivePage() const {
  return tb_->currentIndex();
}
void TAppFrame::SetActivePage(int page) {
  tb_->setCurrentIndex(page);
}
void TAppFrame::ShowApplicationPanel(bool application) {
  top_->setCurrentWidget(application ? appPanel_ : static_cast<QWidget*>(tb_));
}
std::string TAppFrame::AppName() const {
  return FromQString(appName_->text());
}
void TAppFrame::SetAppName(std::string_view text) {
  appName_->setText(ToQString(text));
}

void TAppFrame::SetRunControlsEnabled(bool enabled) {
  // Disabling the pages takes the focus from the editor being typed in;
  // it gets it back when they come on again, so typing goes on after F10.
  if (!enabled) {
    // The focus has to be read before the pages are disabled, because Qt takes it away from a
    // disabled widget. Focus outside the pages is recorded as null, so the end of a run does not
    // pull it away from, say, the output pane.
    QWidget* focus = QApplication::focusWidget();
    focusBeforeRun_ = focus && tb_->isAncestorOf(focus) ? focus : nullptr;
  }
  tb_->setEnabled(enabled);
  actEval_->setEnabled(enabled);
  dropDbg_->setEnabled(enabled);
  runDbg_->setEnabled(enabled);
  build_->setEnabled(enabled);
  if (enabled && focusBeforeRun_) {
    focusBeforeRun_->setFocus();
    focusBeforeRun_ = nullptr;
  }
}

int32_t TAppFrame::OutputHeight() const {
  // A height still waiting to be applied counts as the current one, so reading it back before the
  // frame is shown returns what was set and not the splitter's provisional size.
  return pendingOutput_ > 0 ? pendingOutput_ : spl_->sizes().value(1);
}

int32_t TAppFrame::FrameHeight() const {
  // Returns 0 as long as there is no real layout to measure, that is while the frame is hidden or
  // an output height is waiting.
  return pendingOutput_ > 0 || !isVisible() ? 0 : height();
}

// Before the frame is shown the splitter has no height of its own to share
// out: the height waits for the splitter's first resize in a shown frame.
void TAppFrame::SetOutputHeight(int32_t h) {
  // 0 in pendingOutput_ means that nothing is waiting, so a requested height of 0 or less is
  // raised to 1 to count as a request.
  pendingOutput_ = std::max(h, 1);
  if (isVisible() && spl_->height() > 0) ApplyOutputHeight();
}

int TAppFrame::MinimumEditorHeight() const {
  constexpr int kLines = 4;
  // Both borders of one framed widget; the sum below takes it twice. With a border of 1, a tab bar
  // of 24, lines of 16 and a scroll bar of 16, the minimum is 24 + 64 + 16 + 4 = 108.
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  return tb_->tabBar()->sizeHint().height() + kLines * editors_[0]->Core().LineHeight() +
         style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frame;
}

void TAppFrame::ApplyOutputHeight() {
  // The handle takes part of the height, so only the rest is shared out. With a height of 400, a
  // handle of 5 and a minimum of 108, a stored 350 is cut to 287 and the editor keeps 108; a
  // stored 120 stays and leaves 275. In a splitter lower than the minimum the inner max keeps the
  // upper bound at 0, as clamp needs a bound that is not below the lower one.
  const int total = spl_->height() - spl_->handleWidth();
  // A stored height that would leave less than a few lines of the editor
  // (a pane dragged over it, a file from a larger screen) gives way.
  const int output = std::clamp(pendingOutput_, 0, std::max(total - MinimumEditorHeight(), 0));
  // The request is used up here, so later resizes do not undo a height the user has dragged.
  pendingOutput_ = 0;
  spl_->setSizes({total - output, output});
}

bool TAppFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == spl_ && event->type() == QEvent::Resize && pendingOutput_ > 0 && isVisible())
    Guarded([&] { ApplyOutputHeight(); });
  // The resize is only observed: it is passed on, so the splitter still lays itself out.
  return QWidget::eventFilter(watched, event);
}

std::string TAppFrame::Text() const {
  QString text = mem_->toPlainText();
  // The pane gives its lines with LF, and callers get CRLF: "a\nb" is returned as "a\r\nb".
  // SetText and Append convert the other way.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQString(text);
}
void TAppFrame::SetText(std::string_view text) {
  mem_->setPlainText(Crlf(text));
}
void TAppFrame::Append(std::string_view text) {
  // A cursor of its own writes at the end, so a selection or caret the user has placed earlier in
  // the text stays. A caret standing at the end moves along with the new text, and the scrolling
  // below follows that caret. No line break is added.
  QTextCursor end(mem_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(Crlf(text));
  mem_->ensureCursorVisible();
}
void TAppFrame::Clear() {
  mem_->clear();
}
intptr_t TAppFrame::Target() const {
  return TQtHost::PaneHandle(mem_);
}

// ---- the function and constants frames --------------------------------------------------------

TFunctionFrame::TFunctionFrame(TWorkspace& workspace, IDebuggerView* debugger, QWidget* parent)
    : QWidget(parent), w_(workspace), debugger_(debugger) {
  setObjectName(QStringLiteral("udf"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  opKind_ = new QLabel(this);
  opKind_->setObjectName(QStringLiteral("OpKind"));
  QFont bold = opKind_->font();
  bold.setBold(true);
  opKind_->setFont(bold);
  auto* add = new QToolButton(this);
  add->setObjectName(QStringLiteral("AddButton"));
  add->setText(QStringLiteral("Compile"));
  add->setToolTip(QStringLiteral("Compile Code"));
  auto* drop = new QToolButton(this);
  drop->setObjectName(QStringLiteral("SpeedButton1"));
  drop->setText(QStringLiteral("To Debugger"));
  drop->setToolTip(QStringLiteral("Drop Code to Debugger Window"));
  top->addWidget(opKind_, 1);
  top->addWidget(add);
  top->addWidget(drop);
  layout->addLayout(top);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Name"), this));
  funcNm_ = new QLineEdit(this);
  funcNm_->setObjectName(QStringLiteral("FuncNm"));
  nameRow->addWidget(funcNm_, 1);
  layout->addLayout(nameRow);
  funcExpr_ = NewEditor(w_, this);
  funcExpr_->setObjectName(QStringLiteral("FuncExpr"));
  layout->addWidget(funcExpr_, 1);
  status_ = new TStatusPanels(40, 40, this);
  layout->addWidget(status_);
  adapter_ = std::make_unique<TCodeEditAdapter>(funcExpr_);

  // The handlers are connected before the model exists, so each looks for it when it is called.
  // setText raises textChanged too, so a name set by the program reaches Changed just like a typed
  // one.
  connect(funcNm_, &QLineEdit::textChanged, this, [this] {
    if (model_) Guarded([&] { model_->Changed(); });
  });
  funcExpr_->OnChange = [this] {
    if (model_) model_->Changed();
  };
  funcExpr_->OnCursorChange = [this](int32_t x, int32_t y) {
    if (model_) model_->CaretMoved(y, x);
  };
  connect(add, &QToolButton::clicked, this, [this] {
    if (model_) Guarded([&] { model_->CompileClicked(); });
  });
  connect(drop, &QToolButton::clicked, this, [this] {
    if (model_) Guarded([&] { model_->DropToDebugger(); });
  });
}

TFunctionFrame::~TFunctionFrame() = default;

// The model needs the library tree, which belongs to the main form, so it is made here and not in
// the constructor. Until then the frame shows its widgets but reacts to nothing.
void TFunctionFrame::Connect(ILibraryTree& tree) {
  model_ = std::make_unique<TFunctionFrameModel>(w_, *this, *adapter_, *status_, tree, debugger_);
  model_->OnTitle = [this](const std::string& title) { opKind_->setText(ToQString(title)); };
  // OnTitle is set only after the model is made and cannot report the title it starts with, so
  // that one is fetched by hand.
  opKind_->setText(ToQString(model_->Title()));
}

std::string TFunctionFrame::Text() const {
  // The frame's own text is the name field; the code goes through the adapter.
  return FromQString(funcNm_->text());
}
void TFunctionFrame::SetText(std::string_view text) {
  funcNm_->setText(ToQString(text));
}
bool TFunctionFrame::Focus() {
  if (!funcNm_->isVisible()) return false;
  funcNm_->setFocus();
  return true;
}

TConstantsFrame::TConstantsFrame(TWorkspace& workspace, QWidget* parent)
    : QWidget(parent), w_(workspace) {
  setObjectName(QStringLiteral("EdConst"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Constants"), this);
  auto* accept = new QToolButton(this);
  accept->setObjectName(QStringLiteral("AddButton"));
  accept->setText(QStringLiteral("Accept"));
  accept->setToolTip(QStringLiteral("Accept"));
  top->addWidget(title, 1);
  top->addWidget(accept);
  layout->addLayout(top);
  edConst_ = NewEditor(w_, this);
  edConst_->setObjectName(QStringLiteral("EdConstEditor"));
  // The text defines the constants: the names take no colour from the list
  // it compiled to last, so the text looks the same compiled or not (after
  // a restart as while it was typed); the standard symbols keep theirs.
  edConst_->SetHighlightContext(1);
  layout->addWidget(edConst_, 1);
  status_ = new TStatusPanels(30, 30, this);
  layout->addWidget(status_);
  adapter_ = std::make_unique<TCodeEditAdapter>(edConst_);
  edConst_->OnChange = [this] {
    if (model_) model_->Changed();
  };
  edConst_->OnCursorChange = [this](int32_t x, int32_t y) {
    if (model_) model_->CaretMoved(y, x);
  };
  connect(accept, &QToolButton::clicked, this, [this] {
    if (model_) Guarded([&] { model_->AcceptClicked(); });
  });
}

TConstantsFrame::~TConstantsFrame() = default;

// As in the function frame, this makes the model, and edits before it go unreported.
void TConstantsFrame::Connect(ILibraryTree& tree) {
  model_ = std::make_unique<TConstantsFrameModel>(w_, *adapter_, *status_, tree);
}

// ---- plugging the frames in -----------------------------------------------------------------

TEditorFrames::TEditorFrames(TWorkspace& workspace) : w_(workspace) {}

TEditorFrames::~TEditorFrames() {
  // The hook is a plain function that could outlast this object, so it is taken back, but only if
  // it is still ours; one that somebody else has set since stays.
  if (HostHooks().EntryPoints.DefaultOutput == DefaultPane)
    HostHooks().EntryPoints.DefaultOutput = nullptr;
}

// The lambdas capture this object, so it must live as long as the seams can be called. The three
// factories record the frame they make, and the other callbacks do nothing until it is there.
void TEditorFrames::Install(TWindowSeams& seams) {
  seams.CreateAppFrame = [this](QWidget* parent) -> QWidget* {
    app_ = new TAppFrame(w_, &debugger_, parent);
    return app_;
  };
  seams.CreateFunctionFrame = [this](QWidget* parent) -> QWidget* {
    function_ = new TFunctionFrame(w_, &debugger_, parent);
    return function_;
  };
  seams.CreateConstantsFrame = [this](QWidget* parent) -> QWidget* {
    constants_ = new TConstantsFrame(w_, parent);
    return constants_;
  };
  seams.ShowApp = [this](const std::string& name, const std::string& display) {
    if (app_) app_->Model().ShowApp(name, display);
  };
  seams.ClearApp = [this] {
    if (app_) app_->Model().ClearApp();
  };
  // Tells the caller whether the key was used: F10 and F8 return true when there is an application
  // frame, and other keys return false so that they can be handled elsewhere.
  seams.AppFrameKey = [this](int key) {
    if (!app_) return false;
    if (key == Qt::Key_F10)
      app_->Model().Evaluate();
    else if (key == Qt::Key_F8)
      app_->Model().RunCurrent();
    else
      return false;
    return true;
  };
  seams.ShowFunction = [this](const std::string& name, bool isNew, bool isClass, int32_t) {
    // Having the frame is not enough, since its model is null until Attach has run.
    if (function_ && function_->Model()) function_->Model()->ShowFunction(name, isNew, isClass);
  };
  seams.ShowConstants = [this](int32_t) {
    if (constants_ && constants_->Model()) constants_->Model()->ShowConstants();
  };
  seams.ClearFunction = [this] {
    if (function_ && function_->Model()) function_->Model()->ClearEditor();
  };
  // The application's code and section are stored on every call; `forced` reaches only the
  // function and constants models.
  seams.StoreFrames = [this](bool forced) {
    if (app_) {
      app_->Model().StoreCurrentApp();
      app_->Model().StoreSection();
    }
    if (function_ && function_->Model()) function_->Model()->ApplyChanges(forced);
    if (constants_ && constants_->Model()) constants_->Model()->ApplyChanges(forced);
  };
  seams.ApplyFonts = [this] {
    if (app_) app_->ApplyFonts();
  };
}

// Must run after the factories: a frame made later would get no model, and its pane would not
// become the output.
void TEditorFrames::Attach(TMainForm& form) {
  form_ = &form;
  if (function_) function_->Connect(form.LibraryTree());
  if (constants_) constants_->Connect(form.LibraryTree());
  if (app_) {
    form.Host().SetOutputPane(app_->Output());
    // The pane is set before the hook that reads it, so the hook never answers 0 while the pane is
    // there.
    defaultPane = app_->Output();
    HostHooks().EntryPoints.DefaultOutput = DefaultPane;
    app_->Model().ApplySection();
  }
}

} // namespace torvan
