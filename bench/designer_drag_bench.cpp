// The form designer window offscreen: a group of 50 controls selected with
// the mouse in group mode and dragged 2,000 steps, each step a mouse move
// through the application's event filter, the moved controls repainted
// before the next. Prints the moves per second (best of three runs).
#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "compiler/standard_symbols.h"
#include "editor/script_code_editor.h"
#include "forms/designer_window.h"
#include "runtime/control_properties.h"

using namespace torvan;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the point in global coordinates and maps it to the widget at the time of sending. The
// dragged widget moves under the mouse, so a local point kept from an earlier step would no longer
// name the same place on the screen.
void Send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
          Qt::MouseButtons held) {
  // Qt's held buttons are the state after the event: a press includes its own button, a release
  // does not.
  QMouseEvent e(type, w->mapFromGlobal(global), global, button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Click(QWidget* w) {
  const QPoint at = w->mapToGlobal(QPoint(2, 2));
  Send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which picks the platform plugin; a value already
  // set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitStandardSymbols();
  SetPropertyNameTable(StandardSymbols().PropertyNames);
  InstallScriptCodeEditor();
  constexpr int kControls = 50, kMoves = 2000;
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    // A new window for each run, so that each drag starts from the same layout.
    TFDesign d(1);
    d.Open({});
    d.resize(1200, 900);
    TDesignControl& form = d.Form().Control();
    d.Form().SetClientSize(900, 700);
    std::vector<TDesignControl*> controls;
    // Five columns 90 apart and ten rows 40 apart, the kinds in turn: control 7 is an edit at
    // (190, 50).
    for (int i = 0; i < kControls; ++i) {
      const int32_t kind = i % 3 == 0 ? dkButton : i % 3 == 1 ? dkEdit : dkCheckBox;
      TDesignControl* c = MakeDesignControl(kind, form, 10 + (i % 5) * 90, 10 + (i / 5) * 40, 1);
      c->SetName(UniqueControlName(form));
      controls.push_back(c);
    }
    QApplication::processEvents();
    d.activateWindow();
    QApplication::processEvents();
    // The first control is clicked before group mode is on, the other 49 while it is on.
    Click(controls[0]->Widget());
    d.Action("group")->setChecked(true);
    for (int i = 1; i < kControls; ++i)
      Click(controls[static_cast<size_t>(i)]->Widget());
    d.Action("group")->setChecked(false);
    // A drag of fewer controls would be less work and give a wrong rate, so the benchmark stops
    // here.
    if (d.Selection().Members().size() != kControls) {
      std::fprintf(stderr, "selection holds %zu controls\n", d.Selection().Members().size());
      return 1;
    }
    QWidget* grip = controls[0]->Widget();
    QPoint at = grip->mapToGlobal(QPoint(3, 3));
    Send(grip, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Taken from a control other than the one under the mouse, so the check after the drag is
    // about the group and not just the grip.
    const QPoint start = controls[1]->Widget()->pos();
    const auto t0 = Clock::now();
    for (int m = 0; m < kMoves; ++m) {
      // The direction turns every 100 moves: 0 to 99 go out, 100 to 199 come back. 2,000 moves
      // make ten round trips, which end where they began.
      at += (m / 100) % 2 == 0 ? QPoint(1, 1) : QPoint(-1, -1);
      Send(grip, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
      // Delivers the pending repaints within the timed step; otherwise Qt would merge them over
      // many moves and most of the painting would drop out of the figure.
      QApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    Send(grip, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    if (controls[1]->Widget()->pos() != start) {
      std::fprintf(stderr, "the group did not come back\n");
      return 1;
    }
    // The figure is a rate, so the best run is the largest.
    best = std::max(best, kMoves / seconds);
  }
  std::printf("drag of a %d-control group: %.0f moves/s\n", kControls, best);
  return 0;
}
