// Painting the editor widget offscreen: a highlighted 10,000-line script in
// a view of 200 columns by 60 lines, painted into an image, then scrolled
// from the top to the bottom one line at a time with a paint after every
// step. Prints milliseconds per paint (best of five rounds of 200 paints)
// and per step (scroll and paint).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "compiler/Uexpr.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"

using namespace torvan;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string Script(int lines) {
  static const char* const kBody[] = {
      "FUNCTION Step%d(value, count, weights, offsets, names, flags, limits, results, scratch)",
      "  // accumulate the value over count rounds, weighting each by its entry and skipping "
      "flagged entries",
      "  total := 0; CONST limit%d = 100; CONST names = 'alpha beta gamma delta epsilon zeta eta "
      "theta'",
      "  FOR i := 1 TO count",
      "    IF (value[i] > limit%d) AND (i <> $FF) AND (flags[i] = 0) THEN total := total + "
      "value[i] * "
      "weights[i] * 1.5E3 + offsets[(i MOD 7) + 1] - ABS(scratch[i]) + #1010 * (limits[i] - 2.5m)",
      "    ELSE total := total - ABS(value[i]) + #1010",
      "    END",
      "  END",
      "  { the result goes back to the caller, together with the names of the entries that were",
      "    skipped because their flag was set }",
      "  RESULT := 'done ' & STR(total) & \" value \" & names & STR(count) & STR(limit%d) & \" end "
      "of the line\"",
      "END",
  };
  std::string text;
  char buf[400];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(buf, sizeof buf, kBody[i % 12], i / 12);
    text += buf;
    if (i + 1 < lines) text += '\r';
  }
  return text;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitStandardSymbols();
  constexpr int kLines = 10000, kCols = 200, kRows = 60;

  TCodeEdit editor;
  editor.OnHighlight = [] { return std::make_unique<THText>(); };
  editor.Loaded();
  editor.SetText(Script(kLines));
  const int cw = editor.Core().CharWidth(), lh = editor.Core().LineHeight();
  editor.resize(kCols * cw + 100, kRows * lh + 100);
  editor.show();
  QApplication::processEvents();
  // Grow the widget until its viewport holds exactly the view.
  const QSize extra = editor.size() - editor.viewport()->size();
  editor.resize(QSize(kCols * cw, kRows * lh) + extra);
  QApplication::processEvents();
  if (editor.Core().VisibleColumns() != kCols || editor.Core().VisibleLines() != kRows) {
    std::fprintf(stderr, "view is %d x %d cells, not %d x %d\n", editor.Core().VisibleColumns(),
                 editor.Core().VisibleLines(), kCols, kRows);
    return 1;
  }
  // A caret on a bracket and a selection, so that every rule paints.
  editor.Core().SetCaret(13, 0);
  editor.Core().Execute(3040, true);

  QImage image(editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    QPainter painter(&image);
    editor.PaintView(painter);
  };

  double paintMs = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 200; ++i)
      paint();
    paintMs = std::min(paintMs, MsSince(t0) / 200);
  }

  QScrollBar* bar = editor.verticalScrollBar();
  bar->setValue(0);
  int steps = 0;
  const auto t0 = Clock::now();
  while (bar->value() < bar->maximum()) {
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    paint();
    ++steps;
  }
  const double stepMs = MsSince(t0) / std::max(steps, 1);
  if (editor.Core().TopLine() != kLines - 1) {
    std::fprintf(stderr, "scrolling ended at line %d\n", editor.Core().TopLine());
    return 1;
  }
  std::printf("editor paint ms %.3f per paint of a %d x %d view\n", paintMs, kCols, kRows);
  std::printf("editor scroll step ms %.3f per step (%d steps, line by line through %d lines)\n",
              stepMs, steps, kLines);
  return 0;
}
