// The variables of a program stopped at a breakpoint, for the texts the
// debugger evaluates there (watches): compiled against the stopped run,
// a name reaches the live value of a local or parameter of the function
// the run stopped in, else of a variable of the program.
#pragma once

#include <string_view>

#include "compiler/resolution.h"

namespace torvan {

class TPausedProgram final : public IPausedProgram {
 public:
  bool BindPaused(std::string_view name, TToken& token) override;
};

// Installs the stopped program as the compiler's debugger lookup for the
// time of a stop, and takes it away again (also on an error).
class TPausedProgramScope {
 public:
  TPausedProgramScope();
  ~TPausedProgramScope();
  TPausedProgramScope(const TPausedProgramScope&) = delete;
  TPausedProgramScope& operator=(const TPausedProgramScope&) = delete;

 private:
  TPausedProgram program_;
  IPausedProgram* previous_;
};

} // namespace torvan
