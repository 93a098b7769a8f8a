/*
 * Builds the program's windows around one workspace and takes them down again. The constructor
 * first has the parts install themselves into the shared seams_, then creates the main window from
 * it, and only then attaches the sheet and the frames.
 */
#include "app/program_windows.h"

#include "app/UCalc.h"
#include "app/debugger_window.h"
#include "app/designer_install.h"
#include "app/dialogs_install.h"
#include "app/editor_frames.h"
#include "app/sheet_page.h"
#include "app/values_window.h"
#include "editor/script_code_editor.h"
#include "workspace/workspace.h"

namespace torvan {

TProgramWindows::TProgramWindows(TWorkspace& workspace, const std::string& dataFile,
                                 bool newWorkspace) {
  TMainForm::TOptions options;
  options.DataFile = dataFile;
  TWindowSeams& seams = seams_;
  sheet_ = std::make_unique<TSheetPage>(workspace);
  sheet_->Install(seams);
  frames_ = std::make_unique<TEditorFrames>(workspace);
  frames_->Install(seams);
  debugger_ = std::make_unique<TDebuggerWindow>(workspace);
  WireDebugger(*debugger_, *frames_, workspace, seams);
  InstallDialogs(workspace, seams);
  values_ = std::make_unique<TValuesWindows>(workspace);
  values_->Install(seams);
  // Script forms' code edits and the designer's text view are script editors.
  InstallScriptCodeEditor();
  InstallFormDesigner(seams);
  // The main window keeps its own copy of the seams, so what is installed into seams_ later does
  // not reach that copy.
  main_ = std::make_unique<TMainForm>(workspace, seams, options);
  sheet_->Attach(*main_, seams);
  frames_->Attach(*main_);
  debugger_->ApplySection(workspace.DebuggerSection);
  main_->AfterLoad(newWorkspace);
}

TProgramWindows::~TProgramWindows() {
  // This matches the reverse of the members' declaration order; keep the two in step.
  main_.reset();
  debugger_.reset();
  frames_.reset();
  sheet_.reset();
  values_.reset();
}

} // namespace torvan
