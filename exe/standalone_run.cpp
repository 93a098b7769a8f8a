/*
 * Reads a program and its library items from a blob and runs it on the console.
 * PrepareStandAloneRun has to succeed first, as it fills the workspace, the settings and PARAMS
 * before anything is compiled. RunStandAloneConsole then compiles and runs the source held in the
 * run record and turns the outcome into text and an exit status.
 */
#include "exe/standalone_run.h"

#include <exception>

#include "exe/code_blob.h"
#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "runtime/arrays.h"
#include "runtime/host.h"
#include "workspace/workspace.h"

namespace torvan {

void SetProgramArguments(const std::vector<std::string>& arguments) {
  TVar& params = ProgramGlobals().Arguments;
  // Cleared first, so a second call replaces the earlier arguments.
  params.Clear();
  TMemArr* array = TMemArr::Create(params, false);
  for (const std::string& argument : arguments)
    array->AddString(argument);
}

bool PrepareStandAloneRun(std::span<const uint8_t> blob, const std::vector<std::string>& arguments,
                          TWorkspace& workspace, TRunRecord& run) {
  // Stays set when the blob proves unreadable.
  NameSources().StandAlone = true;
  InitStandardSymbols();
  try {
    ReadCodeBlob(blob, workspace.Constants, workspace.Functions, run);
  } catch (const std::exception&) {
    return false;
  }
  workspace.Functions.InstallHooks();
  workspace.Settings.DateFormat = run.DateFormat;
  // Forms take their font's charset from the settings record; -1 keeps
  // the record's own.
  if (run.Charset >= 0) workspace.Settings.FontCharset = run.Charset;
  ApplyDateFormat();
  SetProgramArguments(arguments);
  return true;
}

int RunStandAloneConsole(std::span<const uint8_t> blob, const std::vector<std::string>& arguments,
                         std::FILE* out) {
  try {
    TWorkspace workspace;
    TRunRecord run;
    if (!PrepareStandAloneRun(blob, arguments, workspace, run)) {
      std::fputs("Error loading Torvan code\n", out);
      return 1;
    }
    TConsoleHost console(out);
    // Declared after the console it is given, so it is destroyed first.
    TScopedHost host(console);
    TCodes* code = nullptr;
    TRunOutcome outcome =
        CompileAndRun(run.Source.view(), "Application", nullptr, 1, nullptr, true, code, nullptr);
    TCodes::Dispose(code);
    ProgramGlobals().Arguments.Clear();
    std::fflush(out);
    if (outcome.Failed()) {
      std::fprintf(out, "%s\n", outcome.Text.c_str());
      return 1;
    }
    if (!outcome.Text.empty()) std::fprintf(out, "= %s\n", outcome.Text.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(out, "%s\n", e.what());
    return 1;
  } catch (...) {
    // Something that is not a std::exception has no message to print, so only the status tells of
    // it.
    return 1;
  }
}

} // namespace torvan
