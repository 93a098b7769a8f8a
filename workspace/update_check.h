// The once-a-day update check: one HTTP request with the user agent
// "RIDEDOVE05" to "checkversion.php" with the query key "v"; an answer
// "VERREQ" + version + "@" announces a newer version, at most once every
// ten days. The request runs on a worker thread with a time limit; its
// answer reaches the GUI thread as a queued call, where the settings are
// changed and the user is told. The worker never shows anything.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QThread;

namespace torvan {

constexpr const char* kProgramVersion = "10.4";

// The value of "v": installation number, program version, executables
// built, the second update-check word and program starts, joined by "|",
// with a closing "|".
std::string VersionQueryValue();
// The request address: `baseUrl` + "checkversion.php?v=" + the value
// (percent-encoded).
std::string VersionCheckUrl(const std::string& baseUrl);
// The base address of the version check: $TORVAN_UPDATE_URL; empty when
// it is not set (no check then).
std::string UpdateBaseUrl();

// The announced version of an answer: only its first 101 bytes count, up
// to the first zero byte; it must start with "VERREQ" and carry "@" after
// a non-empty version. None for any other answer.
std::optional<std::string> ParseVersionAnswer(std::string_view body);

// On the GUI thread: announces `version` when it differs from this
// program's and `today` is on or after the earliest next announcement,
// then moves that date ten days on. True when announced.
bool HandleVersionAnswer(
    const std::string& version, double today,
    const std::function<void(std::string_view caption, std::string_view text)>& show);

// Whether a network interface other than loopback is up and running.
bool IsNetworkAlive();

class TVersionCheck {
 public:
  using TDone = std::function<void(const std::optional<std::string>& version)>;
  // Made on the GUI thread, which must run a Qt event loop for `done` to
  // arrive; `done` is called there, once, unless the check is terminated.
  TVersionCheck(std::string url, TDone done, int timeoutMs = 15000);
  // Terminates and joins.
  ~TVersionCheck();
  TVersionCheck(const TVersionCheck&) = delete;
  TVersionCheck& operator=(const TVersionCheck&) = delete;

  void Start();
  // The application is ending: the request is abandoned, nothing arrives.
  void Terminate();
  // Waits for the worker to end.
  void Join();

 private:
  void Execute();

  std::string url_;
  TDone done_;
  int timeoutMs_;
  std::atomic<bool> terminating_{false};
  std::unique_ptr<QObject> receiver_; // lives on the GUI thread
  QThread* thread_ = nullptr;
};

// Steps of the start after the data file is read: the command-line
// switches ("UIDINIT" resets the update-check state, "UIDNO" switches the
// check off; each only as the single argument, any letter case), the start
// counter, and whether the check is due (enabled, not yet done today, the
// network alive). A due check notes today and, the first time, the
// installation number. True when the check should start.
bool ApplyStartSwitches(const std::vector<std::string>& args, double today,
                        const std::function<bool()>& networkAlive, int32_t tickCount);

} // namespace torvan
