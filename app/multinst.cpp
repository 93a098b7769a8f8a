#include "app/multinst.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <climits>
#include <cstdlib>

#include "ui/guarded.h"
#include "platform/codepage.h"

namespace torvan {

std::string MakeInstanceName(std::string_view path) {
  const AnsiString upper = AnsiUpperCase(path);
  int64_t sum = 0;
  for (size_t i = 0; i < upper.size(); ++i) {
    const int32_t code = static_cast<unsigned char>(upper[i]);
    // A 32-bit product, sign-extended into the sum, as the name was always made.
    const auto product =
        static_cast<int32_t>(static_cast<uint32_t>(code) * static_cast<uint32_t>(i + 1));
    sum += product;
  }
  return "TORVAN" + std::to_string(sum);
}

std::string CanonicalFolder(const std::string& folder) {
  std::string path = folder;
  if (char* real = realpath(folder.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

TInstanceGuard::TInstanceGuard(const std::string& name, const QString& runtimeFolder)
    : base_((runtimeFolder.isEmpty()
                 ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                 : runtimeFolder) +
            QLatin1Char('/') + QString::fromStdString(name)),
      lock_(base_ + QStringLiteral(".lock")) {
  // Only a lock whose process has ended is stale; a running instance
  // keeps its lock however long it runs.
  lock_.setStaleLockTime(0);
}

TInstanceGuard::~TInstanceGuard() {
  if (server_) server_->close();
  if (lock_.isLocked()) lock_.unlock();
}

bool TInstanceGuard::Acquire() {
  QDir().mkpath(QFileInfo(base_).absolutePath());
  if (!lock_.tryLock(0)) {
    // Only a lock another process holds refuses the start; a runtime
    // folder that cannot be written must not keep the program from
    // starting at all.
    return lock_.error() != QLockFile::LockFailedError;
  }
  QLocalServer::removeServer(base_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this,
          [this] { Guarded([&] { Incoming(); }); });
  // Without the socket this instance still runs alone; a second start
  // then ends without bringing it to the front.
  server_->listen(base_);
  return true;
}

void TInstanceGuard::Incoming() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      Guarded([&] {
        if (!socket->readAll().isEmpty()) emit ActivationRequested();
      });
    });
    if (socket->bytesAvailable() > 0 && !socket->readAll().isEmpty()) emit ActivationRequested();
  }
}

bool TInstanceGuard::NotifyOwner(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The running instance may still be starting its server.
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(base_);
    if (socket.waitForConnected(200)) {
      socket.write("\1", 1);
      const bool sent = socket.waitForBytesWritten(500);
      socket.disconnectFromServer();
      return sent;
    }
    if (clock.elapsed() >= timeoutMs) return false;
    QThread::msleep(50);
  }
}

} // namespace torvan
