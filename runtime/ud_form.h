// TUDForm: the object a FORM variable holds. It builds a window and its
// controls from a compiled form definition through the window factory
// (form_window.h), shows it modally, runs its timer, reads and writes
// control properties for the form opcodes, and turns the windows' events
// into calls of the form's script event handler.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/calc_objects.h"
#include "runtime/form_window.h"

namespace torvan {

class TCodes;
struct TFormDef;
struct TFormControl;

class TUDForm final : public TUDFormBase, public IFormEvents {
 public:
  // Makes `owner` (holding nothing) a form value: state 1, no window.
  static TUDForm* Create(TVar& owner);
  // The form a value holds, through one reference; nullptr for any other
  // value.
  static TUDForm* Of(const TVar& value) noexcept;

  // Builds the window from definition `definition` of `code`; a handler of
  // -1 takes the code's EVENTPROC. Raises "Forms cannot be shown in this
  // program" without a window factory.
  void CreateForm(TCodes& code, int32_t definition, int32_t handler, const AnsiString& caption,
                  bool centre, const AnsiString& formId);
  // Shows the window modally; returns when it closed, raising an event
  // handler's error again.
  void Show(const AnsiString& caption, int32_t left, int32_t top);
  void Close(bool release);
  void SetTimer(int32_t milliseconds);
  void SetOutputMemo(const AnsiString& control);
  // The window handle of the form (empty name) or of a control.
  int64_t WindowHandle(const AnsiString& control);

  AnsiString GetProperty(const AnsiString& control, int code,
                         std::span<const TVar> arguments) override;
  void SetProperty(const AnsiString& control, int code, const AnsiString& text,
                   std::span<const TVar> arguments) override;

  // 0-based position of the control named `name` (without regard to
  // case); "Control not found (NAME)" when there is none.
  int32_t IndexOfControl(std::string_view name) const;

  // Releases the window and the instance registration; the form stays a
  // form (state 1, no window).
  void Clear() override;
  // The value lets go: the form goes, or, while its own handler or modal
  // show runs, as soon as that ends.
  void Release() override;

  // The widgets' side.
  void Click(IControlWindow* control) noexcept override;
  void Change(IControlWindow* control) noexcept override;
  void MouseMove(IControlWindow* control, int32_t x, int32_t y) noexcept override;
  void KeyPress(IControlWindow* control, uint8_t& key) noexcept override;
  void TimerTick() noexcept override;
  void CloseQuery() noexcept override;
  void FireEvent(IControlWindow* control, int32_t code, TVar* argument) noexcept override;
  IControlWindow* ControlByName(std::string_view name) override;
  AnsiString ControlNameOf(const IScriptWindow* control) const override;
  char Separator() const override;

  int32_t Serial() const noexcept { return serial_; }
  // Whether one of this form's event handlers is running.
  bool InHandler() const noexcept { return eventDepth_ > 0; }
  // The program whose definitions and functions the form uses; nullptr
  // before it was built or after that program went.
  TCodes* OwningCode() const noexcept;
  uint8_t State() const noexcept { return state_; }
  // Enters the form into `code`'s instance table under its form id, held
  // by `holder`; a record of `holder` under another id goes.
  void Registered(TCodes& code, TVar& holder);

 private:
  TUDForm() = default;
  ~TUDForm() override;

  // Keeps the object while a handler or the modal show runs.
  struct TBusy {
    TUDForm& form;
    explicit TBusy(TUDForm& f) : form(f) { ++form.busy_; }
    ~TBusy() { form.FinishBusy(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
  };

  struct TFormInfo {
    AnsiString Name;
    const TFormControl* Record = nullptr;
    IControlWindow* Control = nullptr;
  };

  IFormWindow& Window() const;
  IScriptWindow& Target(const AnsiString& control, bool& isForm);
  void ApplyProperties(IScriptWindow& target, const AnsiString& name, const TFormControl* record,
                       bool secondPass);
  void WriteProperty(IScriptWindow& target, bool isForm, int code, const AnsiString& text,
                     std::span<const TVar> arguments);
  AnsiString ReadProperty(IScriptWindow& target, bool isForm, int code,
                          std::span<const TVar> arguments);
  AnsiString ReadMember(IScriptWindow& target, bool isForm, int code,
                        std::span<const TVar> arguments);
  void FreeWindow() noexcept;
  void Unregister() noexcept;
  bool MayDeliver(int32_t code) const noexcept;
  void Deliver(IControlWindow* control, int32_t code, const AnsiString& argument) noexcept;
  void DeliverValues(IControlWindow* control, int32_t code, TVar* argument) noexcept;
  // Runs the handler by `call` under the delivery rules; an error it
  // raises is the handler's failure.
  template <typename Call> void RunHandler(int32_t code, Call&& call) noexcept;
  void HandlerFailed(const std::string& message, int32_t number) noexcept;
  void RaisePending();
  void FinishBusy() noexcept;

  int32_t codeIdentity_ = 0;
  uint32_t timerId_ = 0;
  AnsiString formId_;
  const TFormDef* definition_ = nullptr;
  std::unique_ptr<IFormWindow> window_;
  int32_t handler_ = -1;
  uint8_t state_ = 1;
  int32_t buildDepth_ = 0;
  std::vector<TFormInfo> controls_;
  int32_t eventDepth_ = 0;
  int32_t serial_ = 0;
  // Handlers and the modal show in progress: the object stays until the
  // last of them ends.
  int32_t busy_ = 0;
  bool releasePending_ = false;
  bool windowFreePending_ = false;
  bool registered_ = false;
  // An event handler's error, kept until the modal show (or the property
  // write whose change event ran the handler) returns.
  bool hasPending_ = false;
  std::string pendingMessage_;
  int32_t pendingNumber_ = 0;
  // Run-time calls into the window in progress (Show, property access):
  // while none runs, a handler's error goes to the run's pending error.
  int32_t callDepth_ = 0;
};

// The outermost run starts the count of built form windows again.
void ResetFormSerial() noexcept;

// The kind-19 record of a control-property descriptor (kind 26), made in
// the register after the descriptor.
TVar* ResolveFormControl(TCodes& code, TVar* descriptor);

} // namespace torvan
