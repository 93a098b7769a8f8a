// A built GUI program's run, as the companion library does it for the GUI
// runner: the runner window (caption, place, size and icon from the
// executable, one plain output pane), the program's run with the
// workbench's host, forms and background watcher, and the window rules
// of the run record (DefVisible, Trm).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QPlainTextEdit>
#include <QWidget>

namespace torvan {

struct TRunRecord;

// The window of a running built program.
class TRunnerWindow final : public QWidget {
  Q_OBJECT

 public:
  TRunnerWindow(const TRunRecord& run, const QIcon& icon);

  QPlainTextEdit* Pane() const { return pane_; }
  // A run is in progress: a close asks it to stop.
  void SetRunning(bool running) { running_ = running; }
  bool ClosedDuringRun() const { return closedDuringRun_; }

 signals:
  // The user closed the window (the window is hidden, not freed).
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPlainTextEdit* pane_;
  bool running_ = false;
  bool closedDuringRun_ = false;
};

// The executable's icon: the "MAINICON" group of the resource section
// with its RT_ICON images, rebuilt as an ICO file. Null when there is
// none or Qt reads none of its images.
QIcon RunnerIcon(std::span<const uint8_t> resources);

struct TWindowRunOptions {
  std::chrono::milliseconds WatcherPeriod{2000};
  // A message box's text and caption; unset: a Qt message box.
  std::function<void(std::string_view text, std::string_view caption)> ShowMessage;
  // Sees the window once it is made (before the run starts).
  std::function<void(TRunnerWindow& window)> WindowMade;
};

// Runs the blob in the current QApplication. The exit status: 0, or 1
// after an unreadable blob ("Error loading Torvan code") or a compile or
// run-time error, whose message shows in a box captioned "Error". A close
// of the window during the run stops it without a further message (0).
// Never raises.
int RunStandAloneWindow(std::span<const uint8_t> blob, std::span<const uint8_t> resources,
                        const std::vector<std::string>& arguments,
                        const TWindowRunOptions& options = {});

} // namespace torvan
