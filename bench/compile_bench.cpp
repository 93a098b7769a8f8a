// Compile-and-evaluate throughput of short formulas, as a sheet
// recalculation compiles them: thousands of distinct texts, each compiled,
// run once and dropped. The same formulas are written out for the Lua
// reference (bench/compile.lua), so bench/run compares the two on
// identical work.
//
//   torvan-bench-compile [--write FILE] [COUNT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"

using namespace torvan;

namespace {

struct TFormula {
  std::string Torvan, Lua;
};

// Formula i: a parameter bound first, then arithmetic over it and over
// constants, each text different from the others.
std::vector<TFormula> Formulas(int count) {
  std::vector<TFormula> formulas;
  formulas.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    char body[256];
    std::snprintf(body, sizeof body,
                  "(x + %d.5) * (2 - x / %d) ^ 2 + (x * %d - 4) / (x + 0.25) - %d * (x - 1)",
                  i % 97, i % 13 + 1, i % 31, i % 7);
    char torvan[320], lua[320];
    std::snprintf(torvan, sizeof torvan, "x := %d; %s", i, body);
    std::snprintf(lua, sizeof lua, "local x = %d; return %s", i, body);
    formulas.push_back({torvan, lua});
  }
  return formulas;
}

} // namespace

int main(int argc, char** argv) {
  const char* writeTo = nullptr;
  int count = 5000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) writeTo = argv[++i];
    else count = std::atoi(argv[i]);
  }
  if (count < 1) count = 5000;
  std::vector<TFormula> formulas = Formulas(count);
  if (writeTo) {
    FILE* f = std::fopen(writeTo, "w");
    if (!f) return 2;
    for (const TFormula& formula : formulas) std::fprintf(f, "%s\n", formula.Lua.c_str());
    std::fclose(f);
    return 0;
  }
  InitStandardSymbols();
  double checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const TFormula& formula : formulas) {
    TRunOutcome outcome = EvaluateExpressionText(formula.Torvan, nullptr, 0);
    if (outcome.Failed()) {
      std::fprintf(stderr, "%s: %s\n", formula.Torvan.c_str(), outcome.Text.c_str());
      return 1;
    }
    checksum += std::strtod(outcome.Text.c_str(), nullptr);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("formulas %d  us/formula %.3f  checksum %.6g\n", count, seconds * 1e6 / count,
              checksum);
  return 0;
}
