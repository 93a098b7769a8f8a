// A values window without the window: the calculation it shows and its
// link to it, the value rows being edited, the display mode, the name
// panel, storing and recalculating, stepping through the calculation's own
// list, the in-place evaluation, drops, and the rules of closing, among
// them the one by which the last window stands in for the hidden main
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/values_model.h"
#include "workspace/values_link.h"

namespace torvan {

class TCalculation;
class TCalculations;
class TWorkspace;

// A window's place, as a calculation keeps it in its format words.
struct TValuesGeometry {
  int32_t Top = 0, Left = 0, Width = 0, Height = 0, HeaderWidth = 0;
};
TValuesGeometry StoredGeometry(const TCalculation& calculation);
void StoreGeometry(TCalculation& calculation, const TValuesGeometry& geometry);

// What the window shows when the controller asks.
class IValuesView {
 public:
  virtual ~IValuesView() = default;
  // The rows were read again: every cell is shown anew.
  virtual void ShowRows() = 0;
  // One row's value changed (1-based).
  virtual void ShowValue(int32_t row) = 0;
  virtual void ShowCaption(const std::string& caption, const std::string& result) = 0;
  virtual void ShowNamePanel(const std::string& text, const std::string& hint) = 0;
  virtual void ShowNavButtons(bool prev, bool next) = 0;
  // The pressed mode button; the buttons show only for numeric results.
  virtual void ShowMode(int16_t mode, bool buttonsVisible) = 0;
  virtual void ShowOutputPage(bool show) = 0;
  // Opens row's editor with the caret at `position` and nothing selected.
  virtual void EditAt(int32_t row, int32_t position) = 0;
  virtual void SetMemoText(const std::string& text) = 0;
  virtual std::string MemoText() const = 0;
  virtual void MemoAppend(const std::string& text, bool newLine) = 0;
  virtual void MemoClear() = 0;
  virtual TValuesGeometry Geometry() const = 0;
  virtual void ApplyGeometry(const TValuesGeometry& geometry) = 0;
  // The window closes now; it ends in TValuesController::Closing.
  virtual void CloseView() = 0;
};

// What every values window shares: the main window and the count of open
// windows.
struct TValuesEnvironment {
  std::function<bool()> MainWindowVisible;
  std::function<void(bool visible)> SetMainWindowVisible;
  // Closes the main window, which saves and ends the program; false when
  // it refuses.
  std::function<bool()> CloseMainWindow;
  // The calculation-options dialog (empty: there is none); the row that
  // stands afterwards.
  std::function<TCalculation*(TCalculation* row)> CalculationOptions;
  int32_t OpenWindows = 0;
};

class TValuesController final : public IValuesWindow {
 public:
  TValuesController(TWorkspace& workspace, TValuesEnvironment& environment, IValuesView& view);
  ~TValuesController() override;
  TValuesController(const TValuesController&) = delete;
  TValuesController& operator=(const TValuesController&) = delete;

  // Links the window to `row` (which has none), applies the row's output
  // page, memo and stored place, and loads it.
  void Open(TCalculation& row);
  // The calculation's rows, mode, caption, name panel and nav buttons.
  void Load();
  TCalculation* Calculation() const noexcept { return calc_; }
  bool IsOpen() const noexcept { return open_; }

  // The rows being edited (0-based here; 1-based in the view's calls).
  const std::vector<TValueRow>& Rows() const noexcept { return rows_; }
  void SetValue(int32_t row, std::string_view text);
  int16_t Mode() const noexcept { return mode_; }
  const std::string& Operator() const noexcept { return operator_; }
  void SetOperator(std::string_view op) { operator_ = std::string(op); }
  const TNamePanel& NamePanel() const noexcept { return panel_; }

  // Stores the rows and the mode; with `run` calculates the row and every
  // row after it.
  void Recalculate(bool run);
  void Exec() { Recalculate(true); }
  // Stores without a run and closes.
  void Save();
  // Closes without storing.
  void Exit();
  // Stores, then shows the next (or previous) row of the calculation's
  // own list; false when there is none.
  bool Step(bool forward);
  // A row of the same expression right after this one, made without the
  // dialog, then shown; false (nothing moves) when none was made.
  bool NewCalculation();
  // Asks "Clear values?"; yes puts the declared defaults into the rows.
  bool Reset();
  // The pressed mode button: shown, not stored.
  void SetMode(int16_t mode);
  // Asks, then replaces row's value (1-based) by the value it evaluates
  // to; false when refused or failed.
  bool EvaluateInPlace(int32_t row);
  // A calculation named `name` dropped on row (1-based; beyond the last:
  // the last) with the current operator; false without rows.
  bool Drop(int32_t row, std::string_view name);
  // The calculation-options dialog for the row; false when there is none.
  bool Options();
  void ToggleMainWindow();
  // Where a close ends, whoever began it: the place goes into the row, the
  // link is cleared, and the last window of a hidden main window either
  // ends the program remembering this row or shows the main window.
  void Closing();

  // IValuesWindow
  void UpdateCaption() override;
  void RenameInValues(std::string_view oldName, std::string_view newName) override;
  void ShowParamError(std::string_view message, int32_t parameter, int32_t position) override;
  void CloseWindow() override;
  void CalculationGone() override;
  void CalculationReplaced(TCalculation& replacement) override;
  AnsiString MemoText() override;
  void MemoAppend(const TOutputPiece& piece) override;
  void MemoClear() override;

 private:
  void Link(TCalculation& row);
  void Unlink();
  void ShowNamePanel();
  void UpdateNavButtons();
  void StoreRows();
  TCalculations* List() const;

  TWorkspace& w_;
  TValuesEnvironment& env_;
  IValuesView& view_;
  TCalculation* calc_ = nullptr;
  std::vector<TValueRow> rows_;
  int16_t mode_ = 0;
  std::string operator_;
  TNamePanel panel_;
  bool open_ = false;
  // The close was the workspace's doing, not the user's.
  bool closedByWorkspace_ = false;
  // Cleared when the controller goes: a run that processes events may
  // close the window under a recalculation.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace torvan
