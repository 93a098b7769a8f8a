// The forms plugin "torvan-forms.so" (see runtime/forms_plugin.h): the Qt
// side of torvan-eval --forms, of a built console program's forms and of
// a built GUI program's window. It is linked from the Qt-side libraries
// alone; the engine it calls is the loading program's.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/script_code_editor.h"
#include "forms/qt_form_factory.h"
#include "forms/qt_host_base.h"
#include "runner/standalone_window.h"
#include "runner/velolib.h"
#include "runtime/errors.h"
#include "runtime/forms_plugin.h"
#include "runtime/host.h"

namespace torvan {

namespace {

bool HasDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

// ---- torvan-eval --forms ----------------------------------------------------------------

// The run's output goes to a form's memo once SETOUTPUT names one, else to
// standard output as without forms; events, cursors and dialogs are Qt's,
// so that timers and WAIT work while no form is shown modally; messages
// and confirmations stay those of the console.
class TFormsConsoleHost final : public TQtHostBase {
 public:
  bool OutputAlive(intptr_t target) override {
    return TQtHostBase::OutputAlive(target) || console_.OutputAlive(target);
  }
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override {
    if (TQtHostBase::OutputAlive(target))
      TQtHostBase::AppendOutput(target, piece);
    else
      console_.AppendOutput(target, piece);
  }
  void ClearOutput(intptr_t target) override {
    if (TQtHostBase::OutputAlive(target))
      TQtHostBase::ClearOutput(target);
    else
      console_.ClearOutput(target);
  }
  void ShowMessage(std::string_view text, TMessageKind kind) override {
    console_.ShowMessage(text, kind);
  }
  bool Confirm(std::string_view text) override { return console_.Confirm(text); }
  // No one answers a dialog in a harness run: it is cancelled.
  bool FileDialog(const TFileDialogRequest&, std::vector<AnsiString>&) override { return false; }
  bool SelectDirectory(std::string_view, AnsiString&) override { return false; }

 private:
  TConsoleHost console_{stdout};
};

struct THarness {
  std::unique_ptr<QApplication> Application;
  std::unique_ptr<TFormsConsoleHost> Host;
};

THarness& Harness() {
  static THarness harness;
  return harness;
}

THost* StartHarness(int& argc, char** argv) {
  try {
    THarness& h = Harness();
    // A harness run has no one to look at the forms: without a display
    // they are drawn offscreen.
    if (!HasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) h.Application = std::make_unique<QApplication>(argc, argv);
    InstallQtFormFactory();
    InstallScriptCodeEditor();
    h.Host = std::make_unique<TFormsConsoleHost>();
    return h.Host.get();
  } catch (...) {
    return nullptr;
  }
}

void StopHarness() {
  THarness& h = Harness();
  SetFormWindowFactory(nullptr);
  h.Host.reset();
  h.Application.reset();
}

// ---- a built console program -------------------------------------------------------------

// The QApplication comes with the first form, when there is a display to
// show it on.
class TConsoleFormFactory final : public IFormWindowFactory {
 public:
  TConsoleFormFactory(int& argc, char** argv) : argc_(argc), argv_(argv) {}

  std::unique_ptr<IFormWindow> CreateFormWindow(IFormEvents& events) override {
    if (!QApplication::instance()) {
      if (!HasDisplay()) RaiseRuntimeError("No display available for forms");
      app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    return qt_.CreateFormWindow(events);
  }
  void ScreenSize(int32_t& width, int32_t& height) override {
    if (QApplication::instance()) return qt_.ScreenSize(width, height);
    width = height = 0;
  }
  void SetApplicationWindow(IFormWindow& window) override { qt_.SetApplicationWindow(window); }

 private:
  int& argc_;
  char** argv_;
  TQtFormFactory qt_;
  std::unique_ptr<QApplication> app_; // goes after the forms: the run has ended
};

std::unique_ptr<TConsoleFormFactory>& ConsoleForms() {
  static std::unique_ptr<TConsoleFormFactory> forms;
  return forms;
}

IFormWindowFactory* StartConsoleForms(int& argc, char** argv) {
  try {
    ConsoleForms() = std::make_unique<TConsoleFormFactory>(argc, argv);
    InstallScriptCodeEditor();
    return ConsoleForms().get();
  } catch (...) {
    return nullptr;
  }
}

void EndConsoleForms() {
  ConsoleForms().reset();
}

// ---- a built GUI program --------------------------------------------------------------------

int RunWindowProgram(const TRunnerModule* module, const uint8_t* blob) {
  try {
    std::vector<std::string> arguments;
    for (int i = 1; i < module->Argc; ++i)
      arguments.emplace_back(module->Argv[i]);
    // The GUI runner brings its QApplication; another caller gets one here.
    static int argc = 1;
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) own = std::make_unique<QApplication>(argc, module->Argv);
    return RunStandAloneWindow({blob, module->BlobSize}, {module->Resources, module->ResourcesSize},
                               arguments);
  } catch (...) {
    return 1;
  }
}

const TFormsPlugin kPlugin{sizeof(TFormsPlugin), kFormsPluginVersion, StartHarness,    StopHarness,
                           StartConsoleForms,    EndConsoleForms,     RunWindowProgram};

} // namespace

} // namespace torvan

extern "C" __attribute__((visibility("default"))) const torvan::TFormsPlugin* TorvanFormsPlugin() {
  return &torvan::kPlugin;
}
