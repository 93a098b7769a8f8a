/*
 * Holds a script grid's text and settings as plain vectors in library coordinates, and turns
 * delimited text into lists, chart points and grid rows. cells_ and heights_ run parallel by row,
 * alignments_ and widths_ by column, so whatever adds, drops or moves a row or column changes its
 * partners too. Script calls enter through GetMember and SetMember, which map script numbers with
 * ColumnOf and RowOf before the library-coordinate methods work. Changes end in Changed() for the
 * view, and row events fire after the data is in its new state. While changing_ is above zero,
 * SelectCell neither asks the handler nor removes an empty row.
 */
#include "runtime/grid_rows.h"

#include <algorithm>

#include "platform/floattext.h"
#include "runtime/control_properties.h"
#include "runtime/errors.h"
#include "runtime/form_window.h"
#include "runtime/host.h"
#include "runtime/tvar.h"

namespace torvan {

// ---- delimited lists --------------------------------------------------------------------

std::vector<AnsiString> SplitParts(std::string_view text, char separator) {
  // Each separator closes one part and the rest of the text is the last, so "a||b" gives "a", "",
  // "b" and "a|" gives "a", "". Only an empty text gives no parts.
  std::vector<AnsiString> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.emplace_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Inverse of SplitParts, except that a single empty part joins to an empty text, which splits back
// to no parts at all.
AnsiString JoinParts(std::span<const AnsiString> parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i].view();
  }
  return AnsiString(text);
}

std::vector<TChartPoint> ParseChartData(std::string_view text) {
  std::vector<TChartPoint> points;
  // "5,Jan|,Feb" gives the points 5 "Jan" and 0 "Feb". An empty point between two bars still
  // counts, with value 0 and no label, and fields after the second are ignored.
  for (const AnsiString& part : SplitParts(text, '|')) {
    const std::vector<AnsiString> fields = SplitParts(part.view(), ',');
    TChartPoint point;
    if (!fields.empty() && !fields[0].empty()) point.Value = TextToFloat(fields[0].view());
    if (fields.size() > 1) point.Label = fields[1];
    points.push_back(point);
  }
  return points;
}

// ---- the grid ---------------------------------------------------------------------------

namespace {
constexpr const char* kColumnName = "(Grid Column)";
constexpr const char* kRowName = "(Grid Row)";
} // namespace

TGridRows::TGridRows() {
  // Five by five is four data rows and columns plus the fixed ones. The column count has to agree
  // with the initial cols_, since cells are indexed against cols_ and not against the row's own
  // length.
  cells_.assign(5, std::vector<AnsiString>(5));
  alignments_.assign(5, gaLeft);
  widths_.assign(5, 0);
  heights_.assign(5, 0);
}

void TGridRows::SetColCount(int32_t count) {
  // A negative count is taken as 0, and the fixed column is added on top, so it survives any
  // count. Shrinking drops the rightmost columns with their texts, alignments and widths.
  const int32_t library = std::max(count, 0) + FixedCols();
  if (library == cols_) return;
  cols_ = library;
  for (auto& row : cells_)
    row.resize(static_cast<size_t>(cols_));
  alignments_.resize(static_cast<size_t>(cols_), gaLeft);
  widths_.resize(static_cast<size_t>(cols_), 0);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow: with a fixed column and no data columns cols_ - 1 is 0 while FixedCols() is 1.
  col_ = std::clamp(col_, FixedCols(), std::max(FixedCols(), cols_ - 1));
  Changed();
}

void TGridRows::SetRowCount(int32_t count) {
  const int32_t library = std::max(count, 0) + FixedRows();
  if (library == LibraryRowCount()) return;
  // New rows are made cols_ cells wide, because Cell and SetCell check a column against cols_
  // only.
  cells_.resize(static_cast<size_t>(library), std::vector<AnsiString>(static_cast<size_t>(cols_)));
  heights_.resize(static_cast<size_t>(library), 0);
  row_ = std::clamp(row_, FixedRows(), std::max(FixedRows(), library - 1));
  Changed();
}

void TGridRows::SetFixedRow(bool on) {
  if (on == fixedRow_) return;
  const int32_t data = RowCount();
  if (on) {
    cells_.insert(cells_.begin(), std::vector<AnsiString>(static_cast<size_t>(cols_)));
    heights_.insert(heights_.begin(), 0);
    // The current row moves with its data: row 2 becomes 3 when a fixed row comes in above it, and
    // goes back to 2 when that row is removed.
    ++row_;
  } else {
    cells_.erase(cells_.begin());
    heights_.erase(heights_.begin());
    row_ = std::max(row_ - 1, 0);
  }
  fixedRow_ = on;
  (void)data;
  Changed();
}

void TGridRows::SetFixedCol(bool on) {
  if (on == fixedCol_) return;
  // Erasing the first cell relies on each row having one, which SetColCount ensures by counting
  // the fixed column in while it is on. The fixed column's texts are lost when it is switched off.
  for (auto& row : cells_) {
    if (on)
      row.insert(row.begin(), AnsiString());
    else
      row.erase(row.begin());
  }
  if (on) {
    alignments_.insert(alignments_.begin(), gaLeft);
    widths_.insert(widths_.begin(), 0);
    ++cols_;
    ++col_;
  } else {
    alignments_.erase(alignments_.begin());
    widths_.erase(widths_.begin());
    --cols_;
    col_ = std::max(col_ - 1, 0);
  }
  fixedCol_ = on;
  Changed();
}

// Outside the grid the result refers to a shared empty text, so callers may ask for any position.
// A reference to a real cell holds only until rows or columns change.
const AnsiString& TGridRows::Cell(int32_t col, int32_t row) const {
  static const AnsiString empty;
  if (row < 0 || row >= LibraryRowCount() || col < 0 || col >= cols_) return empty;
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

// A position outside the grid is ignored without an error; script calls have been checked by
// ColumnOf and RowOf before they get here.
void TGridRows::SetCell(int32_t col, int32_t row, const AnsiString& text) {
  if (row < 0 || row >= LibraryRowCount() || col < 0 || col >= cols_) return;
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  Changed();
}

uint8_t TGridRows::Alignment(int32_t col) const {
  return col >= 0 && col < cols_ ? alignments_[static_cast<size_t>(col)] : uint8_t{gaLeft};
}

int32_t TGridRows::ColWidth(int32_t col) const {
  const int32_t w = col >= 0 && col < cols_ ? widths_[static_cast<size_t>(col)] : 0;
  // A stored width of 0 or less means "no width of its own", so such columns follow a later change
  // of DefaultColWidth. Row heights work the same way.
  return w > 0 ? w : DefaultColWidth;
}

void TGridRows::SetColWidth(int32_t col, int32_t width) {
  if (col < 0 || col >= cols_) return;
  widths_[static_cast<size_t>(col)] = width;
  Changed();
}

int32_t TGridRows::RowHeight(int32_t row) const {
  const int32_t h = row >= 0 && row < LibraryRowCount() ? heights_[static_cast<size_t>(row)] : 0;
  return h > 0 ? h : DefaultRowHeight;
}

void TGridRows::SetRowHeight(int32_t row, int32_t height) {
  if (row < 0 || row >= LibraryRowCount()) return;
  heights_[static_cast<size_t>(row)] = height;
  Changed();
}

// With a fixed column, script column 1 is library column 1 and 0 names the fixed one. Without it,
// script column 1 is library column 0 and 0 is out of range.
int32_t TGridRows::ColumnOf(int32_t scriptCol) const {
  CheckIndex(scriptCol, fixedCol_ ? 0 : 1, ColCount(), kColumnName);
  return scriptCol - 1 + FixedCols();
}

int32_t TGridRows::RowOf(int32_t scriptRow) const {
  CheckIndex(scriptRow, fixedRow_ ? 0 : 1, RowCount(), kRowName);
  return scriptRow - 1 + FixedRows();
}

// The handler runs inside this call and may call back into the grid, so callers bring the rows
// into a consistent state first.
void TGridRows::Event(int32_t code) {
  if (IFormEvents* events = EventSink()) events->FireEvent(self_, code, nullptr);
}

bool TGridRows::ConfirmDelete() {
  return CurrentHost().Confirm("Delete Row?");
}

// Only the first character of the argument counts. A missing or empty argument falls back to the
// separator of the event sink, and without a sink to "|".
char TGridRows::Separator(const TVar* argument) const {
  const AnsiString text = argument ? argument->GetString() : AnsiString();
  if (!text.empty()) return text[0];
  IFormEvents* events = EventSink();
  return events ? events->Separator() : '|';
}

// ---- rows ------------------------------------------------------------------------------------

void TGridRows::InsertRow(int32_t row, bool event) {
  // A row equal to the row count appends. The current row keeps its number, so inserting at the
  // current position makes the new row the current one.
  row = std::clamp(row, 0, LibraryRowCount());
  ++changing_;
  cells_.insert(cells_.begin() + row, std::vector<AnsiString>(static_cast<size_t>(cols_)));
  heights_.insert(heights_.begin() + row, 0);
  --changing_;
  Changed();
  if (event) Event(feRowInserted);
}

void TGridRows::DeleteRow(int32_t row, bool event) {
  if (row < 0 || row >= LibraryRowCount()) return;
  // At least one data row is kept: with two or more the row is really removed, with one its cells
  // are only emptied and its height stays. The deletion event fires in both cases.
  if (RowCount() >= 2) {
    ++changing_;
    cells_.erase(cells_.begin() + row);
    heights_.erase(heights_.begin() + row);
    // Deleting the last row while it is current moves the current row up to the new last one.
    row_ = std::min(row_, LibraryRowCount() - 1);
    --changing_;
  } else {
    // The last data row stays, emptied.
    for (AnsiString& cell : cells_[static_cast<size_t>(row)])
      cell.clear();
  }
  Changed();
  if (event) Event(feRowDeleted);
}

void TGridRows::ClearRow(int32_t row) {
  if (row < 0 || row >= LibraryRowCount()) return;
  for (AnsiString& cell : cells_[static_cast<size_t>(row)])
    cell.clear();
  Changed();
}

// The fixed column is left out, so a row with nothing but a caption there is empty. A row outside
// the grid counts as empty too.
bool TGridRows::EmptyRow(int32_t row) const {
  if (row < 0 || row >= LibraryRowCount()) return true;
  const auto& cells = cells_[static_cast<size_t>(row)];
  return std::all_of(cells.begin() + FixedCols(), cells.end(),
                     [](const AnsiString& c) { return c.empty(); });
}

void TGridRows::MoveRow(int32_t from, int32_t to) {
  if (from == to || from < 0 || to < 0 || from >= LibraryRowCount() || to >= LibraryRowCount())
    return;
  // One rotation serves both cells and heights, so a height travels with its row. With rows A B C
  // D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C.
  auto shift = [&](auto& rows) {
    auto first = rows.begin();
    if (from < to)
      std::rotate(first + from, first + from + 1, first + to + 1);
    else
      std::rotate(first + to, first + from, first + from + 1);
  };
  shift(cells_);
  shift(heights_);
  Changed();
}

void TGridRows::SwapRows(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= LibraryRowCount() || b >= LibraryRowCount() || a == b) return;
  std::swap(cells_[static_cast<size_t>(a)], cells_[static_cast<size_t>(b)]);
  // A row's height goes with it, as in a move.
  std::swap(heights_[static_cast<size_t>(a)], heights_[static_cast<size_t>(b)]);
  Changed();
}

// Packs the data cells only; the fixed column is skipped here and in RowUnpack, so a packed row
// fits back into the same columns.
AnsiString TGridRows::RowPack(int32_t row, char separator) const {
  std::vector<AnsiString> parts;
  for (int32_t c = FixedCols(); c < cols_; ++c)
    parts.push_back(Cell(c, row));
  return JoinParts(parts, separator);
}

void TGridRows::RowUnpack(int32_t row, char separator, std::string_view text) {
  const std::vector<AnsiString> parts = SplitParts(text, separator);
  // The grid is widened before the cells are written, because the writes below are not
  // range-checked; `row` must exist already. Three parts in a grid of two data columns make it
  // three wide. Fewer parts than columns leave the remaining cells as they were.
  if (static_cast<int32_t>(parts.size()) > ColCount())
    SetColCount(static_cast<int32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i)
    cells_[static_cast<size_t>(row)][static_cast<size_t>(FixedCols()) + i] = parts[i];
  Changed();
}

AnsiString TGridRows::Pack(char separator) const {
  // Two levels of separator: the code's own one between the cells of a row, and the parameter
  // between rows. Unpack splits with the same pair.
  const char cells = Separator(nullptr);
  std::vector<AnsiString> rows;
  for (int32_t r = FixedRows(); r < LibraryRowCount(); ++r)
    rows.push_back(RowPack(r, cells));
  return JoinParts(rows, separator);
}

void TGridRows::Unpack(char separator, std::string_view text) {
  const char cells = Separator(nullptr);
  const std::vector<AnsiString> parts = SplitParts(text, separator);
  // Rows are added when the text has more of them, never removed: two parts in a grid of four data
  // rows leave the last two untouched.
  if (static_cast<int32_t>(parts.size()) > RowCount())
    SetRowCount(static_cast<int32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i)
    RowUnpack(FixedRows() + static_cast<int32_t>(i), cells, parts[i].view());
}

// ---- selection and keys
// ---------------------------------------------------------------------------

bool TGridRows::SelectCell(int32_t col, int32_t row) {
  if (col < FixedCols() || col >= cols_ || row < FixedRows() || row >= LibraryRowCount())
    return false;
  IFormEvents* events = EventSink();
  if (changing_ == 0 && events) {
    // The handler gets the address of this value and refuses by setting it to 0. It starts at 1,
    // and an answer that cannot be read as an integer leaves `answer` at 1, so the selection then
    // goes ahead.
    TVar allowed = TVar::FromInt(1);
    events->FireEvent(self_, feSelectCell, &allowed);
    int32_t answer = 1;
    try {
      answer = allowed.GetInt();
    } catch (...) {
    }
    allowed.Clear();
    if (answer == 0) return false;
  }
  // The demand for two data rows means DeleteRow really removes the row and does not just empty
  // it, which the adjustment of `row` below depends on.
  if (changing_ == 0 && row != row_ && RowInserts != 0 && EmptyRow(row_) && RowCount() >= 2) {
    // The empty row left behind goes; the chosen cell stays chosen.
    const int32_t left = row_;
    DeleteRow(left, true);
    // Rows below the deleted one move up: leaving empty row 2 for row 4 ends on row 3, while
    // leaving row 4 for row 2 needs no change.
    if (left < row) --row;
  }
  col_ = col;
  // Clamped again because the deletion and its event handler may have changed the row count since
  // the check at the top.
  row_ = std::clamp(row, FixedRows(), LibraryRowCount() - 1);
  Changed();
  return true;
}

void TGridRows::SetCurrent(int32_t col, int32_t row) {
  if (col < FixedCols() || col >= cols_ || row < FixedRows() || row >= LibraryRowCount()) return;
  col_ = col;
  row_ = row;
  Changed();
}

// False hands the key back to the caller for its usual effect. Nothing is edited when the grid is
// read-only or row inserts are off.
bool TGridRows::KeyDown(int32_t key, bool editorOpen) {
  if (ReadOnly || RowInserts == 0) return false;
  switch (key) {
  case 40: // Down
    // Down appends only from the last row, and only if that row has text, so repeated presses do
    // not pile up empty rows.
    if (row_ != LibraryRowCount() - 1 || EmptyRow(row_)) return false;
    // Held across the insertion event, so that a cell selection made by the handler raises no
    // select event and cannot delete the row just added, which is still empty.
    ++changing_;
    InsertRow(row_ + 1, true);
    row_ = row_ + 1;
    col_ = FixedCols();
    --changing_;
    Changed();
    return true;
  case 45: // Insert
    if (RowInserts != 2 || EmptyRow(row_)) return false;
    // The current row is pushed down and row_ keeps its number, so the cursor stands in the new
    // empty row.
    InsertRow(row_, true);
    return true;
  case 46: // Delete
    // With an editor open, Delete belongs to the text being edited. A declined confirmation still
    // returns true, so the key has no further effect.
    if (editorOpen) return false;
    if (AskForDel && !ConfirmDelete()) return true;
    DeleteRow(row_, true);
    return true;
  default: return false;
  }
}

// ---- script methods
// ---------------------------------------------------------------------------------

AnsiString TGridRows::GetMember(int32_t code, std::span<const TVar> arguments) {
  auto arg = [&](size_t i) -> const TVar* {
    return i < arguments.size() ? &arguments[i] : nullptr;
  };
  // A missing argument reads as 0, which names the fixed row or column when there is one and
  // otherwise fails the index check.
  auto number = [&](size_t i) { return arg(i) ? arg(i)->GetInt() : 0; };
  switch (code) {
  case mbCELL: return Cell(ColumnOf(number(0)), RowOf(number(1)));
  case mbCOLWIDTH: return IntToText(ColWidth(ColumnOf(number(0))));
  case mbROWHEIGHT: return IntToText(RowHeight(RowOf(number(0))));
  case mbCOLALIGN: return IntToText(Alignment(ColumnOf(number(0))));
  // Reverse of ColumnOf: library column 1 reads as 1 with a fixed column and as 2 without one.
  case mbCOL: return IntToText(col_ + 1 - FixedCols());
  case mbROW: return IntToText(row_ + 1 - FixedRows());
  case mbINSERTROW: InsertRow(RowOf(number(0)), true); return AnsiString();
  case mbDELETEROW: DeleteRow(RowOf(number(0)), true); return AnsiString();
  case mbCLEARROW: ClearRow(RowOf(number(0))); return AnsiString();
  case mbMOVEROW: {
    // Both row numbers are checked before anything moves, the source first, so a bad one leaves
    // the grid unchanged.
    const int32_t from = RowOf(number(0)), to = RowOf(number(1));
    MoveRow(from, to);
    return AnsiString();
  }
  case mbSWAPROWS: {
    const int32_t a = RowOf(number(0)), b = RowOf(number(1));
    SwapRows(a, b);
    return AnsiString();
  }
  case mbEMPTYROW: return AnsiString(EmptyRow(RowOf(number(0))) ? "1" : "0");
  case mbROWPACK: return RowPack(RowOf(number(0)), Separator(arg(1)));
  case mbPACK: return Pack(Separator(arg(0)));
  default:
    RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                      ") not supported by this control");
  }
}

void TGridRows::SetMember(int32_t code, std::span<const TVar> arguments, const AnsiString& value) {
  auto arg = [&](size_t i) -> const TVar* {
    return i < arguments.size() ? &arguments[i] : nullptr;
  };
  auto number = [&](size_t i) { return arg(i) ? arg(i)->GetInt() : 0; };
  switch (code) {
  case mbCELL: {
    // Separate initialisers fix the order of the checks: a bad column is reported before a bad
    // row, which function arguments would not guarantee.
    const int32_t col = ColumnOf(number(0)), row = RowOf(number(1));
    SetCell(col, row, value);
    return;
  }
  case mbCOLWIDTH: SetColWidth(ColumnOf(number(0)), TextToInt(value.view())); return;
  case mbROWHEIGHT: SetRowHeight(RowOf(number(0)), TextToInt(value.view())); return;
  case mbCOLALIGN: {
    const int32_t col = ColumnOf(number(0));
    const int32_t alignment = TextToInt(value.view());
    // The bounds are those of TGridAlignment, gaLeft 0 to gaCentre 2, and are tested before the
    // value is narrowed to a byte, where 256 would turn into 0.
    if (alignment < 0 || alignment > 2)
      RaiseRuntimeError("Invalid alignment value for the Grid Cell");
    alignments_[static_cast<size_t>(col)] = static_cast<uint8_t>(alignment);
    Changed();
    return;
  }
  // Goes through SelectCell, so the handler is asked and an empty row left behind by ROW may be
  // deleted. A refusal raises no error; the current cell simply stays.
  case mbCOL: SelectCell(ColumnOf(TextToInt(value.view())), row_); return;
  case mbROW: SelectCell(col_, RowOf(TextToInt(value.view()))); return;
  case mbROWPACK: RowUnpack(RowOf(number(0)), Separator(arg(1)), value.view()); return;
  case mbPACK: Unpack(Separator(arg(0)), value.view()); return;
  default:
    RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                      ") not supported by this control");
  }
}

} // namespace torvan
