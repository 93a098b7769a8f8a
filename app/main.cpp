// The program: the start-up steps, the message loop and the end.
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <chrono>
#include <memory>

#include "app/UCalc.h"
#include "app/help_window.h"
#include "app/multinst.h"
#include "app/program_windows.h"
#include "ui/my_form.h"
#include "ui/guarded.h"
#include "forms/qt_form_factory.h"
#include "ui/qt_text.h"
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
  InstallHelpWindow();

  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    args.push_back(arguments[i].toLocal8Bit().toStdString());

  // SIGTERM and SIGHUP are taken from the start: one that comes while the
  // windows are made is answered once they exist, never by the default
  // action, which would lose the workspace.
  TTerminationSignals terminations;
  bool terminated = false;
  TMainForm* mainForm = nullptr;
  QObject::connect(&terminations, &TTerminationSignals::Arrived, &app, [&] {
    Guarded([&] {
      if (mainForm)
        mainForm->SessionEnding();
      else
        terminated = true;
    });
  });

  const std::string folder = DataFolder(ProgramFolder());
  TInstanceGuard guard(MakeInstanceName(CanonicalFolder(folder)));
  // The windows go before the workspace.
  std::unique_ptr<TProgramWindows> windows;

  TStartupServices s;
  s.Args = args;
  s.DataFolder = folder;
  s.AcquireGuard = [&] { return guard.Acquire(); };
  s.NotifyOwner = [&] { guard.NotifyOwner(1000); };
  s.RegisterLibrary = [] { RegisterCompanionLibrary(ProgramFolder()); };
  s.CreateWindows = [&](TWorkspace& workspace, bool newWorkspace) {
    windows = std::make_unique<TProgramWindows>(workspace, TWorkspace::DataFilePath(folder),
                                                newWorkspace);
    mainForm = &windows->Main();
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
    windows.reset();
    SetUserMessages(nullptr);
    return startup.ExitCode();
  }

  QObject::connect(&guard, &TInstanceGuard::ActivationRequested, mainForm,
                   [&] { Guarded([&] { mainForm->Activate(); }); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, mainForm,
                   [&](QSessionManager&) { Guarded([&] { mainForm->SessionEnding(); }); });
  QObject::connect(mainForm, &TMainForm::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  mainForm->ShowAtStart();
  if (terminated) mainForm->SessionEnding();
  // A hint stays up for a minute, long enough to read a long signature.
  SetHintHidePause(60000);
  QApplication::exec();

  THelpWindow::DestroyInstance();
  windows.reset();
  SetUserMessages(nullptr);
  return startup.ExitCode();
}
