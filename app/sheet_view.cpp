/*
 * Turns Qt's mouse, key, menu, paint and drag events into calls on the sheet controller, and shows
 * the controller's current row in a table. Control runs both ways: the controller reports through
 * RowsReset, Repaint and CurrentRowChanged, while currentChanged passes the user's moves back. The
 * counters syncing_ and adjusting_ mark changes the view makes itself, so that they are not
 * reported back as the user's. Rows are 1-based towards the controller, with 0 for no row, and
 * 0-based in the Qt model. A row drag runs from mousePressEvent through mouseMoveEvent to
 * StartRowDrag and ends in dropEvent.
 */
#include "app/sheet_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include "app/values_window.h"
#include "app/sheet_delegate.h"
#include "app/sheet_model.h"
#include "app/tree_ops.h"
#include "app/tree_view.h"
#include "ui/guarded.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

constexpr int kRowHeight = 20;

} // namespace

TSheetView::TSheetView(TSheetController& controller, QWidget* parent)
    : QTableView(parent), controller_(controller), model_(new TSheetModel(controller, this)),
      delegate_(new TSheetDelegate(controller, this)) {
  setObjectName(QStringLiteral("CalcList"));
  setModel(model_);
  setItemDelegate(delegate_);
  // The marks are the rows' own; the view keeps only the current row.
  setSelectionMode(QAbstractItemView::NoSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Without edit triggers a double click or a key opens no cell editor, which leaves both gestures
  // to the handlers below.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setShowGrid(true);
  setWordWrap(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDropIndicatorShown(false);

  QHeaderView* rowsHeader = verticalHeader();
  rowsHeader->hide();
  rowsHeader->setMinimumSectionSize(1);
  rowsHeader->setDefaultSectionSize(kRowHeight);
  rowsHeader->setSectionResizeMode(QHeaderView::Fixed);

  QHeaderView* header = horizontalHeader();
  header->setObjectName(QStringLiteral("Header2"));
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    Guarded([&] {
      // Stores widths the user dragged for the first two sections. The third stretches, so its
      // size follows the window and is no choice of the user's; resizes made by
      // AdjustHeaderColumns are skipped through adjusting_.
      if (adjusting_ == 0 && section >= 0 && section < 2) controller_.HeaderWidths[section] = size;
    });
  });

  // The controller learns of the view once the model and the header exist, because its calls back
  // use both.
  controller_.SetView(this);
  AdjustHeaderColumns();
  ShowCurrentRow();
}

TSheetView::~TSheetView() {
  // The controller outlives this call and must not keep a pointer to a dead view.
  controller_.SetView(nullptr);
}

void TSheetView::AdjustHeaderColumns() {
  // resizeSection emits sectionResized at once. Without the counter the handler would write the
  // widths being applied back into the controller, including any the header had adjusted.
  ++adjusting_;
  QHeaderView* header = horizontalHeader();
  for (int section = 0; section < 3; ++section)
    header->resizeSection(section, controller_.HeaderWidths[section]);
  --adjusting_;
}

int32_t TSheetView::RowAt(const QPoint& position) const {
  // rowAt gives -1 below the last row, which becomes 0; the topmost visible row 0 becomes 1.
  const int row = rowAt(position.y());
  return row < 0 ? 0 : row + 1;
}

// ---- following the controller -------------------------------------------------------------

void TSheetView::ShowCurrentRow() {
  const int32_t row = controller_.CurrentRow();
  // Setting the current index runs currentChanged synchronously; the counter keeps it from sending
  // the controller's own row back as a new request.
  ++syncing_;
  if (row >= 1 && row <= model_->rowCount()) {
    // Keeps the column the user was in, so that following a row change does not jump sideways.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // NoUpdate moves the current index alone and leaves Qt's selection untouched.
    selectionModel()->setCurrentIndex(model_->index(row - 1, column),
                                      QItemSelectionModel::NoUpdate);
  } else {
    selectionModel()->clearCurrentIndex();
  }
  --syncing_;
  viewport()->update();
}

void TSheetView::RowsReset() {
  // A model reset drops the view's current index. The counter covers that loss, so the controller
  // keeps its row and ShowCurrentRow can restore it afterwards.
  ++syncing_;
  model_->Reset();
  --syncing_;
  ShowCurrentRow();
}

void TSheetView::Repaint() {
  viewport()->update();
}

void TSheetView::CurrentRowChanged() {
  ShowCurrentRow();
  // Scrolling happens here and not in ShowCurrentRow, so a plain row reset does not ask the view
  // to scroll to the current row.
  if (currentIndex().isValid()) scrollTo(currentIndex());
}

void TSheetView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  Guarded([&] {
    // Moves that start in Qt, such as the arrow keys, reach the controller here; model row 0 is
    // its row 1.
    if (syncing_ == 0 && current.isValid()) controller_.SetCurrentRow(current.row() + 1);
    // The frame spans the whole width: the old and the new row repaint.
    viewport()->update();
  });
}

// ---- painting ---------------------------------------------------------------------------------

void TSheetView::paintEvent(QPaintEvent* event) {
  // The base class paints first and has released its painter on return, so the frame can open its
  // own on the viewport and lie over the cells and the grid.
  QTableView::paintEvent(event);
  Guarded([&] {
    const int32_t row = controller_.CurrentRow();
    if (row < 1 || row > model_->rowCount()) return;
    // Only the vertical extent of this cell is used. The horizontal lines run from 0 to the
    // viewport's width less one, so the frame keeps its full width when the columns are scrolled.
    const QRect cell = visualRect(model_->index(row - 1, 0));
    if (!cell.isValid()) return;
    QPainter painter(viewport());
    const int top = cell.top(), bottom = cell.bottom(), right = viewport()->width() - 1;
    QPen pen(Qt::blue);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(0, top, right, top);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.drawLine(right, top, right, bottom);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawLine(right, bottom, 0, bottom);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.drawLine(0, bottom, 0, top);
  });
}

// ---- mouse and keys ----------------------------------------------------------------------------

void TSheetView::mousePressEvent(QMouseEvent* event) {
  Guarded([&] {
    setFocus(Qt::MouseFocusReason);
    // The base handler is not called, so Qt's own selection and drag start stay out of the way and
    // the controller alone decides what a press does.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const int32_t row = RowAt(event->position().toPoint());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Row 0, a press below the last row, is passed on as well; it just cannot start a drag.
    controller_.MouseDown(row, ctrl);
    // A plain click may become a drag of the row once the mouse has moved
    // far enough.
    dragPending_ = !ctrl && row >= 1;
    pressPosition_ = event->position().toPoint();
  });
}

void TSheetView::mouseMoveEvent(QMouseEvent* event) {
  Guarded([&] {
    event->accept();
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint position = event->position().toPoint();
    if (event->modifiers() & Qt::ControlModifier) {
      // Moving with Ctrl held ends the pending drag, so letting go of Ctrl halfway does not turn
      // the same press into a row drag.
      dragPending_ = false;
      controller_.MouseMove(RowAt(position), true, true);
      return;
    }
    // Distance is the sum of both offsets: with a start distance of 10, a move by (3, 4) counts 7
    // and waits, while (6, 5) counts 11 and starts the drag. Clearing the flag first limits a
    // press to one drag.
    if (dragPending_ &&
        (position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
      dragPending_ = false;
      StartRowDrag();
    }
  });
}

void TSheetView::mouseReleaseEvent(QMouseEvent* event) {
  Guarded([&] {
    event->accept();
    dragPending_ = false;
  });
}

void TSheetView::mouseDoubleClickEvent(QMouseEvent* event) {
  Guarded([&] {
    event->accept();
    dragPending_ = false;
    const int32_t row = RowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 1) return;
    // The first click made the row current already; a double click that
    // arrives alone does the same.
    controller_.SetCurrentRow(row);
    controller_.DoubleClick();
  });
}

void TSheetView::keyPressEvent(QKeyEvent* event) {
  // Stays false unless KeyDown claims the key; the base class then handles it, and its cursor
  // moves come back through currentChanged.
  bool taken = false;
  Guarded([&] {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    taken = controller_.KeyDown(event->key() == Qt::Key_Delete, ctrl);
  });
  if (taken) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// ---- the pop-up
// --------------------------------------------------------------------------------------

void TSheetView::FillMenu(QMenu& menu) const {
  for (const TSheetMenuItem& item : SheetMenu()) {
    QString text = QString::fromLatin1(item.Caption);
    // Qt menus show the text after a tab in the shortcut column. This is display only: no shortcut
    // is registered on the action.
    if (item.Key)
      text += QLatin1Char('\t') + QKeySequence(item.Key).toString(QKeySequence::NativeText);
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::fromLatin1(item.Name));
    action->setStatusTip(QString::fromLatin1(item.Hint));
    action->setToolTip(QString::fromLatin1(item.Hint));
    // ShowMenu casts this number back to TSheetCommand, so the two conversions have to stay a
    // pair.
    action->setData(static_cast<int>(item.Command));
    action->setEnabled(controller_.CommandEnabled(item.Command));
  }
}

void TSheetView::ShowMenu(const QPoint& position) {
  QMenu menu(this);
  FillMenu(menu);
  // exec blocks until the menu closes and returns null when nothing was chosen.
  QAction* chosen = menu.exec(viewport()->mapToGlobal(position));
  // The command runs once the menu is gone and the sheet has the focus
  // again: the main window's commands look at the focus.
  if (chosen) controller_.Run(static_cast<TSheetCommand>(chosen->data().toInt()));
}

void TSheetView::contextMenuEvent(QContextMenuEvent* event) {
  Guarded([&] {
    event->accept();
    // A menu opened from the keyboard has no useful mouse position, so it appears at the centre of
    // the current cell.
    const QPoint position = event->reason() == QContextMenuEvent::Mouse
                                ? viewport()->mapFromGlobal(event->globalPos())
                                : visualRect(currentIndex()).center();
    ShowMenu(position);
  });
}

// ---- dragging
// -------------------------------------------------------------------------------------------

void TSheetView::StartRowDrag() {
  const int32_t row = controller_.CurrentRow();
  // The dragged row is the controller's current one, so the press must have made it current before
  // this runs.
  if (row < 1 || !controller_.AcceptsDrop(TDragSource::Sheet)) return;
  auto* data = new QMimeData;
  // Within this view the format's presence and the drag's source decide; dropEvent passes the
  // target row on and does not read this number.
  data->setData(kSheetRowMime, QByteArray::number(row));
  // A values window takes the row's name.
  if (TCalculations* rows = controller_.Workspace().Problems.CurrentCalculations();
      rows && row <= rows->Count()) {
    const AnsiString& name = rows->Items(row)->Name;
    data->setData(QString::fromLatin1(kCalculationMime),
                  QByteArray(name.view().data(), static_cast<qsizetype>(name.size())));
  }
  // The QDrag takes ownership of the mime data, and Qt deletes the drag object itself after exec.
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // The drop on the sheet moves the row; nothing is removed here.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

TDragSource TSheetView::SourceOf(const QDropEvent* event, int32_t* expressionIndex) const {
  const QMimeData* data = event->mimeData();
  if (!data) return TDragSource::None;
  // A row index means something only in the sheet it came from, so rows of another view are
  // refused.
  if (data->hasFormat(kSheetRowMime))
    return event->source() == this ? TDragSource::Sheet : TDragSource::None;
  if (!data->hasFormat(kTreeNodeMime)) return TDragSource::None;
  // tree, kind, node type and name, separated by tabs (the name may hold
  // any byte but a tab).
  const QList<QByteArray> fields = data->data(kTreeNodeMime).split('\t');
  if (fields.size() < 4 || fields[0].toInt() != tiCalc || fields[1].toInt() != tkExpressionItem ||
      fields[2].toInt() != ntItem)
    return TDragSource::None;
  QByteArray name = fields[3];
  // The split also cut any tab inside the name. Joining the remaining fields restores it: "a" and
  // "b" in fields 3 and 4 become one name with a tab between them.
  for (qsizetype i = 4; i < fields.size(); ++i)
    name += '\t' + fields[i];
  const int32_t index = controller_.Workspace().Expressions.IndexOfName(
      std::string_view(name.constData(), name.size()));
  // Index 0 means the list knows no such name, for example when the expression has gone since the
  // drag began. The output pointer may be null, as AnswerDrag passes it.
  if (index == 0) return TDragSource::None;
  if (expressionIndex) *expressionIndex = index;
  return TDragSource::Expression;
}

void TSheetView::AnswerDrag(QDragMoveEvent* event) {
  const TDragSource source = SourceOf(event, nullptr);
  if (source != TDragSource::None && controller_.AcceptsDrop(source)) {
    event->setDropAction(source == TDragSource::Sheet ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TSheetView::dragEnterEvent(QDragEnterEvent* event) {
  Guarded([&] { AnswerDrag(event); });
}

void TSheetView::dragMoveEvent(QDragMoveEvent* event) {
  // The view's own handling scrolls near the edges.
  QTableView::dragMoveEvent(event);
  // Runs after the base handler so that this answer, and not the one Qt derives from the model, is
  // the final one.
  Guarded([&] { AnswerDrag(event); });
}

void TSheetView::dropEvent(QDropEvent* event) {
  Guarded([&] {
    int32_t expression = 0;
    // The source is worked out again here, since the drop also needs the expression's index, which
    // AnswerDrag does not keep.
    const TDragSource source = SourceOf(event, &expression);
    if (source == TDragSource::None || !controller_.AcceptsDrop(source)) {
      event->ignore();
      return;
    }
    const int32_t row = RowAt(event->position().toPoint());
    event->setDropAction(source == TDragSource::Sheet ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    if (source == TDragSource::Sheet) {
      controller_.Drop(source, row);
      return;
    }
    // The new-calculation dialog is modal: it opens once the drag is over.
    QTimer::singleShot(0, this, [this, row, expression] {
      // Row and index are captured by value, because the event is gone by then. The view is the
      // timer's context object, so the call is dropped if the view is destroyed first.
      Guarded([&] { controller_.Drop(TDragSource::Expression, row, expression); });
    });
  });
}

} // namespace torvan
