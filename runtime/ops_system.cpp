// The run-time settings a script reads and writes through one selector:
// the delimiter of delimited texts, the angle unit, the random seed and the
// run's text variable (a calculation row's description), and the current
// directory. A selector below 100 reads a setting and pushes it; 100 more
// pops a value and sets it; 203 sets one character of the text variable.
#include "runtime/errors.h"
#include "runtime/ops.h"
#include "runtime/ops_math.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

enum : int32_t {
  ssDelimiter = 1,
  ssCurrentDir = 2,
  ssText = 3,
  ssAngleUnit = 5,
  ssRandomSeed = 6,
  ssSet = 100,      // added to a setting: the setting is given a popped value
  ssTextChar = 203, // one character of the run's text variable
};

// The text the run's caller handed over to be read and written; a run
// whose caller gave none (a nested call after its run ended, the constants
// page) keeps one in the code itself, so that nothing is written through a
// missing variable.
AnsiString& RunText(TCodes& code) {
  if (code.RunWord1) return *reinterpret_cast<AnsiString*>(code.RunWord1);
  return code.HandlerValue.Text;
}

[[noreturn]] void CurrentDirectoryNotSupported() {
  RaiseRuntimeError("Not supported yet (CurDir)");
}

} // namespace

TCodeCell* OpSystem(TCodes& code, TCodeCell* ip) {
  switch (VMStack.PopInt()) {
  case ssDelimiter: VMStack.PushString(AnsiString(1, code.GetSeparator())); break;
  case ssCurrentDir: CurrentDirectoryNotSupported();
  case ssText: VMStack.PushString(RunText(code)); break;
  case ssAngleUnit: VMStack.PushInt(code.GetAngleMode()); break;
  case ssRandomSeed: VMStack.PushInt(static_cast<int32_t>(ScriptRandom().Seed)); break;
  case ssSet + ssDelimiter: {
    const AnsiString text = VMStack.PopString();
    code.SetSeparator(text.empty() ? '|' : text[0]);
    break;
  }
  case ssSet + ssCurrentDir: VMStack.PopString(); CurrentDirectoryNotSupported();
  case ssSet + ssText: RunText(code) = VMStack.PopString(); break;
  case ssSet + ssAngleUnit: code.SetAngleMode(VMStack.PopInt()); break;
  case ssSet + ssRandomSeed: ScriptRandom().Seed = static_cast<uint32_t>(VMStack.PopInt()); break;
  case ssTextChar: {
    const int32_t position = VMStack.PopInt();
    const AnsiString c = VMStack.PopString();
    AnsiString& text = RunText(code);
    if (c.empty() || position < 1 || position > text.Length())
      RaiseRuntimeError("invalid character index");
    text.MutableData()[position - 1] = c[0];
    break;
  }
  default: break;
  }
  return ip + 1;
}

} // namespace torvan
