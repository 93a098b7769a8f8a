#include "app/app_frame_model.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "compiler/compile.h"
#include "platform/exceptions.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "runtime/services.h"
#include "runtime/vmstack.h"
#include "workspace/calc_sheet.h"
#include "workspace/debug_run.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// The current problem's current-row marker past its last row for the
// life of the scope (outside a debug run), so that every calculation reads
// as an earlier row.
class TRowMarker {
 public:
  explicit TRowMarker(TWorkspace& w) : scope_(w.Problems, w.Problems.CurrentCalculations()) {
    if (TCalculations* rows = w.Problems.CurrentCalculations(); rows && !RunState().Debug)
      scope_.Set(rows->Count() + 1);
  }

 private:
  TCurrentRowScope scope_;
};

// A run or a debug run is in progress: the value stack is in use and the
// frame starts nothing of its own.
bool RunInProgress() {
  const TRunState& rs = RunState();
  return rs.Debug != nullptr || rs.Nesting.load(std::memory_order_relaxed) > 0;
}

} // namespace

TAppFrameModel::TAppFrameModel(TWorkspace& workspace, IAppFrameView& view,
                               IFrameEditor* const (&editors)[kCodeSlots], IStatusPanels& status,
                               IOutputPane& output, IDebuggerView* debugger)
    : w_(workspace), view_(view), status_(status), output_(output), debugger_(debugger) {
  std::copy(std::begin(editors), std::end(editors), editors_);
  resetListener_ = w_.ListenCodeReset([this] { CodeReset(); });
}

TAppFrameModel::~TAppFrameModel() {
  w_.ForgetCodeReset(resetListener_);
  for (TCodes*& code : slots_) {
    TCodes::Dispose(code);
    code = nullptr;
  }
  for (TCodes* code : pendingFree_)
    TCodes::Dispose(code);
}

// ---- which source shows ----------------------------------------------------------------

int TAppFrameModel::CurrentSlot() const {
  if (!app_.empty()) return kAppSlot;
  const int page = view_.ActivePage();
  return page >= 0 && page < kScratchPages ? page : 0;
}

bool TAppFrameModel::BuildAllowed() const {
  return !Running() && !ScriptRunActive() && !TDebug::SessionActive();
}

TCXFInfo* TAppFrameModel::CurrentExecutable() {
  if (!app_.empty()) {
    const int32_t i = w_.Applications.IndexOfName(app_);
    return i ? &w_.Applications.Items(i)->Exe : nullptr;
  }
  return &w_.AppFrameSection.Exe[CurrentSlot()];
}

void TAppFrameModel::StoreCurrentApp() {
  if (app_.empty()) return;
  // Found by its unique name: the list may have changed since it was
  // shown (a new application at the top, a deletion).
  const int32_t i = w_.Applications.IndexOfName(app_);
  if (i == 0) return;
  const TCalcApp* old = w_.Applications.Items(i);
  auto* item =
      new TCalcApp(old->Name.view(), &old->Exe, editors_[kAppSlot]->Text(), view_.AppName());
  editors_[kAppSlot]->SaveState(item->Editor);
  w_.Applications.Replace(item, i);
  FreeSlot(kAppSlot);
}

void TAppFrameModel::ShowApp(const std::string& uniqueName, const std::string& displayName) {
  const bool same = !app_.empty() && app_ == uniqueName;
  if (!app_.empty() && !same) StoreCurrentApp();
  const int32_t i = uniqueName.empty() ? 0 : w_.Applications.IndexOfName(uniqueName);
  app_ = i ? w_.Applications.Items(i)->Name.str() : std::string();
  view_.ShowApplicationPanel(!app_.empty());
  if (i) {
    TCalcApp* a = w_.Applications.Items(i);
    const AnsiString name = displayName.empty() ? a->Description : AnsiString(displayName);
    if (a->Exe.FileName == "New Application") a->Exe.FileName = name;
    a->Description = name;
    view_.SetAppName(name.view());
    if (!same) {
      IFrameEditor& editor = *editors_[kAppSlot];
      editor.SetText(a->Source.view());
      editor.SetCaretTextPos(0);
      editor.RestoreState(a->Editor);
      FreeSlot(kAppSlot);
    }
  }
  CurrentEditor().Focus();
}

void TAppFrameModel::ClearApp() {
  app_.clear();
  editors_[kAppSlot]->Clear();
  FreeSlot(kAppSlot);
}

// ---- compiling and running -------------------------------------------------------------

std::string TAppFrameModel::ProgramName() const {
  return app_.empty() ? std::string("Scratchpad") : "Application " + view_.AppName();
}

void TAppFrameModel::ShowError(const std::string& message, int32_t position, IFrameEditor& editor) {
  status_.SetPanel(3, message);
  if (position >= 0) editor.SetCaretTextPos(position);
}

void TAppFrameModel::CompileCurrent(bool run) {
  const int slot = CurrentSlot();
  IFrameEditor& editor = *editors_[slot];
  const TRunOutcome outcome =
      CompileAndRun(editor.Text(), ProgramName(), GetCalculationValue, output_.Target(), nullptr,
                    run, slots_[slot], &CalculationValueNames());
  if (outcome.Failed()) {
    ShowError(outcome.Text.str(), outcome.ErrorPosition, editor);
    return;
  }
  if (!outcome.Text.empty()) output_.Append("= " + outcome.Text.str() + "\r\n");
}

void TAppFrameModel::CompileApp(bool run) {
  CheckStackBalance();
  status_.SetPanel(3, "");
  status_.Repaint();
  {
    TRowMarker marker(w_);
    CompileCurrent(run);
  }
  CheckStackBalance();
}

template <typename Work> void TAppFrameModel::WithRunControlsOff(Work&& work) {
  struct TRestore {
    TAppFrameModel& Frame;
    ~TRestore() {
      if (--Frame.running_ == 0) {
        for (TCodes* code : Frame.pendingFree_)
          TCodes::Dispose(code);
        Frame.pendingFree_.clear();
      }
      Frame.view_.SetRunControlsEnabled(Frame.running_ == 0);
    }
  };
  ++running_;
  view_.SetRunControlsEnabled(false);
  TRestore restore{*this};
  work();
}

void TAppFrameModel::Evaluate() {
  // A run pumps events: a second key press must not start a nested run.
  if (running_ || RunInProgress()) return;
  WithRunControlsOff([&] { CompileApp(true); });
}

void TAppFrameModel::SyntaxCheck() {
  if (running_ || RunInProgress()) return;
  CompileApp(false);
  if (CurrentCode()) status_.SetPanel(3, "Syntax OK");
}

void TAppFrameModel::RunCurrent() {
  if (running_ || RunInProgress()) return;
  status_.SetPanel(3, "");
  status_.Repaint();
  CompileApp(false);
  if (!RunState().Debug && CurrentCode()) RunCode();
}

void TAppFrameModel::RunCode() {
  TCodes* code = CurrentCode();
  if (!code || running_ || RunInProgress()) return;
  IFrameEditor& editor = CurrentEditor();
  WithRunControlsOff([&] {
    TRowMarker marker(w_);
    // A run-time error leaves the debug bracket as an exception: it shows
    // like a compile error and goes no further.
    try {
      auto routine = [&] { RunLineCallback(*code); };
      if (TDebug* debug = Debugger())
        debug->RunDebugged(code, routine);
      else
        routine();
    } catch (const TError& e) {
      ShowError(e.Message(), e.Number, editor);
    } catch (const Exception& e) {
      ShowError(e.Message(), -2, editor);
    } catch (const std::bad_alloc&) {
      ShowError("Out of memory", -2, editor);
    } catch (const std::exception& e) {
      ShowError(e.what(), -2, editor);
    }
  });
}

void TAppFrameModel::RunLineCallback(TCodes& code) {
  AnsiString text; // the run's own text variable (DESCR, MSG)
  const AnsiString result =
      code.RunToText(nullptr, reinterpret_cast<intptr_t>(&text), output_.Target());
  if (result.empty()) return;
  // The run has let go of its output target: the result goes to the same.
  const intptr_t saved = code.Running.RunWord2;
  code.Running.RunWord2 = output_.Target();
  WriteOutputText(code, "= " + result.str() + "\r\n", true, kPaneFontColour, {});
  code.Running.RunWord2 = saved;
}

void TAppFrameModel::DebugCurrent() {
  if (running_ || RunInProgress()) return;
  CompileApp(false);
  TCodes* code = CurrentCode();
  if (!code || !debugger_) return;
  debugger_->ShowCode(*code);
  debugger_->Show();
}

// ---- what the widgets report -------------------------------------------------------------

void TAppFrameModel::FreeSlot(int slot) {
  TCodes* code = slots_[slot];
  slots_[slot] = nullptr;
  if (!code) return;
  // A run of this frame may be executing it.
  if (running_)
    pendingFree_.push_back(code);
  else
    TCodes::Dispose(code);
}

void TAppFrameModel::EditorChanged(int slot) {
  status_.SetPanel(3, "");
  if (slot >= 0 && slot < kCodeSlots) FreeSlot(slot);
}

void TAppFrameModel::CaretMoved(int32_t line, int32_t column) {
  status_.SetPanel(1, std::to_string(line));
  status_.SetPanel(2, std::to_string(column));
}

void TAppFrameModel::ClearOutput() {
  output_.Clear();
}

void TAppFrameModel::CodeReset() {
  for (int slot = 0; slot < kCodeSlots; ++slot) {
    FreeSlot(slot);
    editors_[slot]->Rehighlight();
  }
}

// ---- the data file ------------------------------------------------------------------------

void TAppFrameModel::StoreSection() {
  TAppFrameSection& s = w_.AppFrameSection;
  s.OutputHeight = view_.OutputHeight();
  s.OutputText = AnsiString(output_.Text());
  const int page = view_.ActivePage();
  s.ActivePage = page >= 0 && page < kScratchPages ? page : 0;
  for (int k = 0; k < kScratchPages; ++k) {
    s.Sources[k] = AnsiString(editors_[k]->Text());
    editors_[k]->SaveState(s.Editors[k]);
  }
}

void TAppFrameModel::ApplySection() {
  const TAppFrameSection& s = w_.AppFrameSection;
  // No height (a file without the section) keeps the pane as it is: a
  // pane of no height could not be seen to be dragged open.
  if (int32_t height = s.OutputHeight; height > 0) {
    if (const int32_t frame = view_.FrameHeight(); frame > 0) height = std::min(height, frame);
    view_.SetOutputHeight(height);
  }
  output_.SetText(s.OutputText.view());
  // A page index the file should not hold shows the first page.
  view_.SetActivePage(s.ActivePage >= 0 && s.ActivePage < kScratchPages ? s.ActivePage : 0);
  for (int k = 0; k < kScratchPages; ++k) {
    editors_[k]->SetText(s.Sources[k].view());
    TEditorSlot state = s.Editors[k];
    state.SelEnd = -1;
    editors_[k]->RestoreState(state);
    FreeSlot(k);
  }
}

} // namespace torvan
