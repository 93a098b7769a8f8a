/*
 * Carries SIGTERM and SIGHUP from a signal handler to the Qt event loop over a socket pair, where
 * a notifier empties the socket and emits Arrived.
 */
#include "app/signals.h"

#include "ui/guarded.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace torvan {

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  // Only async-signal-safe work is allowed here, hence one write.
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(pipeEnds[0], &byte, 1);
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
  // The pair outlives the object and is reused by a later one.
  if (pipeEnds[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    Guarded([&] {
      char buffer[16];
      // Several pending bytes merge into one Arrived; non-blocking mode ends the loop.
      while (read(pipeEnds[1], buffer, sizeof buffer) > 0) {
      }
      emit Arrived();
    });
  });
  fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

} // namespace torvan
