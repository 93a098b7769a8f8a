/*
 * Shows the code of a debug run, steers the run and evaluates the watch expressions. A break
 * arrives through a host hook in EnterBreak, which shows the code and the watches and then waits,
 * still inside the run, until running_ is set. The commands that resume first choose where the run
 * may stop next and then call SetRunning, which ends that wait. The model does not own the code on
 * view: a disposal listener drops the pointers when the code is freed.
 */
#include "app/debugger_model.h"

#include <algorithm>

#include "compiler/compile.h"
#include "compiler/paused_program.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "workspace/calc_sheet.h"
#include "workspace/debug_run.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// The hook is a plain function without an object, so it finds its model here. The model that last
// called InstallBreakHook receives the breaks.
TDebuggerModel* breakTarget = nullptr;

void EnterBreakTrampoline(TCodes&) {
  if (breakTarget) breakTarget->EnterBreak();
}

// Outside a run the current problem's row marker lies past its last row,
// so a text may name every calculation; put back afterwards.
class TAllRowsVisible {
 public:
  // With 5 rows the marker is set to 6, so that all five count as earlier rows. Without a current
  // problem nothing is set.
  explicit TAllRowsVisible(TWorkspace& w) : scope_(w.Problems, w.Problems.CurrentCalculations()) {
    if (TCalculations* rows = w.Problems.CurrentCalculations()) scope_.Set(rows->Count() + 1);
  }

 private:
  TCurrentRowScope scope_;
};

void ClearBreaks(TCodes* code) {
  if (!code) return;
  code->DebugInfo->RemoveBreakpoints(); // flags and their handlers
  code->DebugInfo->ClearAllBreaks();    // and any stepping break left
}

} // namespace

// Makes stored geometry usable: a missing size gets a default, and a window whose corner lies on
// no screen is centred on the primary one.
void FitDebuggerGeometry(TDebuggerSection& s, const TScreenRect& primary,
                         const std::vector<TScreenRect>& screens) {
  // On a primary screen of 1920 by 1080 at 0, 0 the default window gets Left (1920 - 640) / 2 =
  // 640 and Top (1080 - 480) / 2 = 300.
  if (s.Width <= 0 || s.Height <= 0) {
    s.Width = 640;
    s.Height = 480;
    s.Left = primary.Left + (primary.Width - s.Width) / 2;
    s.Top = primary.Top + (primary.Height - s.Height) / 2;
  }
  if (s.WatchPanelHeight <= 0) s.WatchPanelHeight = 120;
  bool visible = false;
  for (const TScreenRect& r : screens)
    if (r.Contains(s.Left, s.Top)) visible = true;
  // Only the top left corner is tested. The max keeps that corner on the screen for an oversized
  // window: a width of 2000 on 1920 would give -40 and gets 0.
  if (!visible) {
    s.Left = primary.Left + std::max(0, (primary.Width - s.Width) / 2);
    s.Top = primary.Top + std::max(0, (primary.Height - s.Height) / 2);
  }
}

TDebuggerModel::TDebuggerModel(TWorkspace& workspace, IDebuggerWindowView& view)
    : w_(workspace), view_(view) {
  // The listener holds this model's address, so the destructor has to remove it.
  disposalId_ = TCodes::ListenDisposal([this](const TCodes& code) { CodeDisposed(code); });
}

TDebuggerModel::~TDebuggerModel() {
  TCodes::ForgetDisposal(disposalId_);
  if (breakTarget == this) {
    breakTarget = nullptr;
    // A hook that someone else has installed since is left in place.
    if (HostHooks().EnterBreak == EnterBreakTrampoline) HostHooks().EnterBreak = nullptr;
  }
}

void TDebuggerModel::InstallBreakHook() {
  breakTarget = this;
  HostHooks().EnterBreak = EnterBreakTrampoline;
}

void TDebuggerModel::CodeDisposed(const TCodes& code) {
  // The text stays on view; nothing reads the freed code again, and a new
  // code at the same address is not taken for this one.
  if (shownLast_ == &code) shownLast_ = nullptr;
  if (code_ != &code) return;
  code_ = nullptr;
  currentLine_ = 0;
  caption_ = title_ + " (Inactive)";
  view_.SetCaption(caption_);
  view_.Rehighlight();
}

void TDebuggerModel::ShowCode() {
  if (!code_) return;
  const bool reload = code_ != shownLast_;
  shownLast_ = code_;
  const TDBGState* debug = RunState().Debug;
  const char* suffix = debug && debug->Code == code_ ? " (active)" : " (Inactive)";
  // The run actions depend on a debug session existing, not on its code being the one shown:
  // another code is captioned inactive with the actions still enabled.
  runActions_ = debug != nullptr;
  view_.EnableRunActions(runActions_);
  title_ = code_->DebugInfo->Title.str();
  caption_ = title_ + suffix;
  view_.SetCaption(caption_);
  currentLine_ = code_->DebugInfo->CurrentLineEntry();
  if (reload) view_.SetSourceText(code_->DebugInfo->Source.str());
  if (reload || currentLine_ > 0) view_.GotoLine(currentLine_ > 0 ? currentLine_ : 1);
  view_.Rehighlight();
}

void TDebuggerModel::ShowCodeAndWindow(TCodes& code) {
  code_ = &code;
  ShowCode();
  view_.ShowWindow();
}

void TDebuggerModel::EnterBreak() {
  TDBGState* debug = RunState().Debug;
  if (!debug) return;
  debug->State = 2; // the current line reads it
  code_ = debug->Code;
  stopped_ = true;
  // Clears stopped_ on every way out, an exception included.
  struct TLeave {
    bool& Stopped;
    ~TLeave() { Stopped = false; }
  } leave{stopped_};
  TPausedProgramScope paused;
  ShowCode();
  RefreshWatches();
  // The last command left this at 1; without the reset the wait below would find its condition
  // already met.
  running_ = 0;
  view_.ShowWindow();
  view_.WaitForCommand([this] { return running_ != 0; });
}

void TDebuggerModel::SetRunning() {
  view_.Rehighlight();
  caption_ = "Running";
  view_.SetCaption(caption_);
  runActions_ = false;
  view_.EnableRunActions(false);
  // This is what the wait in EnterBreak tests.
  running_ = 1;
  if (TDBGState* debug = RunState().Debug) debug->State = 1;
}

// Differs from Run only in the extra breaks asked for in the function on view.
void TDebuggerModel::StepOver() {
  if (TDebug* debug = Debugger()) debug->ArmBreakpoints();
  if (code_) code_->DebugInfo->BreakInCurrentFunction();
  SetRunning();
}

void TDebuggerModel::Run() {
  if (TDebug* debug = Debugger()) debug->ArmBreakpoints();
  SetRunning();
}

void TDebuggerModel::TraceInto() {
  if (TDebug* debug = Debugger()) debug->BreakEverywhere();
  SetRunning();
}

// Only posts the request: a run waiting in EnterBreak stays there until SetRunning is called,
// which Stop adds.
void TDebuggerModel::Terminate() {
  StopRequest.Post(smDebuggerTerminate);
  if (TDebug* debug = Debugger()) debug->ArmBreakpoints();
}

void TDebuggerModel::Stop() {
  Terminate();
  SetRunning();
}

// Sets mode to 2 for the current line, 1 for a breakpoint and 0 for neither; a breakpoint on the
// current line gives 2. The entry index is used only when the line was found.
void TDebuggerModel::LineInfo(int32_t line, bool& canHold, int32_t& mode) {
  canHold = false;
  mode = 0;
  if (!code_) return;
  int32_t entry = 0;
  canHold = code_->DebugInfo->FindEntry(line, false, entry);
  if (line == currentLine_ && currentLine_ > 0)
    mode = 2;
  else if (canHold && code_->DebugInfo->Item(entry).Breakpoint)
    mode = 1;
}

void TDebuggerModel::GutterClick(int32_t line) {
  if (!code_) return;
  TDebugInfo& info = *code_->DebugInfo;
  const bool on = !info.HasBreakpoint(line, false);
  // Outside a debug session the code may be running normally (it lets the
  // windows breathe): only the mark changes, the next debug run arms it.
  if (RunState().Debug)
    info.SetBreakpoint(line, false, on);
  else
    info.SetBreakpointFlag(line, false, on);
  view_.Rehighlight();
}

void TDebuggerModel::ClearAllBreakpoints() {
  if (!ConfirmYesNo("Clear all breakpoints?")) return;
  w_.RemoveAllBreakpoints();
  // Scratch pages' and applications' codes are neither expressions' nor
  // functions'.
  if (FrameCodes)
    for (TCodes* code : FrameCodes())
      ClearBreaks(code);
  ClearBreaks(code_);
  ShowCode();
  view_.Rehighlight();
}

// False means that the user refused and the window should stay open.
bool TDebuggerModel::CloseQuery() {
  if (!RunState().Debug) return true;
  if (!ConfirmYesNo("Terminate debugging?")) return false;
  Stop(); // a stopped run's local loop ends too
  return true;
}

void TDebuggerModel::Quit() {
  if (RunState().Debug) Stop();
}

// The list grows to reach the row: row 4 in a list of 2 makes it 5 long, with rows 2 and 3 empty.
void TDebuggerModel::SetWatchExpression(int32_t row, std::string_view text) {
  if (row < 0) return;
  if (static_cast<size_t>(row) >= watches_.size()) watches_.resize(row + 1);
  watches_[row].Expression = AnsiString(text);
}

void TDebuggerModel::RefreshWatches() {
  for (size_t i = 0; i < watches_.size(); ++i) {
    TWatchRow& row = watches_[i];
    if (row.Expression.empty()) {
      row.Result = AnsiString();
    } else {
      const AnsiString expression = row.Expression; // the row may move
      const TRunOutcome outcome = EvaluateExpressionText(expression.str(), GetCalculationValue, 0,
                                                         &CalculationValueNames());
      // The evaluation may have shortened the list, so the index is checked again and the row is
      // reached by index, not through the reference taken before.
      if (i >= watches_.size()) break;
      watches_[i].Result = outcome.Text;
      if (outcome.ErrorPosition >= 0 && view_.WatchEditorOpenOn(static_cast<int32_t>(i)))
        view_.SetWatchEditorCaret(outcome.ErrorPosition);
    }
    view_.ShowWatchResult(static_cast<int32_t>(i));
  }
}

// During a debug session the row marker stays where the run has it, so the watches see what the
// stopped code sees.
void TDebuggerModel::Evaluate() {
  if (RunState().Debug) {
    RefreshWatches();
    return;
  }
  TAllRowsVisible all(w_);
  RefreshWatches();
}

void TDebuggerModel::InsertWatchRow() {
  int32_t row = view_.CurrentWatchRow();
  // Without a valid current row the new one goes to the end; for an empty list row becomes -1 and
  // the insertion is at 0. With row 1 current, the new row gets index 2.
  if (row < 0 || static_cast<size_t>(row) >= watches_.size())
    row = static_cast<int32_t>(watches_.size()) - 1;
  watches_.insert(watches_.begin() + row + 1, TWatchRow{});
  view_.ShowWatches();
  view_.SetCurrentWatchRow(row + 1);
}

// Removes only a row without an expression and returns whether it did. The last remaining row is
// blanked instead, so the list does not become empty.
bool TDebuggerModel::DeleteWatchRow() {
  const int32_t row = view_.CurrentWatchRow();
  if (row < 0 || static_cast<size_t>(row) >= watches_.size()) return false;
  if (!watches_[row].Expression.empty()) return false;
  if (watches_.size() == 1) {
    watches_[0] = TWatchRow{};
    view_.ShowWatches();
    view_.SetCurrentWatchRow(0);
    return true;
  }
  watches_.erase(watches_.begin() + row);
  view_.ShowWatches();
  // The row above becomes current: after deleting row 3 it is row 2, after row 0 the new row 0.
  view_.SetCurrentWatchRow(row > 0 ? row - 1 : 0);
  return true;
}

void TDebuggerModel::FillSection(TDebuggerSection& section) const {
  view_.GetGeometry(section);
  section.Watches = watches_;
}

void TDebuggerModel::ApplySection(const TDebuggerSection& section) {
  watches_ = section.Watches;
  // Enter and Backspace act on a row: there is always one.
  if (watches_.empty()) watches_.resize(1);
  view_.ShowWatches();
  view_.SetGeometry(section);
}

} // namespace torvan
