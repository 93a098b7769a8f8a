// The forms plugin, "torvan-forms.so": everything of Qt that a headless
// program may come to need, in one shared library of ours that it loads on
// first use. The engine (platform, run-time, compiler, workspace) links no
// Qt, so `torvan-eval` and a built console program start without loading
// the Qt libraries; script forms, their dialogs and message boxes, and the
// window of a built GUI program come from the plugin.
//
// The plugin carries no engine of its own: its references to the engine
// bind, when it is loaded, to the engine of the program that loads it
// (torvan-eval or the companion library velolib.so, which export it for
// that), so that there is one run-time, one current host and one form
// factory in the process. A plugin built from other sources than its
// program fails to load and counts as missing.
//
// Where it is looked for: beside the module that holds the engine (the
// companion library's own folder, wherever the runner found it: beside the
// executable, on the loader's path or through "dllpath"; torvan-eval's own
// folder), then beside the executable. A built program that shows forms,
// and every GUI program, keeps torvan-forms.so beside its velolib.so.
#pragma once

#include <cstdint>
#include <string>

struct TRunnerModule;

namespace torvan {

class THost;
class IFormWindowFactory;

inline constexpr const char* kFormsPluginFile = "torvan-forms.so";
// The plugin's one export, of type TFormsPluginEntry.
inline constexpr const char* kFormsPluginEntry = "TorvanFormsPlugin";
inline constexpr uint32_t kFormsPluginVersion = 1;

// What the plugin offers. None of its functions lets an exception out but
// the run-time errors of CreateFormWindow (as IFormWindowFactory says).
struct TFormsPlugin {
  uint32_t Size, Version; // sizeof(TFormsPlugin), kFormsPluginVersion

  // torvan-eval --forms: makes the QApplication (on the offscreen platform
  // when there is no display) and installs the Qt form factory. The host
  // it returns draws forms with Qt and writes output, messages and
  // confirmations on standard output as the console host does; dialogs
  // are cancelled. Null when Qt cannot start.
  THost* (*StartHarness)(int& argc, char** argv);
  // Undoes StartHarness: the host, the factory, then the QApplication go.
  void (*StopHarness)();

  // A built console program's forms: a factory that makes the
  // QApplication (from these arguments, which must outlive it) with the
  // first form. EndConsoleForms frees the factory and then the
  // application, after the run has ended.
  IFormWindowFactory* (*StartConsoleForms)(int& argc, char** argv);
  void (*EndConsoleForms)();

  // A built GUI program's run (velolib's ExecTorvanCode) in the runner's
  // QApplication, or one of its own: the exit status.
  int (*RunWindowProgram)(const TRunnerModule* module, const uint8_t* blob);
};

using TFormsPluginEntry = const TFormsPlugin* (*)();

// Loads the plugin on the first call and returns it, or nullptr with the
// reason in `error`: the loader's message, a plugin of another version, or
// empty when there is no plugin file in any of the folders.
// A failed load is tried again on the next call.
const TFormsPlugin* LoadFormsPlugin(std::string* error = nullptr);

} // namespace torvan
