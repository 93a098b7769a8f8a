// Cold handlers that reach the world outside the value model through the
// host and the run-time services: the main window, waiting for a form's
// handler, printing the output, the beep, message and confirmation boxes,
// running another source text, and the size word of an object.
#include <algorithm>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/memfile.h"
#include "runtime/ops.h"
#include "runtime/services.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// SHOW pushes its own token code, which is the character code of "u".
constexpr int32_t kShowMode = 'u';

// Another source text gets at most this many parameter values.
constexpr int32_t kMaxRunParameters = 10;

// A result register takes a number as it stands, whatever it held before
// (a stale copy of a value moved elsewhere is not released).
void SetResultInt(TCodeCell* ip, int n, int32_t i) {
  TVar* r = OperandCell(ip, n);
  *r = TVar::FromInt(i);
}

// Whether anything could still run an event handler of `code` that ends a
// wait: a FORM of the code that is alive. Forms register themselves in
// their code's instance table for as long as they live.
bool CodeHasLiveForm(const TCodes& code) noexcept {
  return std::any_of(code.Running.FormInstances.begin(), code.Running.FormInstances.end(),
                     [](const TFormInstance& r) { return r.Form != nullptr; });
}

} // namespace

TCodeCell* OpShowMain(TCodes& code, TCodeCell* ip) {
  const int32_t mode = VMStack.PopInt();
  ShowHostWindow(code, mode == kShowMode ? 'u' : 'h');
  return ip + 1;
}

TCodeCell* OpWait(TCodes& code, TCodeCell* ip) {
  // Only an event handler of this code can set the flag again: with no
  // form of the code alive nothing ever could, and the run would hang
  // until the user stopped it. The wait then ends at once.
  if (CodeHasLiveForm(code)) WaitUntilFlagSet(code);
  return ip + 1;
}

TCodeCell* OpEndWait(TCodes& code, TCodeCell* ip) {
  code.Running.WaitFlag = 1;
  return ip + 1;
}

TCodeCell* OpPrintOut(TCodes& code, TCodeCell* ip) {
  PrintTextControl(code);
  return ip + 1;
}

TCodeCell* OpBeep(TCodes&, TCodeCell* ip) {
  CurrentHost().Beep();
  return ip + 1;
}

TCodeCell* OpConfirm(TCodes& code, TCodeCell* ip) {
  const AnsiString text = code.Resolved(OperandCell(ip, 1))->GetString();
  SetResultInt(ip, 2, CurrentHost().Confirm(text.view()) ? 1 : 0);
  return ip + 3;
}

TCodeCell* OpMessage(TCodes&, TCodeCell* ip) {
  const AnsiString text = VMStack.PopString();
  CurrentHost().ShowMessage(text.view(), mkPlain);
  return ip + 1;
}

TCodeCell* OpRunCode(TCodes& code, TCodeCell* ip) {
  const auto n = static_cast<int32_t>(ip[4]);
  AnsiString source;
  if (n > 0) source = VMStack.PopString(); // the EXTERN list of the passed variables
  source += code.Resolved(OperandCell(ip, 2))->GetString();
  const int32_t count = std::clamp(n, 0, kMaxRunParameters);
  const int32_t base = VMStack.Top - std::max(n, 0);
  // The parameters stay on the stack, below the other code's frame, for
  // the time of its run: what they refer to lives at least that long.
  const TVar* parameters = &VMStack.Entries[base + 1];

  AnsiString text;
  int32_t errorLine = -1;
  const TRuntimeServiceHooks& hooks = HostHooks().Services;
  if (hooks.RunSource) {
    errorLine =
        hooks.RunSource(source.view(), count, parameters, code.Running.RunWord2, code.Host, text);
  } else {
    errorLine = -2;
    text = "No compiler to run the code";
  }
  VMStack.DropTo(base);

  // A stop request ends the other code with "Terminated by user"; the
  // request was meant for the whole run, so this run ends too, at its next
  // instruction, instead of going on as after any other failure.
  if (errorLine != -1 && text.view().starts_with("(RT) Terminated by user - Line "))
    StopRequest.Post(smTerminate);

  code.StoreString(code.Resolved(OperandCell(ip, 1)), text);
  SetResultInt(ip, 3, errorLine == -1 ? 1 : 0);
  return ip + 5;
}

TCodeCell* OpObjSize(TCodes& code, TCodeCell* ip) {
  // Of the objects a value can hold only a FILE has a size first; any other
  // value's size is 0.
  const TMemFile* file = TMemFile::Of(*code.Resolved(OperandCell(ip, 1)));
  SetResultInt(ip, 2, file ? file->CurrentSize() : 0);
  return ip + 3;
}

} // namespace torvan
