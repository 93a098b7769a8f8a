// The compiler's entry points for the rest of the system. The ones that run
// code never raise: every compile or run-time error comes back as the
// result text and an error position.
#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "compiler/compile.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"

namespace torvan {

namespace {

// Runs `work`, turning what it raises into the outcome's text and position.
// The message text of an error. With the memory for values spent (the
// values that spent it are released later, with the code), the text may not
// be made: then the error is the lack of memory, in a text made in advance.
void SetErrorText(TRunOutcome& outcome, const std::string& message) noexcept {
  static const AnsiString kOutOfMemory("Out of memory");
  try {
    outcome.Text = AnsiString(message);
  } catch (...) {
    outcome.Text = kOutOfMemory;
  }
}

template <typename Work> TRunOutcome OutcomeOf(Work&& work) {
  TRunOutcome outcome;
  try {
    work(outcome);
    outcome.ErrorPosition = -1;
  } catch (const TError& e) {
    SetErrorText(outcome, e.Message());
    // A TError's number is a position (0 outside any run, -2 unknown).
    outcome.ErrorPosition = e.Number;
  } catch (const Exception& e) {
    SetErrorText(outcome, e.Message());
    outcome.ErrorPosition = -2;
  } catch (const std::bad_alloc&) {
    SetErrorText(outcome, "Out of memory");
    outcome.ErrorPosition = -2;
  } catch (const std::exception& e) {
    SetErrorText(outcome, e.what());
    outcome.ErrorPosition = -2;
  }
  return outcome;
}

// A run outside the debugger never stops at a breakpoint left in the code.
void DisarmBreakpoints(TCodes& code) {
  if (HostHooks().EntryPoints.DisarmBreakpoints)
    HostHooks().EntryPoints.DisarmBreakpoints(code);
  else
    code.DebugInfo->ClearAllBreaks();
}

intptr_t OutputOrDefault(intptr_t target) {
  if (target == 0 && HostHooks().EntryPoints.DefaultOutput)
    return HostHooks().EntryPoints.DefaultOutput();
  return target;
}

// The busy cursor and the debugger's compiling mark, for the time of one
// entry point call.
class TBusyScope {
 public:
  TBusyScope() {
    if (HostHooks().EntryPoints.BeginBusy) HostHooks().EntryPoints.BeginBusy();
    if (TDBGState* debug = RunState().Debug) debug->Compiling = true;
  }
  ~TBusyScope() {
    if (TDBGState* debug = RunState().Debug) debug->Compiling = false;
    if (HostHooks().EntryPoints.EndBusy) HostHooks().EntryPoints.EndBusy();
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

} // namespace

TRunOutcome CompileAndRun(std::string_view source, std::string_view programName,
                          THostProcedure host, intptr_t outputTarget, TTokens* parameters, bool run,
                          TCodes*& code, IExternalNames* externalNames) {
  outputTarget = OutputOrDefault(outputTarget);
  TBusyScope busy;
  if (source.empty()) return {};
  return OutcomeOf([&](TRunOutcome& outcome) {
    const bool debug = RunState().Debug != nullptr;
    if (!code) code = CompileCode(source, programName, 0, debug, false, {}, 0, host, externalNames);
    if (!run) return;
    DisarmBreakpoints(*code);
    // Each run gets a text variable of its own (DESCR, MSG), empty at first.
    AnsiString text;
    const auto textVariable = reinterpret_cast<intptr_t>(&text);
    if (parameters) {
      TVar result;
      code->Run(parameters, textVariable, outputTarget, result);
      result.Clear();
    } else {
      outcome.Text = code->RunToText(nullptr, textVariable, outputTarget);
    }
  });
}

TRunOutcome EvaluateExpressionText(std::string_view source, THostProcedure host,
                                   intptr_t outputTarget, IExternalNames* externalNames) {
  TCodes* code = nullptr;
  TRunOutcome outcome =
      CompileAndRun(source, {}, host, outputTarget, nullptr, true, code, externalNames);
  TCodes::Dispose(code);
  return outcome;
}

TRunOutcome RunCodeWithParams(std::string_view source, TCodes*& code, int32_t count,
                              const TVar* values, intptr_t outputTarget, THostProcedure host) {
  outputTarget = OutputOrDefault(outputTarget);
  TBusyScope busy;
  if (source.empty()) return {};
  return OutcomeOf([&](TRunOutcome& outcome) {
    if (!code) code = CompileCode(source, {}, 16, false, false, {}, 0, host);
    DisarmBreakpoints(*code);
    // The values go to the EXTERN parameters in their order, for this run
    // only: afterwards they keep their declared start values again.
    std::vector<TToken*> parameters;
    for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
      if (code->Tokens->Item(i).SymbolClass == kParameterClass)
        parameters.push_back(&code->Tokens->Item(i));
    std::vector<TVar> declared;
    const size_t n = std::min(parameters.size(), static_cast<size_t>(count < 0 ? 0 : count));
    for (size_t i = 0; i < n; ++i) {
      declared.push_back(parameters[i]->Operand);
      parameters[i]->Operand = TVar();
      // A copy: an array or structure is shared (counted), never moved
      // out of the caller's value.
      TVar source(values[i]);
      if (source.IsRefCounted()) source.V2 = 0;
      parameters[i]->Operand.Assign(source);
    }
    auto restore = [&] {
      for (size_t i = 0; i < declared.size(); ++i) {
        parameters[i]->Operand.Clear();
        parameters[i]->Operand = declared[i];
      }
    };
    AnsiString text;
    try {
      outcome.Text = code->RunToText(nullptr, reinterpret_cast<intptr_t>(&text), outputTarget);
    } catch (...) {
      restore();
      throw;
    }
    restore();
  });
}

TRunOutcome RunCodeWithParamArray(std::string_view source, int32_t count, const TVar* values,
                                  intptr_t outputTarget, THostProcedure host) {
  TCodes* code = nullptr;
  TRunOutcome outcome = RunCodeWithParams(source, code, count, values, outputTarget, host);
  TCodes::Dispose(code);
  return outcome;
}

int32_t RunSourceText(std::string_view source, int32_t count, const TVar* values,
                      intptr_t outputTarget, THostProcedure host, AnsiString& resultText) {
  TRunOutcome outcome = RunCodeWithParamArray(source, count, values, outputTarget, host);
  resultText = std::move(outcome.Text);
  return outcome.ErrorPosition;
}

} // namespace torvan
