// The table control of script forms: a grid of text cells with an optional
// fixed (header) row and column, per-column alignment, row editing from the
// keyboard and methods that read and write cells, rows and the whole grid
// as delimited text. The fixed row and column are the view's header
// sections; the cells behind them are kept all the same.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <vector>

#include "forms/script_control.h"

namespace torvan {

// The cells of a grid, the fixed row 0 and column 0 always included, and
// the row operations, with no widgets.
class TGridCells {
 public:
  TGridCells(int32_t cols, int32_t rows) { Resize(cols, rows); }
  // Data columns and rows (the fixed ones not counted).
  int32_t Cols() const { return cols_; }
  int32_t Rows() const { return static_cast<int32_t>(cells_.size()) - 1; }
  void Resize(int32_t cols, int32_t rows);

  // Row and column 0 are the fixed ones.
  const AnsiString& Cell(int32_t col, int32_t row) const { return cells_[Row(row)][Col(col)]; }
  void SetCell(int32_t col, int32_t row, const AnsiString& text) { cells_[Row(row)][Col(col)] = text; }
  // An empty row at `row`, the rows from there on moving down.
  void InsertRow(int32_t row);
  // Rows after `row` move up; the last row standing is only emptied.
  void DeleteRow(int32_t row);
  void ClearRow(int32_t row);
  // The row at `from` ends at `to`, the rows between closing up.
  void MoveRow(int32_t from, int32_t to);
  void SwapRows(int32_t a, int32_t b);
  // Whether the data cells of `row` are all empty.
  bool RowEmpty(int32_t row) const;
  AnsiString RowPack(int32_t row, char separator) const;
  // Widens the grid to the parts of `text`; columns beyond them keep theirs.
  void RowUnpack(int32_t row, char separator, std::string_view text);
  AnsiString Pack(char rowSeparator, char cellSeparator) const;
  void Unpack(char rowSeparator, char cellSeparator, std::string_view text);

  // Alignment by column (0 the fixed one): 0 left, 1 right, 2 centre.
  std::vector<uint8_t> Alignments;

 private:
  size_t Row(int32_t r) const { return static_cast<size_t>(r); }
  size_t Col(int32_t c) const { return static_cast<size_t>(c); }
  int32_t cols_ = 0;
  std::vector<std::vector<AnsiString>> cells_;
};

class TGrid;

// The data cells as a table; the fixed row and column as header data.
class TGridModel final : public QAbstractTableModel {
 public:
  explicit TGridModel(TGrid& grid) : grid_(grid) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Notifications of the grid's own changes.
  void Reset() { beginResetModel(); endResetModel(); }
  void CellsChanged(int firstRow, int lastRow);
  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveColumns;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endRemoveColumns;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;

 private:
  TGrid& grid_;
};

// Asks the grid before the current cell changes.
class TGridSelection final : public QItemSelectionModel {
 public:
  TGridSelection(TGrid& grid, QAbstractItemModel* model, QObject* parent)
      : QItemSelectionModel(model, parent), grid_(grid) {}
  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  using QItemSelectionModel::setCurrentIndex;

 private:
  TGrid& grid_;
  QPersistentModelIndex refused_;
};

class TGrid final : public QTableView, public TScriptControl {
 public:
  explicit TGrid(QWidget* parent);
  const TPropertyTable& Table() const override;
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  void SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) override;

  TGridCells& Cells() { return cells_; }
  TGridModel& Model() { return model_; }

  // Script numbering: 0 the fixed column or row (valid only while shown).
  int32_t CheckCol(int32_t col) const;
  int32_t CheckRow(int32_t row) const;
  void SetColCount(int32_t n);
  void SetRowCount(int32_t n);
  void InsertRow(int32_t row, bool event);
  void DeleteRow(int32_t row, bool event);
  void MoveRow(int32_t from, int32_t to);
  void SwapRows(int32_t a, int32_t b);
  void ClearRow(int32_t row);
  // The current cell in script numbering (1, 1 when none is set).
  int32_t CurrentCol() const;
  int32_t CurrentRow() const;
  void SetCurrent(int32_t col, int32_t row);
  void ApplyFixed();
  void ApplyLines();

  // Asked by the selection before the current cell changes: false refuses,
  // `target` may move (a row left empty above it went away).
  bool AllowSelect(const QModelIndex& from, QModelIndex& target);

  int32_t FixRow = 1, FixCol = 1;
  int32_t FixColor = kClBtnFace;
  int32_t RowSizing = 0, ColSizing = 0;
  int32_t Border = 1;
  int32_t VertLine = 1, HorzLine = 1, LineWidth = 1;
  int32_t RowInserts = 0, AskForDel = 1;
  int32_t ScrollBars = 3;
  int32_t ReadOnly = 1;
  // Above 0 while the grid changes its own rows: no select event then.
  int32_t ChangeDepth = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Fire(int32_t code);
  char Separator(const AnsiString& text) const;
  TGridCells cells_;
  TGridModel model_;
};

} // namespace torvan
