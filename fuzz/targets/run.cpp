// Source text compiled and run, each run ended by a stop request after a
// budget of loop passes so that endless loops end. Programs that could reach
// outside the process are not run.
#include "compiler/compile.h"
#include "fuzz/targets/source_checks.h"
#include "runtime/codes.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

constexpr int kPassBudget = 20000;
int passes = 0;

// Entered at each loop head while a pump request stands: asks for the next
// one, and for the end once the budget is spent.
void CountPass() {
  StopRequest.Post(++passes >= kPassBudget ? smTerminate : smPumpMessages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!fuzz::SafeToRun(source)) return -1;
  PumpMessagesHook = CountPass;
  passes = 0;
  StopRequest.Reset();
  StopRequest.Post(smPumpMessages);
  const TRunOutcome outcome = EvaluateExpressionText(source, nullptr, 0);
  StopRequest.Reset();
  fuzz::CheckOutcome(outcome, source);
  fuzz::Check(VMStack.Top == 0 && VMStack.FrameBase == 0, "a run left the stack unbalanced",
              std::string(source) + "\n" + outcome.Text.str());
  VMStack.Reset();
  return 0;
}
