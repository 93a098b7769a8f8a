// The run-time settings a script reads and writes through one selector:
// the delimiter of delimited texts, the angle unit, the random seed and the
// run's text variable (a calculation row's description), and the current
// directory (written without a trailing "/"). A selector below 100 reads a
// setting and pushes it; 100 more pops a value and sets it; 203 sets one
// character of the text variable.
#include "platform/paths.h"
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

// The text the run's caller handed over to be read and written (a
// calculation row's description), or none: a run without one (a constants
// list, a nested call after its run ended) reads an empty text and changes
// nothing.
AnsiString* RunText(TCodes& code) {
  return reinterpret_cast<AnsiString*>(code.Running.RunWord1);
}

} // namespace

TCodeCell* OpSystem(TCodes& code, TCodeCell* ip) {
  switch (VMStack.PopInt()) {
  case ssDelimiter: VMStack.PushString(AnsiString(1, code.GetSeparator())); break;
  case ssCurrentDir: VMStack.PushString(AnsiString(CurrentDirectory())); break;
  case ssText: {
    const AnsiString* text = RunText(code);
    VMStack.PushString(text ? *text : AnsiString());
    break;
  }
  case ssAngleUnit: VMStack.PushInt(code.GetAngleMode()); break;
  case ssRandomSeed: VMStack.PushInt(static_cast<int32_t>(ScriptRandom().Seed)); break;
  case ssSet + ssDelimiter: {
    const AnsiString text = VMStack.PopString();
    code.SetSeparator(text.empty() ? '|' : text[0]);
    break;
  }
  case ssSet + ssCurrentDir: {
    const AnsiString folder = VMStack.PopString();
    if (!SetCurrentDirectory(folder.view()))
      RaiseRuntimeError("Directory cannot be set as default (" + folder.str() + ")");
    break;
  }
  case ssSet + ssText: {
    const AnsiString value = VMStack.PopString();
    if (AnsiString* text = RunText(code)) *text = value;
    break;
  }
  case ssSet + ssAngleUnit: code.SetAngleMode(VMStack.PopInt()); break;
  case ssSet + ssRandomSeed: ScriptRandom().Seed = static_cast<uint32_t>(VMStack.PopInt()); break;
  case ssTextChar: {
    const int32_t position = VMStack.PopInt();
    const AnsiString c = VMStack.PopString();
    AnsiString* text = RunText(code);
    if (c.empty() || !text || position < 1 || position > text->Length())
      RaiseRuntimeError("invalid character index");
    text->MutableData()[position - 1] = c[0];
    break;
  }
  default: break;
  }
  return ip + 1;
}

} // namespace torvan
