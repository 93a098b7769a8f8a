// The calculation sheet without a window: which row is current, the marks
// (kept in each row's Selected), the anchor of a Ctrl-selection, drops of
// rows and of expressions, and the commands of the sheet's pop-up menu.
// It never holds on to a problem's rows: every step asks the problems
// list for the current ones, and every change of the lists reaches it
// through their change notice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace torvan {

class TCalcList;
class TCalculation;
class TCalculations;
class TWorkspace;

// The pop-up menu's commands, in menu order.
enum TSheetCommand : uint8_t {
  scEditCalculation,
  scEditOptions,
  scSetDefaultOptions,
  scCopyName,
  scCopyResult,
  scResetCalculations,
  scCopyProblem,
  scPrintProblem,
  scDebug,
};

struct TSheetMenuItem {
  TSheetCommand Command;
  const char* Name;
  const char* Caption;
  const char* Hint;
  int Key; // shown in the menu only: the main window owns the key
};

std::span<const TSheetMenuItem> SheetMenu();

// What the sheet's window does when the controller asks.
class ISheetView {
 public:
  virtual ~ISheetView() = default;
  // Rows came, went or moved: everything is read again.
  virtual void RowsReset() = 0;
  // Marks, styles or results changed.
  virtual void Repaint() = 0;
  // The current row changed by the controller's doing.
  virtual void CurrentRowChanged() = 0;
};

enum class TDragSource : uint8_t { None, Sheet, Expression };

class TSheetController {
 public:
  explicit TSheetController(TWorkspace& workspace);
  ~TSheetController();
  TSheetController(const TSheetController&) = delete;
  TSheetController& operator=(const TSheetController&) = delete;

  TWorkspace& Workspace() const { return w_; }
  void SetView(ISheetView* view);

  // ---- what the window provides ---------------------------------------------------
  // A run or a debug run holds the workspace: no drop, no command.
  std::function<bool()> Locked;
  std::function<void(const std::string& text)> SetClipboardText;
  // The main window's edit of the marked rows and the current one.
  std::function<void()> EditCalculation;
  // The calculation-options dialog; returns the row that stands afterwards.
  std::function<TCalculation*(TCalculation* row)> EditOptions;
  std::function<void(int mode)> ShowProblemDialog;
  std::function<void()> PrintProblem;
  // The main window's debug run of the current row.
  std::function<void()> Debug;
  // The main window's deletion of the marked rows and the current one.
  std::function<void()> DeleteRows;
  // The new-calculation dialog (or, quick, the row at once) for the
  // expression of that index, placed before `position` (beyond the last
  // row: appended).
  std::function<void(int32_t position, bool quick, int32_t expressionIndex)> NewCalculation;

  // ---- rows -----------------------------------------------------------------------------
  // The current problem's rows; null while the sheet shows none.
  TCalculations* Rows() const;
  int32_t RowCount() const;
  // Row r (1-based) or null.
  TCalculation* Row(int32_t r) const;
  // The main window lets go of the rows (false) or shows them again.
  void ShowRows(bool show);
  // 1-based; 0 when there is no row or the sheet shows none.
  int32_t CurrentRow() const;
  // Clamped to the rows there are.
  void SetCurrentRow(int32_t row);
  // The row a Ctrl-selection extends from; 0 when there is none.
  int32_t Anchor() const { return anchor_; }
  // Whatever changed in the rows that the window cannot see (marks,
  // styles, results): repaint.
  void Refresh();

  // ---- mouse and keys (rows 1-based; 0: no row there) -----------------------
  void MouseDown(int32_t row, bool ctrl);
  void MouseMove(int32_t row, bool ctrl, bool leftHeld);
  // True when the key was the sheet's (Delete).
  bool KeyDown(bool isDelete, bool ctrl);
  void DoubleClick();
  void ClearMarks();

  // ---- drops ------------------------------------------------------------------------------
  bool AcceptsDrop(TDragSource source) const;
  // The list position a drop over `row` aims at: that row, or below the
  // last row the row count.
  int32_t DropTarget(int32_t row) const;
  // `expressionIndex`: the dragged expression's index (1-based).
  bool Drop(TDragSource source, int32_t row, int32_t expressionIndex = 0);

  // ---- the pop-up ---------------------------------------------------------------------------
  bool CommandEnabled(TSheetCommand command) const;
  // Runs the command when it is enabled; true when it ran.
  bool Run(TSheetCommand command);

  // ---- the header ---------------------------------------------------------------------------
  // The widths of the sheet's three header sections.
  int32_t HeaderWidths[3] = {80, 120, 200};
  // From the last problem of the list (the last one a data file loaded).
  void LoadHeaderWidths();
  // Into every problem, before the workspace is written.
  void StoreHeaderWidths();

 private:
  void ListChanged(TCalcList& list);
  void ClampCurrent();
  bool IsLocked() const { return Locked && Locked(); }
  // The rows the commands work on: every marked one and the current one.
  template <typename Fn> void ForMarkedAndCurrent(Fn&& fn);
  void SetDefaultOptions();
  void ResetCalculations();

  TWorkspace& w_;
  ISheetView* view_ = nullptr;
  int32_t listener_ = 0;
  bool shown_ = true;
  int32_t current_ = 0;
  int32_t anchor_ = 0;
};

} // namespace torvan
