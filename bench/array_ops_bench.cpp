// The array opcodes that reach outside the array, on the work bench/run
// compares with Lua (bench/array_ops.lua does the same):
//   sort      SORT(count, function) of 10,000 numbers held by the script,
//             the function comparing (i, j, 0) and exchanging (i, j, 1),
//             filling included (the Lua reference fills and calls
//             table.sort with a comparator);
//   printarr  PRINTARR of 100,000 elements to a console host writing to
//             /dev/null, a line each, flushed as the console host does;
//   clipread  CLIPREAD of a clipboard text of 100,000 lines.
// Each figure is the best of five runs; the sort prints its check line,
// which must agree with Lua's.
//
//   torvan-bench-array-ops
#include <chrono>
#include <cstdio>
#include <string>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/arrays.h"
#include "runtime/host.h"
#include "runtime/opcodes.h"
#include "runtime/code_assembler.h"

using namespace torvan;

namespace {

constexpr int kRounds = 5;

template <typename Fn> double BestOf(Fn&& run) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

constexpr const char* kSortProgram = R"(n := 10000;
SET v(n);
x := 1;
for(i, 1, n);
  x := (x * 75 + 74) % 65537;
  v(i) := x;
end;
function cb(i, j, op);
  if(op = 0);
    exit(v(i) < v(j));
  end;
  t := v(i); v(i) := v(j); v(j) := t;
end;
sort(n, cb);
v(1) & ' ' & v(5000) & ' ' & v(n))";

bool SortBench(double& seconds, std::string& check) {
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun(kSortProgram, "bench", nullptr, 0, nullptr, false, code);
  if (outcome.Failed()) {
    std::fprintf(stderr, "sort: %s\n", outcome.Text.c_str());
    return false;
  }
  bool failed = false;
  seconds = BestOf([&] {
    outcome = CompileAndRun(kSortProgram, "bench", nullptr, 0, nullptr, true, code);
    failed = failed || outcome.Failed();
  });
  check = outcome.Text.str();
  TCodes::Dispose(code);
  if (failed) std::fprintf(stderr, "sort: %s\n", outcome.Text.c_str());
  return !failed;
}

double PrintArrBench() {
  FILE* null = std::fopen("/dev/null", "w");
  TConsoleHost console(null);
  TScopedHost scoped(console);
  TVar array;
  TMemArr* items = TMemArr::Create(array, false);
  for (int i = 1; i <= 100000; ++i)
    items->AddString("element " + std::to_string(i));
  test::TAssembler a;
  a.Emit(opPUSH, {a.Int(0)});
  a.Emit(opPUSH, {a.Str("")});
  a.Emit(opPRINTARRAY, {a.Const(array)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  const double seconds = BestOf([&] { code.RunToText(nullptr, 0, kConsoleOutput); });
  std::fclose(null);
  return seconds;
}

double ClipReadBench() {
  TWindowlessHost windowless;
  TScopedHost scoped(windowless);
  std::string text;
  for (int i = 1; i <= 100000; ++i)
    text += "line " + std::to_string(i) + "\n";
  windowless.SetClipboardText(text);
  test::TAssembler a;
  a.Emit(opFROMCLIPBOARD, {a.Reg(1)});
  a.Emit(opCOUNT, {a.Reg(1), a.Reg(2)});
  a.Emit(opRESULT, {a.Reg(2)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  AnsiString count;
  const double seconds = BestOf([&] { count = code.RunToText(nullptr, 0, 0); });
  windowless.SetClipboardText("");
  if (count != "100000") std::fprintf(stderr, "clipread: %s lines\n", count.c_str());
  return seconds;
}

} // namespace

int main() {
  InitStandardSymbols();
  double sort = 0;
  std::string check;
  if (!SortBench(sort, check)) return 1;
  const double printarr = PrintArrBench();
  const double clipread = ClipReadBench();
  std::printf("sort ms %.3f\nsort check %s\nprintarr ms %.3f\nclipread ms %.3f\n", sort * 1e3,
              check.c_str(), printarr * 1e3, clipread * 1e3);
  return 0;
}
