// The table control of script forms: a view over the run-time's grid rows.
// Cells, the fixed row and column, alignments, the current cell, row
// editing from the keyboard and the script methods all live in TGridRows;
// this widget shows them (the fixed row and column as header sections),
// forwards keys and the user's cell choice, and keeps what only a view has:
// column widths, row heights, lines and colours.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTableView>

#include "forms/script_control.h"
#include "runtime/grid_rows.h"

namespace torvan {

class TGrid;

// The grid rows the widget holds: every change makes the view follow.
class TShownGridRows final : public TGridRows {
 public:
  explicit TShownGridRows(TGrid& grid) : grid_(grid) {}

 protected:
  void Changed() override;
  bool ConfirmDelete() override;
  IFormEvents* EventSink() const override;

 private:
  TGrid& grid_;
};

// The data cells as a table; the fixed row and column as header data. The
// counts are those last shown, so a view asking between a change of the
// rows and its notification sees a consistent table.
class TGridModel final : public QAbstractTableModel {
 public:
  explicit TGridModel(TGrid& grid) : grid_(grid) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Shows the grid's rows as they are now.
  void Follow();

 private:
  TGrid& grid_;
  int rows_ = 0, cols_ = 0;
};

// Asks the grid before the current cell changes; the selection always
// holds the current cell (a refused or moved choice selects nothing else).
class TGridSelection final : public QItemSelectionModel {
 public:
  TGridSelection(TGrid& grid, QAbstractItemModel* model, QObject* parent)
      : QItemSelectionModel(model, parent), grid_(grid) {}
  void setCurrentIndex(const QModelIndex& index,
                       QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection,
              QItemSelectionModel::SelectionFlags command) override;
  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;

 private:
  TGrid& grid_;
};

class TGrid final : public QTableView, public TScriptControl {
 public:
  explicit TGrid(QWidget* parent);
  ~TGrid() override;
  const TPropertyTable& Table() const override;
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  void SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) override;

  TGridRows& Rows() { return rows_; }
  const TGridRows& Rows() const { return rows_; }

  // The view shows the rows as they are now (deferred while a batch of
  // changes runs).
  void Follow();
  // The user chose the cell `target` (model coordinates): false when the
  // handler refused it; otherwise the rows' current cell, which may have
  // moved up when an empty row above it went.
  bool AllowSelect(const QModelIndex& target);
  QModelIndex CurrentModelIndex() const;
  bool Syncing() const { return syncing_ > 0; }

  void ApplyFixed();
  void ApplyLines();
  // The fixed column is as wide as its texts need, at least the default
  // column width, unless a script set its width.
  void FitFixedColumn();

  int32_t FixColor = kClBtnFace;
  int32_t RowSizing = 0, ColSizing = 0;
  int32_t Border = 1;
  int32_t VertLine = 1, HorzLine = 1, LineWidth = 1;
  int32_t ScrollBars = 3;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Changes of the rows inside one script call, key or choice make the
  // view follow once, at the end.
  class TBatch {
   public:
    explicit TBatch(TGrid& grid) : grid_(grid) { ++grid_.batch_; }
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

   private:
    TGrid& grid_;
  };
  void SyncCurrent();

  TShownGridRows rows_;
  TGridModel model_;
  int32_t batch_ = 0;
  bool pending_ = false;
  int32_t syncing_ = 0;
  bool dying_ = false;
  int fixedColWidth_ = -1; // set by a script's COLWIDTH; -1: fitted
};

} // namespace torvan
