/* The companion library's face to the runners: the module a runner hands
   over (its own file, its arguments, its resource section) and the
   exports, which run the "CODE" blob and return the exit status. No
   exception ever leaves them. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define TORVAN_RUNNER_MODULE_VERSION 1

struct TRunnerModule {
  uint32_t Size, Version; /* sizeof(TRunnerModule), TORVAN_RUNNER_MODULE_VERSION */
  const char* ExePath;
  int Argc;
  char** Argv;
  const uint8_t* Resources; /* the resource section */
  uint64_t ResourcesSize, BlobSize;
  /* Added later (a runner that has it says so by Size): the runner's own
     message sink, a line on a console or a message box with that caption
     in the GUI runner; null when none. */
  void (*Say)(const char* text, const char* caption);
};

/* The size of the module as the first runners handed it over. */
#define TORVAN_RUNNER_MODULE_SIZE_1 (offsetof(struct TRunnerModule, BlobSize) + sizeof(uint64_t))

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*TExecTorvanCode)(const struct TRunnerModule* module, const uint8_t* blob);

/* The console runner's: output and messages as lines on standard output. */
int ExecTorvanCodeConsole(const struct TRunnerModule* module, const uint8_t* blob);
/* The GUI runner's: the program's window and message boxes, in the
   runner's QApplication. */
int ExecTorvanCode(const struct TRunnerModule* module, const uint8_t* blob);

#ifdef __cplusplus
}
#endif
