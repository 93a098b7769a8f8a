// Form programs against the recording fake window factory of the tests:
// FORMDEF, FORM, the controls' properties and members, SHOWFORM, timers
// and event handlers, with a fuzzed user acting while each form is shown.
// The input is the program's source text, then a zero byte and the user's
// actions, one or two bytes each (no zero byte: the user does nothing and
// each shown form closes at once). Each run ends after 20,000 loop passes
// (a stop request), inside event handlers too.
//
// Checks: an error is a known message (or a text of the program's own
// ERROR) with a position inside the text (as for the run target); the stack is balanced; every
// window the program made is gone once its code is; a handler's error closes its form (no further
// event reaches a form that is no longer shown).
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/compile.h"
#include "fuzz/targets/source_checks.h"
#include "runtime/codes.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"
#include "tests/support/fake_forms.h"

using namespace torvan;
using torvan::test::FakeControl;
using torvan::test::FakeWindow;
using torvan::test::ScopedFakeForms;

namespace {

constexpr int kPassBudget = 20000;
// Events per input, over all the forms shown: a handler that shows a form
// from inside an event uses the same supply.
constexpr size_t kMaxActions = 256;
int passes = 0;

void CountPass() {
  StopRequest.Post(++passes >= kPassBudget ? smTerminate : smPumpMessages);
}

// Programs that reach no further than the forms: no files, folders,
// programs, libraries, raw memory, clipboard, message boxes or waits for
// real messages (a WAIT would wait for a WAITQUIT that no event brings).
bool SafeFormProgram(std::string_view source) {
  static const char* const kDenied[] = {
      "FILE",  "DIR",    "PATH",    "SAVE", "LOAD",      "EXEC",        "SHELL",
      "RUN",   "API",    "DLL",     "OBJ",  "CLIP",      "MEM",         "ADDR",
      "BUF",   "WAIT",   "SLEEP",   "MSG",  "PRINTER",   "CONFIRM",     "READ",
      "WRITE", "MOVE",   "COPY",    "REN",  "MAKE",      "CALL",        "USE",
      "BEEP",  "INPUT",  "ASK",     "REF",  "SETTING",   "ENV",         "CLASS",
      "NEW",   "UPDATE", "MESSAGE", "HIDE", "TOPRINTER", "CREATEOBJECT"};
  return fuzz::FreeOfWords(source, kDenied);
}

// The user's actions, read as the forms are shown.
struct TActions {
  std::string_view Bytes;
  size_t At = 0;
  size_t Done = 0;
  bool More() const { return At < Bytes.size() && Done < kMaxActions; }
  uint8_t Next() { return At < Bytes.size() ? static_cast<uint8_t>(Bytes[At++]) : 0; }
};

TActions actions;

// One shown form: the user acts on it until it closes or the actions end.
void ActOn(FakeWindow& w) {
  while (w.Visible && actions.More()) {
    ++actions.Done;
    const uint8_t op = actions.Next();
    FakeControl* control = nullptr;
    if (!w.Controls.empty()) control = w.Controls[actions.Next() % w.Controls.size()].get();
    switch (op % 10) {
    case 0: w.Tick(); break;
    case 1: w.Events.Click(control); break;
    case 2: w.Events.Change(control); break;
    case 3: w.Events.MouseMove(control, actions.Next(), actions.Next()); break;
    case 4: {
      uint8_t key = actions.Next();
      w.Events.KeyPress(control, key);
      break;
    }
    case 5: w.Close(); break;
    case 6: w.Events.FireEvent(control, feRowDeleted, nullptr); break;
    case 7: w.Events.FireEvent(control, feRowInserted, nullptr); break;
    case 8: {
      TVar allow = TVar::FromInt(1);
      w.Events.FireEvent(control, feSelectCell, &allow);
      allow.Clear();
      break;
    }
    default: w.Events.Click(nullptr); break;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string_view source = input.substr(0, zero);
  if (!SafeFormProgram(source)) return -1;
  actions = {zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1)};

  int created = 0, destroyed = 0;
  {
    ScopedFakeForms forms;
    forms.Factory.OnShow = ActOn;
    // Members answer with a number, so that the scripts' conversions of
    // the answers run too.
    forms.Factory.OnControl = [](FakeControl& c) {
      c.OnGetMember = [](int32_t code, std::span<const TVar> arguments) {
        return AnsiString(std::to_string(code + static_cast<int32_t>(arguments.size())));
      };
    };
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
    created = forms.Factory.Created;
    destroyed = forms.Factory.Destroyed;
    fuzz::Check(forms.Factory.Live.empty(), "a form window outlived its program",
                std::string(source) + "\n" + outcome.Text.str());
  }
  fuzz::Check(created == destroyed, "windows made and freed differ", source);
  return 0;
}
