// Script forms with their Qt widgets, offscreen:
//  - a grid of 10,000 x 10 cells filled by one PACK write (unpacked), read
//    back (packed), and scrolled from the top to the bottom one page at a
//    time, each page painted into an image;
//  - a form of 200 controls built from a FORMDEF script and freed, the
//    program compiled once and run N times through the run entry point;
//  - 10,000 mouse moves over a shown form, each reaching the script's
//    EVENTPROC, which counts them.
// Prints one line per figure (best of several runs).
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "forms/qt_form_factory.h"
#include "forms/script_grid.h"
#include "runtime/control_properties.h"
#include "runtime/tvar.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times the write, the read back and the scroll separately and keeps the best of three for each,
// so the three printed figures may come from different runs.
void GridFigures() {
  constexpr int kRows = 10000, kCols = 10;
  std::string text;
  // Separators stand only between items, as in "r0c0|r0c1" and ";r1c0", with none at the end; the
  // packed text is later compared with this one byte for byte.
  for (int r = 0; r < kRows; ++r) {
    if (r) text += ';';
    for (int c = 0; c < kCols; ++c) {
      if (c) text += '|';
      text += "r" + std::to_string(r) + "c" + std::to_string(c);
    }
  }
  const AnsiString filled(text);
  const std::vector<TVar> separator{TVar::FromString(";")};
  double unpackMs = 0, packMs = 0, scrollMs = 0;
  int64_t pages = 0;
  bool same = true;
  for (int run = 0; run < 3; ++run) {
    // A new grid for each run, so that every write fills an unfilled one.
    TGrid grid(nullptr);
    grid.resize(800, 600);
    grid.SetOrdinal("ColCount", kCols);
    grid.show();
    QApplication::processEvents();
    auto start = Clock::now();
    grid.SetMember(mbPACK, separator, filled);
    const double unpack = MsSince(start);
    start = Clock::now();
    const AnsiString packed = grid.GetMember(mbPACK, separator);
    const double pack = MsSince(start);
    // Once one run differs, this stays false for the rest.
    same = same && packed == filled;
    // Lets the grid settle after the write, before its scroll range and viewport size are used.
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int64_t shown = 0;
    start = Clock::now();
    // Steps by at least 1, so a page step of 0 cannot loop forever. The bar is clamped and the
    // last page painted before the exit: with a maximum of 50 and a page step of 20, v runs 0, 20,
    // 40, 60 and the bar stands at 0, 20, 40, 50, four pages.
    for (int v = 0;; v += std::max(1, bar->pageStep())) {
      bar->setValue(std::min(v, bar->maximum()));
      grid.viewport()->render(&image);
      ++shown;
      if (v >= bar->maximum()) break;
    }
    const double scroll = MsSince(start);
    // The best times start at 0, which no run would beat, so the first run is taken as it is.
    if (run == 0 || unpack < unpackMs) unpackMs = unpack;
    if (run == 0 || pack < packMs) packMs = pack;
    if (run == 0 || scroll < scrollMs) {
      scrollMs = scroll;
      // Kept together with the time of the same run, as both are printed on one line.
      pages = shown;
    }
  }
  std::printf("grid unpack ms %.1f for %d x %d cells\n", unpackMs, kRows, kCols);
  std::printf("grid pack ms %.1f for %d x %d cells%s\n", packMs, kRows, kCols,
              same ? "" : " (packed text differs)");
  std::printf("grid scroll ms %.1f for %d rows top to bottom (%lld pages painted)\n", scrollMs,
              kRows, static_cast<long long>(pages));
}

void FormBuildFigure() {
  constexpr int kControls = 200, kRuns = 20;
  std::string source = "SET F = FORM(FORMDEF(0, 0, 1000, 800, 'Bench'";
  // Ten columns 95 apart and twenty rows 38 apart, five kinds in turn. The last, C199, is a combo
  // box at (865, 732), still inside the 1000 x 800 form.
  for (int i = 0; i < kControls; ++i) {
    const std::string name = "'C" + std::to_string(i) + "'";
    const std::string x = std::to_string(10 + (i % 10) * 95),
                      y = std::to_string(10 + (i / 10) * 38);
    switch (i % 5) {
    case 0: source += ", CTRLABEL(" + name + ", " + x + ", " + y + ", 'Label')"; break;
    case 1: source += ", CTREDIT(" + name + ", " + x + ", " + y + ", 90, 'text')"; break;
    case 2: source += ", CTRBUTTON(" + name + ", " + x + ", " + y + ", 90, 30, 'Button')"; break;
    case 3: source += ", CTRCHECKBOX(" + name + ", " + x + ", " + y + ", 'Check')"; break;
    default: source += ", CTRCOMBOBOX(" + name + ", " + x + ", " + y + ", 90, 'a|b|c')"; break;
    }
  }
  // Reads the text of the last control into n while the form exists, then assigns a bare FORM to F
  // to let the built one go; n is the result of the run.
  source += "), 'bench'); n := F.C199.Text; SET F = FORM; n";
  TCodes* code = nullptr;
  // This run is not timed: it compiles the source and leaves the program in code, which the timed
  // runs pass in again.
  TRunOutcome outcome = CompileAndRun(source, "bench", nullptr, 0, nullptr, false, code);
  if (outcome.Failed() || !code) {
    std::printf("form build failed: %s\n", outcome.Text.str().c_str());
    return;
  }
  double best = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    outcome = CompileAndRun(source, "bench", nullptr, 0, nullptr, true, code);
    // Read before the events are processed, so that work is not part of the figure.
    const double ms = MsSince(start);
    if (outcome.Failed()) {
      std::printf("form build failed: %s\n", outcome.Text.str().c_str());
      break;
    }
    if (run == 0 || ms < best) best = ms;
    QApplication::processEvents(); // deferred deletions
  }
  // One program serves all the runs, so it is disposed after the loop, also when a failed run has
  // ended the loop early.
  TCodes::Dispose(code);
  VMStack.Reset();
  std::printf("form build ms %.2f for %d controls built and freed (best of %d runs)\n", best,
              kControls, kRuns);
}

void MouseMoveFigure() {
  constexpr int kMoves = 10000;
  double ms = 0;
  // SHOWFORM holds up the evaluation below until the form is closed, so the moves are queued first
  // and run from the form's own event loop.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    // With no modal form there is nothing to send to, and ms stays 0.
    if (!w) return;
    const auto start = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
      // Sweeps x from 5 to 104 and y from 5 to 54, inside the 300 x 200 form; move 250 is at (55,
      // 7). Two moves in a row never share a position.
      const QPointF at(5 + i % 100, 5 + (i / 100) % 50);
      QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      // sendEvent returns after the event is handled, so the time includes the script's handler
      // and no moves are merged, as queued ones may be.
      QCoreApplication::sendEvent(w, &move);
    }
    ms = MsSince(start);
    // Ends the modal loop, so that the script goes on past SHOWFORM and returns n.
    w->close();
  });
  // n is set before the form is shown and counts the EVENTPROC calls whose code is 3; it comes
  // back as the outcome's text and is printed beside the number of moves sent.
  const TRunOutcome outcome = EvaluateExpressionText(
      "SET F = FORM; n := 0;"
      " function EVENTPROC(id, ctl, code, &arg); if (code = 3); n += 1; end; end;"
      " SET F = FORM(FORMDEF(0, 0, 300, 200, 'Moves'), 'moves'); SHOWFORM(F); n",
      nullptr, 0);
  VMStack.Reset();
  std::printf("mouse moves ms %.1f for %d moves into EVENTPROC (%s counted, %.2f us/move)\n", ms,
              kMoves, outcome.Text.str().c_str(), ms * 1000.0 / kMoves);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitStandardSymbols();
  // Comes before the figures, since their scripts create forms.
  InstallQtFormFactory();
  GridFigures();
  FormBuildFigure();
  MouseMoveFigure();
  return 0;
}
