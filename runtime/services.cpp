/*
 * Carries out what a running script does beyond its own values, from writing output to starting a
 * nested run. Windows are reached through CurrentHost(), while the makers of automation and form
 * objects and the nested runner are optional hooks, tested before use. Output calls read their
 * target from the code's RunWord2 and check that it is alive each time, because event processing
 * can close it. Waits meet StopRequest and RunState() in one loop, which tests for an error or a
 * stop request before it blocks again. ShowHostWindow and RestoreMainWindowAfterRun share one
 * process-wide note, so the restore belongs after the outermost run.
 */
#include "runtime/services.h"

#include <array>

#include "runtime/arrays.h"
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/errors.h"
#include "runtime/memfile.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"

namespace torvan {

// ---- output -----------------------------------------------------------------

TOutputPiece MakeOutputPiece(std::string_view text, bool newLine, int32_t colour,
                             std::string_view style) {
  TOutputPiece piece;
  piece.Text = AnsiString(text);
  piece.NewLine = newLine;
  if (colour == kWindowTextColour) {
    piece.ColourKind = ocWindowText;
  } else if (colour == kPaneFontColour) {
    piece.ColourKind = ocFontColour;
  } else {
    // The platform's system-colour and palette encodings have no meaning
    // here; the low 24 bits are the colour.
    piece.ColourKind = ocRGB;
    // A colour that is neither marker loses its top byte: 0x020000FF becomes 0x0000FF. The markers
    // must be compared before this, on the full value.
    piece.RGB = static_cast<uint32_t>(colour) & 0xFFFFFFu;
  }
  // Tests for an empty string, not for recognised letters: a style of "X" sets no style bit, yet
  // still does not ask for the target font's style.
  piece.FontStyle = style.empty();
  for (char c : style) {
    // Clearing bit 0x20 maps 'b' (0x62) to 'B' (0x42), so one case label serves both letter cases.
    switch (c & ~0x20) { // ASCII upper case
    case 'B': piece.Style |= osBold; break;
    case 'I': piece.Style |= osItalic; break;
    case 'S': piece.Style |= osStrikeOut; break;
    case 'U': piece.Style |= osUnderline; break;
    default: break;
    }
  }
  return piece;
}

void WriteOutputText(TCodes& code, std::string_view text, bool newLine, int32_t colour,
                     std::string_view style) {
  const intptr_t target = code.Running.RunWord2;
  if (target == kNoOutput) return;
  THost& host = CurrentHost();
  // The pane may have been closed while an earlier write let the windows
  // process events; its handle then names nothing.
  if (!host.OutputAlive(target)) return;
  host.AppendOutput(target, MakeOutputPiece(text, newLine, colour, style));
  // Comes last because handlers run in here and may close the pane; the target must not be used
  // after it without a new OutputAlive check.
  if (target != kConsoleOutput) host.ProcessEvents();
}

void PrintTextControl(TCodes& code) {
  const intptr_t target = code.Running.RunWord2;
  if (target == kNoOutput) return;
  THost& host = CurrentHost();
  if (host.OutputAlive(target)) host.PrintOutput(target, "Torvan");
}

void ClearOutputText(TCodes& code) {
  const intptr_t target = code.Running.RunWord2;
  if (target == kNoOutput) return;
  THost& host = CurrentHost();
  if (host.OutputAlive(target)) host.ClearOutput(target);
}

// ---- dialogs ------------------------------------------------------------------

namespace {

AnsiString RunFileDialog(std::string_view initialFolder, std::string_view filter, char separator,
                         bool multiple, bool save) {
  TFileDialogRequest request;
  request.InitialFolder = AnsiString(initialFolder);
  request.Filter = AnsiString(filter);
  request.Multiple = multiple;
  request.Save = save;
  std::vector<AnsiString> names;
  // A cancelled dialog and an accepted one without names both give the empty string, and front()
  // below relies on the list not being empty.
  if (!CurrentHost().FileDialog(request, names) || names.empty()) return AnsiString();
  AnsiString joined = names.front();
  for (size_t i = 1; i < names.size(); ++i) {
    joined += separator;
    joined += names[i];
  }
  return joined;
}

} // namespace

AnsiString OpenFileDialog(std::string_view initialFolder, std::string_view filter, char separator,
                          bool multiple) {
  return RunFileDialog(initialFolder, filter, separator, multiple, false);
}

AnsiString SaveFileDialog(std::string_view initialFolder, std::string_view filter, char separator,
                          bool multiple) {
  return RunFileDialog(initialFolder, filter, separator, multiple, true);
}

AnsiString SelectDirectoryDialog(std::string_view initial) {
  AnsiString folder;
  // Whatever the host wrote into folder is dropped when it reports a cancel.
  if (!CurrentHost().SelectDirectory(initial, folder)) return AnsiString();
  return folder;
}

// ---- waiting ------------------------------------------------------------------------

namespace {

// Looks at the request without taking it, so CheckStopRequest can still act on it. Requests to
// pump messages or to single-step do not count and leave a wait going.
bool TerminateRequested() noexcept {
  if (!StopRequest.Pending()) return false;
  uint32_t mode = StopRequest.Mode();
  return mode == smTerminate || mode == smDebuggerTerminate;
}

// The default cursor for the time of a wait, put back however it ends.
class TDefaultCursor {
 public:
  explicit TDefaultCursor(THost& host) : host_(host) { host_.BeginDefaultCursor(); }
  ~TDefaultCursor() { host_.EndDefaultCursor(); }
  // A copy would call EndDefaultCursor a second time for a single BeginDefaultCursor.
  TDefaultCursor(const TDefaultCursor&) = delete;
  TDefaultCursor& operator=(const TDefaultCursor&) = delete;

 private:
  THost& host_;
};

} // namespace

void WaitUntilFlagSet(TCodes& code) {
  THost& host = CurrentHost();
  // Cleared before the loop, so a flag left set by an earlier wait cannot end this one at once.
  code.Running.WaitFlag = 0;
  TDefaultCursor cursor(host);
  while (!code.Running.WaitFlag) {
    // An event handler that failed cannot raise through the windows'
    // event dispatch; its error waits here and ends the run.
    if (RunState().HasPendingError) RaisePendingRunError();
    // A terminate request stays standing: the run ends at its next
    // instruction, as every stop does.
    if (RunWaitShouldEnd()) return;
    host.WaitForEvent();
  }
}

bool RunWaitShouldEnd() {
  // Tested before Quitting(), so a standing debugger terminate is not overwritten by the
  // smTerminate posted below.
  if (TerminateRequested()) return true;
  if (CurrentHost().Quitting()) {
    // Posting makes the whole run end, not just this wait; later calls then return through the
    // first test.
    StopRequest.Post(smTerminate);
    return true;
  }
  return false;
}

bool ScriptRunActive() noexcept {
  return RunState().Nesting > 0;
}

namespace {

// The main window's visibility before a script first showed or hid it in
// the outermost run, which puts it back when it ends.
struct TMainWindowNote {
  bool Touched = false;
  // Meaningful only while Touched is true.
  bool WasVisible = false;
};
TMainWindowNote mainWindowNote;

} // namespace

void ShowHostWindow(TCodes& code, char mode) {
  code.Running.WindowTouched = 1;
  THost& host = CurrentHost();
  // Only the first call records the state. If a visible window is hidden, shown and hidden again,
  // WasVisible stays true and the restore shows it.
  if (!mainWindowNote.Touched) {
    mainWindowNote.WasVisible = host.MainWindowVisible();
    mainWindowNote.Touched = true;
  }
  host.SetMainWindowVisible(mode == 'u');
}

void RestoreMainWindowAfterRun() noexcept {
  if (!mainWindowNote.Touched) return;
  // Reset before the attempt, so even if the host throws, the next run starts with a fresh note.
  mainWindowNote.Touched = false;
  try {
    CurrentHost().SetMainWindowVisible(mainWindowNote.WasVisible);
  } catch (...) {
  }
}

// ---- FORM instances -----------------------------------------------------------------

namespace {

bool IsFree(const TFormInstance& r) noexcept {
  // Both parts are needed: a form registered under an empty name still occupies its record.
  return r.Form == nullptr && r.Name.empty();
}

} // namespace

// Scans to the end even after a match, because firstFree must be right in either case. With
// records A, free, B, free, looking for B returns 2 and sets firstFree to 1. Free records are
// never compared, so an empty name does not match one.
int32_t IndexOfNamedSlot(const TCodes& code, std::string_view name, int32_t& firstFree) {
  firstFree = -1;
  int32_t found = -1;
  for (size_t i = 0; i < code.Running.FormInstances.size(); ++i) {
    const TFormInstance& r = code.Running.FormInstances[i];
    if (IsFree(r)) {
      if (firstFree < 0) firstFree = static_cast<int32_t>(i);
    } else if (found < 0 && r.Name.view() == name) {
      found = static_cast<int32_t>(i);
    }
  }
  return found;
}

TVar* NamedSlotValue(const TCodes& code, std::string_view name) {
  int32_t firstFree;
  int32_t i = IndexOfNamedSlot(code, name, firstFree);
  return i < 0 ? nullptr : code.Running.FormInstances[static_cast<size_t>(i)].Form;
}

void FormInstanceAdd(TCodes& code, const AnsiString& name, TVar& form) {
  int32_t firstFree;
  int32_t i = IndexOfNamedSlot(code, name, firstFree);
  if (i < 0) i = firstFree;
  if (i < 0) {
    code.Running.FormInstances.emplace_back();
    i = static_cast<int32_t>(code.Running.FormInstances.size()) - 1;
  }
  TFormInstance& r = code.Running.FormInstances[static_cast<size_t>(i)];
  r.Name = name;
  // Only the address is kept: the variable must stay where it is until FormInstanceRemove or
  // another registration under this name.
  r.Form = &form;
}

void FormInstanceRemove(TCodes& code, std::string_view name) {
  int32_t firstFree;
  int32_t i = IndexOfNamedSlot(code, name, firstFree);
  if (i < 0) return;
  TFormInstance& r = code.Running.FormInstances[static_cast<size_t>(i)];
  // The record is emptied, not erased, so the indexes of the others hold and FormInstanceAdd can
  // reuse it.
  r.Name.clear();
  r.Form = nullptr;
}

// ---- CLASS variables ------------------------------------------------------------------

void DefineClassVar(TCodes::TRunning::TClassContext& save, TVar& variable, TCodes& classCode,
                    std::span<const int32_t> memberKinds, const AnsiString& name) {
  // A reference is followed first, so the instance is built in the variable it refers to and not
  // in the reference itself.
  TVar& holder = variable.Kind == vkRef ? *variable.Referred() : variable;
  auto* instance = holder.Kind == vkClass ? static_cast<TClassVar*>(holder.Object()) : nullptr;
  if (instance && instance->Constructed) RaiseRuntimeError("Class variables cannot be redefined");
  if (!instance) {
    holder.Clear();
    instance = TClassVar::Create(holder);
  } else {
    instance->Clear(); // members of an earlier, unfinished set-up
  }

  const TRuntimeServiceHooks& hooks = HostHooks().Services;
  instance->Members.resize(memberKinds.size());
  for (size_t i = 0; i < memberKinds.size(); ++i) {
    TVar& m = instance->Members[i];
    switch (memberKinds[i]) {
    case vkAutoObject:
      // Without the hook the member simply stays empty; the same goes for forms below.
      if (hooks.MakeAutomationObject) hooks.MakeAutomationObject(m);
      break;
    case vkBuffer: TBufferVar::Create(m); break;
    case vkArray: TMemArr::Create(m, false); break;
    case vkFile: TMemFile::Create(m); break;
    case vkForm:
      if (hooks.MakeFormObject) hooks.MakeFormObject(m, classCode);
      break;
    case vkClass: TClassVar::Create(m); break;
    default: break;
    }
  }

  instance->Separator = '|';
  instance->NumericSetting = 2;
  instance->Name = name;
  instance->ClassCode = &classCode;
  // These three must be saved before the lines below replace the first two; they come from the
  // class code itself, which may already be running for another instance.
  save.Members = classCode.Running.CurrentMembers;
  save.Instance = classCode.Running.CurrentInstance;
  save.IP = classCode.Running.IP;
  // A raw pointer into Members: resizing the members while this instance is current would leave it
  // dangling.
  classCode.Running.CurrentMembers = instance->Members.data();
  classCode.Running.CurrentInstance = instance;
  // Set last: if making a member throws, the flag stays false and a later call clears the members
  // and starts again instead of raising.
  instance->Constructed = true;
}

// ---- running another stored item -------------------------------------------------------

bool RunOtherCode(TCodes& code, const AnsiString& name, AnsiString& text, TVar& value,
                  std::string_view prefix, std::span<TVar> parameters) {
  const TRuntimeServiceHooks& hooks = HostHooks().Services;
  if (!hooks.RunWithParams) {
    text = "No compiler to run " + name;
    return false;
  }
  // The called run works on copies: what it does to its parameters must not
  // reach the caller's values, and the copies go however the run ends.
  std::array<TVar, 10> copies;
  // Set up before the copying starts, so a failing Assign still releases the copies already made.
  // Each Clear has its own catch, so one failure neither leaves the destructor nor skips the rest.
  struct TRelease {
    std::array<TVar, 10>& values;
    ~TRelease() {
      for (TVar& v : values) {
        try {
          v.Clear();
        } catch (...) {
        }
      }
    }
  } release{copies};
  // Twelve parameters fill the ten copies and the last two are ignored; with three, the other
  // seven stay as constructed.
  for (size_t i = 0; i < parameters.size() && i < copies.size(); ++i)
    copies[i].Assign(parameters[i]);
  AnsiString label = AnsiString(prefix) + name;
  int32_t errorLine = hooks.RunWithParams(name, code.Running.RunWord2, value,
                                          std::span<TVar, 10>(copies), label, text);
  // The hook returns an error line, and -1 stands for no error.
  return errorLine == -1;
}

} // namespace torvan
