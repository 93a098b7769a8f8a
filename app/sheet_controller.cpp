/*
 * Keeps the sheet's current row, marks and Ctrl-anchor in step with the problems list, and runs
 * the pop-up's commands. Input from the window changes this state, and the view is then told to
 * reset, repaint or follow the current row. Changes made to the lists elsewhere arrive through
 * ListChanged, which repairs the row numbers before the view reads them. Commands go through Run,
 * which asks CommandEnabled first and then calls either a callback the window provided or a method
 * here. Row numbers are 1-based, with 0 for none.
 */
#include "app/sheet_controller.h"

#include <QtCore/qnamespace.h>
#include <algorithm>

#include "runtime/number_notation.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// A key of 0 marks an item without a shortcut.
constexpr TSheetMenuItem kMenu[] = {
    {scEditCalculation, "EditCalculation1", "Edit Calculation",
     "Edit Expression, Calculation, Function or Problem", Qt::Key_F2},
    {scEditOptions, "Options1", "Edit Options", "", 0},
    {scSetDefaultOptions, "Setdefaults1", "Set default Options", "", 0},
    {scCopyName, "Copy1", "Copy name", "", 0},
    {scCopyResult, "CopyResult1", "Copy Result", "", 0},
    {scResetCalculations, "ResetProblem1", "Reset Calculation(s)", "", 0},
    {scCopyProblem, "CopyProblem1", "Copy Problem", "", 0},
    {scPrintProblem, "PrintProblem1", "Print Problem", "", 0},
    {scDebug, "Debug1", "Debug", "", Qt::Key_F8},
};

constexpr int kCopyProblemMode = 3;

} // namespace

std::span<const TSheetMenuItem> SheetMenu() {
  return kMenu;
}

// The listener captures this, so the controller must stay at one address until the destructor
// withdraws it. The first clamp lifts current_ from 0 to 1 when there are rows.
TSheetController::TSheetController(TWorkspace& workspace) : w_(workspace) {
  listener_ = w_.Problems.Notices.Listen([this](TCalcList& list) { ListChanged(list); });
  ClampCurrent();
  LoadHeaderWidths();
}

// The workspace must still exist here, or there is no notice list left to withdraw from.
TSheetController::~TSheetController() {
  w_.Problems.Notices.Forget(listener_);
}

// The view is not owned. Null detaches it, and each call to the view tests for that, so the
// controller also works without a window.
void TSheetController::SetView(ISheetView* view) {
  view_ = view;
}

// ---- rows ---------------------------------------------------------------------------------

TCalculations* TSheetController::Rows() const {
  // Hiding the rows works through this one null: RowCount gives 0, Row gives null, and marks,
  // drops and commands all stop.
  return shown_ ? w_.Problems.CurrentCalculations() : nullptr;
}

int32_t TSheetController::RowCount() const {
  const TCalculations* rows = Rows();
  return rows ? rows->Count() : 0;
}

TCalculation* TSheetController::Row(int32_t r) const {
  const TCalculations* rows = Rows();
  return rows && r >= 1 && r <= rows->Count() ? rows->Items(r) : nullptr;
}

void TSheetController::ClampCurrent() {
  // Hidden rows keep their current row for when they show again.
  if (!shown_) return;
  const int32_t n = RowCount();
  // With 5 rows and the last one current, deleting it leaves n = 4 and current_ becomes 4. No rows
  // is a case of its own because std::clamp is undefined when its upper bound is below the lower
  // one.
  current_ = n == 0 ? 0 : std::clamp(current_, 1, n);
  if (anchor_ > n) anchor_ = 0;
}

void TSheetController::ShowRows(bool show) {
  // Set before ClampCurrent, which does nothing while the rows are hidden. If row 4 was current
  // and only 3 rows remain when they show again, row 3 becomes current.
  shown_ = show;
  anchor_ = 0;
  ClampCurrent();
  if (view_) view_->RowsReset();
}

// One listener hears both the problems list and the lists of rows, so the address of the list
// tells which of them changed.
void TSheetController::ListChanged(TCalcList& list) {
  if (&list == &w_.Problems) {
    // Another problem may be current now: its first row is.
    anchor_ = 0;
    current_ = 1;
    ClampCurrent();
    if (view_) view_->RowsReset();
    return;
  }
  // Rows of a problem that is not current do not matter here. While the sheet is hidden Rows() is
  // null, so no row list matches and the clamp waits for ShowRows.
  if (&list != Rows()) return;
  // Rows came, went or moved: the anchor may name another row now, and
  // after a deletion the current row may lie past the end.
  anchor_ = 0;
  ClampCurrent();
  if (view_) view_->RowsReset();
}

int32_t TSheetController::CurrentRow() const {
  return shown_ ? current_ : 0;
}

void TSheetController::SetCurrentRow(int32_t row) {
  if (!shown_) return;
  const int32_t before = current_;
  current_ = row;
  ClampCurrent();
  // Compared after clamping: asking for row 9 of 4 while row 4 is current tells the view nothing.
  if (current_ != before && view_) view_->CurrentRowChanged();
}

void TSheetController::Refresh() {
  if (view_) view_->Repaint();
}

// ---- mouse and keys -------------------------------------------------------------------------

void TSheetController::ClearMarks() {
  TCalculations* rows = Rows();
  // With nothing marked, a plain click or key press costs neither a loop nor a repaint.
  if (!rows || rows->SelectedCount == 0) return;
  for (int32_t i = 1; i <= rows->Count(); ++i)
    rows->Items(i)->SetSelected(false);
  Refresh();
}

// A plain click drops the marks and the anchor, even below the last row. A Ctrl-click toggles its
// row and makes it the anchor, and below the last row it changes nothing.
void TSheetController::MouseDown(int32_t row, bool ctrl) {
  TCalculations* rows = Rows();
  if (!rows || rows->Count() == 0) return;
  if (row >= 1 && row <= rows->Count()) SetCurrentRow(row);
  if (ctrl) {
    if (row < 1 || row > rows->Count()) return;
    anchor_ = row;
    TCalculation* r = rows->Items(row);
    r->SetSelected(!r->Selected);
    Refresh();
    return;
  }
  anchor_ = 0;
  ClearMarks();
}

// The range from the anchor replaces all marks instead of adding to them: with anchor 3, dragging
// to 6 marks 3 to 6, and going back to 4 leaves 3 and 4.
void TSheetController::MouseMove(int32_t row, bool ctrl, bool leftHeld) {
  TCalculations* rows = Rows();
  if (!rows || !ctrl || !leftHeld || anchor_ == 0) return;
  const int32_t n = rows->Count();
  // Movement within the anchor's own row is ignored, so a Ctrl-click that has just unmarked the
  // row is not undone by a small slip of the mouse.
  if (row < 1 || row > n || row == anchor_) return;
  const int32_t first = std::clamp(std::min(anchor_, row), 1, n);
  const int32_t last = std::clamp(std::max(anchor_, row), 1, n);
  for (int32_t i = 1; i <= n; ++i)
    rows->Items(i)->SetSelected(i >= first && i <= last);
  SetCurrentRow(row);
  Refresh();
}

// Keys with Ctrl leave the marks alone, since Ctrl is held while marking. Delete keeps them too,
// because DeleteRows works on them; other keys clear them and are passed on.
bool TSheetController::KeyDown(bool isDelete, bool ctrl) {
  if (ctrl) return false;
  if (!isDelete) {
    ClearMarks();
    return false;
  }
  if (RowCount() == 0 || IsLocked() || !DeleteRows) return false;
  DeleteRows();
  return true;
}

void TSheetController::DoubleClick() {
  Run(scEditCalculation);
}

// ---- drops --------------------------------------------------------------------------------------

bool TSheetController::AcceptsDrop(TDragSource source) const {
  // A sheet drag moves the current row, so there must be one. An expression can also be dropped on
  // a problem without rows.
  if (IsLocked() || !Rows()) return false;
  switch (source) {
  case TDragSource::Sheet: return current_ >= 1;
  case TDragSource::Expression: return static_cast<bool>(NewCalculation);
  case TDragSource::None: break;
  }
  return false;
}

int32_t TSheetController::DropTarget(int32_t row) const {
  const int32_t n = RowCount();
  return row >= 1 && row <= n ? row : n;
}

bool TSheetController::Drop(TDragSource source, int32_t row, int32_t expressionIndex) {
  if (!AcceptsDrop(source)) return false;
  TCalculations* rows = Rows();
  const int32_t n = rows->Count();
  if (source == TDragSource::Sheet) {
    const int32_t to = DropTarget(row);
    // The move raises a change notice that keeps the old row number, so the current row is set
    // afterwards to follow the moved row. With 4 rows and row 2 current, a drop below the last row
    // moves 2 to 4 and makes 4 current.
    rows->Move(current_, to);
    SetCurrentRow(to);
    Refresh();
    return true;
  }
  // The default index 0 is refused here.
  if (expressionIndex < 1 || expressionIndex > w_.Expressions.Count()) return false;
  // Below the last row the new row goes after it, not before it.
  const int32_t position = row >= 1 && row <= n ? row : n + 1;
  // With 4 rows, a drop on row 2 asks for position 2 and one below the rows for 5.
  NewCalculation(position, NamingOptions().FastCreate != 0, expressionIndex);
  return true;
}

// ---- the pop-up
// ------------------------------------------------------------------------------------

bool TSheetController::CommandEnabled(TSheetCommand command) const {
  if (IsLocked()) return false;
  // An empty problem still prints: a page with its header.
  if (command == scPrintProblem) return Rows() && static_cast<bool>(PrintProblem);
  if (RowCount() == 0) return false;
  switch (command) {
  case scEditCalculation: return static_cast<bool>(EditCalculation);
  case scEditOptions: return static_cast<bool>(EditOptions);
  case scSetDefaultOptions:
  // These two need no callback, as the controller carries them out itself.
  case scResetCalculations: return true;
  case scCopyName:
  case scCopyResult: return static_cast<bool>(SetClipboardText);
  case scCopyProblem: return static_cast<bool>(ShowProblemDialog);
  case scPrintProblem: return static_cast<bool>(PrintProblem);
  case scDebug: return static_cast<bool>(Debug);
  }
  return false;
}

// Goes in list order and visits a marked current row once. The function must not add or remove
// rows, as the loop counts through the live list.
template <typename Fn> void TSheetController::ForMarkedAndCurrent(Fn&& fn) {
  TCalculations* rows = Rows();
  for (int32_t i = 1; rows && i <= rows->Count(); ++i)
    if (rows->Items(i)->Selected || i == current_) fn(*rows->Items(i));
}

bool TSheetController::Run(TSheetCommand command) {
  // This test is what lets the callbacks below be called without checking them for being empty.
  if (!CommandEnabled(command)) return false;
  TCalculation* row = Row(current_);
  switch (command) {
  case scEditCalculation: EditCalculation(); break;
  case scEditOptions:
    // The dialog may replace the row, so the pointer must not be used after this call.
    if (row) EditOptions(row);
    Refresh();
    break;
  case scSetDefaultOptions: SetDefaultOptions(); break;
  case scCopyName:
    if (row) SetClipboardText(QuoteNameIfNeeded(row->Name.view()).str());
    break;
  case scCopyResult:
    // The stored text, not the grid's display form; a failed row's
    // stored text is a result from before the failure.
    if (row) SetClipboardText(row->Failed ? std::string("Error") : row->ResultText.str());
    break;
  case scResetCalculations: ResetCalculations(); break;
  case scCopyProblem: ShowProblemDialog(kCopyProblemMode); break;
  case scPrintProblem: PrintProblem(); break;
  case scDebug: Debug(); break;
  }
  return true;
}

void TSheetController::SetDefaultOptions() {
  // The whole format is replaced, including the column colours and font styles the sheet is
  // painted with.
  ForMarkedAndCurrent([](TCalculation& row) { row.Format = DefaultCalcFormat(); });
  Refresh();
}

void TSheetController::ResetCalculations() {
  // Asked once for all the rows; a No leaves every one of them as it was.
  if (!ConfirmYesNo("Reset calculation(s) parameters to default values?")) return;
  ForMarkedAndCurrent([](TCalculation& row) {
    // A row whose expression is gone has no defaults to go back to.
    TExpression* expression = row.GetExpression();
    if (!expression) return;
    for (int32_t i = 1; i <= row.ParamTokens->Count(); ++i) {
      TToken& parameter = row.ParamTokens->Item(i);
      // Matched by name, not position, so parameters in a different order still find their
      // defaults. One the expression does not have (index 0) keeps its text.
      const int32_t j = expression->ParamTokens->IndexOf(parameter.Name.view());
      if (j == 0) continue;
      row.SetParamText(i, expression->ParamTokens->Item(j).Value.GetString().view());
      TVar& value = row.ParamTokens->Item(i).Operand;
      value.Clear();
      value = TVar();
    }
    // The result belonged to the old parameters. Were Failed left set, Copy Result would go on
    // giving "Error".
    row.ResultText = AnsiString();
    row.ErrorText = AnsiString();
    row.Failed = false;
  });
  Refresh();
}

// ---- the header
// -----------------------------------------------------------------------------------

void TSheetController::LoadHeaderWidths() {
  const int32_t n = w_.Problems.Count();
  // Without a problem the widths stay as they are, at first 80, 120 and 200.
  if (n == 0) return;
  const TCalculations& rows = w_.Problems.Items(n)->Rows;
  // The count comes from the source array, here and in StoreHeaderWidths, so both arrays must have
  // the same length.
  std::copy(std::begin(rows.HeaderWidths), std::end(rows.HeaderWidths), HeaderWidths);
}

void TSheetController::StoreHeaderWidths() {
  for (int32_t i = 1; i <= w_.Problems.Count(); ++i) {
    TCalculations& rows = w_.Problems.Items(i)->Rows;
    std::copy(std::begin(HeaderWidths), std::end(HeaderWidths), rows.HeaderWidths);
  }
}

} // namespace torvan
