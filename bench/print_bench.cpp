// The print layout of a problem of 10,000 rows on a recording surface (the
// standard A4 page at 600 dpi): measuring every cell, the blocks, grid
// lines and page headers, without a printer. Prints the best of five runs
// in milliseconds and the pages the job made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/print_problem.h"
#include "compiler/Uexpr.h"
#include "workspace/UGlobals.h"

using namespace torvan;

int main() {
  InitStandardSymbols();
  TWorkspace w;
  auto* area = new TExpression("Area", true, new TTokens, "3 * 4");
  w.Expressions.Add(area);
  w.Problems.SetCurrent("Bench");
  TCalculations& rows = *w.Problems.CurrentCalculations();
  constexpr int32_t kRows = 10000;
  for (int32_t i = 1; i <= kRows; ++i) {
    auto* row = new TCalculation("row" + std::to_string(i), area);
    row->ResultText = AnsiString(std::to_string(i * 1234.5));
    row->Description = AnsiString("Area of plate " + std::to_string(i));
    rows.Add(row);
  }

  double best = 1e300;
  TPrintLayout layout;
  size_t calls = 0;
  for (int run = 0; run < 5; ++run) {
    TRecordingSurface surface({4960, 7016}, {100, 100}, {4760, 6816}, 30, 50);
    const auto start = std::chrono::steady_clock::now();
    layout = PrintProblem(surface, rows, "Torvan 10.4");
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
    calls = surface.Calls.size();
  }
  std::printf("print layout of %d rows: %.2f ms (%d pages, %zu calls)\n", kRows, best, layout.Pages,
              calls);
  return 0;
}
