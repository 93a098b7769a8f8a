// The workspace's part of the program's start and end: where the data file
// lives, the global debug object and the help folder, the registration of
// the companion library's path, and loading the data file with the
// messages a failed start shows.
#pragma once

#include <string>

#include "platform/paths.h" // ProgramFolder: the program's folder, with a trailing "/"

namespace torvan {

class TWorkspace;

// The folder of "torvan.cdt" (with a trailing "/"): $TORVAN_DATA_DIR when
// set; else the program's folder when it is writable or holds a writable
// "torvan.cdt"; else $XDG_DATA_HOME/torvan/ (~/.local/share/torvan/),
// created when missing.
std::string DataFolder(const std::string& programFolder);

// Start: the global debug object, the program folder, the help folder
// ("help/" beside the program). End: the debug object goes.
void InitGlobals();
void DoneGlobals();

// Writes the companion library's path (the program folder + "velolib.so")
// into the "dllpath" value when it differs; a failure to write is ignored.
void RegisterCompanionLibrary(const std::string& programFolder);

struct TStartResult {
  bool Ok = true;
  std::string Caption; // "Torvan Cannot Start" on failure
  std::string Message;
};
// Loads the data file at `path` into `workspace`. A failure leaves the file
// untouched and gives the caption and message the start shows before it
// ends with exit code 1.
TStartResult LoadDataFileAtStart(TWorkspace& workspace, const std::string& path);

} // namespace torvan
