// Source text through the compiler alone.
#include "compiler/compile.h"
#include "fuzz/targets/source_checks.h"
#include "runtime/codes.h"
#include "runtime/vmstack.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  TCodes* code = nullptr;
  const TRunOutcome outcome = CompileAndRun(source, "fuzz", nullptr, 0, nullptr, false, code);
  fuzz::CheckOutcome(outcome, source);
  // The pointer starts out null, so a non-null value means the call handed back compiled code,
  // which must be disposed of here.
  if (code) TCodes::Dispose(code);
  // Tested before the Reset below, which could hide leftover values.
  fuzz::Check(VMStack.Top == 0, "a compile left values on the stack", source);
  VMStack.Reset();
  return 0;
}
