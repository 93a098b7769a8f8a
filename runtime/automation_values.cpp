// Automation values as the value model sees them. No automation server is
// reachable from this build of the run-time: every read of an automation
// value reports that it cannot be converted and every write that an
// automation object is needed, instead of touching the object.
#include "runtime/errors.h"
#include "runtime/tvar.h"

namespace torvan {

void TVar::FromAutomation(TVar& target, uint32_t kind) const {
  if (kind != 30) target.Kind = kind;
  RaiseRuntimeError("Automation object value is needed or cannot convert");
}

void TVar::AssignToAutomation(const TVar&) {
  RaiseRuntimeError("Automation object value is needed");
}

} // namespace torvan
