// A program compiled for a test, freed with the test's scope.
#pragma once

#include <memory>
#include <string>

#include "compiler/compile.h"
#include "runtime/codes.h"

namespace torvan::test {

struct CodeDeleter {
  void operator()(TCodes* code) const { TCodes::Dispose(code); }
};
using CodePtr = std::unique_ptr<TCodes, CodeDeleter>;

// An application's program (no flags, no host); raises the compile error.
inline CodePtr CompileProgram(const std::string& source, const char* name = "Test") {
  return CodePtr(CompileCode(source, name, 0, false, false, {}, 0, nullptr));
}

} // namespace torvan::test
