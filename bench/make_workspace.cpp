// torvan-bench-make-workspace: writes the data file of a workspace that
// holds library items for the benchmark programs that need them, so that
// torvan-eval --data-dir runs those programs as the Scratchpad would.
//   torvan-bench-make-workspace DIR [--class NAME FILE | --function NAME FILE]...
// Each item's source is the text of FILE. Every item is compiled once
// before the file is written, so that a source that does not compile
// fails here with its message rather than in the timed run.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "compiler/Uexpr.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: torvan-bench-make-workspace DIR [--class NAME FILE | --function NAME FILE]...\n");
  return 2;
}

bool ReadText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string folder = argv[1];
  InitStandardSymbols();
  TWorkspace workspace;
  for (int i = 2; i < argc; i += 3) {
    const bool isClass = std::strcmp(argv[i], "--class") == 0;
    if ((!isClass && std::strcmp(argv[i], "--function") != 0) || i + 2 >= argc) return Usage();
    std::string text;
    if (!ReadText(argv[i + 2], text)) {
      std::fprintf(stderr, "torvan-bench-make-workspace: cannot read %s\n", argv[i + 2]);
      return 1;
    }
    if (!workspace.Functions.Add(new TFunction(argv[i + 1], isClass, nullptr, text))) {
      std::fprintf(stderr, "torvan-bench-make-workspace: %s is there twice\n", argv[i + 1]);
      return 1;
    }
  }
  try {
    for (int32_t i = 1; i <= workspace.Functions.Count(); ++i)
      workspace.Functions.GetCode(workspace.Functions.Items(i)->Name.view());
    mkdir(folder.c_str(), 0777);
    workspace.SaveToFile(TWorkspace::DataFilePath(folder));
  } catch (const TError& e) {
    std::fprintf(stderr, "torvan-bench-make-workspace: %s (position %d)\n", e.what(), e.Number);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torvan-bench-make-workspace: %s\n", e.what());
    return 1;
  }
  return 0;
}
