// One instance per data folder. The instance name is made from the data
// folder's path; the running instance holds a lock file and listens on a
// local socket of that name in the user's runtime folder. A second start
// finds the lock taken, sends one byte through the socket (the running
// instance then comes to the front) and ends without a window.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

namespace torvan {

// "TORVAN" + the decimal sum over the path's characters, upper-cased in
// the Windows-1252 table, of character code times 1-based position: the
// same folder in another letter case gives the same name.
std::string MakeInstanceName(std::string_view path);

// The data folder as the guard names it: its canonical path with a
// trailing "/" (the folder as given when it does not exist).
std::string CanonicalFolder(const std::string& folder);

class TInstanceGuard : public QObject {
  Q_OBJECT

 public:
  // `runtimeFolder` empty: the user's runtime folder.
  explicit TInstanceGuard(const std::string& name, const QString& runtimeFolder = {});
  ~TInstanceGuard() override;

  // Takes the lock (a lock left by an ended process is taken over) and
  // listens (a socket left behind is removed first). False: another
  // running instance holds the lock. A lock that cannot be made at all
  // lets the instance run unguarded.
  bool Acquire();
  // Tells the instance that holds the lock to come to the front: connects
  // (trying again for up to `timeoutMs`) and sends one byte. True when
  // sent.
  bool NotifyOwner(int timeoutMs = 1000);

  QString LockPath() const { return base_ + QStringLiteral(".lock"); }
  QString SocketPath() const { return base_; }

 signals:
  void ActivationRequested();

 private:
  void Incoming();

  QString base_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
};

} // namespace torvan
