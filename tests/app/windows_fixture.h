// The program's windows made over a workspace as the program makes them
// at its start (the sheet, the editor frames, the debugger and values
// windows, the main window), and taken down in its order; the workspace
// itself stays the test's.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "app/UCalc.h"
#include "app/debugger_window.h"
#include "app/editor_frames.h"
#include "app/program_windows.h"
#include "app/sheet_page.h"
#include "app/values_window.h"
#include "workspace/workspace.h"

namespace torvan::test {

// The program's own set of windows, shown as at the start, with the
// pieces a test reaches for named as members.
struct ProgramWindows {
  std::unique_ptr<TProgramWindows> Windows;
  TSheetPage* Sheet = nullptr;
  TEditorFrames* Frames = nullptr;
  TDebuggerWindow* Debugger = nullptr;
  TMainForm* Main = nullptr;
  TWindowSeams Seams;

  // `dataFile`: where Save writes. `newWorkspace`: no data file was read.
  void Make(TWorkspace& w, const std::string& dataFile, bool newWorkspace) {
    Windows = std::make_unique<TProgramWindows>(w, dataFile, newWorkspace);
    Sheet = &Windows->Sheet();
    Frames = &Windows->Frames();
    Debugger = &Windows->Debugger();
    Main = &Windows->Main();
    Seams = Windows->Seams();
    Main->ShowAtStart();
    QApplication::setActiveWindow(Main);
    QApplication::processEvents();
  }

  void Destroy() {
    Windows.reset();
    Sheet = nullptr;
    Frames = nullptr;
    Debugger = nullptr;
    Main = nullptr;
    Seams = {};
  }

  ~ProgramWindows() { Destroy(); }
};

} // namespace torvan::test
