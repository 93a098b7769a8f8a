// Source text compiled and run, each run ended by a stop request after a
// budget of loop passes so that endless loops end; then the same text once
// more as the source of another program's EXECCODE. Programs that could
// reach outside the process are not run.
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

// The same text run by another program's EXECCODE: whatever it does, the
// calling program goes on (unless the pass budget ends it), and a failure
// comes back to it as a known message.
void RunThroughExecCode(std::string_view source) {
  passes = 0;
  StopRequest.Reset();
  StopRequest.Post(smPumpMessages);
  TVar text = TVar::FromString(AnsiString(source));
  const TRunOutcome outcome =
      RunCodeWithParamArray("EXTERN(s); x := ExecCode(s, r); x & r", 1, &text, 0, nullptr);
  text.Clear();
  StopRequest.Reset();
  const std::string result = outcome.Text.str();
  const std::string context = std::string(source) + "\n" + result;
  fuzz::Check(VMStack.Top == 0 && VMStack.FrameBase == 0,
              "a run through EXECCODE left the stack unbalanced", context);
  VMStack.Reset();
  if (outcome.Failed()) {
    fuzz::Check(fuzz::MessageCore(result) == "Terminated by user",
                "EXECCODE ended the program that called it", context);
    return;
  }
  fuzz::Check(!result.empty() && (result[0] == '0' || result[0] == '1'),
              "EXECCODE gave no success flag", context);
  // A failure of the program's own ERROR(...) comes back with its text.
  if (result[0] == '1' || fuzz::RaisesOwnErrors(source)) return;
  const std::string_view core = fuzz::MessageCore(std::string_view(result).substr(1));
  bool known = false;
  for (const std::string& pattern : fuzz::KnownMessages())
    if ((known = fuzz::GlobMatch(pattern, core))) break;
  fuzz::Check(known, "EXECCODE failed with a message not in fuzz/messages.txt", context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!fuzz::SafeToRun(source)) return -1;
  HostHooks().PumpMessages = CountPass;
  passes = 0;
  StopRequest.Reset();
  StopRequest.Post(smPumpMessages);
  const TRunOutcome outcome = EvaluateExpressionText(source, nullptr, 0);
  StopRequest.Reset();
  fuzz::CheckOutcomeOrOwnError(outcome, source);
  fuzz::Check(VMStack.Top == 0 && VMStack.FrameBase == 0, "a run left the stack unbalanced",
              std::string(source) + "\n" + outcome.Text.str());
  VMStack.Reset();
  RunThroughExecCode(source);
  return 0;
}
