/*
 * Shows a script's grid in a Qt table view over a row store that holds the cells. The store's
 * indexes count the fixed rows and columns, while the Qt model leaves those to the headers, so
 * each crossing adds or subtracts FixedRows and FixedCols. Changes in the store come back through
 * Changed to TGrid::Follow, which refreshes the model, the headers and the current cell. A TBatch
 * holds that refresh back while an operation runs, and TGridSelection asks the store before the
 * user's choice of cell takes effect.
 */
#include "forms/script_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "ui/colors.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/tvar.h"
#include "workspace/user_messages.h"

namespace torvan {

// ---- the rows shown -------------------------------------------------------------

void TShownGridRows::Changed() {
  grid_.Follow();
}

bool TShownGridRows::ConfirmDelete() {
  return ConfirmYesNo("Delete Row?");
}

IFormEvents* TShownGridRows::EventSink() const {
  return grid_.Events();
}

// ---- model --------------------------------------------------------------------

namespace {

// Any value other than gaRight and gaCentre aligns left.
Qt::Alignment CellAlignment(uint8_t a) {
  return Qt::AlignVCenter | (a == gaRight    ? Qt::AlignRight
                             : a == gaCentre ? Qt::AlignHCenter
                                             : Qt::AlignLeft);
}

} // namespace

// The count is the one last announced to the view, not the store's live one, so the view meets a
// new count only through a model reset. Cells have no children, hence 0 under a valid parent.
int TGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const TGridRows& rows = grid_.Rows();
  // With one fixed row and one fixed column, model row 0, column 0 is the store's cell (1, 1).
  const int32_t col = index.column() + rows.FixedCols(), row = index.row() + rows.FixedRows();
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole: return ToQString(rows.Cell(col, row).view());
  case Qt::TextAlignmentRole: return QVariant::fromValue(CellAlignment(rows.Alignment(col)));
  default: return QVariant();
  }
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  TGridRows& rows = grid_.Rows();
  rows.SetCell(index.column() + rows.FixedCols(), index.row() + rows.FixedRows(),
               AnsiString(FromQString(value.toString())));
  return true;
}

// The horizontal header shows the store's row 0 and the vertical one its column 0. With one fixed
// row and column, horizontal section 2 reads cell (3, 0) and vertical section 4 reads cell (0, 5).
QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const TGridRows& rows = grid_.Rows();
  int32_t col = 0, row = 0;
  if (orientation == Qt::Horizontal) {
    if (!rows.FixedRow()) return QVariant();
    col = section + rows.FixedCols();
  } else {
    if (!rows.FixedCol()) return QVariant();
    row = section + rows.FixedRows();
  }
  switch (role) {
  case Qt::DisplayRole: return ToQString(rows.Cell(col, row).view());
  // For the vertical header col stays 0, so its texts take the alignment of the fixed column.
  case Qt::TextAlignmentRole: return QVariant::fromValue(CellAlignment(rows.Alignment(col)));
  default: return QVariant();
  }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // ReadOnly is read on each call, so a change needs no model reset.
  if (index.isValid() && !grid_.Rows().ReadOnly) f |= Qt::ItemIsEditable;
  return f;
}

void TGridModel::Follow() {
  const TGridRows& grid = grid_.Rows();
  const int rows = std::max(0, grid.RowCount()), cols = std::max(0, grid.ColCount());
  if (rows != rows_ || cols != cols_) {
    // Qt needs the counts to change between these two calls. The reset also drops the view's
    // current cell and selection, which is why TGrid::Follow restores them afterwards.
    beginResetModel();
    rows_ = rows;
    cols_ = cols;
    endResetModel();
    return;
  }
  // Which cells changed is not known: the view repaints what it shows.
  if (rows > 0 && cols > 0) emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
  // Without the test an empty grid would announce sections 0 to -1.
  if (cols > 0) emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
  if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

// ---- selection ----------------------------------------------------------------

void TGridSelection::setCurrentIndex(const QModelIndex& index,
                                     QItemSelectionModel::SelectionFlags command) {
  // The grid's own syncing, a clearing of the current cell and a choice that changes nothing go
  // through without asking the store.
  if (grid_.Syncing() || !index.isValid() || index == currentIndex()) {
    QItemSelectionModel::setCurrentIndex(index, command);
    return;
  }
  // On a refusal the current cell stays where it was.
  if (!grid_.AllowSelect(index)) return;
  // The store may have settled on another cell or removed rows while it was asked, so the position
  // is read from it again instead of using the index passed in.
  QItemSelectionModel::setCurrentIndex(grid_.CurrentModelIndex(), command);
}

void TGridSelection::select(const QItemSelection& selection,
                            QItemSelectionModel::SelectionFlags command) {
  // A mouse press selects the cell under it after asking for the current
  // one: when that was refused, or rows moved under the pointer, the
  // current cell is what gets selected.
  const QModelIndex current = currentIndex();
  // Commands without the Select flag, such as a plain clear, pass unchanged, and so does a
  // selection that holds the current cell.
  if ((command & QItemSelectionModel::Select) && current.isValid() &&
      !selection.contains(current)) {
    QItemSelectionModel::select(QItemSelection(current, current), command);
    return;
  }
  QItemSelectionModel::select(selection, command);
}

void TGridSelection::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(QItemSelection(index, index), command);
}

// ---- grid ---------------------------------------------------------------------

TGrid::TBatch::~TBatch() {
  // Batches nest, and only the outermost refreshes: of two, the inner takes the count from 2 to 1,
  // the outer from 1 to 0. Nothing happens if no refresh was asked for meanwhile.
  if (--grid_.batch_ == 0 && grid_.pending_) grid_.Follow();
}

TGrid::TGrid(QWidget* parent)
    : QTableView(parent), TScriptControl(this, 213, kClWindow), rows_(*this), model_(*this) {
  rows_.SetOwner(nullptr, this);
  // Goes with the NoEditTriggers set below; the ReadOnly property changes both together.
  rows_.ReadOnly = true;
  setModel(&model_);
  // setModel has just installed a default selection model. It must be replaced after that call,
  // and deleted here because setSelectionModel does not delete the one it replaces.
  auto* old = selectionModel();
  setSelectionModel(new TGridSelection(*this, &model_, this));
  delete old;
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setDefaultSectionSize(64);
  verticalHeader()->setDefaultSectionSize(24);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  resize(320, 120);
  ApplyFixed();
  ApplyLines();
  HookEvents(true, false);
  Follow();
}

TGrid::~TGrid() {
  // From here on Follow does nothing and AllowSelect agrees without touching the rows, should
  // either be reached while the grid is torn down.
  dying_ = true;
}

void TGrid::Follow() {
  if (dying_) return;
  if (batch_ > 0) {
    pending_ = true;
    return;
  }
  pending_ = false;
  // The model goes first: SyncCurrent builds its index from the model's counts, and an index made
  // against old counts could be invalid or name a cell that is gone.
  model_.Follow();
  horizontalHeader()->setVisible(rows_.FixedRow());
  verticalHeader()->setVisible(rows_.FixedCol());
  FitFixedColumn();
  SyncCurrent();
}

void TGrid::FitFixedColumn() {
  QHeaderView* fixed = verticalHeader();
  // A negative width means none was set. Any other, 0 included, is taken exactly and overrides the
  // fitting below.
  if (fixedColWidth_ >= 0) {
    fixed->setFixedWidth(fixedColWidth_);
    return;
  }
  // The header sizes itself to the fixed cells' texts only, which leaves
  // a column of empty cells a few pixels wide; the corner cell's text
  // stands above it.
  int width = horizontalHeader()->defaultSectionSize();
  // The corner is cell (0, 0), which exists as a corner only with both a fixed row and a fixed
  // column. At a default width of 64, a corner text 70 pixels wide gives 78, while one of 50 gives
  // 58 and leaves 64.
  if (rows_.FixedCol() && rows_.FixedRow()) {
    const QString corner = ToQString(rows_.Cell(0, 0).view());
    if (!corner.isEmpty())
      width = std::max(width, fixed->fontMetrics().horizontalAdvance(corner) + 8);
  }
  // Only the lower limit is set, so longer texts in the fixed column can still widen the header.
  fixed->setMinimumWidth(width);
  fixed->setMaximumWidth(QWIDGETSIZE_MAX);
  updateGeometries();
}

// With one fixed row and column, the store's row 3, column 1 becomes model row 2, column 0. A
// current cell within the fixed part gives a negative number and so an invalid index.
QModelIndex TGrid::CurrentModelIndex() const {
  return model_.index(rows_.CurrentRow() - rows_.FixedRows(),
                      rows_.CurrentCol() - rows_.FixedCols());
}

void TGrid::SyncCurrent() {
  const QModelIndex want = CurrentModelIndex();
  // Nothing to do when the cell is both current and selected; an invalid index cannot be selected,
  // so there being current is enough.
  if (want == currentIndex() && (!want.isValid() || selectionModel()->isSelected(want))) return;
  QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect;
  // The command goes straight to the selection model, so the extension to whole rows has to be
  // asked for here.
  if (selectionBehavior() == QAbstractItemView::SelectRows) command |= QItemSelectionModel::Rows;
  // While this is above zero TGridSelection passes the index through. Without it, following the
  // store would ask the store to select again.
  ++syncing_;
  selectionModel()->setCurrentIndex(want, command);
  --syncing_;
}

bool TGrid::AllowSelect(const QModelIndex& target) {
  if (dying_) return true;
  const int32_t col = target.column() + rows_.FixedCols(), row = target.row() + rows_.FixedRows();
  // The batch ends as this method returns, so the view has already followed when TGridSelection
  // reads CurrentModelIndex.
  TBatch batch(*this);
  // Nothing listens while the window is being destroyed: the choice is
  // taken as it is and no rows go then.
  if (!Events()) {
    rows_.SetCurrent(col, row);
    return true;
  }
  return rows_.SelectCell(col, row);
}

void TGrid::ApplyFixed() {
  // The fixed cells take the fixed colour.
  for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
    QPalette p = h->palette();
    // Both roles are set because the style decides which one a header is painted from.
    p.setColor(QPalette::Button, TColorToQColor(FixColor, palette()));
    p.setColor(QPalette::Window, TColorToQColor(FixColor, palette()));
    h->setPalette(p);
    h->setAutoFillBackground(true);
  }
}

void TGrid::ApplyLines() {
  // Qt draws the grid lines of both directions together.
  setShowGrid(VertLine || HorzLine);
}

void TGrid::keyPressEvent(QKeyEvent* e) {
  int32_t key = 0;
  // A key with any modifier, the keypad's included, goes straight to the table view.
  if (e->modifiers() == Qt::NoModifier) {
    switch (e->key()) {
    case Qt::Key_Down: key = 40; break;
    case Qt::Key_Insert: key = 45; break;
    case Qt::Key_Delete: key = 46; break;
    default: break;
    }
  }
  if (key != 0) {
    // Starts as true so that a call that throws before giving an answer still counts as having
    // used the key, and the table view does not act on it too.
    bool used = true;
    Guarded([&] {
      // Ends within the guarded call, so the refresh is guarded as well and is done before the
      // table view may get the key.
      TBatch batch(*this);
      used = rows_.KeyDown(key, state() == QAbstractItemView::EditingState);
    });
    if (used) return;
  }
  QTableView::keyPressEvent(e);
}

AnsiString TGrid::GetMember(int32_t code, std::span<const TVar> args) {
  auto number = [](int64_t n) { return AnsiString(std::to_string(n)); };
  switch (code) {
  // Widths and heights are the view's: the user may size them.
  case mbCOLWIDTH: {
    // With one fixed column, column 0 is the vertical header's width and column 3 is the view's
    // column 2.
    const int32_t col = rows_.ColumnOf(ArgInt(args, 0));
    return number(col < rows_.FixedCols() ? verticalHeader()->width()
                                          : columnWidth(col - rows_.FixedCols()));
  }
  case mbROWHEIGHT: {
    const int32_t row = rows_.RowOf(ArgInt(args, 0));
    return number(row < rows_.FixedRows() ? horizontalHeader()->height()
                                          : rowHeight(row - rows_.FixedRows()));
  }
  case mbCELL:
  case mbCOLALIGN:
  case mbCOL:
  case mbROW:
  case mbINSERTROW:
  case mbDELETEROW:
  case mbCLEARROW:
  case mbMOVEROW:
  case mbSWAPROWS:
  case mbEMPTYROW:
  case mbROWPACK:
  case mbPACK: {
    // Row actions such as mbDELETEROW arrive through this read path and have no case in SetMember,
    // so a batch is needed here too.
    TBatch batch(*this);
    return rows_.GetMember(code, args);
  }
  default: return TScriptControl::GetMember(code, args);
  }
}

void TGrid::SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) {
  switch (code) {
  case mbCOLWIDTH: {
    const int32_t col = rows_.ColumnOf(ArgInt(args, 0)), w = TextToInt(value.view());
    if (col < rows_.FixedCols()) {
      // Clamped because a negative value would mean that no width is set: -5 becomes 0, not a
      // return to the fitted width.
      fixedColWidth_ = std::max(0, w);
      FitFixedColumn();
    } else {
      setColumnWidth(col - rows_.FixedCols(), w);
    }
    return;
  }
  case mbROWHEIGHT: {
    const int32_t row = rows_.RowOf(ArgInt(args, 0)), h = TextToInt(value.view());
    // The fixed row is the horizontal header, so its height is set there; other rows are
    // renumbered for the view.
    if (row < rows_.FixedRows())
      horizontalHeader()->setFixedHeight(std::max(0, h));
    else
      setRowHeight(row - rows_.FixedRows(), h);
    return;
  }
  case mbCELL:
  case mbCOLALIGN:
  case mbCOL:
  case mbROW:
  case mbROWPACK:
  case mbPACK: {
    TBatch batch(*this);
    rows_.SetMember(code, args, value);
    return;
  }
  default: TScriptControl::SetMember(code, args, value);
  }
}

const TPropertyTable& TGrid::Table() const {
  using G = TGrid;
  // Makes a property over a plain int32_t member: the setter stores the value, then runs apply if
  // there is one, as LineWidth has none. The lambdas capture by value because the static table
  // outlives this call.
  auto field = [](const char* name, int32_t G::*f, void (G::*apply)()) {
    return OrdinalOf<G>(
        name, [f](G& g) { return g.*f; },
        [f, apply](G& g, int32_t v) {
          g.*f = v;
          if (apply) (g.*apply)();
        });
  };
  static const TPropertyTable table = MakePropertyTable(
      cpControl,
      {OrdinalOf<G>(
           "ReadOnly", [](G& g) { return g.rows_.ReadOnly ? 1 : 0; },
           [](G& g, int32_t v) {
             g.rows_.ReadOnly = v != 0;
             g.setEditTriggers(v ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::DoubleClicked |
                                       QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
           }),
       OrdinalOf<G>(
           "FixRow", [](G& g) { return g.rows_.FixedRow() ? 1 : 0; },
           [](G& g, int32_t v) {
             // The offset between store and model changes here, so the view follows once, after
             // the store is done.
             TBatch batch(g);
             g.rows_.SetFixedRow(v != 0);
           }),
       OrdinalOf<G>(
           "FixCol", [](G& g) { return g.rows_.FixedCol() ? 1 : 0; },
           [](G& g, int32_t v) {
             TBatch batch(g);
             g.rows_.SetFixedCol(v != 0);
           }),
       field("FixColor", &G::FixColor, &G::ApplyFixed),
       OrdinalOf<G>(
           "RowSizing", [](G& g) { return g.RowSizing; },
           [](G& g, int32_t v) {
             // Stored as 0 or 1, whatever nonzero value the script gives.
             g.RowSizing = v != 0;
             g.verticalHeader()->setSectionResizeMode(v ? QHeaderView::Interactive
                                                        : QHeaderView::Fixed);
           }),
       OrdinalOf<G>(
           "ColSizing", [](G& g) { return g.ColSizing; },
           [](G& g, int32_t v) {
             g.ColSizing = v != 0;
             g.horizontalHeader()->setSectionResizeMode(v ? QHeaderView::Interactive
                                                          : QHeaderView::Fixed);
           }),
       OrdinalOf<G>(
           "Border", [](G& g) { return g.Border; },
           [](G& g, int32_t v) {
             // Kept as given, though every nonzero value draws the same frame.
             g.Border = v;
             g.setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
           }),
       field("VertLine", &G::VertLine, &G::ApplyLines),
       field("HorzLine", &G::HorzLine, &G::ApplyLines), field("LineWidth", &G::LineWidth, nullptr),
       OrdinalOf<G>(
           "ColCount", [](G& g) { return g.rows_.ColCount(); },
           [](G& g, int32_t v) {
             TBatch batch(g);
             g.rows_.SetColCount(v);
           }),
       OrdinalOf<G>(
           "RowCount", [](G& g) { return g.rows_.RowCount(); },
           [](G& g, int32_t v) {
             TBatch batch(g);
             g.rows_.SetRowCount(v);
           }),
       OrdinalOf<G>(
           "DefaultRowH", [](G& g) { return g.verticalHeader()->defaultSectionSize(); },
           [](G& g, int32_t v) { g.verticalHeader()->setDefaultSectionSize(v); }),
       OrdinalOf<G>(
           "DefaultColW", [](G& g) { return g.horizontalHeader()->defaultSectionSize(); },
           [](G& g, int32_t v) {
             g.horizontalHeader()->setDefaultSectionSize(v);
             // The default width is also the least width of a fixed column that has none of its
             // own, so it is fitted again.
             g.FitFixedColumn();
           }),
       OrdinalOf<G>(
           "RowSelect",
           [](G& g) { return g.selectionBehavior() == QAbstractItemView::SelectRows ? 1 : 0; },
           [](G& g, int32_t v) {
             g.setSelectionBehavior(v ? QAbstractItemView::SelectRows
                                      : QAbstractItemView::SelectItems);
           }),
       OrdinalOf<G>(
           "RowInserts", [](G& g) { return g.rows_.RowInserts; },
           [](G& g, int32_t v) { g.rows_.RowInserts = v; }),
       OrdinalOf<G>(
           "AskForDel", [](G& g) { return g.rows_.AskForDel ? 1 : 0; },
           [](G& g, int32_t v) { g.rows_.AskForDel = v != 0; }),
       OrdinalOf<G>(
           "ScrollBars", [](G& g) { return g.ScrollBars; },
           [](G& g, int32_t v) {
             // Bit 1 allows the horizontal bar and bit 2 the vertical one, each shown only when
             // needed; higher bits are dropped. A value of 5 is stored as 1 and allows the
             // horizontal bar alone.
             g.ScrollBars = v & 3;
             g.setHorizontalScrollBarPolicy(v & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
             g.setVerticalScrollBarPolicy(v & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
           })});
  return table;
}

} // namespace torvan
