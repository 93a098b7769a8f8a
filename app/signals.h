// SIGTERM and SIGHUP reach the GUI thread as a Qt signal: the handler only
// writes a byte into a pipe that the event loop watches.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace torvan {

class TTerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TTerminationSignals(QObject* parent = nullptr);
  ~TTerminationSignals() override;

 signals:
  void Arrived();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

} // namespace torvan
