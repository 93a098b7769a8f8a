#include "forms/script_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "forms/colors.h"
#include "forms/guarded.h"
#include "forms/qt_text.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/tvar.h"
#include "workspace/user_messages.h"

namespace torvan {

// ---- cells --------------------------------------------------------------------

void TGridCells::Resize(int32_t cols, int32_t rows) {
  cols_ = std::max(0, cols);
  cells_.resize(static_cast<size_t>(std::max(0, rows)) + 1);
  for (auto& row : cells_)
    row.resize(static_cast<size_t>(cols_) + 1);
  Alignments.resize(static_cast<size_t>(cols_) + 1, 0);
}

void TGridCells::InsertRow(int32_t row) {
  cells_.insert(cells_.begin() + Row(row), std::vector<AnsiString>(static_cast<size_t>(cols_) + 1));
}

void TGridCells::DeleteRow(int32_t row) {
  if (Rows() >= 2) cells_.erase(cells_.begin() + Row(row));
  else ClearRow(row);
}

void TGridCells::ClearRow(int32_t row) {
  for (AnsiString& cell : cells_[Row(row)])
    cell = AnsiString();
}

void TGridCells::MoveRow(int32_t from, int32_t to) {
  if (from == to) return;
  auto f = cells_.begin() + Row(from), t = cells_.begin() + Row(to);
  if (from < to) std::rotate(f, f + 1, t + 1);
  else std::rotate(t, f, f + 1);
}

void TGridCells::SwapRows(int32_t a, int32_t b) { std::swap(cells_[Row(a)], cells_[Row(b)]); }

bool TGridCells::RowEmpty(int32_t row) const {
  const auto& r = cells_[Row(row)];
  return std::all_of(r.begin() + 1, r.end(), [](const AnsiString& c) { return c.empty(); });
}

AnsiString TGridCells::RowPack(int32_t row, char separator) const {
  const auto& r = cells_[Row(row)];
  return JoinParts(std::vector<AnsiString>(r.begin() + 1, r.end()), separator);
}

void TGridCells::RowUnpack(int32_t row, char separator, std::string_view text) {
  const std::vector<AnsiString> parts = SplitParts(text, separator);
  if (static_cast<int32_t>(parts.size()) > cols_) Resize(static_cast<int32_t>(parts.size()), Rows());
  for (size_t i = 0; i < parts.size(); ++i)
    cells_[Row(row)][i + 1] = parts[i];
}

AnsiString TGridCells::Pack(char rowSeparator, char cellSeparator) const {
  std::vector<AnsiString> rows;
  for (int32_t r = 1; r <= Rows(); ++r)
    rows.push_back(RowPack(r, cellSeparator));
  return JoinParts(rows, rowSeparator);
}

void TGridCells::Unpack(char rowSeparator, char cellSeparator, std::string_view text) {
  const std::vector<AnsiString> parts = SplitParts(text, rowSeparator);
  if (static_cast<int32_t>(parts.size()) > Rows()) Resize(cols_, static_cast<int32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i)
    RowUnpack(static_cast<int32_t>(i) + 1, cellSeparator, parts[i].view());
}

// ---- model --------------------------------------------------------------------

namespace {

Qt::Alignment CellAlignment(uint8_t a) {
  return Qt::AlignVCenter | (a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

} // namespace

int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.Cells().Rows(); }

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.Cells().Cols(); }

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const int col = index.column() + 1, row = index.row() + 1;
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole: return ToQString(grid_.Cells().Cell(col, row).view());
  case Qt::TextAlignmentRole: return QVariant::fromValue(CellAlignment(grid_.Cells().Alignments[static_cast<size_t>(col)]));
  default: return QVariant();
  }
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  grid_.Cells().SetCell(index.column() + 1, index.row() + 1, AnsiString(FromQString(value.toString())));
  emit dataChanged(index, index);
  return true;
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const bool across = orientation == Qt::Horizontal;
  const int col = across ? section + 1 : 0, row = across ? 0 : section + 1;
  if (col > grid_.Cells().Cols() || row > grid_.Cells().Rows()) return QVariant();
  switch (role) {
  case Qt::DisplayRole: return ToQString(grid_.Cells().Cell(col, row).view());
  case Qt::TextAlignmentRole: return QVariant::fromValue(CellAlignment(grid_.Cells().Alignments[static_cast<size_t>(col)]));
  default: return QVariant();
  }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.isValid() && !grid_.ReadOnly) f |= Qt::ItemIsEditable;
  return f;
}

void TGridModel::CellsChanged(int firstRow, int lastRow) {
  // Script rows (1-based, 0 the fixed row) to the model's.
  if (firstRow <= 0 || lastRow <= 0) emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
  if (firstRow <= 0 && lastRow >= 0) emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
  const int first = std::max(1, firstRow) - 1, last = std::min(lastRow, rowCount()) - 1;
  if (first <= last && columnCount() > 0) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
  if (firstRow > 0) emit headerDataChanged(Qt::Vertical, first, std::max(first, last));
}

// ---- selection ----------------------------------------------------------------

void TGridSelection::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  QModelIndex target = index;
  if (index.isValid() && index != currentIndex() && !grid_.AllowSelect(currentIndex(), target)) {
    refused_ = index;
    return;
  }
  refused_ = QPersistentModelIndex();
  QItemSelectionModel::setCurrentIndex(target, command);
}

void TGridSelection::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  if (refused_.isValid() && selection.contains(refused_)) return;
  QItemSelectionModel::select(selection, command);
}

void TGridSelection::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(QItemSelection(index, index), command);
}

// ---- grid ---------------------------------------------------------------------

TGrid::TGrid(QWidget* parent) : QTableView(parent), TScriptControl(this, 213, kClWindow), cells_(4, 4), model_(*this) {
  setModel(&model_);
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
  ChangeDepth++;
  selectionModel()->setCurrentIndex(model_.index(0, 0), QItemSelectionModel::ClearAndSelect);
  ChangeDepth--;
}

void TGrid::Fire(int32_t code) {
  if (IFormEvents* e = Events()) e->FireEvent(this, code, nullptr);
}

int32_t TGrid::CheckCol(int32_t col) const { return CheckIndex(col, FixCol ? 0 : 1, cells_.Cols(), "(Grid Column)"); }

int32_t TGrid::CheckRow(int32_t row) const { return CheckIndex(row, FixRow ? 0 : 1, cells_.Rows(), "(Grid Row)"); }

void TGrid::ApplyFixed() {
  horizontalHeader()->setVisible(FixRow != 0);
  verticalHeader()->setVisible(FixCol != 0);
  // The fixed cells take the fixed colour.
  for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
    QPalette p = h->palette();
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

void TGrid::SetColCount(int32_t n) {
  n = std::max(0, n);
  const int32_t old = cells_.Cols();
  if (n == old) return;
  if (n > old) {
    model_.beginInsertColumns(QModelIndex(), old, n - 1);
    cells_.Resize(n, cells_.Rows());
    model_.endInsertColumns();
  } else {
    model_.beginRemoveColumns(QModelIndex(), n, old - 1);
    cells_.Resize(n, cells_.Rows());
    cells_.Alignments.resize(static_cast<size_t>(n) + 1);
    model_.endRemoveColumns();
  }
}

void TGrid::SetRowCount(int32_t n) {
  n = std::max(0, n);
  const int32_t old = cells_.Rows();
  if (n == old) return;
  ChangeDepth++;
  if (n > old) {
    model_.beginInsertRows(QModelIndex(), old, n - 1);
    cells_.Resize(cells_.Cols(), n);
    model_.endInsertRows();
  } else {
    model_.beginRemoveRows(QModelIndex(), n, old - 1);
    cells_.Resize(cells_.Cols(), n);
    model_.endRemoveRows();
  }
  ChangeDepth--;
}

void TGrid::InsertRow(int32_t row, bool event) {
  ChangeDepth++;
  const int at = std::max(0, row - 1);
  model_.beginInsertRows(QModelIndex(), at, at);
  cells_.InsertRow(std::max(1, row));
  model_.endInsertRows();
  ChangeDepth--;
  if (event) Fire(feRowInserted);
}

void TGrid::DeleteRow(int32_t row, bool event) {
  ChangeDepth++;
  if (cells_.Rows() >= 2 && row >= 1) {
    model_.beginRemoveRows(QModelIndex(), row - 1, row - 1);
    cells_.DeleteRow(row);
    model_.endRemoveRows();
  } else {
    cells_.ClearRow(row);
    model_.CellsChanged(row, row);
  }
  ChangeDepth--;
  if (event) Fire(feRowDeleted);
}

void TGrid::MoveRow(int32_t from, int32_t to) {
  cells_.MoveRow(from, to);
  model_.CellsChanged(std::min(from, to), std::max(from, to));
}

void TGrid::SwapRows(int32_t a, int32_t b) {
  cells_.SwapRows(a, b);
  model_.CellsChanged(std::min(a, b), std::max(a, b));
}

void TGrid::ClearRow(int32_t row) {
  cells_.ClearRow(row);
  model_.CellsChanged(row, row);
}

int32_t TGrid::CurrentCol() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() + 1 : 1;
}

int32_t TGrid::CurrentRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : 1;
}

void TGrid::SetCurrent(int32_t col, int32_t row) {
  // The fixed cells cannot be current.
  const QModelIndex i = model_.index(std::max(1, row) - 1, std::max(1, col) - 1);
  if (i.isValid()) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

bool TGrid::AllowSelect(const QModelIndex& from, QModelIndex& target) {
  // Nothing listens while the window is being destroyed: no rows go then.
  IFormEvents* e = Events();
  if (ChangeDepth > 0 || !e) return true;
  TVar allow;
  allow.SetInt(1);
  e->FireEvent(this, feSelectCell, &allow);
  if (allow.GetInt() == 0) return false;
  // A row the user leaves empty goes, when rows are inserted from the
  // keyboard; the cell chosen stays the one selected.
  if (RowInserts != 0 && from.isValid() && target.row() != from.row() && cells_.RowEmpty(from.row() + 1) &&
      cells_.Rows() >= 2) {
    const int targetCol = target.column(), targetRow = target.row() > from.row() ? target.row() - 1 : target.row();
    DeleteRow(from.row() + 1, true);
    target = model_.index(targetRow, targetCol);
  }
  return true;
}

void TGrid::keyPressEvent(QKeyEvent* e) {
  const bool rowKeys = !ReadOnly && RowInserts != 0 && e->modifiers() == Qt::NoModifier;
  const int row = CurrentRow();
  if (rowKeys && e->key() == Qt::Key_Down && row == cells_.Rows() && !cells_.RowEmpty(row)) {
    Guarded([&] {
      ChangeDepth++;
      InsertRow(row + 1, true);
      SetCurrent(1, row + 1);
      ChangeDepth--;
    });
    return;
  }
  if (rowKeys && e->key() == Qt::Key_Insert && RowInserts == 2 && !cells_.RowEmpty(row)) {
    Guarded([&] {
      InsertRow(row, true);
      ChangeDepth++;
      SetCurrent(CurrentCol(), row);
      ChangeDepth--;
    });
    return;
  }
  if (rowKeys && e->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
    Guarded([&] {
      if (AskForDel && !ConfirmYesNo("Delete Row?")) return;
      DeleteRow(row, true);
    });
    return;
  }
  QTableView::keyPressEvent(e);
}

char TGrid::Separator(const AnsiString& text) const {
  if (!text.empty()) return text.view()[0];
  IFormEvents* e = Events();
  return e ? e->Separator() : '|';
}

AnsiString TGrid::GetMember(int32_t code, std::span<const TVar> args) {
  auto number = [](int64_t n) { return AnsiString(std::to_string(n)); };
  switch (code) {
  case mbCELL: {
    const int32_t col = CheckCol(ArgInt(args, 0)), row = CheckRow(ArgInt(args, 1));
    return cells_.Cell(col, row);
  }
  case mbCOLWIDTH: {
    const int32_t col = CheckCol(ArgInt(args, 0));
    return number(col == 0 ? verticalHeader()->width() : columnWidth(col - 1));
  }
  case mbROWHEIGHT: {
    const int32_t row = CheckRow(ArgInt(args, 0));
    return number(row == 0 ? horizontalHeader()->height() : rowHeight(row - 1));
  }
  case mbCOLALIGN: return number(cells_.Alignments[static_cast<size_t>(CheckCol(ArgInt(args, 0)))]);
  case mbCOL: return number(CurrentCol());
  case mbROW: return number(CurrentRow());
  case mbINSERTROW: InsertRow(CheckRow(ArgInt(args, 0)), true); return AnsiString();
  case mbDELETEROW: DeleteRow(CheckRow(ArgInt(args, 0)), true); return AnsiString();
  case mbCLEARROW: ClearRow(CheckRow(ArgInt(args, 0))); return AnsiString();
  case mbMOVEROW: {
    const int32_t from = CheckRow(ArgInt(args, 0)), to = CheckRow(ArgInt(args, 1));
    MoveRow(from, to);
    return AnsiString();
  }
  case mbSWAPROWS: {
    const int32_t a = CheckRow(ArgInt(args, 0)), b = CheckRow(ArgInt(args, 1));
    SwapRows(a, b);
    return AnsiString();
  }
  case mbEMPTYROW: return AnsiString(cells_.RowEmpty(CheckRow(ArgInt(args, 0))) ? "1" : "0");
  case mbROWPACK: {
    const int32_t row = CheckRow(ArgInt(args, 0));
    return cells_.RowPack(row, Separator(ArgText(args, 1)));
  }
  case mbPACK: return cells_.Pack(Separator(ArgText(args, 0)), Separator(AnsiString()));
  default: return TScriptControl::GetMember(code, args);
  }
}

void TGrid::SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) {
  switch (code) {
  case mbCELL: {
    const int32_t col = CheckCol(ArgInt(args, 0)), row = CheckRow(ArgInt(args, 1));
    cells_.SetCell(col, row, value);
    model_.CellsChanged(row, row);
    return;
  }
  case mbCOLWIDTH: {
    const int32_t col = CheckCol(ArgInt(args, 0)), w = TextToInt(value.view());
    if (col == 0) verticalHeader()->setFixedWidth(std::max(0, w));
    else setColumnWidth(col - 1, w);
    return;
  }
  case mbROWHEIGHT: {
    const int32_t row = CheckRow(ArgInt(args, 0)), h = TextToInt(value.view());
    if (row == 0) horizontalHeader()->setFixedHeight(std::max(0, h));
    else setRowHeight(row - 1, h);
    return;
  }
  case mbCOLALIGN: {
    const int32_t col = CheckCol(ArgInt(args, 0)), a = TextToInt(value.view());
    if (a < 0 || a > 2) RaiseRuntimeError("Invalid alignment value for the Grid Cell");
    cells_.Alignments[static_cast<size_t>(col)] = static_cast<uint8_t>(a);
    model_.CellsChanged(0, cells_.Rows());
    return;
  }
  case mbCOL: SetCurrent(CheckCol(TextToInt(value.view())), CurrentRow()); return;
  case mbROW: SetCurrent(CurrentCol(), CheckRow(TextToInt(value.view()))); return;
  case mbROWPACK: {
    const int32_t row = CheckRow(ArgInt(args, 0));
    TGridCells copy = cells_;
    copy.RowUnpack(row, Separator(ArgText(args, 1)), value.view());
    SetColCount(copy.Cols());
    cells_ = std::move(copy);
    model_.CellsChanged(row, row);
    return;
  }
  case mbPACK: {
    TGridCells copy = cells_;
    copy.Unpack(Separator(ArgText(args, 0)), Separator(AnsiString()), value.view());
    SetColCount(copy.Cols());
    SetRowCount(copy.Rows());
    cells_ = std::move(copy);
    model_.CellsChanged(0, cells_.Rows());
    return;
  }
  default: TScriptControl::SetMember(code, args, value);
  }
}

const TPropertyTable& TGrid::Table() const {
  using G = TGrid;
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
           "ReadOnly", [](G& g) { return g.ReadOnly; },
           [](G& g, int32_t v) {
             g.ReadOnly = v != 0;
             g.setEditTriggers(v ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
           }),
       field("FixRow", &G::FixRow, &G::ApplyFixed), field("FixCol", &G::FixCol, &G::ApplyFixed),
       field("FixColor", &G::FixColor, &G::ApplyFixed),
       OrdinalOf<G>(
           "RowSizing", [](G& g) { return g.RowSizing; },
           [](G& g, int32_t v) {
             g.RowSizing = v != 0;
             g.verticalHeader()->setSectionResizeMode(v ? QHeaderView::Interactive : QHeaderView::Fixed);
           }),
       OrdinalOf<G>(
           "ColSizing", [](G& g) { return g.ColSizing; },
           [](G& g, int32_t v) {
             g.ColSizing = v != 0;
             g.horizontalHeader()->setSectionResizeMode(v ? QHeaderView::Interactive : QHeaderView::Fixed);
           }),
       OrdinalOf<G>(
           "Border", [](G& g) { return g.Border; },
           [](G& g, int32_t v) {
             g.Border = v;
             g.setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
           }),
       field("VertLine", &G::VertLine, &G::ApplyLines), field("HorzLine", &G::HorzLine, &G::ApplyLines),
       field("LineWidth", &G::LineWidth, nullptr),
       OrdinalOf<G>("ColCount", [](G& g) { return g.Cells().Cols(); }, [](G& g, int32_t v) { g.SetColCount(v); }),
       OrdinalOf<G>("RowCount", [](G& g) { return g.Cells().Rows(); }, [](G& g, int32_t v) { g.SetRowCount(v); }),
       OrdinalOf<G>(
           "DefaultRowH", [](G& g) { return g.verticalHeader()->defaultSectionSize(); },
           [](G& g, int32_t v) { g.verticalHeader()->setDefaultSectionSize(v); }),
       OrdinalOf<G>(
           "DefaultColW", [](G& g) { return g.horizontalHeader()->defaultSectionSize(); },
           [](G& g, int32_t v) { g.horizontalHeader()->setDefaultSectionSize(v); }),
       OrdinalOf<G>(
           "RowSelect", [](G& g) { return g.selectionBehavior() == QAbstractItemView::SelectRows ? 1 : 0; },
           [](G& g, int32_t v) {
             g.setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
           }),
       field("RowInserts", &G::RowInserts, nullptr), field("AskForDel", &G::AskForDel, nullptr),
       OrdinalOf<G>(
           "ScrollBars", [](G& g) { return g.ScrollBars; },
           [](G& g, int32_t v) {
             g.ScrollBars = v & 3;
             g.setHorizontalScrollBarPolicy(v & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
             g.setVerticalScrollBarPolicy(v & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
           })});
  return table;
}

} // namespace torvan
