// Painting the calculation sheet: a problem of 10,000 rows (some marked,
// some coloured, every result a number in its display form) shown in an
// offscreen sheet of 800 x 600 pixels and scrolled from the top to the
// bottom one page at a time, each page painted into an image. Prints the
// milliseconds of the whole scroll (best of five) and the rows painted
// per second.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/sheet_controller.h"
#include "app/sheet_view.h"
#include "compiler/Uexpr.h"
#include "workspace/UGlobals.h"

using namespace torvan;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitStandardSymbols();
  constexpr int32_t kRows = 10000;
  double bestMs = 0;
  int64_t painted = 0;
  {
    TWorkspace w;
    auto* parameters = new TTokens;
    auto* e = new TExpression("Rate", true, parameters, "1.5");
    w.Expressions.Add(e);
    w.Problems.SetCurrent("Bench");
    TCalculations& rows = *w.Problems.CurrentCalculations();
    for (int32_t i = 1; i <= kRows; ++i) {
      auto* row = new TCalculation("row" + std::to_string(i), e);
      row->ResultText = AnsiString(std::to_string(i * 1234.5678));
      row->Description = AnsiString("description of row " + std::to_string(i));
      if (i % 7 == 0) row->Format.Columns[0].Colour = 0x008000;
      rows.Add(row);
      if (i % 11 == 0) row->SetSelected(true);
    }
    TSheetController controller(w);
    TSheetView view(controller);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    const int visibleRows = view.viewport()->height() / view.rowHeight(0) + 1;
    // Painted into an image, so that the figure is the sheet's painting and
    // not the platform's copying of the window.
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 5; ++run) {
      int64_t pages = 0;
      bar->setValue(0);
      const auto start = std::chrono::steady_clock::now();
      for (int v = 0;; v += std::max(1, bar->pageStep())) {
        bar->setValue(std::min(v, bar->maximum()));
        view.viewport()->render(&image);
        ++pages;
        if (v >= bar->maximum()) break;
      }
      const std::chrono::duration<double, std::milli> elapsed =
          std::chrono::steady_clock::now() - start;
      if (run == 0 || elapsed.count() < bestMs) {
        bestMs = elapsed.count();
        painted = pages * visibleRows;
      }
    }
  }
  std::printf(
      "sheet paint ms %.1f for %d rows scrolled top to bottom (%lld rows painted, %.0f rows/s)\n",
      bestMs, kRows, static_cast<long long>(painted), painted / (bestMs / 1000.0));
  return 0;
}
