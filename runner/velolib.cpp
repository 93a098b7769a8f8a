// The companion library "velolib.so": the runners' entry points.
#include "runner/velolib.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "builder/standalone_run.h"
#include "forms/qt_form_factory.h"
#include "runner/standalone_window.h"
#include "runtime/errors.h"

namespace {

std::vector<std::string> ProgramArguments(const TRunnerModule& module) {
  std::vector<std::string> arguments;
  for (int i = 1; i < module.Argc; ++i)
    arguments.emplace_back(module.Argv[i]);
  return arguments;
}

bool ModuleUsable(const TRunnerModule* module, const uint8_t* blob) {
  return module && module->Size >= sizeof(TRunnerModule) && blob;
}

// The forms of a console program: the QApplication comes with the first
// form, when there is a display to show it on.
class TConsoleFormFactory final : public torvan::IFormWindowFactory {
 public:
  TConsoleFormFactory(int argc, char** argv) : argc_(argc), argv_(argv) {}

  std::unique_ptr<torvan::IFormWindow> CreateFormWindow(torvan::IFormEvents& events) override {
    if (!QApplication::instance()) {
      if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        torvan::RaiseRuntimeError("No display available for forms");
      app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    return qt_.CreateFormWindow(events);
  }
  void ScreenSize(int32_t& width, int32_t& height) override {
    if (QApplication::instance()) return qt_.ScreenSize(width, height);
    width = height = 0;
  }
  void SetApplicationWindow(torvan::IFormWindow& window) override { qt_.SetApplicationWindow(window); }

 private:
  int argc_;
  char** argv_;
  torvan::TQtFormFactory qt_;
  std::unique_ptr<QApplication> app_; // goes after the forms: the run has ended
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
    const int status = torvan::RunStandAloneConsole({blob, module->BlobSize}, ProgramArguments(*module), stdout);
    torvan::SetFormWindowFactory(previous);
    return status;
  } catch (...) {
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) int
ExecTorvanCode(const TRunnerModule* module, const uint8_t* blob) {
  try {
    if (!ModuleUsable(module, blob)) return 1;
    // The GUI runner brings its QApplication; another caller gets one here.
    static int argc = 1;
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) own = std::make_unique<QApplication>(argc, module->Argv);
    return torvan::RunStandAloneWindow({blob, module->BlobSize},
                                       {module->Resources, module->ResourcesSize},
                                       ProgramArguments(*module));
  } catch (...) {
    return 1;
  }
}
