// The companion library "velolib.so": the runners' entry points.
#include "runner/velolib.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "exe/standalone_run.h"
#include "runtime/errors.h"
#include "runtime/form_window.h"
#include "runtime/forms_plugin.h"

// The library links the engine alone: no Qt. Forms and a GUI program's
// window come from the forms plugin (runtime/forms_plugin.h), loaded
// beside this library when first needed; the plugin binds to the engine
// this library exports for it.

namespace {

std::vector<std::string> ProgramArguments(const TRunnerModule& module) {
  std::vector<std::string> arguments;
  for (int i = 1; i < module.Argc; ++i)
    arguments.emplace_back(module.Argv[i]);
  return arguments;
}

bool ModuleUsable(const TRunnerModule* module, const uint8_t* blob) {
  return module && module->Size >= TORVAN_RUNNER_MODULE_SIZE_1 && blob;
}

std::string PluginMissing(const std::string& why) {
  const std::string text = std::string(torvan::kFormsPluginFile) + " cannot be found/loaded";
  return why.empty() ? text : text + ": " + why;
}

// The forms of a console program: the plugin, and with it Qt, comes with
// the first form, when there is a display to show it on; without one the
// program goes on without ever loading Qt.
class TConsoleFormFactory final : public torvan::IFormWindowFactory {
 public:
  TConsoleFormFactory(int& argc, char** argv) : argc_(argc), argv_(argv) {}
  ~TConsoleFormFactory() override {
    if (plugin_) plugin_->EndConsoleForms();
  }

  std::unique_ptr<torvan::IFormWindow> CreateFormWindow(torvan::IFormEvents& events) override {
    if (!qt_) {
      if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
          !std::getenv("QT_QPA_PLATFORM"))
        torvan::RaiseRuntimeError("No display available for forms");
      std::string why;
      const torvan::TFormsPlugin* plugin = torvan::LoadFormsPlugin(&why);
      if (!plugin) torvan::RaiseRuntimeError(PluginMissing(why));
      qt_ = plugin->StartConsoleForms(argc_, argv_);
      if (!qt_) torvan::RaiseRuntimeError("No display available for forms");
      plugin_ = plugin;
    }
    return qt_->CreateFormWindow(events);
  }
  void ScreenSize(int32_t& width, int32_t& height) override {
    if (qt_) return qt_->ScreenSize(width, height);
    width = height = 0;
  }
  void SetApplicationWindow(torvan::IFormWindow& window) override {
    if (qt_) qt_->SetApplicationWindow(window);
  }

 private:
  int& argc_;
  char** argv_;
  const torvan::TFormsPlugin* plugin_ = nullptr;
  torvan::IFormWindowFactory* qt_ = nullptr; // the plugin's, freed by EndConsoleForms
};

} // namespace

extern "C" __attribute__((visibility("default"))) int
ExecTorvanCodeConsole(const TRunnerModule* module, const uint8_t* blob) {
  try {
    if (!ModuleUsable(module, blob)) {
      std::puts("Error loading Torvan code");
      return 1;
    }
    // Qt may keep the argument count it was given.
    static int argc = 1;
    TConsoleFormFactory forms(argc, module->Argv);
    torvan::IFormWindowFactory* previous = torvan::SetFormWindowFactory(&forms);
    const int status =
        torvan::RunStandAloneConsole({blob, module->BlobSize}, ProgramArguments(*module), stdout);
    torvan::SetFormWindowFactory(previous);
    return status;
  } catch (...) {
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int ExecTorvanCode(const TRunnerModule* module,
                                                                     const uint8_t* blob) {
  try {
    if (!ModuleUsable(module, blob)) return 1;
    std::string why;
    const torvan::TFormsPlugin* plugin = torvan::LoadFormsPlugin(&why);
    if (!plugin) {
      // The runner's message box says so; a runner without a sink gets
      // the line on standard error.
      const std::string text = PluginMissing(why);
      if (module->Size >= sizeof(TRunnerModule) && module->Say)
        module->Say(text.c_str(), "Error");
      else
        std::fprintf(stderr, "%s\n", text.c_str());
      return 1;
    }
    return plugin->RunWindowProgram(module, blob);
  } catch (...) {
    return 1;
  }
}
