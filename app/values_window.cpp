/*
 * Builds the values window from Qt widgets and ties it to its controller. User actions go to
 * controller_, which answers through the IValuesView methods that fill the widgets. Grid rows
 * count from 0 and the controller's row arguments from 1, so the index shifts by one where it
 * crosses. Text in an open cell editor is unknown to the controller until it is committed, which
 * is why Command commits before it acts. While loading_ is set, the window's own writes into the
 * grid are not taken for edits.
 */
#include "app/values_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/window_place.h"
#include "editor/code_edit.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/settings.h"
#include "ui/help_contexts.h"

namespace torvan {

namespace {

// A drag of a calculation row from this process's sheet; the name it
// carries.
bool CalculationDrag(const QDropEvent* event) {
  // Qt gives no source object for a drag from another process, so such a drag is refused even if
  // it offers the format.
  return event->source() && event->mimeData()->hasFormat(QLatin1String(kCalculationMime));
}

QString DraggedName(const QDropEvent* event) {
  return ToQString(event->mimeData()->data(QLatin1String(kCalculationMime)).toStdString());
}

struct TOperatorItem {
  const char* Caption;
  const char* Op;
};
// Op is what DropValue receives: "R" replaces the old value, any other text is put between the old
// value and the name, and the empty one joins them directly.
constexpr TOperatorItem kOperators[] = {
    {"None", ""},    {"Replace", "R"},          {"Add", "+"}, {"Substract", "-"}, {"Multiply", "*"},
    {"Divide", "/"}, {"Open Parenthesis", "("},
};

} // namespace

// ---- the grid ---------------------------------------------------------------------------

TValuesGrid::TValuesGrid(QWidget* parent) : QTableWidget(0, 2, parent) {
  setObjectName(QStringLiteral("Values"));
  setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
  verticalHeader()->hide();
  // The user may size the name column, and its width is kept with the window's place; the value
  // column fills the rest.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  horizontalHeader()->setObjectName(QStringLiteral("VarHeader"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Typing or a click in the current cell edits; a double-click asks for
  // the evaluation in place.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setAcceptDrops(true);
  // Item views receive drag events through their viewport, so it has to accept drops as well.
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
}

// Ends an open cell edit and keeps its text. The editor is found as the focus widget inside the
// grid; without one nothing happens.
void TValuesGrid::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = QApplication::focusWidget();
  if (!editor || !isAncestorOf(editor)) return;
  // Committing comes before closing: it writes the cell, and the cellChanged that follows hands
  // the text to the controller. NoHint keeps the grid from opening the next cell.
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TValuesGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (CalculationDrag(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

// The base class is left out, as it would judge the drag by the model's own formats.
void TValuesGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (CalculationDrag(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TValuesGrid::dropEvent(QDropEvent* event) {
  if (!CalculationDrag(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The position is relative to the viewport, as rowAt expects, so the viewport also maps it to
  // the screen for the menu.
  const QPoint at = event->position().toPoint();
  // Below the last row: the last row.
  const int row = rowAt(at.y());
  // rowAt gives -1 below the rows. In an empty grid the last row is -1 as well, and DropName
  // returns there without using it.
  emit Dropped(row < 0 ? rowCount() - 1 : row, DraggedName(event), viewport()->mapToGlobal(at));
}

// ---- the window -------------------------------------------------------------------------

TValForm::TValForm(TWorkspace& workspace, TValuesEnvironment& environment)
    : QWidget(nullptr, Qt::Window), env_(environment), controller_(workspace, environment, *this) {
  // Closing the window also deletes it, and controller_ goes with it as a member.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ValForm"));
  HelpContext = kValuesWindowHelpContext;
  setAcceptDrops(true);
  InstallWindowKeys();
  // The controller already holds this view but does not call it while being constructed. The
  // widgets must exist before Open, because the view methods use them unchecked.
  Build();
}

TValForm::~TValForm() = default;

QAction* TValForm::AddAction(const char* name, const QString& text, const QString& hint) {
  auto* action = new QAction(text, this);
  action->setObjectName(QLatin1String(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  actions_.push_back(action);
  return action;
}

// Finds an action by its object name, or gives null. ShowNavButtons uses the result unchecked, so
// "vPrev" and "vNext" must keep the names given in Build.
QAction* TValForm::Action(const char* name) const {
  for (QAction* a : actions_)
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

QToolButton* TValForm::ModeButton(int mode) const {
  return mode >= 0 && mode < 3 ? modeButtons_[mode] : nullptr;
}

// Commits the open cell first, so that fn works with what was just typed. Commands that should not
// take over a half-typed value use Guarded alone, as Close does.
template <typename Fn> void TValForm::Command(Fn&& fn) {
  Guarded([&] {
    grid_->CommitEdit();
    fn();
  });
}

void TValForm::Build() {
  resize(500, 250);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->setIconSize(QSize(16, 16));
  outer->addWidget(bar);

  QAction* exec =
      AddAction("vExec", QStringLiteral("Calc"), QStringLiteral("Accept changes and Recalculate"));
  QAction* hide =
      AddAction("HideBut", QStringLiteral("Main"), QStringLiteral("Hide/Show main Torvan! Window"));
  QAction* options =
      AddAction("SpeedButton1", QStringLiteral("Options"), QStringLiteral("Options"));
  QAction* vNew = AddAction("vNew", QStringLiteral("New"),
                            QStringLiteral("Create same calculation, save current, edit new"));
  QAction* prev =
      AddAction("vPrev", QStringLiteral("<"), QStringLiteral("Save current, Go previous"));
  QAction* next = AddAction("vNext", QStringLiteral(">"), QStringLiteral("Save current, Go Next"));
  QAction* reset =
      AddAction("vReset", QStringLiteral("Reset"), QStringLiteral("Reset values to default"));
  QAction* save =
      AddAction("vSave", QStringLiteral("OK"), QStringLiteral("Accept changes and close"));
  QAction* exit = AddAction("vExit", QStringLiteral("Close"), QStringLiteral("Close"));
  // F10 comes through the window's keys, never as a shortcut the main
  // window's F10 would compete with.
  exec->setToolTip(QStringLiteral("Accept changes and Recalculate (F10)"));
  // Looked at once, here: the environment must have its options dialog before the window is built.
  options->setEnabled(static_cast<bool>(env_.CalculationOptions));
  for (QAction* a : {exec, hide, options, vNew, prev, next, reset})
    bar->addAction(a);
  bar->addSeparator();

  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  const char* names[3] = {"ODec", "OHex", "OBin"};
  const char* texts[3] = {"Dec", "Hex", "Bin"};
  const char* hints[3] = {"Decimal display mode", "Hexadecimal display mode",
                          "Binary display mode"};
  for (int m = 0; m < 3; ++m) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(names[m]));
    b->setText(QLatin1String(texts[m]));
    b->setToolTip(QLatin1String(hints[m]));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // The button's id is the mode number: 0 decimal, 1 hexadecimal, 2 binary.
    modes_->addButton(b, m);
    modeButtons_[m] = b;
  }
  modeButtons_[0]->setChecked(true);
  // A tool bar shows and hides its widgets through their actions.
  for (int m = 0; m < 3; ++m) {
    modeActions_[m] = bar->addWidget(modeButtons_[m]);
    modeActions_[m]->setObjectName(QStringLiteral("mode%1").arg(m));
  }
  // The separator is kept as the fourth mode action, so ShowMode hides it along with the buttons.
  modeActions_[3] = bar->addSeparator();
  bar->addAction(save);
  bar->addAction(exit);
  // Wide enough for every button of the bar.
  resize(std::max(bar->sizeHint().width() + 8, width()), height());
  // idClicked comes from clicks, not from setChecked, so ShowMode can press a button without
  // calling back into SetMode.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int) { Guarded([&] { ModeClicked(); }); });

  auto* panels = new QHBoxLayout;
  exprNm_ = new QLabel(this);
  exprNm_->setObjectName(QStringLiteral("ExprNm"));
  exprNm_->setFrameShape(QFrame::StyledPanel);
  // Expressions may hold characters such as < that automatic detection could take for markup.
  exprNm_->setTextFormat(Qt::PlainText);
  exprNm_->setMinimumWidth(40);
  // The label's text has no say in the width, so a long expression cannot widen the window; the
  // two labels share the row 3 to 2.
  exprNm_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  dResult_ = new QLabel(this);
  dResult_->setObjectName(QStringLiteral("DResult"));
  dResult_->setFrameShape(QFrame::StyledPanel);
  dResult_->setTextFormat(Qt::PlainText);
  dResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = dResult_->font();
  bold.setBold(true);
  dResult_->setFont(bold);
  dResult_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  dResult_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  panels->addWidget(exprNm_, 3);
  panels->addWidget(dResult_, 2);
  outer->addLayout(panels);

  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(body_, 1);
  // Holds the grid. This one panel moves between the window's body and the Input tab, so there is
  // a single grid in both layouts.
  pagePan_ = new QWidget(this);
  pagePan_->setObjectName(QStringLiteral("PagePan"));
  auto* panLayout = new QVBoxLayout(pagePan_);
  panLayout->setContentsMargins(0, 0, 0, 0);
  grid_ = new TValuesGrid(pagePan_);
  panLayout->addWidget(grid_);
  page_ = new QTabWidget(this);
  page_->setObjectName(QStringLiteral("Page"));
  inputTab_ = new QWidget;
  auto* inputLayout = new QVBoxLayout(inputTab_);
  inputLayout->setContentsMargins(2, 2, 2, 2);
  page_->addTab(inputTab_, QStringLiteral("Input"));
  mem_ = new QPlainTextEdit;
  mem_->setObjectName(QStringLiteral("Mem"));
  // Needs mem_, which was created just above.
  ApplyFonts();
  page_->addTab(mem_, QStringLiteral("Output"));
  body_->addWidget(page_);
  page_->hide();
  body_->addWidget(pagePan_);

  operMenu_ = new QMenu(this);
  operMenu_->setObjectName(QStringLiteral("OperMenu"));
  for (const TOperatorItem& item : kOperators) {
    QAction* a = operMenu_->addAction(QLatin1String(item.Caption));
    const std::string op = item.Op;
    // Choosing an entry only sets the operator; the drop itself follows in DropName once the menu
    // is closed.
    connect(a, &QAction::triggered, this, [this, op] { controller_.SetOperator(op); });
  }

  connect(exec, &QAction::triggered, this, [this] { Command([&] { controller_.Exec(); }); });
  connect(save, &QAction::triggered, this, [this] { Command([&] { controller_.Save(); }); });
  // Guarded and not Command: a cell still being edited is not committed for a close that stores
  // nothing.
  connect(exit, &QAction::triggered, this, [this] { Guarded([&] { controller_.Exit(); }); });
  connect(next, &QAction::triggered, this, [this] { Command([&] { controller_.Step(true); }); });
  connect(prev, &QAction::triggered, this, [this] { Command([&] { controller_.Step(false); }); });
  connect(vNew, &QAction::triggered, this,
          [this] { Command([&] { controller_.NewCalculation(); }); });
  connect(reset, &QAction::triggered, this, [this] { Command([&] { controller_.Reset(); }); });
  connect(hide, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.ToggleMainWindow(); }); });
  connect(options, &QAction::triggered, this, [this] { Command([&] { controller_.Options(); }); });

  connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    // Skips the window's own filling of the grid and the name column, so what remains are changed
    // values.
    if (loading_ || column != 1) return;
    Guarded([&] {
      if (QTableWidgetItem* item = grid_->item(row, 1))
        controller_.SetValue(row + 1, FromQString(item->text()));
    });
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column != 1) return;
    Guarded([&] { controller_.EvaluateInPlace(row + 1); });
  });
  connect(grid_, &TValuesGrid::Dropped, this,
          [this](int row, const QString& name, const QPoint& at) { DropName(row, name, at); });
}

void TValForm::ApplyFonts() {
  mem_->setFont(CodeEditorFont(CFG().FontSize));
}

void TValForm::ModeClicked() {
  int16_t mode = 0;
  if (modeButtons_[1]->isChecked())
    mode = 1;
  else if (modeButtons_[2]->isChecked())
    mode = 2;
  controller_.SetMode(mode);
}

void TValForm::DropName(int row, const QString& name, const QPoint& globalPosition) {
  Guarded([&] {
    // The drop builds on the row's value, so text still in the editor has to reach the controller
    // first.
    grid_->CommitEdit();
    if (grid_->rowCount() == 0) return;
    // A dismissed menu leaves the operator chosen last.
    QPointer<TValForm> self(this);
    operMenu_->exec(globalPosition);
    // The menu runs its own event loop, in which this window may be closed and deleted; no member
    // may be used before this test.
    if (!self) return;
    controller_.Drop(row + 1, FromQString(name));
  });
}

// With act false this just answers whether the window claims the key; the command runs only when
// act is true.
bool TValForm::WindowKey(const QKeyEvent& key, QWidget* focus, bool act) {
  if (PlainKey(key, Qt::Key_F10)) {
    if (act) Command([&] { controller_.Exec(); });
    return true;
  }
  if (PlainKey(key, Qt::Key_Escape)) {
    // An open cell editor needs Escape for itself, to cancel the edit, so the window does not
    // claim it then.
    if (ItemEditorOpen(focus)) return false;
    if (act) Guarded([&] { controller_.Exit(); });
    return true;
  }
  return false;
}

void TValForm::closeEvent(QCloseEvent* event) {
  // Runs while the widgets still exist, because Closing reads the window's place from them.
  Guarded([&] { controller_.Closing(); });
  event->accept();
}

void TValForm::changeEvent(QEvent* event) {
  // The edit ends with the window's activity.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) grid_->CommitEdit();
  QWidget::changeEvent(event);
}

void TValForm::dragEnterEvent(QDragEnterEvent* event) {
  if (CalculationDrag(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TValForm::dropEvent(QDropEvent* event) {
  if (!CalculationDrag(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // On the panels: the last row.
  DropName(grid_->rowCount() - 1, DraggedName(event), mapToGlobal(event->position().toPoint()));
}

// ---- what the controller shows ----------------------------------------------------------------

void TValForm::ShowRows() {
  // Setting items emits cellChanged, which would otherwise send the rows back to the controller
  // while the grid is being filled.
  loading_ = true;
  const std::vector<TValueRow>& rows = controller_.Rows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    auto* name = new QTableWidgetItem(ToQString(rows[static_cast<size_t>(r)].Name));
    // Enabled alone: the name can be neither selected nor edited.
    name->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(r, 0, name);
    grid_->setItem(r, 1, new QTableWidgetItem(ToQString(rows[static_cast<size_t>(r)].Value)));
  }
  // On the first filling the first value becomes current, so typing starts there; later fillings
  // leave the current cell alone.
  if (!rows.empty() && grid_->currentRow() < 0) grid_->setCurrentCell(0, 1);
  loading_ = false;
}

void TValForm::ShowValue(int32_t row) {
  const std::vector<TValueRow>& rows = controller_.Rows();
  // The row is checked against the grid too, which may still show an earlier number of rows.
  if (row < 1 || row > static_cast<int32_t>(rows.size()) || row > grid_->rowCount()) return;
  loading_ = true;
  if (QTableWidgetItem* item = grid_->item(row - 1, 1))
    item->setText(ToQString(rows[static_cast<size_t>(row - 1)].Value));
  loading_ = false;
}

void TValForm::ShowCaption(const std::string& caption, const std::string& result) {
  setWindowTitle(ToQString(caption));
  dResult_->setText(ToQString(result));
}

void TValForm::ShowNamePanel(const std::string& text, const std::string& hint) {
  exprNm_->setText(ToQString(text));
  exprNm_->setToolTip(ToQString(hint));
}

void TValForm::ShowNavButtons(bool prev, bool next) {
  Action("vPrev")->setEnabled(prev);
  Action("vNext")->setEnabled(next);
}

void TValForm::ShowMode(int16_t mode, bool buttonsVisible) {
  // A mode outside 0 to 2 is shown as decimal; the controller's own mode is not changed.
  if (mode < 0 || mode > 2) mode = 0;
  modeButtons_[mode]->setChecked(true);
  for (QAction* a : modeActions_)
    a->setVisible(buttonsVisible);
}

void TValForm::ShowOutputPage(bool show) {
  if (show) {
    // Adding the panel to a layout takes it out of the other and gives it a new parent, so the
    // grid moves with its contents.
    inputTab_->layout()->addWidget(pagePan_);
    page_->show();
  } else {
    body_->addWidget(pagePan_);
    page_->hide();
  }
  // A change of parent can leave a widget hidden, so the panel is shown explicitly.
  pagePan_->show();
}

void TValForm::EditAt(int32_t row, int32_t position) {
  if (row < 1 || row > grid_->rowCount()) return;
  grid_->setCurrentCell(row - 1, 1);
  grid_->editItem(grid_->item(row - 1, 1));
  // The editor just opened has the focus and its text selected; typing would replace it all, so
  // the selection is removed before the caret is set. If no line editor has the focus, the caret
  // step is skipped.
  if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    editor->deselect();
    editor->setCursorPosition(position);
  }
}

void TValForm::SetMemoText(const std::string& text) {
  QString lines = ToQString(text);
  // The text edit works with bare line feeds; MemoText turns them back into CR LF, so a text with
  // CR LF ends survives the round trip.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  mem_->setPlainText(lines);
}

std::string TValForm::MemoText() const {
  // The memo's line ends as the row keeps them.
  QString text = mem_->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return FromQString(text);
}

void TValForm::MemoAppend(const std::string& text, bool newLine) {
  // A separate cursor writes at the end, wherever the user's caret stands.
  QTextCursor end(mem_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(ToQString(text) + (newLine ? QStringLiteral("\n") : QString()));
  mem_->ensureCursorVisible();
}

void TValForm::MemoClear() {
  mem_->clear();
}

TValuesGeometry TValForm::Geometry() const {
  // Top comes before left, so y is read before x, in the field order of TValuesGeometry.
  return {pos().y(), pos().x(), width(), height(), grid_->horizontalHeader()->sectionSize(0)};
}

void TValForm::ApplyGeometry(const TValuesGeometry& g) {
  // A header width of 0 means none was stored, and the column keeps its present width.
  if (g.HeaderWidth > 0) grid_->horizontalHeader()->resizeSection(0, g.HeaderWidth);
  // A window off every screen would be lost, and with the main window
  // hidden it is the whole program.
  const QSize size(std::max(g.Width, 120), std::max(g.Height, 80));
  // Sizes are raised to at least 120 by 80, so a stored 100 by 60 opens as 120 by 80.
  PlaceWindow(this, FitOnScreen(QRect(QPoint(g.Left, g.Top), size)));
}

void TValForm::CloseView() {
  // Leads through closeEvent to Closing. Qt deletes the window later, from the event loop, so
  // controller code after CloseView still has its object.
  close();
}

} // namespace torvan
