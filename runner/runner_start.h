// What both runners do before the companion library takes over: load the
// library (beside the runner, then through the dynamic loader, then from
// the "dllpath" setting), find its export, read the runner's own resource
// section through its file and find "CODE", then call the export. The
// runner's own failures go to a message sink: a line on a console, a
// message box captioned "Error" in the GUI runner.
#pragma once

#include <functional>
#include <string>

namespace torvan {

inline constexpr const char* kRunnerCaption = "Error";

struct TRunnerStart {
  const char* Export = nullptr; // "ExecTorvanCode" or "ExecTorvanCodeConsole"
  std::string SelfPath;         // the runner's own file (/proc/self/exe)
  std::string DllPath;          // the "dllpath" setting, empty when none
  int Argc = 0;
  char** Argv = nullptr;
  // A message of the runner's own, with its caption (kRunnerCaption).
  std::function<void(const char* text, const char* caption)> Say;
};

// The exit status: the export's (0 or 1), or 1 after a message of the
// runner's own ("velolib.so cannot be found/loaded", "Error loading
// Torvan code").
int StartRunner(const TRunnerStart& start);

// The runner's own file: /proc/self/exe resolved (never argv[0]).
std::string RunnerSelfPath();

} // namespace torvan
