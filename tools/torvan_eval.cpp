// torvan-eval: the headless harness that tests and benchmarks drive. It
// compiles and runs a source text as the Scratchpad does, writes the output
// pane's text to standard output as the program writes it, then the result
// text on a line of its own. Exit status 0 on success, 1 on a compile or
// run-time error (the message is the result text; "position N" goes to
// standard error). With --data-dir the workspace of "torvan.cdt" in that
// folder is loaded first, so that its library functions are there; with
// --problem that problem is recalculated and each row printed as its name
// and result text separated by a tab; with --save the workspace is written
// back to "torvan.cdt" in that folder afterwards. With --automation-test
// the automation test server "Torvan.Test" is registered for the run.
// With --build the source becomes a stand-alone executable as the build
// dialog makes it for a new application; --resources and --resource show
// what a built executable or a PE image holds. With --forms script forms
// are real Qt windows (drawn offscreen when there is no display), made by
// the forms plugin beside the tool; without it no Qt is loaded. With
// --budget the budget of value memory is that many megabytes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "builder/exe_build.h"
#include "exe/pe_file.h"
#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "platform/ansistring.h"
#include "platform/automation.h"
#include "runtime/disassembler.h"
#include "runtime/forms_plugin.h"
#include "runtime/host.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(
      out, "usage: torvan-eval [--data-dir DIR [--save]] [--list] (-e TEXT | FILE | -)\n"
           "       torvan-eval --data-dir DIR [--save] --problem NAME\n"
           "       torvan-eval --data-dir DIR --save\n"
           "  --list      writes the compiled program's listing to standard error\n"
           "              (constants by value), also of forms that cannot run yet\n"
           "  --data-dir  loads the workspace from torvan.cdt in DIR\n"
           "  --problem   recalculates that problem and prints each row\n"
           "  --save      writes the workspace back to torvan.cdt in DIR\n"
           "  --automation-test  registers the automation test server Torvan.Test\n"
           "  --forms     shows script forms as Qt windows (offscreen without a display)\n"
           "  --budget MB sets the budget of value memory (default: half the memory)\n"
           "  --function NAME FILE, --class NAME FILE\n"
           "              adds the text of FILE to the library as a function or a Class\n"
           "       torvan-eval [--data-dir DIR [--save]] --build TARGET [--console]\n"
           "                   [--icon FILE] [--allfunc] [--allconst] [--pe] (-e TEXT | FILE | -)\n"
           "       torvan-eval --resources FILE\n"
           "       torvan-eval --resource FILE TYPE NAME\n"
           "       torvan-eval --help | -h   prints this text\n"
           "The help pages (help/ beside the programs) describe the language.\n");
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

// A built executable's resources (its trailer), else a PE image's.
std::vector<std::unique_ptr<TResourceDetails>>
ReadResources(const std::string& file, std::unique_ptr<TPEResourceModule>& pe) {
  const TTrailerSection trailer = ReadTrailerSection(file);
  if (trailer.State == TTrailerState::Damaged)
    throw EResourceError("The resource section of " + file + " is damaged");
  if (trailer.State == TTrailerState::Found) return DecodeResourceSection(trailer.Section, 0);
  pe = std::make_unique<TPEResourceModule>();
  pe->LoadFromFile(file);
  std::vector<std::unique_ptr<TResourceDetails>> copies;
  for (int i = 0; i < pe->GetResourceCount(); ++i) {
    const TResourceDetails& r = *pe->GetResourceDetails(i);
    copies.push_back(CreateResourceDetails(nullptr, r.ResourceLanguage(), r.ResourceName(),
                                           r.ResourceType(), r.Data()));
  }
  return copies;
}

int ShowResources(int argc, char** argv) {
  const bool list = std::strcmp(argv[1], "--resources") == 0;
  if (list ? argc != 3 : argc != 5) return Usage();
  try {
    std::unique_ptr<TPEResourceModule> pe;
    auto resources = ReadResources(argv[2], pe);
    std::sort(resources.begin(), resources.end(),
              [](const auto& a, const auto& b) { return CompareResourceDetails(*a, *b) < 0; });
    for (const auto& r : resources) {
      if (list) {
        std::printf("%s\t%s\t%u\t%zu\n", r->ResourceType().c_str(), r->ResourceName().c_str(),
                    unsigned{r->ResourceLanguage()}, r->Data().size());
      } else if (r->ResourceType() == argv[3] &&
                 CompareResourceNames(r->ResourceName(), argv[4]) == 0) {
        std::fwrite(r->Data().data(), 1, r->Data().size(), stdout);
        return 0;
      }
    }
    if (list) return 0;
    std::fprintf(stderr, "torvan-eval: no resource %s %s\n", argv[3], argv[4]);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torvan-eval: %s\n", e.what());
    return 1;
  }
}

bool ReadSource(int argc, char** argv, std::string& source) {
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    source = argv[2];
    return true;
  }
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "-") == 0) {
    // Read with stdio: <iostream> would set its streams up at every start.
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
      source.append(buffer, n);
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

// Recalculates the problem and prints its rows; 1 when there is none.
int RecalculateProblem(TWorkspace& workspace, const char* name) {
  const int32_t index = workspace.Problems.IndexOfName(name);
  if (index == 0) {
    std::printf("Problem %s not found\n", name);
    return 1;
  }
  workspace.Problems.SetCurrent(workspace.Problems.Items(index)->Name.view());
  TCalculations& rows = workspace.Problems.Items(index)->Rows;
  rows.RecalculateFrom(1);
  std::fflush(stdout);
  for (int32_t i = 1; i <= rows.Count(); ++i) {
    const TCalculation& row = *rows.Items(i);
    std::printf("%s\t%s\n", row.Name.c_str(), row.GetResultText().c_str());
  }
  return 0;
}

// With --forms the forms plugin draws script forms with Qt (offscreen
// without a display) and keeps output, messages and confirmations on
// standard output; without it the tool loads no Qt at all, and a form is
// refused as in any program without windows.
class TFormsHarness {
 public:
  ~TFormsHarness() {
    if (plugin_) plugin_->StopHarness();
  }
  // The host of the run; exits with status 2 when the plugin or Qt
  // cannot start.
  THost& Start(int& argc, char** argv) {
    std::string why;
    plugin_ = LoadFormsPlugin(&why);
    THost* host = plugin_ ? plugin_->StartHarness(argc, argv) : nullptr;
    if (!host) {
      std::fprintf(stderr, "torvan-eval: %s cannot be found/loaded%s%s\n", kFormsPluginFile,
                   why.empty() ? "" : ": ", why.c_str());
      std::exit(2);
    }
    return *host;
  }

 private:
  const TFormsPlugin* plugin_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc > 1 &&
      (std::strcmp(argv[1], "--resources") == 0 || std::strcmp(argv[1], "--resource") == 0))
    return ShowResources(argc, argv);
  std::string source;
  const char* dataDir = nullptr;
  const char* problem = nullptr;
  const char* buildTarget = nullptr;
  const char* icon = nullptr;
  bool consoleRunner = false, allFunc = false, allConst = false, peImage = false;
  bool list = false;
  bool save = false;
  bool forms = false;
  // Library functions and Classes given on the command line: name, text
  // file and whether it is a Class.
  struct TLibraryItem {
    std::string Name, File;
    bool IsClass;
  };
  std::vector<TLibraryItem> libraryItems;
  while (argc > 1) {
    if (argc > 2 && std::strcmp(argv[1], "--build") == 0) {
      buildTarget = argv[2];
      --argc;
      ++argv;
    } else if (argc > 2 && std::strcmp(argv[1], "--icon") == 0) {
      icon = argv[2];
      --argc;
      ++argv;
    } else if (std::strcmp(argv[1], "--console") == 0) {
      consoleRunner = true;
    } else if (std::strcmp(argv[1], "--allfunc") == 0) {
      allFunc = true;
    } else if (std::strcmp(argv[1], "--allconst") == 0) {
      allConst = true;
    } else if (std::strcmp(argv[1], "--pe") == 0) {
      peImage = true;
    } else if (std::strcmp(argv[1], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[1], "--save") == 0) {
      save = true;
    } else if (std::strcmp(argv[1], "--automation-test") == 0) {
      RegisterAutomationTestServer();
    } else if (std::strcmp(argv[1], "--forms") == 0) {
      forms = true;
    } else if (argc > 3 &&
               (std::strcmp(argv[1], "--function") == 0 || std::strcmp(argv[1], "--class") == 0)) {
      libraryItems.push_back({argv[2], argv[3], std::strcmp(argv[1], "--class") == 0});
      argc -= 2;
      argv += 2;
    } else if (argc > 2 && std::strcmp(argv[1], "--data-dir") == 0) {
      dataDir = argv[2];
      --argc;
      ++argv;
    } else if (argc > 2 && std::strcmp(argv[1], "--budget") == 0) {
      const long megabytes = std::strtol(argv[2], nullptr, 10);
      if (megabytes <= 0) return Usage();
      SetValueMemoryBudget(static_cast<uint64_t>(megabytes) << 20);
      --argc;
      ++argv;
    } else if (argc > 2 && std::strcmp(argv[1], "--problem") == 0) {
      problem = argv[2];
      --argc;
      ++argv;
    } else {
      break;
    }
    --argc;
    ++argv;
  }
  if ((problem || save) && !dataDir) return Usage();
  if (!buildTarget && (icon || consoleRunner || allFunc || allConst || peImage)) return Usage();
  if (buildTarget && (problem || list)) return Usage();
  const bool saveOnly = save && !problem && argc == 1;
  if (!problem && !saveOnly && !ReadSource(argc, argv, source)) return Usage();
  if ((problem || saveOnly) && argc != 1) return Usage();
  InitStandardSymbols();
  InitGlobals();
  TWorkspace workspace;
  const std::string path = dataDir ? TWorkspace::DataFilePath(dataDir) : std::string();
  if (dataDir) {
    const TStartResult start = LoadDataFileAtStart(workspace, path);
    if (!start.Ok) {
      std::printf("%s\n", start.Message.c_str());
      return 1;
    }
  }
  for (const auto& item : libraryItems) {
    std::ifstream in(item.File, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "torvan-eval: cannot read %s\n", item.File.c_str());
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!workspace.Functions.Add(new TFunction(item.Name, item.IsClass, nullptr, text.str()))) {
      std::fprintf(stderr, "torvan-eval: cannot add %s to the library\n", item.Name.c_str());
      return 2;
    }
  }
  // Saves the workspace when asked; the status of the run otherwise.
  auto finish = [&](int status) {
    if (!save) return status;
    try {
      workspace.SaveToFile(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "torvan-eval: %s\n", e.what());
      return 1;
    }
    return status;
  };
  if (problem) return finish(RecalculateProblem(workspace, problem));
  if (buildTarget) {
    TCXFInfo exe = DefaultExecutableSettings(buildTarget);
    exe.Console = consoleRunner;
    exe.AllFunc = allFunc;
    exe.AllConst = allConst;
    if (icon) exe.IconFile = icon;
    const TBuildMessage show = [](std::string_view text, std::string_view) {
      std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    };
    const bool built =
        BuildExecutable(workspace, source, exe, dataDir ? dataDir : "", show, peImage);
    std::fflush(stdout);
    return finish(built ? 0 : 1);
  }
  if (saveOnly) return finish(0);
  TCodes* code = nullptr;
  // Output target 1: the console, which is standard output here; the
  // host writes and flushes each piece as the program prints it, so the
  // output comes before the result line.
  TConsoleHost console(stdout);
  TFormsHarness formsHarness;
  TScopedHost host(forms ? formsHarness.Start(argc, argv) : console);
  if (list) {
    // The listing shows every form, also one whose instructions this
    // run-time cannot run yet; the run below compiles anew and refuses it.
    try {
      TCodes* listing =
          CompileForListing(source, "Scratchpad", ResolveCalcSheetName, &CalcSheetNames());
      std::fputs(Disassemble(*listing, true).c_str(), stderr);
      TCodes::Dispose(listing);
    } catch (const std::exception&) {
      // The compile error is the run's to report.
    }
  }
  TRunOutcome outcome = CompileAndRun(source, "Scratchpad", ResolveCalcSheetName, 1, nullptr, true,
                                      code, &CalcSheetNames());
  TCodes::Dispose(code);
  std::fflush(stdout);
  std::printf("%s\n", outcome.Text.c_str());
  if (!outcome.Failed()) return finish(0);
  std::fprintf(stderr, "position %d\n", outcome.ErrorPosition);
  return finish(1);
}
