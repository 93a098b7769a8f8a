// The update check against an HTTP server of the test's own on 127.0.0.1:
// one request of the specified form when the check is due, none otherwise,
// and the answer handled on the GUI thread.
#include "fixture.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/datetime.h"
#include "workspace/update_check.h"

using namespace torvan;
using namespace torvan::test;

namespace {

// QCoreApplication keeps references to argc and argv, so they are static and not locals. The
// object is built on the first call, and the thread of that call becomes the one whose event queue
// processEvents empties.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "update_check_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Answers every request with `Body`, or holds it unanswered when `Hold`.
class TestServer {
 public:
  // The port stays 0 in the address, so the system picks a free one and getsockname reads it back
  // for Url. Listening starts before the thread does, so a client can connect as soon as the
  // constructor returns, even if Serve has not yet reached its poll.
  explicit TestServer(std::string body, bool hold = false) : body_(std::move(body)), hold_(hold) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: Serve sees stop_ within one 20 ms poll when idle, and the descriptor is
  // closed after the join so that the thread never polls a number that is already closed or
  // reused.
  ~TestServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t got = read(c, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      {
        // Recorded before any holding, so a test that sees a request in Requests knows its client
        // is waiting for the reply. The inner block gives the lock back before the hold loop;
        // otherwise Requests would block until the server stops.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      while (hold_ && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
      if (write(c, reply.data(), reply.size()) < 0) {
      }
      close(c);
    }
  }
  std::string body_;
  bool hold_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

class UpdateCheck : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    App();
  }
  // Runs the start's decision and, when due, the check; the answer that
  // reached this (the GUI) thread, if any.
  std::optional<std::string> StartUp(TestServer& server, const std::vector<std::string>& args,
                                     bool network = true) {
    std::optional<std::string> answer;
    // The fixed install number 4711 is what the request must then carry. A false result means no
    // check is due and gives an empty answer; callers tell this from a malformed answer by
    // counting the server's requests.
    if (!ApplyStartSwitches(
            args, Today(), [&] { return network; }, 4711))
      return answer;
    bool arrived = false;
    TVersionCheck check(VersionCheckUrl(server.Url()), [&](const std::optional<std::string>& v) {
      answer = v;
      arrived = true;
    });
    check.Start();
    check.Join();
    // The worker posted its answer before it ended; the GUI thread takes it
    // from its event queue.
    EXPECT_FALSE(arrived) << "the answer must not be delivered on the worker";
    QCoreApplication::processEvents();
    return answer;
  }
};

TEST_F(UpdateCheck, ADueCheckSendsOneRequestAndTheAnswerReachesTheGuiThread) {
  TestServer server("VERREQ10.5@rest of the answer");
  // Starts is 6 here and the request carries 7: the start is counted before the URL is built. With
  // %7C as the escaped bar, the query reads 4711|10.4|3|2|7|, that is install number, version,
  // ExesBuilt, UpdateWord2 and Starts.
  CFG().ExesBuilt = 3;
  CFG().UpdateWord2 = 2;
  CFG().Starts = 6;
  const auto answer = StartUp(server, {});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET /checkversion.php?v=4711%7C10.4%7C3%7C2%7C7%7C HTTP/1.1\r\n", 0),
            0u)
      << requests[0];
  EXPECT_NE(requests[0].find("\r\nUser-Agent: RIDEDOVE05\r\n"), std::string::npos) << requests[0];
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "10.5");
  EXPECT_EQ(CFG().LastCheck, Today());
  EXPECT_EQ(CFG().InstallNumber, 4711);
  EXPECT_EQ(CFG().Starts, 7);

  // On the GUI thread: announced once, then not again for ten days.
  std::vector<std::string> shown;
  auto show = [&](std::string_view caption, std::string_view text) {
    shown.push_back(std::string(caption) + ": " + std::string(text));
  };
  EXPECT_TRUE(HandleVersionAnswer(*answer, Today(), show));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("New Version Anouncement: There is a new version (10.5).", 0), 0u);
  EXPECT_EQ(CFG().NextAnnouncement, Today() + 10);
  // With D for today, D+1 and D+9 are silent and D+10 itself announces again. D+30 lies past that
  // second wait too, so its refusal comes from the version and not from the date.
  EXPECT_FALSE(HandleVersionAnswer(*answer, Today() + 1, show));
  EXPECT_FALSE(HandleVersionAnswer(*answer, Today() + 9, show));
  EXPECT_TRUE(HandleVersionAnswer(*answer, Today() + 10, show));
  EXPECT_FALSE(HandleVersionAnswer("10.4", Today() + 30, show)) << "this very version";
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(UpdateCheck, NoRequestWhenTheCheckIsNotDue) {
  TestServer server("VERREQ10.5@");
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool network;
    bool checkedToday;
  } cases[] = {
      {"already checked today", {}, true, true},
      {"UIDNO", {"uidNo"}, true, false},
      {"UIDINIT", {"UIDINIT"}, true, false},
      {"network down", {}, false, false},
  };
  for (const auto& c : cases) {
    InitDefaultValues();
    CFG().Starts = 5;
    if (c.checkedToday) CFG().LastCheck = Today();
    EXPECT_FALSE(StartUp(server, c.args, c.network).has_value()) << c.name;
    EXPECT_TRUE(server.Requests().empty()) << c.name;
  }
  // This looks at the last case of the table, network down: 5 becomes 6. UIDINIT sets Starts to 0
  // instead, so that case must not be moved to the end.
  EXPECT_EQ(CFG().Starts, 6) << "a start without a check still counts";
  // The switches act only as the single argument.
  InitDefaultValues();
  CFG().UpdateCheck = 1;
  EXPECT_TRUE(ApplyStartSwitches(
      {"UIDNO", "x"}, Today(), [] { return true; }, 1));
  EXPECT_EQ(CFG().Starts, 1);
  CFG().Starts = 9;
  EXPECT_FALSE(ApplyStartSwitches(
      {"UIDINIT"}, Today(), [] { return true; }, 1));
  EXPECT_EQ(CFG().Starts, 0);
  EXPECT_EQ(CFG().InstallNumber, 0);
  EXPECT_EQ(CFG().LastCheck, Today() - 1);
  EXPECT_FALSE(ApplyStartSwitches(
      {"uidno"}, Today(), [] { return true; }, 1));
  EXPECT_EQ(CFG().UpdateCheck, 0);
}

TEST_F(UpdateCheck, OnlyAWellFormedAnswerAnnouncesAVersion) {
  // Six bytes of VERREQ, 94 digits and the "@" make 101 bytes, the longest answer taken here. The
  // case with the zero byte is joined from std::string parts, since a plain literal would end at
  // the zero.
  const struct {
    std::string body;
    std::optional<std::string> version;
  } cases[] = {
      {"VERREQ10.5@", "10.5"},
      {"VERREQ10.4@", "10.4"},
      {"VERREQ10.5", std::nullopt},
      {"VERREQ@", std::nullopt},
      {"verreq10.5@", std::nullopt},
      {"OK", std::nullopt},
      {"", std::nullopt},
      {std::string("VERREQ1") + '\0' + "0.5@", std::nullopt},
      {"VERREQ" + std::string(94, '9') + "@", std::string(94, '9')},
      {"VERREQ" + std::string(95, '9') + "@", std::nullopt}, // "@" is byte 102
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseVersionAnswer(c.body), c.version) << c.body;
  // The same through the server: a malformed answer arrives as nothing.
  TestServer server("VERREQ10.5");
  // A due check with a missing "@" and a check that did not run both give no value; the request
  // count below tells them apart.
  EXPECT_FALSE(StartUp(server, {}).has_value());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(UpdateCheck, TerminatingAbandonsASlowRequest) {
  TestServer server("VERREQ10.5@", /*hold=*/true);
  bool arrived = false;
  const auto start = std::chrono::steady_clock::now();
  {
    TVersionCheck check(VersionCheckUrl(server.Url()),
                        [&](const std::optional<std::string>&) { arrived = true; });
    check.Start();
    // Waits until the server has the request, so that the check is ended in the middle of it; the
    // five second limit makes a lost request fail the test and not hang it.
    while (server.Requests().empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } // terminated and joined here
  QCoreApplication::processEvents();
  EXPECT_FALSE(arrived);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
