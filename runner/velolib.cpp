// The companion library "velolib.so": the runners' entry points.
#include "runner/velolib.h"

#include <cstdio>
#include <string>
#include <vector>

#include "builder/standalone_run.h"

extern "C" __attribute__((visibility("default"))) int
ExecTorvanCodeConsole(const TRunnerModule* module, const uint8_t* blob) {
  try {
    if (!module || module->Size < sizeof(TRunnerModule) || !blob) {
      std::puts("Error loading Torvan code");
      return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < module->Argc; ++i)
      arguments.emplace_back(module->Argv[i]);
    return torvan::RunStandAloneConsole({blob, module->BlobSize}, arguments, stdout);
  } catch (...) {
    return 1;
  }
}
