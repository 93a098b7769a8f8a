/*
 * Drives one values window through IValuesView from the calculation row linked to it. Load copies
 * the row's values into rows_ and its mode into mode_; edits change these copies until StoreRows,
 * called by Recalculate, writes them back. calc_ and the row's ResultWindow form a two-way link
 * that Link sets and Unlink clears. A run, an evaluation or a dialog may close the window or
 * change its row, so the methods that start one look at calc_ or at their own copy of alive_
 * before going on. Closing takes the window out of the shared count and decides what becomes of a
 * hidden main window.
 */
#include "app/values_controller.h"

#include <algorithm>
#include <limits>

#include "app/new_calculation.h"
#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "runtime/host.h"
#include "workspace/calc_sheet.h"
#include "workspace/calculations.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// Limits a value to 16 bits instead of letting it wrap: 40000 becomes 32767, where a plain cast
// would give -25536.
int16_t Word(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// The busy cursor for the time of a recalculation.
class TBusyCursor {
 public:
  TBusyCursor() {
    if (HostHooks().EntryPoints.BeginBusy) HostHooks().EntryPoints.BeginBusy();
  }
  // Runs on early returns and exceptions too, so the busy state ends however Recalculate is left.
  ~TBusyCursor() {
    if (HostHooks().EntryPoints.EndBusy) HostHooks().EntryPoints.EndBusy();
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

TValuesGeometry StoredGeometry(const TCalculation& calculation) {
  const int16_t* w = calculation.Format.Words;
  // The word order is top, left, width, height, header width; StoreGeometry must write the same
  // order.
  return {w[0], w[1], w[2], w[3], w[4]};
}

void StoreGeometry(TCalculation& calculation, const TValuesGeometry& g) {
  int16_t* w = calculation.Format.Words;
  w[0] = Word(g.Top);
  w[1] = Word(g.Left);
  w[2] = Word(g.Width);
  w[3] = Word(g.Height);
  w[4] = Word(g.HeaderWidth);
}

TValuesController::TValuesController(TWorkspace& workspace, TValuesEnvironment& environment,
                                     IValuesView& view)
    : w_(workspace), env_(environment), view_(view) {}

// alive_ is cleared first. A method still on the stack holds its own shared copy of the flag and
// can read it after the members are gone.
TValuesController::~TValuesController() {
  *alive_ = false;
  Unlink();
  // Closing lowers the count and clears open_, so this counts only for a controller destroyed
  // without it.
  if (open_) --env_.OpenWindows;
}

TCalculations* TValuesController::List() const {
  return calc_ ? calc_->Rows() : nullptr;
}

void TValuesController::Link(TCalculation& row) {
  calc_ = &row;
  row.ResultWindow = this;
}

void TValuesController::Unlink() {
  // The row may already point to another window, and that link must stay.
  if (calc_ && calc_->ResultWindow == this) calc_->ResultWindow = nullptr;
  calc_ = nullptr;
}

void TValuesController::Open(TCalculation& row) {
  Link(row);
  view_.ShowOutputPage(row.Format.OutputToMemo != 0);
  view_.SetMemoText(row.OutputText.str());
  const TValuesGeometry g = StoredGeometry(row);
  // A width of 0 or less means that no place was stored, and the window keeps its own.
  if (g.Width > 0) view_.ApplyGeometry(g);
  // Counted once, even when an open window is given another row.
  if (!open_) ++env_.OpenWindows;
  open_ = true;
  Load();
}

// Needs a linked row; both callers check calc_ first. The index is 1-based: row 1 of 3 turns Prev
// off and Next on. Without a list the count is 0, so Next is off.
void TValuesController::UpdateNavButtons() {
  TCalculations* list = List();
  const int32_t index = calc_->GetIndex();
  const int32_t count = list ? list->Count() : 0;
  view_.ShowNavButtons(CanGoPrev(index), CanGoNext(index, count));
}

// Replaces rows_ completely, so edits not yet stored are lost; Step stores them before it loads
// the next row. mode_ has to be set before UpdateCaption, which formats the result in it.
void TValuesController::Load() {
  if (!calc_) return;
  UpdateNavButtons();
  rows_ = ValueRowsOf(*calc_);
  mode_ = calc_->DisplayMode;
  const TExpression* expression = calc_->GetExpression();
  view_.ShowMode(mode_, expression && expression->Numeric);
  UpdateCaption();
  ShowNamePanel();
  view_.ShowRows();
}

void TValuesController::ShowNamePanel() {
  if (!calc_) return;
  const TExpression* expression = calc_->GetExpression();
  panel_ = NamePanelOf(calc_->ExpressionName.view(), expression ? expression->Text.view() : "",
                       calc_->Format.Description != 0, calc_->Description.view());
  view_.ShowNamePanel(panel_.Text, panel_.ShowHint ? panel_.Hint : std::string());
}

void TValuesController::UpdateCaption() {
  if (!calc_) return;
  // The result shows in the window's mode; the row's own mode changes only
  // when the window stores.
  const int16_t stored = calc_->DisplayMode;
  // The window's mode is lent to the row for the formatting and taken back on both ways out, so an
  // exception cannot leave it stored.
  calc_->DisplayMode = mode_;
  std::string result;
  try {
    result = calc_->GetResultText().str();
  } catch (...) {
    calc_->DisplayMode = stored;
    throw;
  }
  calc_->DisplayMode = stored;
  view_.ShowCaption(calc_->Name.str() + "=" + result, result);
  // Rows may have come or gone around this one.
  UpdateNavButtons();
}

// Takes a 1-based row and ignores one out of range. The calculation itself does not change before
// StoreRows.
void TValuesController::SetValue(int32_t row, std::string_view text) {
  if (row < 1 || row > static_cast<int32_t>(rows_.size())) return;
  rows_[static_cast<size_t>(row - 1)].Value = std::string(text);
}

// Needs a linked row. The smaller of the two counts is used, as the parameters may have changed in
// number since Load.
void TValuesController::StoreRows() {
  calc_->DisplayMode = mode_;
  const int32_t n =
      std::min<int32_t>(static_cast<int32_t>(rows_.size()), calc_->ParamTokens->Count());
  // Texts that did not change are not written again. A parameter with empty text was loaded as
  // "0", so it differs here and is stored as "0".
  for (int32_t i = 1; i <= n; ++i)
    if (calc_->ParamText(i).view() != rows_[static_cast<size_t>(i - 1)].Value)
      calc_->SetParamText(i, rows_[static_cast<size_t>(i - 1)].Value);
}

void TValuesController::Recalculate(bool run) {
  if (!calc_) return;
  TBusyCursor busy;
  StoreRows();
  // This copy keeps the flag readable even if the controller is destroyed during the run.
  const std::shared_ptr<bool> alive = alive_;
  if (run) {
    TCalculation* row = calc_;
    // The index is taken before the run, which may change the list.
    const int32_t index = row->GetIndex();
    row->Calculate(index);
    // A run may close this window or free its row.
    if (!*alive || calc_ != row) return;
    // The row itself has just been calculated, so the list goes on behind it: index 3 continues
    // with row 4.
    if (TCalculations* list = List(); list && index > 0) list->RecalculateFrom(index + 1);
    if (!*alive || calc_ != row) return;
  }
  // After a failure the panel is left alone, since ShowParamError writes its message into the same
  // panel.
  if (!calc_->Failed) ShowNamePanel();
  if (TCalculations* list = List())
    list->Changed();
  else
    UpdateCaption();
}

void TValuesController::Save() {
  Recalculate(false);
  if (open_) view_.CloseView();
}

void TValuesController::Exit() {
  if (open_) view_.CloseView();
}

bool TValuesController::Step(bool forward) {
  if (!calc_) return false;
  TCalculations* list = List();
  const int32_t index = calc_->GetIndex();
  const int32_t count = list ? list->Count() : 0;
  // Tested before storing, so a step with nowhere to go leaves the row untouched.
  if (forward ? !CanGoNext(index, count) : !CanGoPrev(index)) return false;
  Recalculate(false);
  // Storing notifies the list, and the row may be unlinked by then.
  if (!calc_) return false;
  TCalculation* next = list->Items(forward ? index + 1 : index - 1);
  Unlink();
  // A row holds one window, so another one showing it is closed first. While this window is open
  // it still counts, and the other's Closing therefore leaves the main window alone.
  if (IValuesWindow* other = next->ResultWindow) other->CloseWindow();
  Link(*next);
  Load();
  view_.ShowOutputPage(next->Format.OutputToMemo != 0);
  view_.SetMemoText(next->OutputText.str());
  return true;
}

bool TValuesController::NewCalculation() {
  if (!calc_) return false;
  TCalculations* list = List();
  TExpression* expression = calc_->GetExpression();
  if (!list || !expression) return false;
  const std::string generated = GenerateCalculationName(list, expression->Name.view());
  if (generated.empty()) return false;
  const TNamingOptions& naming = NamingOptions();
  std::string name = generated;
  // The prefix is added once: with the prefix "c_", "Sum1" becomes "c_Sum1" and "c_Sum1" stays.
  if (naming.UsePrefix && !name.starts_with(naming.Prefix.view()))
    name = naming.Prefix.str() + name;
  const int32_t index = calc_->GetIndex();
  // The new row goes directly behind the current one, which is where Step(true) lands after
  // storing the current edits.
  if (!list->Add(new TCalculation(name, expression), index + 1)) return false;
  return Step(true);
}

// Changes the edited rows alone; the calculation keeps its values until they are stored.
bool TValuesController::Reset() {
  if (!calc_ || !ConfirmYesNo("Clear values?")) return false;
  const std::vector<std::string> defaults = DefaultValuesOf(*calc_);
  for (size_t i = 0; i < rows_.size() && i < defaults.size(); ++i)
    rows_[i].Value = defaults[i];
  view_.ShowRows();
  return true;
}

void TValuesController::SetMode(int16_t mode) {
  mode_ = mode;
  UpdateCaption();
}

bool TValuesController::EvaluateInPlace(int32_t row) {
  if (!calc_ || row < 1 || row > static_cast<int32_t>(rows_.size())) return false;
  if (!ConfirmYesNo("Calculate parameter expression and replace it with result?")) return false;
  // An earlier error message may still stand in the panel, so the regular text is put back from
  // panel_.
  view_.ShowNamePanel(panel_.Text, panel_.ShowHint ? panel_.Hint : std::string());
  TCalculations* list = List();
  TRunOutcome outcome;
  {
    // Only the rows before this one may be named.
    TSheetScope scope(list);
    TCurrentRowScope marker(w_.Problems, list);
    marker.Set(calc_->GetIndex());
    const std::shared_ptr<bool> alive = alive_;
    // Evaluates a copy, because rows_ may change while the evaluation runs.
    const std::string source = rows_[static_cast<size_t>(row - 1)].Value;
    outcome = EvaluateExpressionText(source, GetCalculationValue, 0, &CalculationValueNames());
    // No member may be touched once the controller is gone.
    if (!*alive) return false;
  }
  // The rows may have become fewer during the evaluation, so the upper bound is checked again.
  if (row > static_cast<int32_t>(rows_.size())) return false;
  if (outcome.Failed()) {
    ShowParamError(outcome.Text.view(), row,
                   outcome.ErrorPosition >= 0 ? outcome.ErrorPosition : -1);
    return false;
  }
  rows_[static_cast<size_t>(row - 1)].Value = InPlaceValue(outcome.Text.view());
  view_.ShowValue(row);
  return true;
}

bool TValuesController::Drop(int32_t row, std::string_view name) {
  // Without parameter rows there is no value to change.
  if (rows_.empty() || name.empty()) return false;
  // Any row out of range means the last one: with 3 rows, both 0 and 7 become 3.
  if (row < 1 || row > static_cast<int32_t>(rows_.size())) row = static_cast<int32_t>(rows_.size());
  TValueRow& target = rows_[static_cast<size_t>(row - 1)];
  target.Value = DropValue(target.Value, operator_, name);
  view_.ShowValue(row);
  return true;
}

bool TValuesController::Options() {
  if (!calc_ || !env_.CalculationOptions) return false;
  // The dialog may put a copy in the row's place: the window follows the
  // row that stands afterwards.
  TCalculation* row = calc_;
  // Unlinked before the dialog, so a row that is replaced or freed there does not call back into
  // this window.
  Unlink();
  const std::shared_ptr<bool> alive = alive_;
  TCalculation* standing = env_.CalculationOptions(row);
  if (!*alive) return false;
  if (!standing) {
    if (open_) {
      // The row is gone through the workspace, so Closing must not take this for the user's wish
      // to end the program.
      closedByWorkspace_ = true;
      view_.CloseView();
    }
    return false;
  }
  if (IValuesWindow* other = standing->ResultWindow; other && other != this) other->CloseWindow();
  Link(*standing);
  // Load is not called, so rows_ and mode_ keep edits not yet stored.
  UpdateCaption();
  view_.ShowOutputPage(standing->Format.OutputToMemo != 0);
  return true;
}

void TValuesController::ToggleMainWindow() {
  if (env_.MainWindowVisible && env_.SetMainWindowVisible)
    env_.SetMainWindowVisible(!env_.MainWindowVisible());
}

// The order matters: open_ goes first, so that a second call returns at once; the place is stored
// while the row is still linked; Unlink then clears calc_, which is why the row is kept in a
// local.
void TValuesController::Closing() {
  if (!open_) return;
  open_ = false;
  --env_.OpenWindows;
  TCalculation* row = calc_;
  if (row) StoreGeometry(*row, view_.Geometry());
  Unlink();
  const bool byWorkspace = closedByWorkspace_;
  closedByWorkspace_ = false;
  if (env_.OpenWindows > 0 || !env_.MainWindowVisible || env_.MainWindowVisible()) return;
  // The last window of a hidden main window: the program would be left
  // without any window.
  if (!byWorkspace && row && env_.CloseMainWindow) {
    if (TCalculations* list = row->Rows(); list && list->Problem) {
      // The next start reopens this row: its problem must be current then.
      w_.Problems.SetCurrent(list->Problem->Name.view());
      CFG().ValuesCalcIndex = Word(row->GetIndex());
      // Set before the main window closes, because closing it saves. If it refuses, the flag is
      // put back and the main window is shown below.
      CFG().MainWindowVisible = 0;
      if (env_.CloseMainWindow()) return;
      CFG().MainWindowVisible = 1;
    }
  }
  if (env_.SetMainWindowVisible) env_.SetMainWindowVisible(true);
}

void TValuesController::RenameInValues(std::string_view oldName, std::string_view newName) {
  // Edits not yet stored are renamed too, or storing them later would bring the old name back.
  for (TValueRow& row : rows_)
    row.Value = RenameIdentifier(row.Value, oldName, newName).str();
  view_.ShowRows();
}

void TValuesController::ShowParamError(std::string_view message, int32_t parameter,
                                       int32_t position) {
  // panel_ keeps the regular text, so it can be shown again later. A negative position shows the
  // message without opening an editor.
  view_.ShowNamePanel(std::string(message), std::string());
  if (position >= 0 && parameter >= 1 && parameter <= static_cast<int32_t>(rows_.size()))
    view_.EditAt(parameter, position);
}

void TValuesController::CloseWindow() {
  if (!open_) {
    Unlink();
    return;
  }
  // Must be set before CloseView, since Closing reads and resets it.
  closedByWorkspace_ = true;
  view_.CloseView();
  // A view that could not close still lets go of the row.
  Unlink();
}

void TValuesController::CalculationGone() {
  // With calc_ empty, Closing stores no place into the row that is going away.
  calc_ = nullptr; // already unlinked by the row
  if (!open_) return;
  closedByWorkspace_ = true;
  view_.CloseView();
}

void TValuesController::CalculationReplaced(TCalculation& replacement) {
  calc_ = &replacement; // the row linked it already
  // The options may have changed where the output goes.
  view_.ShowOutputPage(replacement.Format.OutputToMemo != 0);
  UpdateCaption();
}

AnsiString TValuesController::MemoText() {
  return AnsiString(view_.MemoText());
}

void TValuesController::MemoAppend(const TOutputPiece& piece) {
  view_.MemoAppend(piece.Text.str(), piece.NewLine);
}

void TValuesController::MemoClear() {
  view_.MemoClear();
}

} // namespace torvan
