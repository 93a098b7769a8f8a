// The script grid's rows and cells without any widget: what the grid
// control of a script form holds and does (cells, the fixed row and column,
// column alignments, the current cell, row insertion, deletion, moving,
// swapping, packing and unpacking as delimited text, the keyboard's row
// editing) and its script methods (CELL, COL, ROW, INSERTROW ... PACK). The
// Qt grid shows a TGridRows and forwards keys and cell selection to it.
//
// Two numberings: library coordinates count every row and column from 0,
// the fixed ones included; script coordinates count data rows and columns
// from 1, with 0 naming the fixed row or column when there is one.
//
// Also here: the "|"-separated lists of list boxes, combo boxes and tab
// controls, and the chart's data points.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

struct TVar;
class IFormEvents;
class IControlWindow;

// Parts of a delimited text: an empty text has none, a text without the
// separator one, and two separators in a row give an empty part between.
std::vector<AnsiString> SplitParts(std::string_view text, char separator);
AnsiString JoinParts(std::span<const AnsiString> parts, char separator);

// One point of a chart's data: "value[,label[,...]]"; the value of an
// empty field is 0.
struct TChartPoint {
  long double Value = 0;
  AnsiString Label;
};
// All points of a ChartData text, "|"-separated. A value that is no number
// raises EConvertError before anything is returned, so a caller stores the
// new points only when all of them are good.
std::vector<TChartPoint> ParseChartData(std::string_view text);

enum TGridAlignment : uint8_t { gaLeft = 0, gaRight = 1, gaCentre = 2 };

class TGridRows {
 public:
  // A new grid: 4 data columns and 4 data rows, a fixed row and a fixed
  // column, the current cell the first data cell.
  TGridRows();
  virtual ~TGridRows() = default;

  // Where the grid's events go (7 to 9 through FireEvent) and its code's
  // separator comes from; none: no events, "|".
  void SetOwner(IFormEvents* events, IControlWindow* self) noexcept {
    events_ = events;
    self_ = self;
  }

  // ---- counts (data rows and columns, without the fixed ones) ----
  int32_t ColCount() const noexcept { return cols_ - FixedCols(); }
  int32_t RowCount() const noexcept { return static_cast<int32_t>(cells_.size()) - FixedRows(); }
  void SetColCount(int32_t count);
  void SetRowCount(int32_t count);
  bool FixedRow() const noexcept { return fixedRow_; }
  bool FixedCol() const noexcept { return fixedCol_; }
  // Switching keeps the number of data rows or columns.
  void SetFixedRow(bool on);
  void SetFixedCol(bool on);
  int32_t FixedRows() const noexcept { return fixedRow_ ? 1 : 0; }
  int32_t FixedCols() const noexcept { return fixedCol_ ? 1 : 0; }
  // Library counts.
  int32_t LibraryRowCount() const noexcept { return static_cast<int32_t>(cells_.size()); }

  // ---- cells in library coordinates ----
  const AnsiString& Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, const AnsiString& text);
  uint8_t Alignment(int32_t col) const;
  int32_t ColWidth(int32_t col) const;
  void SetColWidth(int32_t col, int32_t width);
  int32_t RowHeight(int32_t row) const;
  void SetRowHeight(int32_t row, int32_t height);
  int32_t DefaultColWidth = 64;
  int32_t DefaultRowHeight = 24;

  // ---- the current cell (library coordinates) ----
  int32_t CurrentCol() const noexcept { return col_; }
  int32_t CurrentRow() const noexcept { return row_; }
  // The user (or a script's COL or ROW) selects a cell: the handler may
  // refuse it (event 9); leaving an empty row for another deletes it when
  // row inserts are on. False when refused.
  bool SelectCell(int32_t col, int32_t row);
  // Moves the current cell as the grid itself does: no event, no row goes.
  void SetCurrent(int32_t col, int32_t row);

  // ---- rows (library coordinates) ----
  void InsertRow(int32_t row, bool event);
  void DeleteRow(int32_t row, bool event);
  void ClearRow(int32_t row);
  bool EmptyRow(int32_t row) const;
  // The row ends at `to`, the others keep their order.
  void MoveRow(int32_t from, int32_t to);
  void SwapRows(int32_t a, int32_t b);
  AnsiString RowPack(int32_t row, char separator) const;
  void RowUnpack(int32_t row, char separator, std::string_view text);
  AnsiString Pack(char separator) const;
  void Unpack(char separator, std::string_view text);

  // ---- keys: Down 40, Insert 45, Delete 46; true when the grid used it ----
  bool KeyDown(int32_t key, bool editorOpen);
  int32_t RowInserts = 0; // 0 none, 1 Down appends, 2 Insert inserts too
  bool AskForDel = true;
  bool ReadOnly = false;

  // ---- the script methods (IScriptWindow::GetMember, SetMember) ----
  AnsiString GetMember(int32_t code, std::span<const TVar> arguments);
  void SetMember(int32_t code, std::span<const TVar> arguments, const AnsiString& value);

  // Library coordinates of script ones, checked ("(Grid Column)",
  // "(Grid Row)").
  int32_t ColumnOf(int32_t scriptCol) const;
  int32_t RowOf(int32_t scriptRow) const;

 protected:
  // The view follows: rows, cells or counts changed.
  virtual void Changed() {}
  // "Delete Row?" for the Delete key; the host's confirmation by default.
  virtual bool ConfirmDelete();
  // Where events go and the code's separator comes from: the owner given
  // to SetOwner unless a holder knows better (a widget's listener comes and
  // goes with its form).
  virtual IFormEvents* EventSink() const { return events_; }

 private:
  char Separator(const TVar* argument) const;
  void Event(int32_t code);
  int32_t cols_ = 5;
  bool fixedRow_ = true, fixedCol_ = true;
  std::vector<std::vector<AnsiString>> cells_;
  std::vector<uint8_t> alignments_;
  std::vector<int32_t> widths_, heights_;
  int32_t col_ = 1, row_ = 1;
  int32_t changing_ = 0; // the grid changes its own rows: no select events
  IFormEvents* events_ = nullptr;
  IControlWindow* self_ = nullptr;
};

} // namespace torvan
