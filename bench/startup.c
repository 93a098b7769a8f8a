/* torvan-bench-startup: the start-up of a whole process, the best of N
   runs of a command: its wall time in milliseconds and its peak resident
   memory in megabytes, printed as "ms X MB Y" (each the smallest of the
   runs). The command's output goes to /dev/null; a run that fails ends
   the measurement with status 1.

   It is C and small on purpose: the child's peak resident memory counts
   what its parent held when it was spawned, so the parent must hold
   little (a shell or Python would add megabytes).

   usage: torvan-bench-startup N COMMAND [ARGUMENT...] */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3 || atoi(argv[1]) < 1) {
    fputs("usage: torvan-bench-startup N COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int runs = atoi(argv[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double bestMs = 0, bestMb = 0;
  for (int i = 0; i < runs; ++i) {
    const double start = Now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[2], &actions, NULL, argv + 2, environ) != 0) {
      fprintf(stderr, "cannot start %s\n", argv[2]);
      return 1;
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "%s failed\n", argv[2]);
      return 1;
    }
    const double ms = Now() - start, mb = usage.ru_maxrss / 1024.0;
    if (i == 0 || ms < bestMs) bestMs = ms;
    if (i == 0 || mb < bestMb) bestMb = mb;
  }
  printf("ms %.2f MB %.1f\n", bestMs, bestMb);
  return 0;
}
