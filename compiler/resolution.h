// Where the compiler looks beyond the source it compiles: the workspace's
// library functions and constants, the calculation sheet's command names,
// the host that knows external names, and the program paused in the
// debugger. The compiler only sees these small interfaces; the workspace
// and the debugger implement them, tests install fakes.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/tokens.h"
#include "runtime/tvar.h"

namespace torvan {

// The library functions and Classes of the workspace.
class ILibraryFunctions {
 public:
  virtual ~ILibraryFunctions() = default;
  // 1-based index of the function of that name, any letter case; 0 when none.
  virtual int32_t IndexOfFunction(std::string_view name) const = 0;
  virtual bool IsClass(int32_t index) const = 0;
  // The descriptor a call compiles against: the parameter table and, for a
  // Class, its class data. May compile the function on first use (and so
  // raise its compile error).
  virtual const TLFunction& Descriptor(int32_t index) = 0;
};

// The library constants of the workspace. Only constants of normal kind
// count: a temporary constant is never visible to code.
class ILibraryConstants {
 public:
  virtual ~ILibraryConstants() = default;
  // The value of the normal constant of that name, any letter case.
  virtual bool FindConstant(std::string_view name, TVar& value) const = 0;
  // Code was compiled against the constant: the workspace keeps it in use.
  virtual void MarkUsed(std::string_view name) = 0;
};

// The calculation sheet's built-in commands (REL, NAME, CALCNO, COLOR,
// BOLD, ITALIC, CALC).
class ICalcSheetNames {
 public:
  virtual ~ICalcSheetNames() = default;
  // 1 to 7 for a command, 0 for any other name; the name is upper-cased.
  virtual int32_t FindCalcCommand(std::string_view upperName) const = 0;
};

// The compile-time half of a code's host procedure: whether the host knows
// an external name, and which parameters it takes. Given per compilation,
// with the host procedure that the code's run will call.
class IExternalNames {
 public:
  virtual ~IExternalNames() = default;
  // The name is upper-cased. On true, `parameters` holds the parameters
  // the call is compiled against (none is fine).
  virtual bool DeclareExternal(std::string_view upperName, TTokens& parameters) = 0;
};

// The program stopped at a breakpoint, so that a watch or an evaluated
// text sees its variables.
class IPausedProgram {
 public:
  virtual ~IPausedProgram() = default;
  // Binds the name to a live variable of the stopped run: a local of the
  // stopped function (a simple variable, class 2, on its stack slot), else
  // one of its parameters (on its slot; never an automation object), else
  // a global of the program (neither a function nor an automation object,
  // on its register; a member of a base class through the INHERITS chain).
  virtual bool BindPaused(std::string_view name, TToken& token) = 0;
};

// The process-wide sources: the workspace installs them once it exists.
// Any of them may be absent; a name is then simply not found there.
struct TNameSources {
  ILibraryFunctions* Functions = nullptr;
  ILibraryConstants* Constants = nullptr;
  ICalcSheetNames* CalcSheet = nullptr;
  IPausedProgram* PausedProgram = nullptr;
  // Inside a stand-alone runner the host resolver is never asked.
  bool StandAlone = false;
};
TNameSources& NameSources();

} // namespace torvan
