/*
 * Builds the form designer window and turns mouse, menu and property grid input into changes on a
 * tree of design controls. The window keeps one current control, an optional group selection and a
 * set of grab handles for each, and these must be updated together because they all point into the
 * same form. While the window is active, an application-wide event filter passes mouse events on
 * the form to DesignMouse, which selects, drags or creates controls. Other changes come through
 * the grid callbacks, the handles and the menu commands. The form is written out as definition
 * text for storing, export and the text page, and loading that text rebuilds it record by record.
 */
#include "forms/designer_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "compiler/form_definitions.h"
#include "forms/designer_property_grid.h"
#include "ui/code_editor.h"
#include "ui/guarded.h"
#include "forms/position_size_dialog.h"
#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "platform/exceptions.h"
#include "runtime/host.h"
#include "workspace/user_messages.h"

namespace torvan {

namespace {

// Must match the position of the desk among the tabs: BuildWindow adds it first, so its index is
// 0.
constexpr int kDesignPage = 0;

// Gives null for a null node or for a node that is not a TDesignControl, so callers can pass a
// lookup result straight in and test once.
TDesignControl* AsControl(IDesignNode* node) {
  return dynamic_cast<TDesignControl*>(node);
}

// Opposite handles share one resize cursor, so four shapes serve the eight positions; a position
// without a direction keeps the arrow.
QCursor CursorOf(int32_t position) {
  switch (HandleCursor(position)) {
  case gcWestEast: return Qt::SizeHorCursor;
  case gcNorthSouth: return Qt::SizeVerCursor;
  case gcNorthWestSouthEast: return Qt::SizeFDiagCursor;
  case gcNorthEastSouthWest: return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

// The clipboard's bytes in the designer's format; empty when absent.
std::string ClipboardDefinition() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(QString::fromLatin1(kDesignerClipboardMime))) return {};
  const QByteArray bytes = data->data(QString::fromLatin1(kDesignerClipboardMime));
  std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
  // A writer that kept the terminating zero of the format.
  if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

// Looks only at the offered formats and does not fetch or parse the bytes, because UpdateActions
// asks on every focus and clipboard change.
bool ClipboardHasDefinition() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasFormat(QString::fromLatin1(kDesignerClipboardMime));
}

// The width a control's caption needs; 0 for a kind that sizes itself or
// shows no caption of its own.
int CaptionWidth(const TDesignControl& c) {
  // For these three kinds the widget's own size hint covers the caption together with its frame or
  // check mark.
  switch (c.Kind()) {
  case dkButton:
  case dkCheckBox:
  case dkRadioButton: return c.Widget()->sizeHint().width();
  default: return 0;
  }
}

// A control made from the tool bar (`placed`) shows its whole caption and
// lies inside its parent's client area, whatever size its kind starts
// with and wherever it was dropped (a page control's tab strip is above
// its page). A caption typed later widens the control as far as the
// parent allows.
// True when the control moved or changed its size.
bool FitControl(TDesignControl& c, bool placed) {
  // The form and the pages are not fitted to a caption or a parent, so they report no change.
  if (c.Kind() == dkForm || c.Kind() == dkPage) return false;
  const TDesignRect was = c.Bounds();
  TDesignRect r = was;
  const int need = CaptionWidth(c);
  // A later caption change only ever widens: a control 75 wide whose caption needs 60 stays
  // untouched, while one needing 90 goes on to be widened. A newly placed control goes on in
  // either case, because its position must be checked too.
  if (!placed && need <= r.Width) return false;
  r.Width = std::max(r.Width, need);
  const QWidget* room = c.Widget()->parentWidget();
  if (!room) return false;
  c.SetBounds(KeepInside(r, room->width(), room->height()));
  // Compares the bounds read back after SetBounds, so a control that could not grow, for instance
  // because its parent has no more room, reports no change.
  return !(c.Bounds() == was);
}

} // namespace

// ---- handles ----------------------------------------------------------------------

TGrabHandle::TGrabHandle(TFDesign& designer, QWidget* parent, int32_t position)
    : QWidget(parent), designer_(designer), position_(position) {
  // A handle starts hidden and without a place; PlaceHandles gives it both. The opaque attribute
  // holds because paintEvent fills the whole rectangle.
  resize(kHandleSize, kHandleSize);
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

// Called for the eight handles of the current control; RebuildGroupHandles makes the handles of
// group members without it.
void TGrabHandle::SetDraggable(bool on) {
  draggable_ = on;
  setCursor(on ? CursorOf(position_) : QCursor(Qt::ArrowCursor));
}

void TGrabHandle::SetColour(const QColor& c) {
  colour_ = c;
  update();
}

void TGrabHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colour_);
}

void TGrabHandle::mousePressEvent(QMouseEvent* e) {
  if (!draggable_ || e->button() != Qt::LeftButton) return;
  dragging_ = true;
  // Screen coordinates are needed here: the handle itself moves while the control is sized, so
  // positions relative to the handle would shift under the mouse.
  last_ = e->globalPosition().toPoint();
}

// Passes on the step since the last event, not the whole way since the press. Going from 100,50 to
// 103,50 sends 3,0, and the next event is measured from 103,50.
void TGrabHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint at = e->globalPosition().toPoint();
  if (at == last_) return;
  const QPoint delta = at - last_;
  // Stored before the call, so a step that fails inside SizeCurrent is not added again to the next
  // one.
  last_ = at;
  Guarded([&] { designer_.SizeCurrent(position_, delta.x(), delta.y()); });
}

void TGrabHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  // The grid is refreshed once here, at the end of the drag, and not at each mouse step.
  Guarded([&] { designer_.SizingDone(); });
}

// ---- the window ---------------------------------------------------------------------

TFDesign::TFDesign(int32_t charSet) : TMyForm(nullptr), charSet_(charSet) {
  setWindowTitle(QString::fromLatin1(kDesignerCaption));
  // A window of its own beside the main window, with its own task-bar entry.
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setModal(false);
  HelpContext = kDesignerHelpContext;
  for (const QString& family : QFontDatabase::families())
    fonts_.emplace_back(FromQString(family));
  // PickList receives this list for the property grid, so the fonts are put in order once here.
  std::sort(fonts_.begin(), fonts_.end(),
            [](const AnsiString& a, const AnsiString& b) { return a.view() < b.view(); });
  // The order of the next steps matters. BuildActions fills the tool bar made by BuildWindow, the
  // handles need deskContent_ as parent, and NewForm selects the form, which places the handles
  // and looks up the actions by name.
  BuildWindow();
  BuildActions();
  for (int32_t p = 1; p <= 8; ++p) {
    auto* h = new TGrabHandle(*this, deskContent_, p);
    h->SetDraggable(true);
    currentHandles_.push_back(h);
  }
  NewForm();
  resize(820, 560);
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
}

TFDesign::~TFDesign() {
  // Takes the window out of the application's event stream first, so no mouse event reaches
  // DesignMouse while the form and selection are taken apart.
  InstallHook(false);
  // The widgets going below may still report focus, page and item changes:
  // none of them may reach a window that is half gone.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  for (QObject* sender :
       std::initializer_list<QObject*>{pages_, tree_, desk_->horizontalScrollBar(),
                                       desk_->verticalScrollBar(), findChild<QSplitter*>()})
    if (sender) disconnect(sender, nullptr, this, nullptr);
  // An open cell editor of the grid commits when the window hides, after
  // this window's members are gone: no edit may reach them then.
  propertyGrid_->OnApply = nullptr;
  propertyGrid_->OnApplied = nullptr;
  propertyGrid_->OnError = nullptr;
  propertyGrid_->OnPickList = nullptr;
  // The selection and the handles point into the form: they go first.
  selection_.Clear();
  current_ = nullptr;
}

// Lays out the tool bar above a splitter: on the left the kind caption, the property grid and the
// kind buttons, on the right the tabs for desk, text and control tree. The signals are connected
// only once the widgets they use exist.
void TFDesign::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mainBar_ = new QToolBar(this);
  mainBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(mainBar_);

  auto* split = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(split, 1);

  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  kindCaption_ = new QLabel(left);
  QFont bold = kindCaption_->font();
  bold.setBold(true);
  kindCaption_->setFont(bold);
  leftLayout->addWidget(kindCaption_);
  propertyGrid_ = new TDesignPropertyGrid(left);
  leftLayout->addWidget(propertyGrid_, 1);
  // The kind buttons: one exclusive group over rows of tool bars, three
  // buttons a row, so that the property grid keeps the panel's height.
  kinds_ = new QActionGroup(this);
  kinds_->setExclusive(true);
  auto* kindRows = new QWidget(left);
  auto* rowsLayout = new QVBoxLayout(kindRows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  // Starts as a full row so that the first call of addKind opens a tool bar. Eight buttons, for
  // example, come out as rows of 3, 3 and 2.
  int inRow = 3;
  auto addKind = [&](int32_t kind, const QString& caption) {
    if (inRow == 3) {
      kindBar_ = new QToolBar(kindRows);
      kindBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
      kindBar_->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 2px; }"));
      rowsLayout->addWidget(kindBar_);
      inRow = 0;
    }
    ++inRow;
    QAction* a = kindBar_->addAction(caption);
    a->setCheckable(true);
    // SelectedKind and KindAction read the kind back from this data, so it must stay an integer.
    a->setData(kind);
    a->setObjectName(QStringLiteral("kind%1").arg(kind));
    kinds_->addAction(a);
    return a;
  };
  // Kind 0 stands for selecting: with it checked, a click on the form picks a control and creates
  // none.
  addKind(0, QStringLiteral("Select"))->setChecked(true);
  for (const int32_t kind : ToolBarKinds())
    addKind(kind, ToQString(DesignKindName(kind).view()));
  leftLayout->addWidget(kindRows);

  pages_ = new QTabWidget(split);
  desk_ = new QScrollArea(pages_);
  // The desk must be able to hold the focus itself, since copy, cut, paste and delete are enabled
  // only while the focus is on it or inside it.
  desk_->setFocusPolicy(Qt::StrongFocus);
  desk_->setBackgroundRole(QPalette::Dark);
  deskContent_ = new QWidget;
  deskContent_->setObjectName(QStringLiteral("desk"));
  // A fixed area larger than the window's starting size; the scroll area moves it, and the form
  // and all handles lie on it as children.
  deskContent_->resize(2000, 2000);
  desk_->setWidget(deskContent_);
  pages_->addTab(desk_, QStringLiteral("Form Design"));
  text_ = MakeCodeEditor(pages_);
  text_->SetFontSize(10);
  pages_->addTab(text_, QStringLiteral("View in Text"));
  tree_ = new QTreeWidget(pages_);
  tree_->setHeaderHidden(true);
  pages_->addTab(tree_, QStringLiteral("Controls"));
  split->addWidget(left);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  split->setSizes({300, 520});
  connect(split, &QSplitter::splitterMoved, this, [this] { Guarded([&] { RedrawHandles(); }); });
  // Connected after the tabs are added, because adding the first tab to a QTabWidget already emits
  // currentChanged.
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int index) { Guarded([&] { PageChanged(index); }); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    Guarded([&] {
      // The item is null when the tree has no current row. A name that no longer leads to a
      // control ends in a null that SelectControl ignores.
      if (!item || !form_) return;
      const AnsiString name(FromQString(item->data(0, Qt::UserRole).toString()));
      SelectControl(true, AsControl(FindControlByName(form_->Control(), name.view())));
    });
  });
  connect(desk_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { RedrawHandles(); });
  connect(desk_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RedrawHandles(); });

  // The grid knows no controls; these callbacks always work on whichever control is current when
  // they run, and each one that reads it checks that there is one.
  propertyGrid_->OnPickList = [this](int32_t code) {
    if (!current_ || !form_) return std::vector<AnsiString>{};
    return PickList(code, form_->Control(), *current_, fonts_);
  };
  propertyGrid_->OnApply = [this](int32_t code, const AnsiString& text) {
    // With nothing current the text goes back unchanged and nothing is written. Otherwise the grid
    // receives the text that ApplyPropertyGridValue returns.
    if (!current_ || !form_) return text;
    AnsiString back = ApplyPropertyGridValue(form_->Control(), *current_, code, text);
    // The rows of the place follow a control that grew to its caption.
    if (code == prText && FitControl(*current_, false))
      propertyGrid_->UpdateValues(PropertyGridRows(*current_));
    return back;
  };
  // An applied value may have moved or resized the control, so the desk is brought to the front
  // and the handles are placed anew.
  propertyGrid_->OnApplied = [this] {
    ShowDesignPage();
    RedrawHandles();
  };
  propertyGrid_->OnError = [this](const std::exception& e) { ShowError(e); };
}

void TFDesign::BuildActions() {
  // Creates a command owned by the window, named so that Action can find it, and running the given
  // method inside Guarded. It is also added to the window itself, because a shortcut on an action
  // that sits only in a popup menu would not respond while the menu is closed.
  auto add = [this](const char* name, const QString& text, const QKeySequence& key, auto fn) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, fn] { Guarded([&] { (this->*fn)(); }); });
    addAction(a);
    return a;
  };
  mainBar_->addAction(
      add("import", QStringLiteral("Import Form from Clipboard"), {}, &TFDesign::ImportForm));
  mainBar_->addAction(
      add("export", QStringLiteral("Export Form to Clipboard"), {}, &TFDesign::ExportForm));
  mainBar_->addAction(
      add("clear", QStringLiteral("Clear Form to start a New"), {}, &TFDesign::ClearForm));
  // Made without the helper because it is a switch and not a command: it reacts to toggled and
  // only sets groupMode_, leaving an existing selection alone.
  auto* group = new QAction(QStringLiteral("Group Mode"), this);
  group->setObjectName(QStringLiteral("group"));
  group->setCheckable(true);
  group->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  group->setShortcutContext(Qt::WindowShortcut);
  addAction(group);
  connect(group, &QAction::toggled, this, [this](bool on) { groupMode_ = on; });
  auto* check = new QCheckBox(QStringLiteral("Group Mode"), mainBar_);
  check->setFocusPolicy(Qt::NoFocus);
  // The action and the check box drive each other. This does not loop, since setChecked with the
  // state already held emits no signal.
  connect(group, &QAction::toggled, check, &QCheckBox::setChecked);
  connect(check, &QCheckBox::toggled, group, &QAction::setChecked);
  mainBar_->addWidget(check);
  auto* exit = new QAction(QStringLiteral("Exit"), this);
  exit->setObjectName(QStringLiteral("exit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  mainBar_->addAction(exit);

  popup_ = new QMenu(this);
  // The doubled ampersand shows as a single one; a lone ampersand would mark a mnemonic letter.
  popup_->addAction(add("possize", QStringLiteral("Position && Size"),
                        QKeySequence(Qt::CTRL | Qt::Key_D), &TFDesign::AlignSelection));
  popup_->addSeparator();
  popup_->addAction(add("copy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                        &TFDesign::CopyControls));
  popup_->addAction(add("cut", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X),
                        &TFDesign::CutControls));
  popup_->addAction(add("paste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
                        &TFDesign::PasteControls));
  popup_->addSeparator();
  popup_->addAction(add("delete", QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete),
                        &TFDesign::DeleteControls));
}

// Searches direct children only, which the window's commands are. UpdateActions uses the result
// without a null test, so the object names given in BuildActions must stay in step with the names
// asked for there.
QAction* TFDesign::Action(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QAction* TFDesign::KindAction(int32_t kind) const {
  for (QAction* a : kinds_->actions())
    if (a->data().toInt() == kind) return a;
  return nullptr;
}

// No checked button counts as kind 0, the same as the Select button.
int32_t TFDesign::SelectedKind() const {
  const QAction* a = kinds_->checkedAction();
  return a ? a->data().toInt() : 0;
}

// Returns a copy of one member's handle list; an index outside the group gives an empty list.
std::vector<TGrabHandle*> TFDesign::GroupHandles(int32_t member) const {
  return member >= 0 && member < static_cast<int32_t>(groupHandles_.size())
             ? groupHandles_[static_cast<size_t>(member)]
             : std::vector<TGrabHandle*>{};
}

TDesignFontDefaults TFDesign::FontDefaults() const {
  TDesignFontDefaults f;
  const QFont font = QApplication::font();
  f.Name = AnsiString(FromQString(font.family()));
  // A Qt font set in pixels reports a point size of -1. Its pixel size is then passed on as a
  // negative number: 10 points give 10, 13 pixels give -13.
  f.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  f.CharSet = charSet_;
  // The code edit starts with the editor's own font, whatever the form's.
  static const int32_t codeEditSize = [] {
    // Runs once, at the first call: a temporary editor is created just to read its font size, and
    // the value is kept for the rest of the program.
    const std::unique_ptr<TCodeEditorWidget> probe(MakeCodeEditor());
    return probe->font().pointSize();
  }();
  f.CodeEditSize = codeEditSize;
  return f;
}

// True for the desk or any widget inside it, and only while this window is the active one.
bool TFDesign::DeskHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == desk_ || desk_->isAncestorOf(focus)) && isActiveWindow();
}

// Keeps the editing commands tied to the desk. While the focus is in the text page or a grid cell
// they are disabled, so their shortcuts, such as Ctrl+C, stay with that widget.
void TFDesign::UpdateActions() {
  if (!form_) return;
  const bool desk = DeskHasFocus();
  const bool control = current_ && current_->Kind() != dkForm;
  Action("copy")->setEnabled(control && desk);
  Action("cut")->setEnabled(control && desk);
  Action("delete")->setEnabled(control && desk);
  // Unlike copy, cut and delete, paste also works with the form current; it needs a container to
  // receive the controls and matching data on the clipboard.
  Action("paste")->setEnabled(desk && current_ && IsContainerKind(current_->Kind()) &&
                              ClipboardHasDefinition());
}

void TFDesign::ShowError(const std::exception& e) {
  UserMessages().ShowError(e.what());
}

// ---- opening, closing, storing ---------------------------------------------------------

void TFDesign::Open(const TDesignerState& saved) {
  // Geometry and text are restored only at the first opening. Later openings keep the form as it
  // stands on the desk, unless the saved text is empty.
  if (!opened_) {
    opened_ = true;
    // A width or height of zero or less means there is no usable saved place, so the window keeps
    // its default size.
    if (saved.Width > 0 && saved.Height > 0)
      setGeometry(saved.Left, saved.Top, saved.Width, saved.Height);
    if (saved.Text.empty()) {
      NewForm();
    } else {
      try {
        LoadFormDef(saved.Text.view());
      } catch (const std::exception& e) {
        // A saved design the compiler no longer reads must not lock the
        // designer: say why, and start again.
        ShowError(e);
        NewForm();
      }
    }
    SelectControl(true, &form_->Control());
    desk_->horizontalScrollBar()->setValue(0);
    desk_->verticalScrollBar()->setValue(0);
  } else if (saved.Text.empty()) {
    // An empty saved text at a later opening replaces the form on the desk with a blank one.
    NewForm();
  }
  show();
  raise();
  activateWindow();
}

TDesignerState TFDesign::Store() {
  // A value still being typed in a grid cell reaches the control first; otherwise the text built
  // below would lack it.
  propertyGrid_->CommitPending();
  TDesignerState s;
  s.Text = FormDefinition();
  const QRect r = geometry();
  s.Left = r.x();
  s.Top = r.y();
  s.Width = r.width();
  s.Height = r.height();
  return s;
}

// Storing is guarded and accepting is not part of it, so an error while storing is handled and the
// window still closes.
void TFDesign::closeEvent(QCloseEvent* e) {
  Guarded([&] {
    const TDesignerState s = Store();
    if (OnStore) OnStore(s);
  });
  InstallHook(false);
  e->accept();
}

// Leaving the dialog by rejecting it, as Escape does, goes through close() so that closeEvent
// stores the design here as well.
void TFDesign::reject() {
  close();
}

// ---- the message hook ------------------------------------------------------------------

bool TFDesign::event(QEvent* e) {
  // The filter sits on the whole application, so it is installed only while this window is active;
  // mouse input in other windows is then not examined.
  if (e->type() == QEvent::WindowActivate) {
    InstallHook(true);
    UpdateActions();
  } else if (e->type() == QEvent::WindowDeactivate) {
    InstallHook(false);
  }
  return TMyForm::event(e);
}

void TFDesign::InstallHook(bool on) {
  // Activation, closing and destruction may each ask for a state already reached; repeated calls
  // change nothing.
  if (on == hooked_) return;
  hooked_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
  for (QAction* a : actions())
    if (a->objectName() != QLatin1String("exit")) a->setShortcutContext(Qt::WindowShortcut);
}

// Sees every event of the application while installed, so it leaves at once for anything but mouse
// buttons and moves.
bool TFDesign::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove: break;
  default: return false;
  }
  if (!watched->isWidgetType() || !form_) return false;
  auto* w = static_cast<QWidget*>(watched);
  auto* m = static_cast<QMouseEvent*>(e);
  // Moves matter only while a control is being dragged; all others pass through untouched.
  if (e->type() == QEvent::MouseMove && !dragged_) return false;
  // Presses and releases count only on the form or inside it, which leaves the grab handles,
  // siblings of the form, to handle their own. Moves are not limited this way, so a drag goes on
  // when the mouse leaves the form.
  if (e->type() != QEvent::MouseMove && w != form_ && !form_->isAncestorOf(w)) return false;
  // A true result stops the event before its widget sees it, which is why a click on a designed
  // button selects the button and does not press it.
  return GuardedValue(true, [&] { return DesignMouse(w, m); });
}

// Handles one mouse event for the design. Moves come first and need no target; then the form's own
// border, group mode, the left press that selects or creates, the release that ends a drag, and
// the right press for the popup menu. False lets the widget have the event after all.
bool TFDesign::DesignMouse(QWidget* w, QMouseEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  if (e->type() == QEvent::MouseMove) {
    // Every member of the dragged set moves by the mouse's way since the
    // last step; the set follows the mouse, so each step starts at 0.
    const QPoint delta = global - dragLast_;
    if (delta.isNull()) return true;
    dragLast_ = global;
    // With a group selection the whole group moves, otherwise just the pressed control.
    std::vector<TDesignControl*> set;
    if (!selection_.Empty()) {
      for (IDesignNode* n : selection_.Members())
        set.push_back(AsControl(n));
    } else if (dragged_) {
      set.push_back(dragged_.data());
    }
    for (TDesignControl* c : set) {
      if (!c || c->Kind() == dkForm || c->Kind() == dkPage) continue;
      TDesignRect r = c->Bounds();
      // Only the difference is added: a Left of 40 with a step of -3 becomes 37. The handles were
      // hidden at the press and are placed again at the release, so they need no update here.
      r.Left += delta.x();
      r.Top += delta.y();
      c->SetBounds(r);
    }
    return true;
  }
  // The event is usually swallowed, so the click would not move the focus by itself, and the
  // editing commands depend on the desk having it.
  desk_->setFocus(Qt::MouseFocusReason);
  if (w == form_) {
    // The caption bar and the border: the form itself.
    if (e->button() != Qt::LeftButton) return true;
    if (e->type() == QEvent::MouseButtonPress) {
      ClearSelection();
      // The handles stay hidden while the button is down; the release branch below shows them.
      SelectControl(false, &form_->Control());
      dragged_ = nullptr;
    } else if (e->type() == QEvent::MouseButtonRelease) {
      SelectControl(true, current_);
      dragged_ = nullptr;
    }
    return true;
  }
  // Finds the control that a possibly nested widget belongs to. A widget without one keeps its
  // event.
  TDesignControl* hit = TDesignControl::Owning(w);
  if (!hit) return false;
  // Swallowed before the group branch, so a quick second click does not open anything inside the
  // control.
  if (e->type() == QEvent::MouseButtonDblClick) return true;
  if (groupMode_) {
    if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
      // Must run before the toggle: handle sets are matched to members by index, and the toggle
      // may change which member an index means.
      ShowSelectionHandles(false);
      if (!selection_.ToggleWithCurrent(current_, hit)) CurrentHost().Beep();
      // Taking out the last member ends the group, so the view returns to the single current
      // control with its own handles.
      if (selection_.Empty()) {
        RebuildGroupHandles();
        SelectControl(true, current_);
      } else {
        for (TGrabHandle* h : currentHandles_)
          h->hide();
        // Recreates one handle set for each member as the group now is; showing them relies on
        // that match.
        RebuildGroupHandles();
        ShowSelectionHandles(true);
      }
      UpdateActions();
    } else if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::RightButton) {
      popup_->popup(global);
    }
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
    // Pressing a member keeps the group so that it can be dragged as a whole; pressing any other
    // control dissolves it.
    if (selection_.Contains(hit))
      ShowSelectionHandles(false);
    else
      ClearSelection();
    const int32_t kind = SelectedKind();
    if (kind == 0) {
      SelectControl(false, hit);
      // The form itself is not dragged on the desk, so pressing its client area only selects it.
      dragged_ = hit->Kind() == dkForm ? nullptr : hit;
      dragLast_ = global;
      // A page control's tabs still switch its pages.
      if (hit->Kind() == dkTabPage && qobject_cast<QTabBar*>(w)) return false;
      return true;
    }
    // The container for the new control is worked out from the control that was hit and the chosen
    // kind. Without one nothing is made and the kind stays checked.
    if (IDesignNode* parentNode = DropParent(*hit, kind)) {
      TDesignControl* parent = AsControl(parentNode);
      // The new control's position is relative to the parent's child area: with that area's corner
      // at 200,150 on the screen, a click at 260,170 gives 60,20.
      const QPoint at = parent->ChildArea()->mapFromGlobal(global);
      if (TDesignControl* made = MakeDesignControl(kind, *parent, at.x(), at.y(), charSet_)) {
        made->SetName(UniqueControlName(form_->Control()));
        // A splitter stands at the left edge of its container.
        if (kind == dkSplitter)
          made->SetOrdinal(prALLIGN, 3);
        else
          FitControl(*made, true);
        SelectControl(true, made);
        // Returns to Select after one control, so the next click selects and does not create
        // another; the exclusive group unchecks the kind button.
        KindAction(0)->setChecked(true);
      }
    }
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
    // Read before dragged_ is cleared. It is also true for a plain click on a control, where
    // refreshing the grid does no harm.
    const bool moved = dragged_ != nullptr;
    dragged_ = nullptr;
    if (selection_.Contains(hit) || !selection_.Empty())
      ShowSelectionHandles(true);
    else
      SelectControl(true, current_);
    // Needed above all for a group, where only the handles were shown again and the grid still
    // holds the position from before the drag.
    if (moved && current_) ShowProperties(current_);
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::RightButton) {
    // A right press on a group member or the current control keeps the selection, so the menu's
    // commands work on what was already chosen.
    if (!selection_.Contains(hit) && hit != current_) {
      ClearSelection();
      SelectControl(true, hit);
    }
    popup_->popup(global);
  }
  return true;
}

// ---- selection and handles --------------------------------------------------------------

void TFDesign::PlaceHandles(std::vector<TGrabHandle*>& handles, TDesignControl* control, bool shown,
                            bool black) {
  // A null control just hides the set; RedrawHandles uses this when a group takes over from the
  // single selection.
  if (!control) {
    for (TGrabHandle* h : handles)
      h->hide();
    return;
  }
  QWidget* w = control->Widget();
  // Handles are children of the desk, while a control's bounds are relative to its own parent. A
  // control at 20,30 in an area that starts at 100,50 on the desk gives 120,80.
  const QPoint at = w->mapTo(deskContent_, QPoint(0, 0));
  const TDesignRect r{at.x(), at.y(), w->width(), w->height()};
  for (TGrabHandle* h : handles) {
    // A control on a page that is not showing is not visible, so its handles are hidden with it.
    if (!HandleVisible(control->Kind(), h->Position(), shown && w->isVisible())) {
      h->hide();
      continue;
    }
    const TDesignRect hr = HandleRect(r, h->Position());
    h->setGeometry(hr.Left, hr.Top, hr.Width, hr.Height);
    h->SetColour(black ? QColor(Qt::black) : QColor(QRgb(kGroupHandleGrey)));
    h->show();
    // A form created after the handles lies above them among the desk's children, so they must be
    // raised to be seen and reached.
    h->raise();
  }
}

// Deletes all group handles and creates eight hidden ones for each present member, in member
// order. Call it after every change of the selection, then ShowSelectionHandles to place them.
void TFDesign::RebuildGroupHandles() {
  for (auto& group : groupHandles_)
    for (TGrabHandle* h : group)
      delete h;
  groupHandles_.clear();
  for (size_t i = 0; i < selection_.Members().size(); ++i) {
    std::vector<TGrabHandle*> group;
    for (int32_t p = 1; p <= 8; ++p)
      group.push_back(new TGrabHandle(*this, deskContent_, p));
    groupHandles_.push_back(std::move(group));
  }
}

void TFDesign::ShowSelectionHandles(bool shown) {
  const auto& members = selection_.Members();
  // Stops at the shorter of the two lists. The first member gets black handles, the others grey
  // ones.
  for (size_t i = 0; i < members.size() && i < groupHandles_.size(); ++i)
    PlaceHandles(groupHandles_[i], AsControl(members[i]), shown, i == 0);
}

// Drops the group but leaves current_ alone; PasteControls depends on that to know its target.
void TFDesign::ClearSelection() {
  selection_.Clear();
  RebuildGroupHandles();
}

// Places either the handles of the current control or those of the group, never both.
void TFDesign::RedrawHandles() {
  if (!form_) return;
  if (selection_.Empty()) {
    PlaceHandles(currentHandles_, current_, true, true);
  } else {
    PlaceHandles(currentHandles_, nullptr, false, true);
    ShowSelectionHandles(true);
  }
}

// Makes a control current and shows it in the grid; null leaves everything as it is. With show
// false its handles stay hidden, as during a press. The group is not touched, so callers that want
// a single selection clear it first.
void TFDesign::SelectControl(bool show, TDesignControl* control) {
  if (!control) return;
  PlaceHandles(currentHandles_, control, show, true);
  // The grid always shows the tree as it is now: a load, an import or a
  // paste changes the values of a control that may be current already.
  ShowProperties(control);
  UpdateActions();
}

void TFDesign::ShowProperties(TDesignControl* control) {
  // Must come before current_ changes: committing a cell ends in OnApply, which writes to the
  // current control, and the old value would otherwise land in the newly chosen one.
  propertyGrid_->CommitPending();
  current_ = control;
  if (!control) return;
  kindCaption_->setText(ToQString(DesignKindName(control->Kind()).view()));
  const std::vector<TPropertyGridRow> rows = PropertyGridRows(*control);
  if (!rows.empty()) propertyGrid_->ShowRows(rows);
}

void TFDesign::SizeCurrent(int32_t position, int32_t dx, int32_t dy) {
  if (!current_) return;
  current_->SetBounds(SizeWithHandle(current_->Bounds(), position, dx, dy));
  // Painted at once so that the control follows the mouse during the drag; the grid waits for
  // SizingDone.
  current_->Widget()->repaint();
  PlaceHandles(currentHandles_, current_, true, true);
}

void TFDesign::SizingDone() {
  if (current_) ShowProperties(current_);
}

// ---- pages ------------------------------------------------------------------------------

void TFDesign::ShowDesignPage() {
  if (pages_->currentIndex() != kDesignPage) pages_->setCurrentIndex(kDesignPage);
}

// Leaving the desk saves its scroll position and returning restores it. Each of the other two
// pages is brought up to date from the form when it is opened.
void TFDesign::PageChanged(int index) {
  if (index == kDesignPage) {
    desk_->setFocus();
    desk_->horizontalScrollBar()->setValue(deskScrollX_);
    desk_->verticalScrollBar()->setValue(deskScrollY_);
    RedrawHandles();
    return;
  }
  deskScrollX_ = desk_->horizontalScrollBar()->value();
  deskScrollY_ = desk_->verticalScrollBar()->value();
  // One call serves both pages, because FormDefinition also refills the tree. Whatever the text
  // page held before is replaced.
  text_->SetText(FormDefinition().view());
}

// Writes the form as text and rebuilds the control tree from the same pass, so storing and
// exporting refresh the tree too.
AnsiString TFDesign::FormDefinition() {
  std::vector<TControlTreeItem> items;
  AnsiString text = FormDefText(form_->Control(), FontDefaults(), &items);
  FillTree(items);
  return text;
}

void TFDesign::FillTree(const std::vector<TControlTreeItem>& items) {
  // Clearing the tree and setting its current item would otherwise run the handler that selects a
  // control, although only the view is being rebuilt.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  std::vector<QTreeWidgetItem*> parents;
  QTreeWidgetItem* remembered = nullptr;
  // parents holds the latest item of each depth down to the previous row. With depths 0, 1, 2, 1
  // the fourth row hangs under parents[0]; the list is then cut to one entry and the new item
  // added, ready for a row of depth 2.
  for (const TControlTreeItem& row : items) {
    auto* item = parents.empty() || row.Depth == 0
                     ? new QTreeWidgetItem(tree_)
                     : new QTreeWidgetItem(parents[static_cast<size_t>(std::min<int32_t>(
                           row.Depth - 1, static_cast<int32_t>(parents.size()) - 1))]);
    item->setText(0, ToQString(row.Caption.view()));
    // Items hold names, never the controls: a control may go while the
    // tree stands.
    item->setData(0, Qt::UserRole, ToQString(row.Name.view()));
    parents.resize(static_cast<size_t>(row.Depth));
    parents.push_back(item);
    // The form is recognised by its kind at depth 0, any other control by its name, so the row of
    // the current control is marked again after the rebuild.
    if (current_ && ((row.Depth == 0 && current_->Kind() == dkForm) ||
                     (row.Depth > 0 && current_->Kind() != dkForm && row.Name == current_->Name())))
      remembered = item;
  }
  tree_->expandAll();
  if (remembered) tree_->setCurrentItem(remembered);
}

// ---- forms --------------------------------------------------------------------------------

void TFDesign::NewForm() {
  // Everything that points into the old form is let go before it is deleted: the group, the
  // dragged control and the current one.
  ClearSelection();
  dragged_ = nullptr;
  // Also keeps a half-typed grid value from being written to a deleted control: SelectControl
  // below commits it, and OnApply does nothing without a current control.
  current_ = nullptr;
  delete form_;
  form_ = new TDesignForm(deskContent_, charSet_);
  form_->move(10, 10);
  // Kept equal to the place on the desk given by move above.
  form_->ScriptLeft = 10;
  form_->ScriptTop = 10;
  form_->Control().State().FontCharSet = charSet_;
  form_->show();
  SelectControl(true, &form_->Control());
}

// Creates one control from its text record, or returns null when the kind is unknown, no parent is
// found or creation fails. The parent is sought in the form as built so far, so a container's
// record has to come before those of its contents.
TDesignControl* TFDesign::MakeFromRecord(const TFormControl& record) {
  const int32_t kind = DesignKindOfTypeCode(record.TypeCode);
  if (kind < 1) return nullptr;
  TDesignControl* parent = AsControl(RecordParent(form_->Control(), record.ParentId.view(), kind));
  if (!parent) return nullptr;
  const TProperties& p = record.Properties;
  TDesignControl* made =
      MakeDesignControl(kind, *parent, p.Number(prLeft), p.Number(prTop), charSet_);
  if (!made) return nullptr;
  // Set at once, because later records name their parent by this identifier.
  made->SetName(record.Id);
  made->State().FontCharSet = charSet_;
  // Applied last, so that values given in the record win over the defaults set above.
  ApplyGivenProperties(*made, p);
  return made;
}

void TFDesign::LoadFormDef(std::string_view text) {
  TFormDef def;
  // Parsed before NewForm, so text that fails to parse leaves the present form standing.
  ParseFormDefinition(text, def);
  NewForm();
  ApplyGivenProperties(form_->Control(), def.Properties);
  for (const TFormControl& record : def.Controls)
    MakeFromRecord(record);
  // Each page control shows the page its text names, so that the text
  // written back is the text loaded.
  ShowLoadedPages(form_->Control(), def.Controls);
  SelectControl(true, &form_->Control());
}

// ---- commands -------------------------------------------------------------------------------

std::vector<IDesignNode*> TFDesign::WorkingSet() const {
  // The qualification is needed to reach the free function, which the member of the same name
  // hides.
  return torvan::WorkingSet(selection_, current_);
}

void TFDesign::CopyControls() {
  const std::vector<IDesignNode*> set = WorkingSet();
  // The form alone cannot be copied; CopyControls then leaves the clipboard as it was.
  if (set.empty() || (set.size() == 1 && set[0]->Kind() == dkForm)) return;
  const AnsiString text = CopyControlsText(set, FontDefaults());
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDesignerClipboardMime),
                QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  QApplication::clipboard()->setMimeData(data);
  UpdateActions();
}

void TFDesign::CutControls() {
  CopyControls();
  DeleteControls();
}

void TFDesign::DeleteControls() {
  ShowDesignPage();
  // Taken before the selection is cleared below, since it is built from the selection and the
  // current control.
  const std::vector<IDesignNode*> set = WorkingSet();
  // Guarded pointers, because a container and a control inside it may both be in the set. Deleting
  // the container deletes its child, whose pointer turns null, and the later delete then does
  // nothing.
  std::vector<QPointer<QWidget>> doomed;
  for (IDesignNode* n : set) {
    if (n->Kind() == dkForm) continue;
    ForgetControl(form_->Control(), *n);
    doomed.emplace_back(AsControl(n)->Widget());
  }
  // Group, current and dragged control are reset before any widget is deleted, so nothing that
  // runs during deletion finds them pointing at a control that is gone.
  ClearSelection();
  current_ = nullptr;
  dragged_ = nullptr;
  for (const QPointer<QWidget>& w : doomed) {
    // A labelled edit's label stands beside it.
    if (auto* ledit = dynamic_cast<TLEdit2*>(w.data())) delete ledit->EditLabel();
    delete w.data();
  }
  SelectControl(true, &form_->Control());
}

void TFDesign::PasteControls() {
  // The group goes, but the current control remains and is the container that receives the paste.
  ClearSelection();
  if (!current_ || !IsContainerKind(current_->Kind())) return;
  TFormDef def;
  // Parsed before anything is created, so clipboard data that fails to parse adds no controls.
  ParseFormDefinition(ClipboardDefinition(), def);
  // Kept separately, since selecting the first pasted control below changes current_.
  TDesignControl* target = current_;
  const TPastePlan plan = PlanPaste(def, form_->Control(), *target);
  bool first = true;
  std::vector<TFormControl> madeRecords;
  for (const TPasteItem& item : plan.Items) {
    TDesignControl* made = MakeFromRecord(item.Record);
    if (made) madeRecords.push_back(item.Record);
    // Controls that came inside a pasted container are created but not selected; moving or
    // deleting the container takes them along.
    if (!made || !item.TopLevel) continue;
    if (first) {
      first = false;
      SelectControl(true, made);
    } else {
      // The first top-level control became current; each further one joins through the same steps
      // as a click in group mode: hide, toggle, rebuild, show.
      ShowSelectionHandles(false);
      selection_.ToggleWithCurrent(current_, made);
      for (TGrabHandle* h : currentHandles_)
        h->hide();
      RebuildGroupHandles();
      ShowSelectionHandles(true);
    }
  }
  ShowLoadedPages(form_->Control(), madeRecords);
  // Thrown at the very end, so the controls that could be made are in place, selected and on their
  // right pages when the message appears.
  if (!plan.Error.empty()) throw Exception(plan.Error.str());
}

void TFDesign::ImportForm() {
  if (!ConfirmYesNo(kAskImportForm)) return;
  ShowDesignPage();
  // Reads plain text, the same form ExportForm writes, and not the designer format used by copy
  // and paste.
  LoadFormDef(FromQString(QApplication::clipboard()->text()));
  SelectControl(true, &form_->Control());
}

void TFDesign::ExportForm() {
  if (OnExport) OnExport();
  ClearSelection();
  SelectControl(true, &form_->Control());
  QApplication::clipboard()->setText(ToQString(FormDefinition().view()));
}

void TFDesign::ClearForm() {
  if (!ConfirmYesNo(kAskClearForm)) return;
  ShowDesignPage();
  NewForm();
  SelectControl(true, &form_->Control());
  // Switching to the design page does not rewrite the text page, so it is refreshed here along
  // with the tree.
  text_->SetText(FormDefinition().view());
}

void TFDesign::AlignSelection() {
  const std::vector<IDesignNode*> set = WorkingSet();
  if (set.empty()) return;
  // The dialog starts with the size of the first member of the set.
  const TDesignRect first = set[0]->Bounds();
  TAlignRequest request;
  // Leaving the dialog without a request returns before any control is touched.
  if (!ShowPositionSizeDialog(-1, -1, first.Width, first.Height, this, request)) return;
  // The grid is reloaded only when AlignControls reports a change; the handles are placed again in
  // either case.
  if (AlignControls(set, request) && current_) ShowProperties(current_);
  RedrawHandles();
}

} // namespace torvan
