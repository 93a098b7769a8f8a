// torvan-run-console: the console runner a built executable is made of.
#include <cstdio>

#include "platform/registry.h"
#include "runner/runner_start.h"

int main(int argc, char** argv) {
  torvan::TRunnerStart start;
  start.Export = "ExecTorvanCodeConsole";
  start.SelfPath = torvan::RunnerSelfPath();
  // A missing setting becomes an empty path, which StartRunner passes over.
  start.DllPath = torvan::ReadRegistryValue("dllpath").value_or("");
  start.Argc = argc;
  start.Argv = argv;
  // The caption is dropped, a console line having no place for it; the flush makes the message
  // appear at once even through a pipe.
  start.Say = [](const char* line, const char*) {
    std::puts(line);
    std::fflush(stdout);
  };
  const int status = torvan::StartRunner(start);
  std::fflush(stdout);
  return status;
}
