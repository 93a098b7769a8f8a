/*
 * Decides at program start whether a version check is due, fetches the answer on a worker thread
 * and turns it into an announcement. ApplyStartSwitches changes the counters in CFG() that
 * VersionQueryValue reads, so the address must be built after it to carry the new values.
 * TVersionCheck works on its own copy of that address and hands the parsed version over by a
 * queued call, which leaves the settings to the GUI thread.
 */
#include "workspace/update_check.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdlib>

#include "platform/codepage.h"
#include "workspace/settings.h"

namespace torvan {

namespace {

// Limits both the read from the reply and the text the parser looks at. Six bytes go to the prefix
// and one to "@", so a version has at most 94 characters.
constexpr qint64 kAnswerBytes = 101;

} // namespace

// With installation number 7, 3 executables, second word 0 and 12 starts the value is
// "7|10.4|3|0|12|".
std::string VersionQueryValue() {
  const TCFG& c = CFG();
  return std::to_string(c.InstallNumber) + "|" + kProgramVersion + "|" +
         std::to_string(c.ExesBuilt) + "|" + std::to_string(c.UpdateWord2) + "|" +
         std::to_string(c.Starts) + "|";
}

std::string VersionCheckUrl(const std::string& baseUrl) {
  std::string url = baseUrl;
  if (!url.empty() && url.back() != '/') url += '/';
  const QByteArray value = QUrl::toPercentEncoding(QString::fromStdString(VersionQueryValue()));
  return url + "checkversion.php?v=" + value.toStdString();
}

std::string UpdateBaseUrl() {
  const char* url = std::getenv("TORVAN_UPDATE_URL");
  return url ? url : "";
}

std::optional<std::string> ParseVersionAnswer(std::string_view body) {
  body = body.substr(0, static_cast<size_t>(kAnswerBytes));
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  body = body.substr(0, body.find('\0'));
  if (body.substr(0, 6) != "VERREQ") return std::nullopt;
  // In "VERREQ10.5@" the "@" is at 10, so the four characters from 6 on are the version; an "@" at
  // 6 would leave it empty.
  const size_t at = body.find('@', 6);
  if (at == std::string_view::npos || at == 6) return std::nullopt;
  return std::string(body.substr(6, at - 6));
}

bool HandleVersionAnswer(const std::string& version, double today,
                         const std::function<void(std::string_view, std::string_view)>& show) {
  TCFG& c = CFG();
  if (version == kProgramVersion || today < c.NextAnnouncement) return false;
  if (show)
    show("New Version Anouncement",
         "There is a new version (" + version + ").\nPlease visit the Torvan site to download it.");
  // An announcement on day 100 silences the days before 110. The date moves even when `show` is
  // empty.
  c.NextAnnouncement = today + 10;
  return true;
}

bool IsNetworkAlive() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning) &&
        !(flags & QNetworkInterface::IsLoopBack))
      return true;
  }
  return false;
}

TVersionCheck::TVersionCheck(std::string url, TDone done, int timeoutMs)
    : url_(std::move(url)), done_(std::move(done)), timeoutMs_(timeoutMs),
      receiver_(std::make_unique<QObject>()) {}

// The flag must be set before the wait, or the wait could last until the transfer timeout; the
// wait must precede the delete, because a running QThread must not be destroyed. receiver_ goes
// after this body, and an answer still queued for it is dropped.
TVersionCheck::~TVersionCheck() {
  Terminate();
  Join();
  delete thread_;
}

void TVersionCheck::Start() {
  // thread_ stays set until the destructor, so one object makes one request at most.
  if (thread_) return;
  thread_ = QThread::create([this] { Execute(); });
  thread_->start();
}

void TVersionCheck::Terminate() {
  terminating_.store(true);
}

void TVersionCheck::Join() {
  if (thread_) thread_->wait();
}

void TVersionCheck::Execute() {
  std::optional<std::string> version;
  {
    // Made here so that the manager and its reply belong to the worker thread and are served by
    // the local event loop.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(QString::fromStdString(url_))};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("RIDEDOVE05"));
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The worker looks at the termination flag now and then, so that the
    // end of the program never waits for a slow server.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      // abort() makes the reply emit finished, which ends the loop.
      if (terminating_.load()) reply->abort();
    });
    poll.start(20);
    // A reply that has already finished will not signal again, and the loop would then never quit.
    if (!reply->isFinished()) loop.exec();
    poll.stop();
    if (!terminating_.load() && reply->error() == QNetworkReply::NoError)
      version = ParseVersionAnswer(reply->read(kAnswerBytes).toStdString());
    delete reply;
  }
  // A failed request or an unusable answer ends here too, so `done` is called only with a version.
  if (terminating_.load() || !version) return;
  // The answer is the GUI thread's to act on.
  TDone done = done_;
  // The call runs in the thread receiver_ lives in; the lambda holds copies and needs nothing from
  // this object.
  QMetaObject::invokeMethod(
      receiver_.get(), [done, version] { done(version); }, Qt::QueuedConnection);
}

bool ApplyStartSwitches(const std::vector<std::string>& args, double today,
                        const std::function<bool()>& networkAlive, int32_t tickCount) {
  TCFG& c = CFG();
  if (args.size() == 1) {
    const std::string word = AnsiUpperCase(args[0]).str();
    if (word == "UIDINIT") {
      c.InstallNumber = 0;
      // Yesterday's date makes the check due at the next start. This start is not counted, as the
      // return comes before the increment.
      c.LastCheck = today - 1;
      c.NextAnnouncement = c.LastCheck;
      c.UpdateCheck = 1;
      c.ExesBuilt = 0;
      c.UpdateWord2 = 0;
      c.Starts = 0;
      return false;
    }
    if (word == "UIDNO") {
      c.UpdateCheck = 0;
      return false;
    }
  }
  ++c.Starts;
  // Whole days are compared: 100.9 and 101.1 are different days. The network is asked last, only
  // when the check is otherwise due, and an empty function counts as no network.
  if (!c.UpdateCheck || std::floor(c.LastCheck) == std::floor(today) || !networkAlive ||
      !networkAlive())
    return false;
  if (c.InstallNumber == 0) c.InstallNumber = tickCount;
  // Noted before the request is made, so a failed check is not repeated on the same day.
  c.LastCheck = today;
  return true;
}

} // namespace torvan
