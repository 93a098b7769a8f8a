// torvan-run: the GUI runner a built executable is made of. The companion
// library runs the program in this runner's QApplication; the runner's own
// failures are message boxes captioned "Error".
#include <QApplication>
#include <QMessageBox>

#include "platform/registry.h"
#include "runner/runner_start.h"

#include <vector>

int main(int argc, char** argv) {
  // Qt takes its own options out of argv; the program's PARAMS get them all.
  std::vector<char*> arguments(argv, argv + argc);
  arguments.push_back(nullptr);
  QApplication app(argc, argv);
  torvan::TRunnerStart start;
  start.Export = "ExecTorvanCode";
  start.SelfPath = torvan::RunnerSelfPath();
  start.DllPath = torvan::ReadRegistryValue("dllpath").value_or("");
  start.Argc = static_cast<int>(arguments.size()) - 1;
  start.Argv = arguments.data();
  start.Say = [](const char* text, const char* caption) {
    QMessageBox::critical(nullptr, QString::fromLatin1(caption), QString::fromLatin1(text));
  };
  return torvan::StartRunner(start);
}
