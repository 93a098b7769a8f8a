// torvan-eval: the headless harness that tests and benchmarks drive. It
// compiles and runs a source text as the Scratchpad does, writes the output
// pane's text to standard output as the program writes it, then the result
// text on a line of its own. Exit status 0 on success, 1 on a compile or
// run-time error (the message is the result text; "position N" goes to
// standard error).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/disassembler.h"

using namespace torvan;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: torvan-eval [--list] (-e TEXT | FILE | -)\n"
                       "  --list  writes the compiled program's listing to standard error\n");
  return 2;
}

bool ReadSource(int argc, char** argv, std::string& source) {
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    source = argv[2];
    return true;
  }
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "-") == 0) {
    source.assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "torvan-eval: cannot read %s\n", argv[1]);
    std::exit(2);
  }
  std::ostringstream text;
  text << in.rdbuf();
  source = text.str();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::string source;
  bool list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
  if (list) {
    --argc;
    ++argv;
  }
  if (!ReadSource(argc, argv, source)) return Usage();
  InitStandardSymbols();
  TCodes* code = nullptr;
  // Output target 1: the console.
  TRunOutcome outcome = CompileAndRun(source, "Scratchpad", nullptr, 1, nullptr, !list, code);
  if (list && code) {
    std::fputs(Disassemble(*code).c_str(), stderr);
    outcome = CompileAndRun(source, "Scratchpad", nullptr, 1, nullptr, true, code);
  }
  TCodes::Dispose(code);
  std::fflush(stdout);
  std::printf("%s\n", outcome.Text.c_str());
  if (!outcome.Failed()) return 0;
  std::fprintf(stderr, "position %d\n", outcome.ErrorPosition);
  return 1;
}
