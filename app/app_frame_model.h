// The application frame without its widgets: the ten scratch pages and the
// application being edited, their eleven compiled-code slots, showing and
// storing applications, compiling, checking, running and debug-running
// the current page with its result in the output pane, the status texts
// and the frame's section of the data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_views.h"
#include "workspace/applications.h"
#include "workspace/window_sections.h"

namespace torvan {

class TCodes;
class TWorkspace;

constexpr int kAppSlot = kScratchPages; // the slot of the application being edited
constexpr int kCodeSlots = kScratchPages + 1;

class TAppFrameModel {
 public:
  // `editors`: the ten scratch pages' editors, then the application's.
  TAppFrameModel(TWorkspace& workspace, IAppFrameView& view,
                 IFrameEditor* const (&editors)[kCodeSlots], IStatusPanels& status,
                 IOutputPane& output, IDebuggerView* debugger = nullptr);
  ~TAppFrameModel();
  TAppFrameModel(const TAppFrameModel&) = delete;
  TAppFrameModel& operator=(const TAppFrameModel&) = delete;

  // ---- which source shows ------------------------------------------------------
  // Stores the application being edited, then shows the application of
  // that unique name (or the scratch pages for an empty name) with
  // `displayName` (empty: the one it has).
  void ShowApp(const std::string& uniqueName, const std::string& displayName);
  // Stores the application being edited, when there is one.
  void StoreCurrentApp();
  // Forgets the application (it was deleted) without storing it.
  void ClearApp();
  // The unique name of the application shown; empty for the scratch pages.
  const std::string& CurrentApp() const { return app_; }
  int CurrentSlot() const;
  IFrameEditor& CurrentEditor() const { return *editors_[CurrentSlot()]; }
  TCodes* Code(int slot) const { return slots_[slot]; }
  TCodes* CurrentCode() const { return slots_[CurrentSlot()]; }
  // The executable settings of the application or of the active page.
  TCXFInfo* CurrentExecutable();

  // ---- compiling and running ---------------------------------------------------
  // Compiles the current source when its slot is empty and, with `run`,
  // runs it: the result goes to the output pane, an error to status
  // panel 3 with the caret at it.
  void CompileCurrent(bool run);
  // CompileCurrent with every calculation of the current problem readable
  // by name, between two checks of the value stack.
  void CompileApp(bool run);
  // F10: compile and run.
  void Evaluate();
  void SyntaxCheck();
  // F8: compile, then run under the debugger.
  void RunCurrent();
  void RunCode();
  // F11: compile and hand the code to the debugger window.
  void DebugCurrent();
  // A run from this frame is in progress (the run pumps events).
  bool Running() const { return running_ > 0; }
  // Whether the build may start: no script runs and no debug session
  // exists (the build discards all compiled code).
  bool BuildAllowed() const;

  // ---- what the widgets report -------------------------------------------------
  // The text of editor `slot` changed.
  void EditorChanged(int slot);
  // 1-based caret line and column of the current editor, or of the output
  // pane while it has the focus.
  void CaretMoved(int32_t line, int32_t column);
  void ClearOutput();

  // ---- the data file --------------------------------------------------------------
  // Before a save: the frame's widgets into the workspace's section.
  void StoreSection();
  // After a load: the section into the widgets.
  void ApplySection();

  // Frees the eleven slots and re-highlights every editor (all compiled
  // code is being discarded).
  void CodeReset();

 private:
  void FreeSlot(int slot);
  void ShowError(const std::string& message, int32_t position, IFrameEditor& editor);
  // Runs `work` with the run controls disabled, restored in every case.
  template <typename Work> void WithRunControlsOff(Work&& work);
  void RunLineCallback(TCodes& code);
  std::string ProgramName() const;

  TWorkspace& w_;
  IAppFrameView& view_;
  IFrameEditor* editors_[kCodeSlots];
  IStatusPanels& status_;
  IOutputPane& output_;
  IDebuggerView* debugger_;
  TCodes* slots_[kCodeSlots] = {};
  // Slots freed while a run of this frame was in progress: freed when it
  // has ended.
  std::vector<TCodes*> pendingFree_;
  std::string app_; // unique name of the application shown; empty: scratch pages
  int running_ = 0;
  int32_t resetListener_ = 0;
};

} // namespace torvan
