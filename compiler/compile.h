// The compiler's face to the rest of the system: compile a source into a
// program, evaluate a text once, run a program with parameter values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/resolution.h"
#include "runtime/codes.h"

namespace torvan {

// Compile flags.
enum : uint32_t {
  cfExternalInterface = 1, // an expression or library function with EXTERN parameters
  cfLibraryFunction = 2,
  cfClassCode = 4,
  cfNoExternalsNeeded = 8,
  cfParameterRun = 16,
};

// Compiles a whole source into a new, linked program. Raises TError (with
// the character position of the offending token) at the first error.
TCodes* CompileCode(std::string_view source, std::string_view programName, uint32_t flags,
                    bool debug, bool isClass, std::string_view ownClassName,
                    int32_t expectedParameters, THostProcedure host,
                    IExternalNames* externalNames = nullptr);

// Compiles a source for its listing only: instructions this run-time cannot
// run yet are written too, so the program must never run. The tools that
// show how a form compiles use it.
TCodes* CompileForListing(std::string_view source, std::string_view programName,
                          THostProcedure host, IExternalNames* externalNames = nullptr);

// What a run entry point answers: the result text and the error position
// (-1 success, -2 an error that is not a TError, else the TError's
// character position in the source).
struct TRunOutcome {
  AnsiString Text;
  int32_t ErrorPosition = -1;
  bool Failed() const noexcept { return ErrorPosition != -1; }
};

// Compiles (unless `code` already holds a program, which is then reused
// unchanged) and, with `run`, runs the source. Never raises.
TRunOutcome CompileAndRun(std::string_view source, std::string_view programName,
                          THostProcedure host, intptr_t outputTarget, TTokens* parameters, bool run,
                          TCodes*& code, IExternalNames* externalNames = nullptr);
// Compiles the text, runs it once and forgets it.
TRunOutcome EvaluateExpressionText(std::string_view source, THostProcedure host,
                                   intptr_t outputTarget, IExternalNames* externalNames = nullptr);
// Runs a source with up to ten values for its EXTERN parameters, in order.
TRunOutcome RunCodeWithParams(std::string_view source, TCodes*& code, int32_t count,
                              const TVar* values, intptr_t outputTarget, THostProcedure host);
TRunOutcome RunCodeWithParamArray(std::string_view source, int32_t count, const TVar* values,
                                  intptr_t outputTarget, THostProcedure host);
// How the run-time runs the source text of an EXECCODE (installed with the
// standard symbols): once, as a parameter run; the result or the error's
// message in `resultText`, the error's position (-1: none) returned.
int32_t RunSourceText(std::string_view source, int32_t count, const TVar* values,
                      intptr_t outputTarget, THostProcedure host, AnsiString& resultText);

// What the constants compiler fills: the workspace's constants list.
class IConstantList {
 public:
  virtual ~IConstantList() = default;
  virtual void Clear() = 0;
  // A constant held by register `valueIndex` of the compiled list, at the
  // current folder depth; `line` is its source line.
  virtual void AddConstant(std::string_view name, int32_t valueIndex, int32_t line) = 0;
  // A folder entry (number: its sequence number, from 1); the entries that
  // follow lie inside it until DecCounter.
  virtual void AddTemporary(std::string_view name, int32_t number) = 0;
  virtual void DecCounter() = 0;
  virtual void Sort() = 0;
  // Takes each constant's value from its register of the run code.
  virtual void LoadValuesFrom(const TCodes& code) = 0;
};
// Compiles the constants source into `into`, runs it once and hands over
// the values. Raises TError at the first error; `into` is then partly
// filled, so callers compile into a fresh list.
void CompileConstants(std::string_view source, IConstantList& into);

} // namespace torvan
