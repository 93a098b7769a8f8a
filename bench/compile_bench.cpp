// Compile-and-evaluate throughput of short formulas, as a sheet
// recalculation compiles them: thousands of distinct texts, each compiled,
// run once and dropped. The same formulas are written out for the Lua
// reference (bench/compile.lua), so bench/run compares the two on
// identical work.
//
// With --select, the compile time of one program whose SELECT has COUNT
// CASEs (each a comparison OR'ed with another, as a big dispatch on a code
// is written); it must grow with the CASEs, not with their square.
//
//   torvan-bench-compile [--write FILE] [COUNT]
//   torvan-bench-compile --select COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/codes.h"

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

std::string BigSelect(int count) {
  std::string source = "x := " + std::to_string(count - 1) + "; SELECT\n";
  for (int i = 0; i < count; ++i)
    source += "CASE (x = " + std::to_string(i) + " OR x = -" + std::to_string(i) +
              "); y := " + std::to_string(i) + ";\n";
  return source + "ELSE y := -1;\nEND; y";
}

int CompileSelect(int count) {
  InitStandardSymbols();
  const std::string source = BigSelect(count);
  const auto start = std::chrono::steady_clock::now();
  TCodes* code = CompileCode(source, "Select", 0, false, false, {}, 0, nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!code) return 1;
  TCodes::Dispose(code);
  std::printf("select cases %d  ms %.1f  us/case %.3f\n", count, seconds * 1e3,
              seconds * 1e6 / count);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const char* writeTo = nullptr;
  int count = 5000;
  bool select = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
      writeTo = argv[++i];
    else if (std::strcmp(argv[i], "--select") == 0)
      select = true;
    else
      count = std::atoi(argv[i]);
  }
  if (select) return CompileSelect(count > 0 ? count : 100000);
  if (count < 1) count = 5000;
  std::vector<TFormula> formulas = Formulas(count);
  if (writeTo) {
    FILE* f = std::fopen(writeTo, "w");
    if (!f) return 2;
    for (const TFormula& formula : formulas)
      std::fprintf(f, "%s\n", formula.Lua.c_str());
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
