// Sorting 100,000 numbers and 100,000 texts in a script array, the work
// that the SORT statements do. The same data is written out for the Lua
// and Python references (bench/sort.lua, bench/sort.py), so bench/run
// compares the three on identical input.
//
//   torvan-bench-sort [--write DIR]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/arrays.h"

using namespace torvan;

namespace {

constexpr int kCount = 100000;
constexpr int kRounds = 5;

struct TData {
  std::vector<double> Numbers;
  std::vector<std::string> Texts;
};

// Deterministic data: numbers spread over six orders of magnitude with
// fractions, texts of 6 to 12 lower-case letters (so that the references'
// case-sensitive order and the array's case-insensitive order agree).
TData MakeData() {
  TData data;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int i = 0; i < kCount; ++i)
    data.Numbers.push_back((next() % 100000000) / 100.0);
  for (int i = 0; i < kCount; ++i) {
    std::string text(6 + next() % 7, ' ');
    for (char& c : text)
      c = static_cast<char>('a' + (next() >> 8) % 26);
    data.Texts.push_back(text);
  }
  return data;
}

bool Write(const std::string& path, const std::vector<std::string>& lines) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (const std::string& line : lines)
    std::fprintf(f, "%s\n", line.c_str());
  return std::fclose(f) == 0;
}

// The best of kRounds sorts of a fresh array; the filling is not timed.
template <typename Fill> double TimeSort(uint8_t kind, Fill&& fill) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    TVar owner;
    TMemArr* array = TMemArr::Create(owner, false);
    fill(*array);
    array->SortKind = kind;
    const auto start = std::chrono::steady_clock::now();
    array->Sort();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
    owner.Clear();
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  TData data = MakeData();
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    std::vector<std::string> numbers;
    for (double x : data.Numbers) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", x);
      numbers.push_back(text);
    }
    std::string dir = argv[2];
    return Write(dir + "/numbers.txt", numbers) && Write(dir + "/texts.txt", data.Texts) ? 0 : 2;
  }
  double numbers = TimeSort(skNumber, [&](TMemArr& array) {
    for (double x : data.Numbers) {
      TVar v = TVar::FromFloat(x);
      array.AddValue(v);
    }
  });
  double texts = TimeSort(skText, [&](TMemArr& array) {
    for (const std::string& t : data.Texts)
      array.AddString(t);
  });
  std::printf("numbers ms %.3f\ntexts ms %.3f\n", numbers * 1e3, texts * 1e3);
  return 0;
}
