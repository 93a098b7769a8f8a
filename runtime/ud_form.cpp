/*
 * Builds a form's window and controls from its definition, reads and writes their properties, and
 * passes window events to the script function chosen as handler. CreateForm has to come first,
 * since Window() raises an error while no window exists. Counters guard re-entry: busy_ postpones
 * freeing the window or the form, buildDepth_ holds events back during construction, and
 * eventDepth_ limits handlers started inside handlers. Events are delivered through noexcept
 * methods, so an error in a handler is stored by HandlerFailed and raised by RaisePending when the
 * script call that was waiting on the window resumes.
 */
#include "runtime/ud_form.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "runtime/codes.h"
#include "runtime/control_properties.h"
#include "runtime/errors.h"
#include "runtime/form_defs.h"
#include "runtime/run_state.h"
#include "runtime/tvar.h"

namespace torvan {

namespace {

constexpr const char* kNotInitialized = "Form variable not initialized";
constexpr const char* kRecursive = "Recursive Redefinition of a Form variable is not allowed";
constexpr const char* kNoFactory = "Forms cannot be shown in this program";
constexpr const char* kImproper = "Property/function not supported or improper value";
constexpr const char* kNotFound = ">>Control not found<<";

// Compared with ControlKind() to limit an operation to certain controls: the numeric key filter to
// 196 and 198, script output to 199 and 212, while 207 is refused a window handle.
constexpr int32_t kClassEdit = 196;
constexpr int32_t kClassLEdit = 198;
constexpr int32_t kClassMemo = 199;
constexpr int32_t kClassSplitter = 207;
constexpr int32_t kClassRTFMemo = 212;
// Stored in timerId_ while a timer runs; zero there means none.
constexpr uint32_t kTimerId = 100;

// Windows built since the outermost run began; the first is number 1.
int32_t gSerial = 0;

// Counts one level for the length of a scope, also when an exception leaves it. It holds a
// reference, so the counter must outlive the guard.
struct TDepth {
  int32_t& depth;
  explicit TDepth(int32_t& d) : depth(d) { ++depth; }
  ~TDepth() { --depth; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;
};

// A handler runs as part of its form's program: errors name that
// program's lines.
struct TRunningCode {
  TCodes* previous;
  explicit TRunningCode(TCodes& code) : previous(RunState().CurrentCode) {
    RunState().CurrentCode = &code;
  }
  // Putting back the earlier program, not null, lets handlers of different programs nest.
  ~TRunningCode() { RunState().CurrentCode = previous; }
  TRunningCode(const TRunningCode&) = delete;
  TRunningCode& operator=(const TRunningCode&) = delete;
};

[[noreturn]] void NotSupported(int code) {
  RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                    ") not supported by this control");
}

} // namespace

// The next window built gets number 1 again, and CreateForm makes that one the application window.
void ResetFormSerial() noexcept {
  gSerial = 0;
}

// ---- life ------------------------------------------------------------------------------

TUDForm* TUDForm::Create(TVar& owner) {
  // The form must come from new, because Release and FinishBusy end it with "delete this".
  auto* form = new TUDForm();
  form->AttachTo(owner, vkForm);
  return form;
}

// Follows one level of reference and returns null for another kind or an empty value, so callers
// have to test the result.
TUDForm* TUDForm::Of(const TVar& value) noexcept {
  const TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  if (v->Kind != vkForm || !v->V1) return nullptr;
  return dynamic_cast<TUDForm*>(v->Object());
}

TUDForm::~TUDForm() {
  Unregister();
  FreeWindow();
}

// The form remembers its program by identity and looks it up at each use instead of keeping a
// pointer. Callers must expect null; identity 0 gives it without a lookup.
TCodes* TUDForm::OwningCode() const noexcept {
  return codeIdentity_ ? TCodes::FindByIdentity(codeIdentity_) : nullptr;
}

void TUDForm::Unregister() noexcept {
  if (!registered_) return;
  // The flag drops first, so a second call does nothing. The entry found is emptied, not erased,
  // and Registered can use it again.
  registered_ = false;
  if (TCodes* code = OwningCode()) {
    for (TFormInstance& r : code->Running.FormInstances) {
      if (r.Name == formId_) {
        r.Name.clear();
        r.Form = nullptr;
        break;
      }
    }
  }
}

void TUDForm::Registered(TCodes& code, TVar& holder) {
  // The id was checked free (or ours) by the caller; a record under an old
  // id goes only now that the new window stands.
  for (TFormInstance& r : code.Running.FormInstances) {
    // Entries of this holder under another id are emptied, which also frees them for the search
    // below.
    if (r.Form == &holder && r.Name != formId_) {
      r.Name.clear();
      r.Form = nullptr;
    }
  }
  // An entry with the same id wins over an empty one. With names "", "A", "" and the id "A", slot
  // is first entry 0, then entry 1, where the search stops; with the id "B" it stays at entry 0.
  // An entry is appended only if neither sort exists.
  TFormInstance* slot = nullptr;
  for (TFormInstance& r : code.Running.FormInstances) {
    if (r.Name == formId_ || (!slot && r.Name.empty() && !r.Form)) slot = &r;
    if (r.Name == formId_) break;
  }
  if (!slot) slot = &code.Running.FormInstances.emplace_back();
  slot->Name = formId_;
  slot->Form = &holder;
  registered_ = true;
}

void TUDForm::FreeWindow() noexcept {
  windowFreePending_ = false;
  if (!window_) return;
  // A timer that fails to stop must not keep the window alive, nor let an exception out of the
  // destructor.
  try {
    window_->StopTimer();
  } catch (...) {
  }
  timerId_ = 0;
  // The control pointers go before the window that created the controls, so none is left dangling.
  controls_.clear();
  window_.reset();
}

void TUDForm::Clear() {
  // The id is given up at once, even when the window itself has to wait.
  Unregister();
  if (busy_ > 0) {
    // The window is in use below us (its modal show or one of its
    // handlers): it closes now and goes when they end.
    if (window_) {
      try {
        window_->Close();
      } catch (...) {
      }
      // FinishBusy acts on this when the last busy scope ends.
      windowFreePending_ = true;
    }
    return;
  }
  FreeWindow();
}

// The caller must not use the form afterwards: it is deleted here or, while busy, when FinishBusy
// counts down to zero.
void TUDForm::Release() {
  if (busy_ > 0) {
    Clear();
    releasePending_ = true;
    return;
  }
  delete this;
}

// With a modal show and one handler inside it, busy_ is 2. If that handler releases the form, its
// end brings the count to 1 and nothing happens; the end of the show brings it to 0 and deletes
// the form. Nothing may touch a member after this call.
void TUDForm::FinishBusy() noexcept {
  if (--busy_ > 0) return;
  if (releasePending_) {
    delete this;
    return;
  }
  if (windowFreePending_) FreeWindow();
}

// ---- building --------------------------------------------------------------------------

IFormWindow& TUDForm::Window() const {
  if (!window_) RaiseRuntimeError(kNotInitialized);
  return *window_;
}

void TUDForm::CreateForm(TCodes& code, int32_t definition, int32_t handler,
                         const AnsiString& caption, bool centre, const AnsiString& formId) {
  // The checks that can refuse the call come before the old window is freed, so a refused rebuild
  // leaves the existing form as it was.
  if (eventDepth_ > 0) RaiseRuntimeError(kRecursive);
  IFormWindowFactory* factory = FormWindowFactory();
  if (!factory) RaiseRuntimeError(kNoFactory);
  TDepth building(buildDepth_);
  const TFormDef& def = code.GetFormDef(definition);
  // Also covers a modal show or a property call with no handler running: the window in use there
  // must not be replaced.
  if (busy_ > 0) RaiseRuntimeError(kRecursive);
  // Unregister finds the entry by formId_, so it has to run before the id changes. An unchanged id
  // keeps its entry.
  if (formId_ != formId) Unregister();
  FreeWindow();
  formId_ = formId;
  codeIdentity_ = code.Identity;
  // Only addresses are kept, here and in each control's Record, so the definition must stay in
  // place while the form uses it.
  definition_ = &def;
  // An argument of -1 leaves the program's own event function in charge, if it has one; -1 in
  // handler_ means that no events are delivered.
  handler_ = code.EventProcFunction > 0 ? code.EventProcFunction : -1;
  // A number that names no function of the program gets no events.
  if (handler != -1) handler_ = code.FunctionDescriptor(handler) ? handler : -1;

  try {
    window_ = factory->CreateFormWindow(*this);
    serial_ = ++gSerial;
    window_->SetCaption(caption.empty() ? def.Properties.Text(prText) : caption);
    controls_.reserve(def.Controls.size());
    for (const TFormControl& record : def.Controls) {
      // The parent is looked up among the controls made so far. A definition must therefore list a
      // parent before its children, or the lookup raises an error and the build is undone.
      IScriptWindow* parent = nullptr;
      if (!record.ParentId.empty())
        parent = controls_[static_cast<size_t>(IndexOfControl(record.ParentId.view()))].Control;
      TFormInfo info;
      info.Name = record.Id;
      info.Record = &record;
      info.Control = window_->CreateControl(record, parent);
      controls_.push_back(info);
      ApplyProperties(*info.Control, info.Name, &record, false);
    }
    // Properties that PropertyInPass assigns to the second pass wait until all the controls exist.
    for (const TFormInfo& info : controls_)
      ApplyProperties(*info.Control, info.Name, info.Record, true);
    // The form's own properties follow those of its controls, and get the first pass only.
    ApplyProperties(*window_, AnsiString(), nullptr, false);
    // The caption the script gave wins over the definition's own.
    if (!caption.empty()) window_->SetCaption(caption);
    // On a screen 1920 wide, a window of 800 goes to 560. One of 1000 on a screen of 800 would get
    // -100 and is held at 0, so its left edge stays visible.
    if (centre) {
      int32_t width = 0, height = 0;
      factory->ScreenSize(width, height);
      window_->Move(std::max(0, (width - window_->Width()) / 2),
                    std::max(0, (height - window_->Height()) / 2));
    }
    if (serial_ == 1) factory->SetApplicationWindow(*window_);
  } catch (...) {
    // Nothing half-built stays behind.
    FreeWindow();
    throw;
  }
}

void TUDForm::ApplyProperties(IScriptWindow& target, const AnsiString& name,
                              const TFormControl* record, bool secondPass) {
  // A null record stands for the form itself.
  const TProperties& props = record ? record->Properties : definition_->Properties;
  for (int32_t code = 0; code < kPropTypeCodes; ++code) {
    if (!props.Given(code) || !PropertyInPass(code, secondPass)) continue;
    if (code < prTop || code > prTABINDEX || code == prNAME)
      RaiseRuntimeError("PROPERTY NOT HANDLED");
    // A control keeps its class's own size where the record has none.
    if (record && (code == prWidth || code == prHeight) && props.Number(code) <= 0) continue;
    WriteProperty(target, record == nullptr, code, props.ValueText(code), {});
  }
  (void)name;
}

// ---- showing, closing, timer -------------------------------------------------------------

void TUDForm::Show(const AnsiString& caption, int32_t left, int32_t top) {
  IFormWindow& window = Window();
  if (!caption.empty()) window.SetCaption(caption);
  // A negative coordinate keeps the present one: left 40 with top -1 moves the window sideways
  // only.
  if (left >= 0 || top >= 0)
    window.Move(left >= 0 ? left : window.Left(), top >= 0 ? top : window.Top());
  // The busy scope is declared first so that it ends last. Its end may delete the form, and the
  // depth guard still has to count down a field of that form.
  TBusy busy(*this);
  TDepth call(callDepth_);
  window.ShowModal();
  // Raises what a handler left behind while the modal show was running.
  RaisePending();
}

// Without release the window is only closed and can be shown again; with it the window is also
// freed, at once or when the form is no longer busy.
void TUDForm::Close(bool release) {
  IFormWindow& window = Window();
  window.Close();
  if (!release) return;
  state_ = 2;
  if (busy_ > 0)
    windowFreePending_ = true;
  else
    FreeWindow();
}

// Zero or a negative interval just stops the timer. A running one is stopped before a new interval
// starts.
void TUDForm::SetTimer(int32_t milliseconds) {
  IFormWindow& window = Window();
  if (timerId_) {
    window.StopTimer();
    timerId_ = 0;
  }
  if (milliseconds > 0) {
    window.StartTimer(milliseconds);
    timerId_ = kTimerId;
  }
}

void TUDForm::SetOutputMemo(const AnsiString& control) {
  // Called only for its check that a window exists.
  Window();
  TCodes* code = OwningCode();
  if (!code) RaiseRuntimeError(kNotInitialized);
  if (control.empty()) {
    // An empty name puts back the saved output target.
    code->Running.RunWord2 = code->Running.SavedRunWord2;
    return;
  }
  IControlWindow* memo = controls_[static_cast<size_t>(IndexOfControl(control.view()))].Control;
  const int32_t kind = memo->ControlKind();
  if (kind != kClassMemo && kind != kClassRTFMemo)
    RaiseRuntimeError("MEMO or RTFMEMO control is needed");
  code->Running.RunWord2 = memo->OutputTarget();
}

int64_t TUDForm::WindowHandle(const AnsiString& control) {
  IFormWindow& window = Window();
  if (control.empty()) return window.Handle();
  return controls_[static_cast<size_t>(IndexOfControl(control.view()))].Control->Handle();
}

// ---- controls by name ----------------------------------------------------------------------

int32_t TUDForm::IndexOfControl(std::string_view name) const {
  // The comparison ignores case, and the first match wins. An unknown name raises an error instead
  // of giving -1, which is why callers use the result as an index untested.
  const AnsiString wanted = AnsiUpperCase(name);
  for (size_t i = 0; i < controls_.size(); ++i)
    if (AnsiUpperCase(controls_[i].Name.view()) == wanted) return static_cast<int32_t>(i);
  RaiseRuntimeError("Control not found (" + wanted.str() + ")");
}

IControlWindow* TUDForm::ControlByName(std::string_view name) {
  // Null comes back only for an empty name; an unknown one raises an error.
  if (name.empty()) return nullptr;
  return controls_[static_cast<size_t>(IndexOfControl(name))].Control;
}

// An unknown control gives a marker text, not an error, so an event can still be delivered for it.
AnsiString TUDForm::ControlNameOf(const IScriptWindow* control) const {
  for (const TFormInfo& info : controls_)
    if (info.Control == control) return info.Name;
  return AnsiString(kNotFound);
}

char TUDForm::Separator() const {
  TCodes* code = OwningCode();
  return code ? code->GetSeparator() : '|';
}

// ---- properties ------------------------------------------------------------------------------

IScriptWindow& TUDForm::Target(const AnsiString& control, bool& isForm) {
  IFormWindow& window = Window();
  // An empty control name addresses the form itself.
  isForm = control.empty();
  if (isForm) return window;
  return *controls_[static_cast<size_t>(IndexOfControl(control.view()))].Control;
}

AnsiString TUDForm::GetProperty(const AnsiString& control, int code,
                                std::span<const TVar> arguments) {
  bool isForm = false;
  IScriptWindow& target = Target(control, isForm);
  // From here the window cannot be freed, so target stays valid even if the access sets off a
  // handler that clears the form.
  TBusy busy(*this);
  TDepth call(callDepth_);
  AnsiString text = ReadProperty(target, isForm, code, arguments);
  RaisePending();
  return text;
}

void TUDForm::SetProperty(const AnsiString& control, int code, const AnsiString& text,
                          std::span<const TVar> arguments) {
  bool isForm = false;
  IScriptWindow& target = Target(control, isForm);
  TBusy busy(*this);
  TDepth call(callDepth_);
  WriteProperty(target, isForm, code, text, arguments);
  // A write can cause an event whose handler fails; that error surfaces here, in the script that
  // made the write.
  RaisePending();
}

AnsiString TUDForm::ReadMember(IScriptWindow& target, bool isForm, int code,
                               std::span<const TVar> arguments) {
  // Members that act on the form or its window as a whole are handled here; the others go to the
  // target.
  const int32_t kind = target.ControlKind();
  switch (code) {
  case mbSHOWFORM:
    if (!isForm) NotSupported(code);
    Show(AnsiString(), -1, -1);
    return AnsiString();
  case mbWINHANDLE:
    if (kind == kClassSplitter) NotSupported(code);
    return IntToText(target.Handle());
  case mbSETOUTPUT:
    if (kind != kClassMemo && kind != kClassRTFMemo) NotSupported(code);
    SetOutputMemo(ControlNameOf(&target));
    return AnsiString();
  case mbCLOSEFORM:
    if (!isForm) NotSupported(code);
    Close(false);
    return AnsiString();
  default: return target.GetMember(code, arguments);
  }
}

AnsiString TUDForm::ReadProperty(IScriptWindow& target, bool isForm, int code,
                                 std::span<const TVar> arguments) {
  const AnsiString name = PropertyName(code);
  try {
    if (code > prEND) return ReadMember(target, isForm, code, arguments);
    switch (target.PropertyType(name.view())) {
    case TPropertyType::Ordinal: return IntToText(target.GetOrdinal(name.view()));
    case TPropertyType::Text: return target.GetText(name.view());
    default: throw Exception("Invalid property");
    }
  } catch (const TError&) {
    // A TError keeps its own message; other standard exceptions are reported below as an improper
    // value.
    throw;
  } catch (const std::exception&) {
    RaiseRuntimeErrorFmt("[Form] : %s (%s)", kImproper, isForm ? name.c_str() : "");
  }
}

void TUDForm::WriteProperty(IScriptWindow& target, bool isForm, int code, const AnsiString& text,
                            std::span<const TVar> arguments) {
  const AnsiString name = PropertyName(code);
  try {
    if (code > prEND) {
      // Codes in this range cannot be assigned to, and are refused before the target sees them.
      if (code >= mbSHOWFORM && code <= mbCLOSEFORM) NotSupported(code);
      target.SetMember(code, arguments, text);
      return;
    }
    switch (target.PropertyType(name.view())) {
    case TPropertyType::Ordinal: target.SetOrdinal(name.view(), TextToInt(text.view())); break;
    case TPropertyType::Text: target.SetText(name.view(), text); break;
    case TPropertyType::None: throw Exception("Property " + name.str() + " does not exist");
    case TPropertyType::Other: throw Exception("Invalid property type");
    }
    if (code == prText && !isForm) target.Repaint();
  } catch (const TError&) {
    throw;
  } catch (const std::exception& e) {
    RaiseRuntimeErrorFmt("[Form] : %s (%s) [%s]", kImproper, isForm ? name.c_str() : "", e.what());
  }
}

// ---- events ----------------------------------------------------------------------------------

bool TUDForm::MayDeliver(int32_t code) const noexcept {
  // Inside a handler only a click gets through. If a handler writes a property and this causes a
  // change event, eventDepth_ is 1 and the event is dropped, which stops a handler from setting
  // itself off endlessly that way.
  return window_ && buildDepth_ < 1 && handler_ != -1 && (eventDepth_ < 1 || code == feClick);
}

void TUDForm::HandlerFailed(const std::string& message, int32_t number) noexcept {
  // The form closes (ending its modal show) and the error waits for the
  // show, or the property write that caused the event, to return.
  if (!hasPending_) {
    // The first error is kept; another one arriving before it is raised does not replace it.
    hasPending_ = true;
    pendingMessage_ = message;
    pendingNumber_ = number;
  }
  if (window_) {
    try {
      window_->StopTimer();
      timerId_ = 0;
      window_->Close();
    } catch (...) {
    }
  }
  // callDepth_ counts running Show, GetProperty and SetProperty calls, the places that would reach
  // RaisePending.
  if (callDepth_ == 0) {
    // Nothing of ours is running to raise it: the run takes it.
    hasPending_ = false;
    PostRunError(message);
  }
}

void TUDForm::RaisePending() {
  if (!hasPending_) return;
  // Cleared before the raise, so that a later call on this form does not report the same error
  // again.
  hasPending_ = false;
  std::string message = std::move(pendingMessage_);
  if (TCodes* code = RunState().CurrentCode) {
    code->Running.ErrorRecorded = true;
    code->Running.ErrorNumber = pendingNumber_;
  }
  RaiseRuntimeError(message, true);
}

// The single gate for events. Whatever the handler throws ends in HandlerFailed, because an
// exception leaving a noexcept function would terminate the process.
template <typename Call> void TUDForm::RunHandler(int32_t code, Call&& call) noexcept {
  if (!MayDeliver(code)) return;
  TCodes* program = OwningCode();
  if (!program) return;
  // Declared before the depth guard for the same reason as in Show: ending it may delete the form.
  TBusy busy(*this);
  TDepth events(eventDepth_);
  try {
    // Lives inside the try block, so the earlier program is current again by the time
    // HandlerFailed runs.
    TRunningCode running(*program);
    call(*program);
  } catch (const TError& e) {
    HandlerFailed(e.Message(), e.Number);
  } catch (const std::exception& e) {
    HandlerFailed(std::string("(RT) ") + e.what(), kUnknownPosition);
  } catch (...) {
    HandlerFailed("(RT) Unknown error", kUnknownPosition);
  }
}

void TUDForm::Deliver(IControlWindow* control, int32_t code, const AnsiString& argument) noexcept {
  RunHandler(code, [&](TCodes& program) {
    // The handler gets four texts: form id, control name (empty for the form), event code and
    // argument.
    const AnsiString arguments[4] = {formId_, control ? ControlNameOf(control) : AnsiString(),
                                     IntToText(code), argument};
    program.CallFunctionArgs(handler_, arguments);
  });
}

void TUDForm::DeliverValues(IControlWindow* control, int32_t code, TVar* argument) noexcept {
  RunHandler(code, [&](TCodes& program) {
    // The same four arguments as in Deliver, but typed: the code is an integer, and the last one
    // is a reference through which the handler can change the caller's value.
    TVar arguments[4];
    arguments[0].SetString(formId_);
    arguments[1].SetString(control ? ControlNameOf(control) : AnsiString());
    arguments[2].SetInt(code);
    if (argument)
      arguments[3].SetRef(argument);
    else
      arguments[3].SetString(AnsiString());
    TVar result;
    program.CallFunction(handler_, result, arguments);
    // The destructor of a TVar releases no object, so one returned by the handler has to be
    // cleared here.
    result.Clear();
  });
}

void TUDForm::Click(IControlWindow* control) noexcept {
  Deliver(control, feClick, AnsiString());
}

void TUDForm::Change(IControlWindow* control) noexcept {
  Deliver(control, feChange, AnsiString());
}

void TUDForm::MouseMove(IControlWindow* control, int32_t x, int32_t y) noexcept {
  // Deliver tests this again; testing first saves building the text for moves that would be
  // dropped. Position 10, 20 is sent as "10|20".
  if (!MayDeliver(feMouseMove)) return;
  Deliver(control, feMouseMove, IntToText(x) + "|" + IntToText(y));
}

void TUDForm::KeyPress(IControlWindow* control, uint8_t& key) noexcept {
  if (control) {
    // The filter applies only to the two edit classes with NUMERIC set. If reading the control
    // fails, the key goes on to the handler unfiltered.
    try {
      const int32_t kind = control->ControlKind();
      if ((kind == kClassEdit || kind == kClassLEdit) &&
          control->PropertyType("NUMERIC") == TPropertyType::Ordinal &&
          control->GetOrdinal("NUMERIC") != 0) {
        const AnsiString text = control->GetText("TEXT");
        // With "12.5" in the field, a digit or a first "-" passes, but a second "." does not: key
        // becomes 0 and no event is sent.
        const bool passes = key == 8 || (key >= '0' && key <= '9') ||
                            (key == '.' && text.view().find('.') == std::string_view::npos) ||
                            (key == '-' && text.view().find('-') == std::string_view::npos);
        if (!passes) {
          key = 0;
          return;
        }
      }
    } catch (...) {
    }
  }
  if (!MayDeliver(feKeyPress)) return;
  TVar value = TVar::FromInt(key);
  DeliverValues(control, feKeyPress, &value);
  int32_t code = key;
  // The handler may have left something that does not convert to a number; the key then stays as
  // it came.
  try {
    code = value.GetInt();
  } catch (...) {
  }
  value.Clear();
  // Only the low byte counts: 321 from the handler becomes 65.
  key = static_cast<uint8_t>(code);
}

void TUDForm::TimerTick() noexcept {
  // A null control means the event belongs to the form, and the handler sees an empty control
  // name.
  Deliver(nullptr, feTimer, AnsiString());
}

void TUDForm::CloseQuery() noexcept {
  Deliver(nullptr, feClose, AnsiString());
}

void TUDForm::FireEvent(IControlWindow* control, int32_t code, TVar* argument) noexcept {
  DeliverValues(control, code, argument);
}

// ---- control-property descriptors -------------------------------------------------------------

TVar* ResolveFormControl(TCodes& code, TVar* descriptor) {
  TVar* variable = code.Resolved(reinterpret_cast<TVar*>(descriptor->V1));
  TUDForm* form = TUDForm::Of(*variable);
  if (!form) RaiseRuntimeError(kNotInitialized);
  // The result is written into the record right after the descriptor, so the caller must have that
  // one free.
  TVar* result = descriptor + 1;
  result->Kind = vkProperty;
  result->Text = descriptor->Text;
  // Object() reads this word back as a TCalcType pointer, so the form is converted to that base
  // before its address is stored.
  result->V1 = reinterpret_cast<intptr_t>(static_cast<TCalcType*>(form));
  result->V2 = descriptor->V2;
  // Only the pointer to the argument list is copied; both records now refer to the same list.
  result->V3 = descriptor->V3;
  return result;
}

} // namespace torvan
