// Recalculation of a problem sheet: a problem of N rows, each a short
// expression over earlier rows (by name and through REL), recalculated as
// the Run button does. Prints rows per second for 1,000 and 10,000 rows,
// so that the two figures show whether the cost grows linearly: first for
// the first recalculation, which compiles every parameter text (the best of
// three problems), then for the best of five recalculations after it, which
// run the kept code.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/Uexpr.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

struct TRates {
  double First = 0, Again = 0;
};

TRates RowsPerSecond(int32_t n, std::string& last, int32_t againRuns = 5) {
  TWorkspace w;
  TCodes* code = CompileCode("extern(a, b); a + b", "Add", cfExternalInterface, false, false, {}, 0,
                             ResolveCalcSheetName, &CalcSheetNames());
  auto* parameters = new TTokens;
  for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
    if (code->Tokens->Item(i).SymbolClass == kParameterClass)
      parameters->Add(code->Tokens->Item(i));
  TCodes::Dispose(code);
  auto* add = new TExpression("Add", true, parameters, "extern(a, b); a + b");
  w.Expressions.Add(add);
  w.Problems.SetCurrent("Bench");
  TCalculations& rows = *w.Problems.CurrentCalculations();
  for (int32_t i = 1; i <= n; ++i) {
    auto* row = new TCalculation("r" + std::to_string(i), add);
    row->SetParamText(1, i == 1 ? "1" : "r" + std::to_string(i - 1) + " * 1");
    row->SetParamText(2, i <= 2 ? "1" : "REL(2) - r" + std::to_string(i - 1) + " + 1");
    rows.Add(row);
  }
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    rows.RecalculateFrom(1);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return n / elapsed.count();
  };
  TRates rates;
  rates.First = timed();
  const std::string first = rows.Items(n)->GetResultText().str();
  for (int run = 0; run < againRuns; ++run)
    rates.Again = std::max(rates.Again, timed());
  last = rows.Items(n)->GetResultText().str();
  if (last != first) last += " (first run: " + first + ")";
  if (rows.Items(n)->Failed) last += " " + rows.Items(n)->ErrorText.str();
  return rates;
}

} // namespace

// With an argument N: only the N-row problem, recalculated again fifty
// times (for a profile of the kept code's runs). With --first N: ten
// N-row problems, each recalculated once (for a profile of the compiles).
int main(int argc, char** argv) {
  InitStandardSymbols();
  if (argc > 2 && std::string(argv[1]) == "--first") {
    const int32_t n = std::max(1, std::atoi(argv[2]));
    double best = 0;
    for (int run = 0; run < 10; ++run) {
      std::string last;
      best = std::max(best, RowsPerSecond(n, last, 0).First);
    }
    std::printf("recalculate %6d rows: %10.0f rows/s\n", n, best);
    return 0;
  }
  if (argc > 1) {
    const int32_t n = std::max(1, std::atoi(argv[1]));
    std::string last;
    const TRates rate = RowsPerSecond(n, last, 50);
    std::printf("recalculate %6d rows again: %10.0f rows/s\n", n, rate.Again);
    return 0;
  }
  // A problem is recalculated for the first time once: the first-run
  // figure is the best first run of three problems made afresh, as the
  // figure for runs again is the best of five, so that one slow moment of
  // the machine does not make the figure.
  for (int32_t n : {1000, 10000}) {
    std::string last;
    TRates rate = RowsPerSecond(n, last);
    for (int fresh = 1; fresh < 3; ++fresh) {
      std::string ignored;
      rate.First = std::max(rate.First, RowsPerSecond(n, ignored, 0).First);
    }
    std::printf("recalculate %6d rows: %10.0f rows/s (last row %s)\n", n, rate.First, last.c_str());
    std::printf("recalculate %6d rows again: %10.0f rows/s\n", n, rate.Again);
  }
  return 0;
}
