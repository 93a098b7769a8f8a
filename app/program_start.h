// The program's start without a window: the steps from the standard
// symbols to the running main window, in their order, with the guard, the
// clock, the network, the arguments and the windows handed in, so that
// every step and every way a start ends can be run in a test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

class TWorkspace;

struct TStartupServices {
  // The arguments the GUI library left, without the program's name.
  std::vector<std::string> Args;
  // The folder of "torvan.cdt", with a trailing "/".
  std::string DataFolder;
  // True when this instance may run (it holds the data folder's guard).
  std::function<bool()> AcquireGuard;
  // Another instance holds the guard: tell it to come to the front.
  std::function<void()> NotifyOwner;
  // Writes the companion library's path (may be absent).
  std::function<void()> RegisterLibrary;
  // Makes the windows over the loaded workspace; `newWorkspace`: there
  // was no data file. May raise.
  std::function<void(TWorkspace& workspace, bool newWorkspace)> CreateWindows;
  // The box of a failed start.
  std::function<void(std::string_view caption, std::string_view text)> ShowStartError;
  std::function<double()> Today;
  std::function<bool()> NetworkAlive;
  std::function<int32_t()> TickCount;
  // Starts the update check on that address.
  std::function<void(const std::string& url)> StartVersionCheck;
};

enum class TStartState { Refused, Failed, Running };

class TStartup {
 public:
  explicit TStartup(TStartupServices services);
  // Frees the windows' workspace and the global debug object.
  ~TStartup();
  TStartup(const TStartup&) = delete;
  TStartup& operator=(const TStartup&) = delete;

  // Runs the steps. Refused: another instance runs on this data folder
  // (no window). Failed: the error box was shown and nothing was written.
  TStartState Start();
  // The process's exit code after Start (and after the message loop): 1
  // for a failed start, else 0.
  int ExitCode() const { return state_ == TStartState::Failed ? 1 : 0; }
  TWorkspace* Workspace() const { return workspace_.get(); }
  std::string DataFile() const;

 private:
  TStartupServices s_;
  std::unique_ptr<TWorkspace> workspace_;
  TStartState state_ = TStartState::Failed;
  bool globals_ = false;
};

} // namespace torvan
