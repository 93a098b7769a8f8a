// Starting external programs for scripts. A program is started with an
// argument vector, never through a shell and never from one joined command
// line: a script's arguments reach the program exactly as the script wrote
// them, and no argument text can ever run as a command.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "runtime/arrays.h"
#include "runtime/services.h"

extern char** environ;

namespace torvan {

namespace {

// How often a waiting run looks at stop requests and lets the windows
// repaint. Short enough that a stop is felt at once, long enough to cost
// nothing.
constexpr int kWaitStepMs = 100;

// A started program is reaped by a thread of its own when nobody waits for
// it, so that it never lingers as a zombie.
void ReapLater(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the program is reaped when the process ends.
  }
}

// Waits up to one step for the program; true when it has ended (or is no
// longer ours to wait for).
bool WaitStep(pid_t pid, int pidfd) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    poll(&p, 1, kWaitStepMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
  }
  for (;;) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;
  }
}

void WaitForProgram(pid_t pid) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  THost& host = CurrentHost();
  for (;;) {
    if (WaitStep(pid, pidfd)) break;
    host.ProcessPaintEventsOnly();
    if (RunWaitShouldEnd()) {
      ReapLater(pid);
      break;
    }
  }
  if (pidfd >= 0) close(pidfd);
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  // The rules of the C run-time of Windows programs: blanks and tabs
  // separate arguments outside double quotes; 2n backslashes before a
  // double quote are n backslashes and the quote opens or closes, 2n+1 are
  // n backslashes and a literal quote; a doubled quote inside quotes is a
  // literal quote; other backslashes are literal.
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false, quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) args.push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      size_t n = 0;
      while (i < text.size() && text[i] == '\\')
        ++n, ++i;
      if (i < text.size() && text[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::vector<std::string> ProgramArguments(const TVar& arguments) {
  std::vector<std::string> args;
  if (const TMemArr* array = TMemArr::Of(arguments)) {
    for (int32_t i = 1; i <= array->Count(); ++i)
      args.push_back(array->GetString(i).str());
    return args;
  }
  return SplitCommandLine(arguments.GetString().view());
}

bool RunProgram(std::string_view path, const TVar& arguments, bool wait) {
  if (path.empty()) return false;
  std::vector<std::string> args = ProgramArguments(arguments);
  std::string program(path);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.data());
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  // No inherited handles beyond the standard three, and the signal state a
  // freshly started program expects (the windows may block or ignore some).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  if (wait)
    WaitForProgram(pid);
  else
    ReapLater(pid);
  return true;
}

} // namespace torvan
