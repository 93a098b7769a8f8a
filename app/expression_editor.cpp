/*
 * Edits one expression in a window: its name, text, numeric flag, and the order and default values
 * of its parameters. The model holds the state; the widgets pass changes to it and the parameter
 * list is rebuilt from its lines by ShowList. Listing parses the text into parameters, after which
 * entries can be dragged and given defaults as long as the model allows it. filling_ marks changes
 * made by the window itself, so that the handlers ignore them. Saving stores through the model,
 * updates the tree when there is one, and closes the window; done() records its geometry.
 */
#include "app/expression_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/tree_ops.h"
#include "app/window_place.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"
#include "ui/help_contexts.h"

namespace torvan {

// ---- the parameter list ------------------------------------------------------

TParamList::TParamList(QWidget* parent) : QListWidget(parent) {
  // dropEvent takes the current row as the dragged entry, which relies on one entry being selected
  // at a time.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
}

// The order lives in the editor's model: the drop only tells it where the
// entry went, and the list is shown again from the model.
void TParamList::dropEvent(QDropEvent* e) {
  Guarded([&] {
    const int from = currentRow();
    if (e->source() != this || from < 0) {
      e->ignore();
      return;
    }
    const QModelIndex at = indexAt(e->position().toPoint());
    // A drop on the empty area below the entries counts as a drop on the last row: with four
    // entries, `to` is 3.
    int to = at.isValid() ? at.row() : count() - 1;
    // After a drag that ends as a move, Qt removes the dragged row from the source list. Reporting
    // IgnoreAction prevents that; OnMove has by then refilled the list, and a removal would take
    // out an entry.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (OnMove && to != from) OnMove(from, to);
  });
}

// ---- the window -----------------------------------------------------------------

TEditExpr::TEditExpr(TWorkspace& workspace, int32_t index, TTreeOps* ops, TTreeNode* selected,
                     QWidget* parent)
    : TMyForm(parent), model_(workspace), ops_(ops), selected_(selected) {
  HelpContext = kExpressionEditorHelpContext;
  // The model has to be open before its caption, name and text are read below.
  model_.Open(index);
  setWindowTitle(ToQString(model_.Caption()));

  ExprNm = new QLineEdit(this);
  ExprNm->setObjectName(QStringLiteral("ExprNm"));
  Numeric = new QCheckBox(QStringLiteral("Numeric Result"), this);
  Numeric->setObjectName(QStringLiteral("Numeric"));
  ExprDt = new TCodeEdit(this);
  ExprDt->setObjectName(QStringLiteral("ExprDt"));
  TFunctions* functions = &workspace.Functions;
  // The factory keeps a pointer to the workspace's functions, so the workspace must outlive the
  // editor.
  ExprDt->OnHighlight = [functions] { return std::make_unique<THText>(functions); };
  ExprDt->Loaded();
  ExprDt->SetFontSize(CFG().FontSize > 0 ? CFG().FontSize : 10);

  VList = new TParamList(this);
  VList->setObjectName(QStringLiteral("VList"));
  VList->setToolTip(QStringLiteral("Use drag & drop to change the order"));
  DefValue = new QLineEdit(this);
  DefValue->setObjectName(QStringLiteral("DefValue"));
  DefValue->setMaxLength(25);
  DefValue->setToolTip(QStringLiteral("Set the default value of the selected variable"));
  SaveButton = new QPushButton(QStringLiteral("Accept"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  SpeedButton1 = new QPushButton(QStringLiteral("List"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setToolTip(QStringLiteral("Get variables list, change order, set default values"));
  SpeedButton2 = new QPushButton(QStringLiteral("Close"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  // Push buttons in a dialog are auto-default, so Return in the name or default field would
  // otherwise press one of them.
  for (QPushButton* b : {SaveButton, SpeedButton1, SpeedButton2})
    b->setAutoDefault(false);

  Status = new QStatusBar(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setSizeGripEnabled(true);
  static const int widths[3] = {30, 30, 50};
  for (int i = 0; i < 3; ++i) {
    Panels[i] = new QLabel(Status);
    Panels[i]->setAlignment(Qt::AlignCenter);
    Panels[i]->setMinimumWidth(widths[i]);
    Panels[i]->setFrameShape(QFrame::StyledPanel);
    // Only the message panel stretches; the caret panels keep to their own width.
    Status->addWidget(Panels[i], i == 2 ? 1 : 0);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Name"), this));
  top->addWidget(ExprNm, 1);
  top->addWidget(Numeric);
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Parameters"), this));
  side->addWidget(VList, 1);
  side->addWidget(new QLabel(QStringLiteral("Default value"), this));
  side->addWidget(DefValue);
  auto* body = new QHBoxLayout;
  body->addWidget(ExprDt, 3);
  body->addLayout(side, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpeedButton1);
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(SpeedButton2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(top);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  layout->addWidget(Status);

  // The stored geometry, moved onto a screen; never placed before: centred
  // on the main window. Wider than stored: the code and the list stand side
  // by side.
  const TCFG& c = CFG();
  const QRect stored(c.Rects[0], c.Rects[1], c.Rects[2], c.Rects[3]);
  // A stored size below 200 either way is taken as no stored place. Otherwise the width is raised
  // to at least 520 and the height kept: 300 by 400 opens as 520 by 400.
  if (stored.width() < 200 || stored.height() < 200)
    PlaceWindow(this, CentredOn(parent, QSize(520, 464)));
  else
    PlaceWindow(this, FitOnScreen(QRect(stored.topLeft(),
                                        QSize(std::max(stored.width(), 520), stored.height()))));

  filling_ = true;
  ExprNm->setText(ToQString(model_.Name));
  Numeric->setChecked(model_.Numeric);
  ExprDt->SetText(model_.Text());
  filling_ = false;
  // The caret starts at the beginning of the text.
  Panels[0]->setText(QStringLiteral("1"));
  Panels[1]->setText(QStringLiteral("1"));
  // -1 selects no entry, so the default field starts disabled.
  ShowList(-1);
  UpdateSaveButton();

  // The handlers are attached after the first fill, so loading the expression does not count as an
  // edit.
  ExprDt->OnChange = [this] { Guarded([&] { TextChanged(); }); };
  // x is the column and y the line, and the line is shown first.
  ExprDt->OnCursorChange = [this](int32_t x, int32_t y) {
    Panels[0]->setText(QString::number(y));
    Panels[1]->setText(QString::number(x));
  };
  connect(ExprNm, &QLineEdit::textChanged, this, [this] { Guarded([&] { UpdateSaveButton(); }); });
  // Both signals are needed: currentRowChanged follows the keyboard, and itemClicked reports a
  // click on the entry that is already current.
  connect(VList, &QListWidget::itemClicked, this, [this] { Guarded([&] { EntryClicked(); }); });
  connect(VList, &QListWidget::currentRowChanged, this,
          [this] { Guarded([&] { EntryClicked(); }); });
  // textEdited reports the user's typing but not setText(), so showing another entry's default
  // does not write it back to the model.
  connect(DefValue, &QLineEdit::textEdited, this,
          [this](const QString& t) { Guarded([&] { DefaultEdited(t); }); });
  connect(SpeedButton1, &QPushButton::clicked, this,
          [this] { Guarded([&] { ListParameters(); }); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { Guarded([&] { Save(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { Guarded([&] { reject(); }); });
  VList->OnMove = [this](int from, int to) { MoveParameter(from, to); };
  for (QWidget* w :
       {static_cast<QWidget*>(ExprNm), static_cast<QWidget*>(ExprDt), static_cast<QWidget*>(VList),
        static_cast<QWidget*>(DefValue), static_cast<QWidget*>(Numeric)})
    w->installEventFilter(this);
  // The viewport is a widget of its own, and a filter on the editor does not see its events.
  ExprDt->viewport()->installEventFilter(this);
  ExprNm->setFocus();
}

TEditExpr::~TEditExpr() = default;

// Runs when the name or the text changes and copies the name into the model as well. Saving needs
// both to be non-empty.
void TEditExpr::UpdateSaveButton() {
  model_.Name = FromQString(ExprNm->text());
  SaveButton->setEnabled(!model_.Name.empty() && !ExprDt->Text().empty());
}

void TEditExpr::TextChanged() {
  if (filling_) return;
  model_.SetText(ExprDt->Text());
  // When the edit makes the model stop accepting defaults, the list is shown again from the model
  // with no entry selected and the default field is emptied.
  if (!model_.DefaultEnabled()) ShowList(-1);
  UpdateSaveButton();
}

// Rebuilds the list with one item per model line, so a row number is also an index into Lines().
// filling_ holds back the row-change signals that clear() and setCurrentRow() send; EntryClicked
// is called once at the end instead. A `current` of -1 or past the last row selects nothing.
void TEditExpr::ShowList(int32_t current) {
  filling_ = true;
  VList->clear();
  for (const std::string& line : model_.Lines())
    VList->addItem(ToQString(line));
  if (current >= 0 && current < VList->count()) VList->setCurrentRow(current);
  filling_ = false;
  DefValue->setEnabled(model_.DefaultEnabled() && VList->currentRow() >= 0);
  if (!model_.DefaultEnabled())
    DefValue->clear();
  else
    EntryClicked();
}

// Returns false when the model cannot list the parameters. The message then goes into the panel
// and its tooltip, where a long one can be read in full, and the caret moves to the error if its
// position is known.
bool TEditExpr::ListParameters() {
  Panels[2]->clear();
  model_.SetText(ExprDt->Text());
  // Read before ShowList, which clears the list and with it the current row. The selection is kept
  // by row number, not by parameter name.
  const int current = VList->currentRow();
  if (!model_.ListParameters()) {
    Panels[2]->setText(ToQString(model_.StatusText));
    Panels[2]->setToolTip(ToQString(model_.StatusText));
    ShowList(-1);
    if (model_.ErrorPosition >= 0) ExprDt->SetCaretTextPos(model_.ErrorPosition);
    ExprDt->setFocus();
    return false;
  }
  ShowList(current);
  return true;
}

// Shows the selected entry's default, or disables the field when no entry is selected or the model
// does not accept defaults.
void TEditExpr::EntryClicked() {
  if (filling_) return;
  const int row = VList->currentRow();
  const bool on = model_.DefaultEnabled() && row >= 0;
  DefValue->setEnabled(on);
  if (!on) return;
  filling_ = true;
  DefValue->setText(ToQString(model_.DefaultOf(row)));
  filling_ = false;
}

void TEditExpr::DefaultEdited(const QString& text) {
  if (filling_) return;
  const int row = VList->currentRow();
  if (row < 0) return;
  // When the model refuses the text, EntryClicked puts the default it still holds back into the
  // field.
  if (!model_.SetDefault(row, FromQString(text))) {
    EntryClicked();
    return;
  }
  // Just this item's text changes. Rebuilding the list would reset the field while the user is
  // typing in it.
  if (QListWidgetItem* item = VList->item(row))
    item->setText(ToQString(model_.Lines()[static_cast<size_t>(row)]));
}

void TEditExpr::MoveParameter(int from, int to) {
  Guarded([&] {
    if (!model_.DefaultEnabled()) return;
    // Move returns the row to select after the list is rebuilt in the new order.
    ShowList(model_.Move(from, to));
  });
}

void TEditExpr::Save() {
  // The widgets are read again here; the Numeric box has no change handler, so this is where its
  // state reaches the model.
  model_.Name = FromQString(ExprNm->text());
  model_.Numeric = Numeric->isChecked();
  model_.SetText(ExprDt->Text());
  if (!model_.CanSave()) return;
  const int32_t index = model_.Index();
  // Taken before the model saves, because the tree step below needs the name the expression had
  // until now. Index 0 has no old name and gives an empty string.
  const std::string oldName = index ? model_.OldName() : std::string();
  // Override cursors stack, so this one needs exactly one restore on either path out. The
  // exception is passed on after the cursor is back.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool stored = false;
  try {
    Panels[2]->clear();
    stored = model_.Save();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  // The window stays open when nothing was stored. The model may give no message, and then the
  // panel stays empty.
  if (!stored) {
    if (!model_.StatusText.empty()) {
      Panels[2]->setText(ToQString(model_.StatusText));
      Panels[2]->setToolTip(ToQString(model_.StatusText));
      if (model_.ErrorPosition >= 0) ExprDt->SetCaretTextPos(model_.ErrorPosition);
    }
    ShowList(VList->currentRow());
    return;
  }
  // stored_ is set before accept(), so it holds the node when the window closes. Without tree
  // operations the expression is stored and no node is placed.
  if (ops_) stored_ = PlaceExpressionNode(*ops_, selected_, oldName, model_.Name);
  accept();
}

// A key press clears the last message, except Escape. The event still goes on to the base class
// and is not swallowed here.
bool TEditExpr::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
    Panels[2]->clear();
  return TMyForm::eventFilter(watched, event);
}

// Saving and closing both end here, so the geometry is recorded in either case, in the order the
// constructor reads it: left, top, width, height.
void TEditExpr::done(int result) {
  const QRect r = geometry();
  TCFG& c = CFG();
  c.Rects[0] = r.left();
  c.Rects[1] = r.top();
  c.Rects[2] = r.width();
  c.Rects[3] = r.height();
  TMyForm::done(result);
}

} // namespace torvan
