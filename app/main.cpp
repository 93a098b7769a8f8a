// The program: the start-up steps, the message loop and the end.
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <chrono>
#include <memory>

#include "app/UCalc.h"
#include "app/debugger_window.h"
#include "app/designer_install.h"
#include "app/dialogs_install.h"
#include "app/editor_frames.h"
#include "app/multinst.h"
#include "app/sheet_page.h"
#include "app/values_window.h"
#include "forms/guarded.h"
#include "forms/qt_form_factory.h"
#include "forms/qt_text.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "workspace/startup.h"
#include "workspace/update_check.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

using namespace torvan;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvan"));
  // The main window ends the program, whatever other window stays open.
  QApplication::setQuitOnLastWindowClosed(false);
  TQtMessages messages;
  SetUserMessages(&messages);
  InstallQtFormFactory();

  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    args.push_back(arguments[i].toLocal8Bit().toStdString());

  const std::string folder = DataFolder(ProgramFolder());
  TInstanceGuard guard(MakeInstanceName(CanonicalFolder(folder)));
  // The sheet outlives the main window that shows it; both go before the
  // workspace.
  std::unique_ptr<TSheetPage> sheet;
  std::unique_ptr<TEditorFrames> frames;
  std::unique_ptr<TDebuggerWindow> debugger;
  std::unique_ptr<TMainForm> mainForm;

  TStartupServices s;
  s.Args = args;
  s.DataFolder = folder;
  s.AcquireGuard = [&] { return guard.Acquire(); };
  s.NotifyOwner = [&] { guard.NotifyOwner(1000); };
  s.RegisterLibrary = [] { RegisterCompanionLibrary(ProgramFolder()); };
  s.CreateWindows = [&](TWorkspace& workspace, bool newWorkspace) {
    TMainForm::TOptions options;
    options.DataFile = TWorkspace::DataFilePath(folder);
    TWindowSeams seams;
    sheet = std::make_unique<TSheetPage>(workspace);
    sheet->Install(seams);
    frames = std::make_unique<TEditorFrames>(workspace);
    frames->Install(seams);
    debugger = std::make_unique<TDebuggerWindow>(workspace);
    WireDebugger(*debugger, *frames, workspace, seams);
    InstallDialogs(workspace, seams);
    InstallValuesWindows(workspace, seams);
    InstallFormDesigner(seams);
    mainForm = std::make_unique<TMainForm>(workspace, seams, options);
    sheet->Attach(*mainForm, seams);
    frames->Attach(*mainForm);
    debugger->ApplySection(workspace.DebuggerSection);
    mainForm->AfterLoad(newWorkspace);
  };
  s.ShowStartError = [](std::string_view caption, std::string_view text) {
    QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok);
    box.exec();
  };
  s.Today = Today;
  s.NetworkAlive = IsNetworkAlive;
  s.TickCount = [] {
    using namespace std::chrono;
    return static_cast<int32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  s.StartVersionCheck = [&](const std::string& url) { mainForm->StartVersionCheck(url); };

  TStartup startup(std::move(s));
  if (startup.Start() != TStartState::Running) {
    mainForm.reset();
    debugger.reset();
    frames.reset();
    sheet.reset();
    SetUserMessages(nullptr);
    return startup.ExitCode();
  }

  QObject::connect(&guard, &TInstanceGuard::ActivationRequested, mainForm.get(),
                   [&] { Guarded([&] { mainForm->Activate(); }); });
  TTerminationSignals terminations;
  QObject::connect(&terminations, &TTerminationSignals::Arrived, mainForm.get(),
                   [&] { Guarded([&] { mainForm->SessionEnding(); }); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, mainForm.get(),
                   [&](QSessionManager&) { Guarded([&] { mainForm->SessionEnding(); }); });
  QObject::connect(mainForm.get(), &TMainForm::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  mainForm->ShowAtStart();
  QApplication::exec();

  mainForm.reset();
  debugger.reset();
  frames.reset();
  sheet.reset();
  SetUserMessages(nullptr);
  return startup.ExitCode();
}
