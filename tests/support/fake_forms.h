// A recording window factory for script forms: windows and controls that
// keep their properties in maps, log every write, and let a test act as the
// user while a form is shown (fire events, tick the timer). A shown window
// closes itself when the test's show action leaves it open, so a script's
// SHOWFORM always returns.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/floattext.h"
#include "runtime/control_properties.h"
#include "runtime/errors.h"
#include "runtime/form_defs.h"
#include "runtime/form_window.h"
#include "runtime/tvar.h"

namespace torvan::test {

class FakeFormFactory;

// Properties as the widgets would publish them: a name the property table
// knows is a text or an ordinal by its code; Types overrides that (None: the
// widget lacks it, Other: a type scripts cannot use).
struct FakeProperties {
  std::map<std::string, int32_t> Ordinals;
  std::map<std::string, AnsiString> Texts;
  std::map<std::string, TPropertyType> Types;
  // "NAME=value" for every write, in order.
  std::vector<std::string> Writes;

  static std::string Key(std::string_view name) { return AnsiUpperCase(name).str(); }
  TPropertyType Type(std::string_view name) const {
    auto t = Types.find(Key(name));
    if (t != Types.end()) return t->second;
    int32_t code = 0;
    if (!FindPropertyName(name, code)) return TPropertyType::None;
    return IsStringProperty(code) ? TPropertyType::Text : TPropertyType::Ordinal;
  }
  int32_t Ordinal(std::string_view name) const {
    auto o = Ordinals.find(Key(name));
    return o == Ordinals.end() ? 0 : o->second;
  }
  AnsiString Text(std::string_view name) const {
    auto t = Texts.find(Key(name));
    return t == Texts.end() ? AnsiString() : t->second;
  }
  void SetOrdinal(std::string_view name, int32_t value) {
    Ordinals[Key(name)] = value;
    Writes.push_back(Key(name) + "=" + std::to_string(value));
  }
  void SetText(std::string_view name, const AnsiString& value) {
    Texts[Key(name)] = value;
    Writes.push_back(Key(name) + "=" + value.str());
  }
};

// A member call as the fake saw it: "GET 70(2,3)" or "SET 68(1)=text".
inline std::string MemberCallText(bool set, int32_t code, std::span<const TVar> arguments,
                                  const AnsiString& value) {
  std::string text = (set ? "SET " : "GET ") + std::to_string(code) + "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) text += ",";
    text += arguments[i].GetString().str();
  }
  text += ")";
  if (set) text += "=" + value.str();
  return text;
}

class FakeControl : public IControlWindow {
 public:
  FakeControl(const TFormControl& record, IScriptWindow* parent, int64_t handle)
      : Record(record), Parent(parent), Kind(record.TypeCode == 215 ? 214 : record.TypeCode),
        WindowHandle(handle) {}

  const TFormControl& Record;
  IScriptWindow* Parent;
  IFormEvents* Events = nullptr;
  // Reports a change for every text written, as an edit does.
  bool ChangeOnWrite = false;
  int32_t Kind;
  int64_t WindowHandle;
  FakeProperties Props;
  int Repaints = 0;
  std::vector<std::string> MemberCalls;
  // Answers GET member calls; unset: "not supported".
  std::function<AnsiString(int32_t, std::span<const TVar>)> OnGetMember;

  int32_t ControlKind() const override { return Kind; }
  TPropertyType PropertyType(std::string_view name) const override { return Props.Type(name); }
  int32_t GetOrdinal(std::string_view name) override { return Props.Ordinal(name); }
  void SetOrdinal(std::string_view name, int32_t value) override { Props.SetOrdinal(name, value); }
  AnsiString GetText(std::string_view name) override { return Props.Text(name); }
  void SetText(std::string_view name, const AnsiString& value) override {
    Props.SetText(name, value);
    if (ChangeOnWrite && Events) Events->Change(this);
  }
  AnsiString GetMember(int32_t code, std::span<const TVar> arguments) override {
    MemberCalls.push_back(MemberCallText(false, code, arguments, AnsiString()));
    if (!OnGetMember)
      RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                        ") not supported by this control");
    return OnGetMember(code, arguments);
  }
  void SetMember(int32_t code, std::span<const TVar> arguments, const AnsiString& value) override {
    MemberCalls.push_back(MemberCallText(true, code, arguments, value));
  }
  int64_t Handle() override { return WindowHandle; }
  void Repaint() override { ++Repaints; }
  intptr_t OutputTarget() override {
    return Kind == 199 || Kind == 212 ? static_cast<intptr_t>(WindowHandle) : 0;
  }
};

class FakeWindow : public IFormWindow {
 public:
  FakeWindow(FakeFormFactory& factory, IFormEvents& events);
  ~FakeWindow() override;

  FakeFormFactory& Factory;
  IFormEvents& Events;
  std::vector<std::unique_ptr<FakeControl>> Controls;
  FakeProperties Props;
  AnsiString WindowCaption;
  int32_t X = 0, Y = 0, W = 300, H = 200;
  int32_t TimerInterval = 0; // 0: no timer runs
  int TimerStarts = 0;
  bool Visible = false;
  int Shows = 0;
  int Closes = 0;
  int64_t WindowHandle;

  FakeControl* Find(std::string_view name) {
    for (auto& c : Controls)
      if (AnsiUpperCase(c->Record.Id.view()) == AnsiUpperCase(name)) return c.get();
    return nullptr;
  }
  // One tick of the timer, when one runs.
  void Tick() {
    if (TimerInterval > 0) Events.TimerTick();
  }

  int32_t ControlKind() const override { return kFormClassCode; }
  TPropertyType PropertyType(std::string_view name) const override { return Props.Type(name); }
  int32_t GetOrdinal(std::string_view name) override { return Props.Ordinal(name); }
  void SetOrdinal(std::string_view name, int32_t value) override { Props.SetOrdinal(name, value); }
  AnsiString GetText(std::string_view name) override { return Props.Text(name); }
  void SetText(std::string_view name, const AnsiString& value) override {
    Props.SetText(name, value);
  }
  AnsiString GetMember(int32_t code, std::span<const TVar>) override {
    RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                      ") not supported by this control");
  }
  void SetMember(int32_t code, std::span<const TVar>, const AnsiString&) override {
    RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                      ") not supported by this control");
  }
  int64_t Handle() override { return WindowHandle; }
  void Repaint() override {}

  IControlWindow* CreateControl(const TFormControl& record, IScriptWindow* parent) override;
  void ShowModal() override;
  void Close() override {
    ++Closes;
    Events.CloseQuery();
    Visible = false;
  }
  void StartTimer(int32_t milliseconds) override {
    TimerInterval = milliseconds;
    ++TimerStarts;
  }
  void StopTimer() override { TimerInterval = 0; }
  AnsiString Caption() override { return WindowCaption; }
  void SetCaption(const AnsiString& caption) override { WindowCaption = caption; }
  int32_t Left() override { return X; }
  int32_t Top() override { return Y; }
  int32_t Width() override { return W; }
  int32_t Height() override { return H; }
  void Move(int32_t left, int32_t top) override {
    X = left;
    Y = top;
  }
};

class FakeFormFactory : public IFormWindowFactory {
 public:
  // What the user does while a window is shown; the window closes
  // afterwards unless the action closed it.
  std::function<void(FakeWindow&)> OnShow;
  // Called for each control made, to set it up (a property the widget
  // lacks, answers of members).
  std::function<void(FakeControl&)> OnControl;
  // Called for each window made.
  std::function<void(FakeWindow&)> OnWindow;
  std::vector<FakeWindow*> Live;
  int Created = 0;
  int Destroyed = 0;
  int32_t ScreenW = 1000, ScreenH = 800;
  IFormWindow* ApplicationWindow = nullptr;
  int64_t NextHandle = 1000;

  // The newest live window.
  FakeWindow& Last() { return *Live.back(); }

  std::unique_ptr<IFormWindow> CreateFormWindow(IFormEvents& events) override {
    ++Created;
    auto window = std::make_unique<FakeWindow>(*this, events);
    if (OnWindow) OnWindow(*window);
    return window;
  }
  void ScreenSize(int32_t& width, int32_t& height) override {
    width = ScreenW;
    height = ScreenH;
  }
  void SetApplicationWindow(IFormWindow& window) override { ApplicationWindow = &window; }
};

inline FakeWindow::FakeWindow(FakeFormFactory& factory, IFormEvents& events)
    : Factory(factory), Events(events), WindowHandle(factory.NextHandle++) {
  factory.Live.push_back(this);
}

inline FakeWindow::~FakeWindow() {
  ++Factory.Destroyed;
  std::erase(Factory.Live, this);
  if (Factory.ApplicationWindow == this) Factory.ApplicationWindow = nullptr;
}

inline IControlWindow* FakeWindow::CreateControl(const TFormControl& record,
                                                 IScriptWindow* parent) {
  Controls.push_back(std::make_unique<FakeControl>(record, parent, Factory.NextHandle++));
  FakeControl& c = *Controls.back();
  c.Events = &Events;
  if (Factory.OnControl) Factory.OnControl(c);
  return &c;
}

inline void FakeWindow::ShowModal() {
  Visible = true;
  ++Shows;
  if (Factory.OnShow) Factory.OnShow(*this);
  if (Visible) Close();
}

// Makes a fake factory current for a scope.
class ScopedFakeForms {
 public:
  ScopedFakeForms() : previous_(SetFormWindowFactory(&Factory)) {}
  ~ScopedFakeForms() { SetFormWindowFactory(previous_); }
  ScopedFakeForms(const ScopedFakeForms&) = delete;
  ScopedFakeForms& operator=(const ScopedFakeForms&) = delete;
  FakeFormFactory Factory;

 private:
  IFormWindowFactory* previous_;
};

} // namespace torvan::test
