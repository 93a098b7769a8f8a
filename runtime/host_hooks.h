// The engine's plug-in points: the one record through which the run-time
// and the run entry points reach what lives above them (the workspace's
// library functions, the compiler's run entries, the debugger window, the
// windows' event processing and warnings). Each part installs its own
// members when it exists; an unset member means that part is absent, and
// each user says what it does then. The windows themselves (output panes,
// dialogs, message boxes) are reached through THost (runtime/host.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

class TCodes;
struct TVar;

// The external-name resolver a code is compiled with (the calculation
// sheet's, for expressions): EXTERN calls and the sheet opcodes reach the
// workspace through it. Answers whether it knew the name.
using THostProcedure = bool (*)(const AnsiString& name, TVar* arguments, int32_t count,
                                intptr_t word, intptr_t runWord1, intptr_t runWord2, int32_t flag);

// How the virtual machine calls the workspace's library functions
// (installed by the function list).
struct TUserFunctionHooks {
  // Library function `index`: `count` arguments start at `arguments` on the
  // value stack (the entry above the top when there are none), the result
  // goes to `result`.
  void (*CallFunction)(int32_t index, intptr_t runWord2, TVar* arguments, int32_t count,
                       TVar* result, intptr_t runWord1) = nullptr;
  // Member `member` of a class instance.
  void (*CallMember)(int32_t member, int32_t count, intptr_t runWord1, int32_t flag, TVar* result,
                     intptr_t runWord2, TVar* instance) = nullptr;
};

// What the run-time services reach of the compiler and of the object kinds
// that live elsewhere.
struct TRuntimeServiceHooks {
  // The compiler's run-with-parameters entry: returns the error line (-1
  // success), the result text or message in `resultText`. Unset: running
  // another item fails with a message saying so.
  int32_t (*RunWithParams)(const AnsiString& name, intptr_t outputTarget, TVar& value,
                           std::span<TVar, 10> parameters, const AnsiString& label,
                           AnsiString& resultText) = nullptr;
  // The compiler's run-with-parameter-array entry: compiles and runs a
  // source text once, its EXTERN parameters taking the `count` values (at
  // most ten) in order, printing to `outputTarget`. Returns the error line
  // (-1 success), the result text or message in `resultText`; never
  // raises. The compiler installs it when it compiles a call that needs it.
  int32_t (*RunSource)(std::string_view source, int32_t count, const TVar* values,
                       intptr_t outputTarget, THostProcedure host,
                       AnsiString& resultText) = nullptr;
  // Makers of the member objects whose classes live elsewhere: automation
  // objects (4) and FORM (13, bound to the class code). Each puts a new
  // object into the empty value; unset ones leave it empty.
  void (*MakeAutomationObject)(TVar& value) = nullptr;
  void (*MakeFormObject)(TVar& value, TCodes& code) = nullptr;
};

// What the run entry points need of the windows and the workspace; without
// them a run shows no busy cursor, disarms only its own breakpoints and
// prints to the target it is given.
struct TEntryPointHooks {
  void (*BeginBusy)() = nullptr;
  void (*EndBusy)() = nullptr;
  // Puts back the own handlers of every line of this code and of every
  // library function's code, so a normal run never stops at a stale break.
  void (*DisarmBreakpoints)(TCodes& code) = nullptr;
  // The output pane a run prints to when the caller names none (0).
  intptr_t (*DefaultOutput)() = nullptr;
};

struct THostHooks {
  TUserFunctionHooks UserFunctions;
  TRuntimeServiceHooks Services;
  TEntryPointHooks EntryPoints;
  // Where the debugger window takes over when a run meets a breakpoint; it
  // returns when the user continues, steps or stops.
  void (*EnterBreak)(TCodes& code) = nullptr;
  // Processes pending window messages when a run is asked to (the program
  // installs the GUI's event processing, tests a counter).
  void (*PumpMessages)() = nullptr;
  // Shows a warning of the run-time (the unbalanced stack after a run).
  void (*ShowWarning)(const char* message) = nullptr;
  // Where an error goes that happened with no run to carry it.
  void (*ReportError)(const std::string& message) = nullptr;
};

// The process's one record (an inline function's static, like RunState()).
inline THostHooks& HostHooks() {
  static THostHooks hooks;
  return hooks;
}

} // namespace torvan
