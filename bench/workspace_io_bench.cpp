// Loading and saving a workspace of 10,000 items: 2,000 each of constants,
// expressions, library functions, calculation rows and applications. Prints
// the best of five runs of each, and checks that a load followed by a save
// gives the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "compiler/Uexpr.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

constexpr int kEach = 2000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The parameters of an expression: the external variables of its text.
TTokens* ParametersOf(const std::string& text) {
  // The text is compiled only to learn its names: the entries of kParameterClass in the token
  // table are kept, so "extern(a, b); a * b + 7" gives a and b.
  TCodes* code = CompileCode(text, "E", cfExternalInterface, false, false, {}, 0,
                             ResolveCalcSheetName, &CalcSheetNames());
  auto* parameters = new TTokens;
  for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
    if (code->Tokens->Item(i).SymbolClass == kParameterClass)
      parameters->Add(code->Tokens->Item(i));
  TCodes::Dispose(code);
  return parameters;
}

// The constants go in as one source text compiled in a single call, the rest object by object. The
// expressions must be there before the rows, since each row is built on one of them.
void Fill(TWorkspace& w) {
  std::string constants;
  for (int i = 0; i < kEach; ++i) {
    // A folder spans 100 constants: i = 0 opens Group0 and i = 99 closes it. kEach has to stay a
    // multiple of 100, or the last folder would get no END.
    if (i % 100 == 0) constants += "FOLDER 'Group" + std::to_string(i / 100) + "'\n";
    constants += "K" + std::to_string(i) + " = " + std::to_string(i) + " * 1.5;\n";
    if (i % 100 == 99) constants += "END;\n";
  }
  w.Constants.Compile(constants);
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    const std::string text = "extern(a, b); a * b + " + n;
    w.Expressions.Add(new TExpression("E" + n, true, ParametersOf(text), text));
    w.Functions.Add(new TFunction("F" + n, false, nullptr, "extern(x); x + " + n));
    w.Applications.Add(new TCalcApp(n, nullptr, "print('app " + n + "');", "App " + n));
  }
  w.Problems.SetCurrent("VAR");
  TCalculations& rows = *w.Problems.CurrentCalculations();
  for (int i = 0; i < kEach; ++i) {
    // Items counts from 1, so i = 0 takes item 1 and i = 1999 takes item 2000.
    auto* row = new TCalculation("r" + std::to_string(i), w.Expressions.Items(1 + i % kEach));
    row->SetParamText(1, std::to_string(i));
    row->SetParamText(2, "2");
    row->ResultText = AnsiString(std::to_string(2 * i));
    rows.Add(row);
  }
}

template <typename Fn> double BestMs(Fn&& fn) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

} // namespace

int main() {
  InitStandardSymbols();
  char pattern[] = "/tmp/torvan-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern must be a writable array.
  const std::string folder = mkdtemp(pattern);
  const std::string path = TWorkspace::DataFilePath(folder);
  const std::string copy = folder + "/copy.cdt";

  TWorkspace source;
  Fill(source);
  const int items = source.Constants.Count() + source.Expressions.Count() +
                    source.Functions.Count() + source.Problems.CurrentCalculations()->Count() +
                    source.Applications.Count();
  const double save = BestMs([&] { source.SaveToFile(path); });
  double load = 0;
  {
    TWorkspace loaded;
    // All five loads go into the same workspace, so saved data left over from an earlier load
    // would show in the byte comparison too.
    load = BestMs([&] { loaded.LoadFromFile(path); });
    loaded.SaveToFile(copy);
  }
  const std::string a = ReadAll(path), b = ReadAll(copy);
  std::printf("workspace of %d items (%d constants and folders), file %zu bytes\n", items,
              source.Constants.Count(), a.size());
  std::printf("save: %.1f ms\nload: %.1f ms\nload then save gives the same bytes: %s\n", save, load,
              a == b ? "yes" : "NO");
  if (a != b) {
    size_t i = 0;
    // Stops at the first differing byte, or at the shorter length when one file is a prefix of the
    // other.
    while (i < a.size() && i < b.size() && a[i] == b[i])
      ++i;
    std::printf("first difference at byte %zu of %zu/%zu\n", i, a.size(), b.size());
    // For i = 100 this shows bytes 40 to 139. The test i > 60 keeps the unsigned subtraction from
    // wrapping, and the bar printed after byte i - 1 puts the differing byte right behind it.
    for (size_t k = (i > 60 ? i - 60 : 0); k < i + 40 && k < a.size(); ++k)
      std::printf("%02x%s", (unsigned char)a[k], k + 1 == i ? "|" : " ");
    std::printf("\n");
    for (size_t k = (i > 60 ? i - 60 : 0); k < i + 40 && k < b.size(); ++k)
      std::printf("%02x%s", (unsigned char)b[k], k + 1 == i ? "|" : " ");
    std::printf("\n");
  }
  // rmdir removes only an empty folder, so both files go first.
  std::remove(path.c_str());
  std::remove(copy.c_str());
  rmdir(folder.c_str());
  return a == b ? 0 : 1;
}
