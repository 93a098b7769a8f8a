// The program's windows over a loaded workspace, wired as the program runs
// them: the sheet, the editor frames, the debugger, the dialogs, the values
// windows and the form designer around the main window. The program makes
// them once at start; a test makes them to walk the whole workbench.
#pragma once

#include <memory>
#include <string>

#include "app/seams.h"

namespace torvan {

class TDebuggerWindow;
class TEditorFrames;
class TMainForm;
class TSheetPage;
class TValuesWindows;
class TWorkspace;

class TProgramWindows {
 public:
  // `newWorkspace`: there was no data file.
  TProgramWindows(TWorkspace& workspace, const std::string& dataFile, bool newWorkspace);
  // The main window goes first, then the windows it drove.
  ~TProgramWindows();
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  TMainForm& Main() const { return *main_; }
  TEditorFrames& Frames() const { return *frames_; }
  TDebuggerWindow& Debugger() const { return *debugger_; }
  TSheetPage& Sheet() const { return *sheet_; }
  TValuesWindows& Values() const { return *values_; }
  // The seams the windows were wired with (the main window holds a copy).
  const TWindowSeams& Seams() const { return seams_; }

 private:
  TWindowSeams seams_;
  // The sheet outlives the main window that shows it.
  std::unique_ptr<TValuesWindows> values_;
  std::unique_ptr<TSheetPage> sheet_;
  std::unique_ptr<TEditorFrames> frames_;
  std::unique_ptr<TDebuggerWindow> debugger_;
  std::unique_ptr<TMainForm> main_;
};

} // namespace torvan
