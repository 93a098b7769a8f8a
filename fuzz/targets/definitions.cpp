// FORMDEF and BUFDEF texts: the first byte chooses. A form definition goes
// through the designer's parser; a buffer definition is compiled as the
// layout of a BUFDEF assignment (compiled only: a layout names raw memory).
#include <string>

#include "compiler/compile.h"
#include "compiler/form_definitions.h"
#include "fuzz/targets/source_checks.h"
#include "platform/exceptions.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/vmstack.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    TFormDef form;
    try {
      ParseFormDefinition(text, form);
    } catch (const TError& e) {
      fuzz::Check(e.Number >= 0 && static_cast<size_t>(e.Number) <= text.size(),
                  "a form definition error outside the text", e.Message());
    } catch (const Exception&) {
    }
  } else {
    const std::string source = "SET b := BUFDEF(" + std::string(text);
    TCodes* code = nullptr;
    const TRunOutcome outcome = CompileAndRun(source, "fuzz", nullptr, 0, nullptr, false, code);
    fuzz::CheckOutcome(outcome, source);
    if (code) TCodes::Dispose(code);
  }
  VMStack.Reset();
  return 0;
}
