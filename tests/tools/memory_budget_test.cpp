// The budget of value memory against every kind of growth a script can
// cause, in a child process (torvan-eval --budget) whose peak resident
// memory the kernel reports when it ends: with a budget of 512 MB, arrays,
// texts, structures and buffers each stop with "(RT) Out of memory" well
// below 600 MB, and the program exits 1 without a signal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct TChild {
  std::string Output;
  int Status = -1;
  long PeakKb = 0; // peak resident set, in kilobytes
};

// Runs torvan-eval with `args`; standard output is collected.
TChild RunEval(const std::vector<std::string>& args) {
  TChild child;
  int out[2];
  if (pipe(out) != 0) return child;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(TORVAN_EVAL)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TORVAN_EVAL, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    child.Output.append(buffer, n);
  close(out[0]);
  struct rusage usage {};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  child.Status = status;
  child.PeakKb = usage.ru_maxrss;
  return child;
}

struct GrowthCase {
  const char* Kind;
  const char* Source;
};

TEST(MemoryBudget, EveryKindOfGrowthStopsBelowTheLimit) {
  const GrowthCase cases[] = {
      {"an array of numbers", "SET a := [1]; WHILE (1); a &= [1, 2, 3, 4, 5, 6, 7, 8]; END"},
      {"one text doubled", "s := 'x'; WHILE (1); s := s & s; END"},
      {"many short texts",
       "SET a := [1]; i := 0; WHILE (1); i := i + 1; a &= [STR(i) & 'some text to keep']; END"},
      {"one structure of many fields", "i := 0; WHILE (1); i := i + 1; s.('f' & i) := i; END"},
      // Releasing a huge array whose elements are arrays or structures must
      // not copy it first: that second block once doubled the peak.
      {"an array of arrays", "SET a := [1]; WHILE (1); a &= [[1], [2], [3], [4]]; END"},
      {"an array of small structures",
       "SET a := [1]; i := 0; WHILE (1); i := i + 1; s.x := i; s.y := STR(i); a &= [s]; END"},
      {"big buffers held by a recursion",
       "function f(n); SET b := BUFDEF(v: atCHAR[100000000]); IF (n < 40); f(n + 1); ELSE n; END;"
       " end; f(1)"},
      {"small buffers held by a recursion",
       "function f(n); SET b := BUFDEF(v: atCHAR[1000000]); IF (n < 4000); f(n + 1); ELSE n; END;"
       " end; f(1)"},
  };
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers freed blocks wait in quarantine and every block
  // has its shadow, so resident memory says nothing of the budget, and
  // every value is checked as it is written, so reaching 512 MB takes
  // minutes: a small budget shows the stop.
  const char* const budget = "8";
  constexpr bool kMeasured = false;
#else
  const char* const budget = "512";
  constexpr bool kMeasured = true;
#endif
  for (const GrowthCase& c : cases) {
    const TChild child = RunEval({"--budget", budget, "-e", c.Source});
    ASSERT_TRUE(WIFEXITED(child.Status))
        << c.Kind << ": ended by signal "
        << (WIFSIGNALED(child.Status) ? WTERMSIG(child.Status) : 0);
    EXPECT_EQ(WEXITSTATUS(child.Status), 1) << c.Kind;
    EXPECT_EQ(child.Output.substr(0, 22), "(RT) Out of memory - L")
        << c.Kind << ": " << child.Output;
    if (kMeasured) {
      EXPECT_LT(child.PeakKb, 600L * 1024) << c.Kind << ": peak " << child.PeakKb / 1024 << " MB";
    }
  }
}

// Memory given back is there again: a program that fills most of the
// budget, lets it go and fills it again runs to its end.
TEST(MemoryBudget, WhatIsFreedCanBeUsedAgain) {
  const TChild child = RunEval(
      {"--budget", "64", "-e",
       "FOR (k, 1, 5); SET a := [1]; FOR (i, 1, 2000); a &= [STR(i) & 'text']; END;"
       " SET b := BUFDEF(v: atCHAR[20000000]); s := 0; FOR (i, 1, 2000); s.('g' & i) := i; END;"
       " SET a := [0]; s := 0; END; 'done'"});
  ASSERT_TRUE(WIFEXITED(child.Status));
  EXPECT_EQ(child.Output, "done\n");
  EXPECT_EQ(WEXITSTATUS(child.Status), 0);
}

} // namespace
