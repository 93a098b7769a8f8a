// A script form window built through the Qt factory, with a recording
// stand-in for the run-time's side of its events.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "compiler/standard_symbols.h"
#include "editor/script_code_editor.h"
#include "forms/qt_form_factory.h"
#include "forms/script_form.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/control_properties.h"
#include "runtime/form_defs.h"
#include "runtime/tvar.h"
#include "runtime/vmstack.h"
#include "runtime/form_window.h"

namespace torvan::testing {

// Each override appends one entry as "kind:control" plus any detail, so the log keeps the exact
// order of the calls; "timer" and "close" carry no name. Names come from walking
// Window->Controls(), so Window must be set before an event arrives for a non-null control.
class RecordingEvents : public IFormEvents {
 public:
  std::vector<std::string> Log;
  TForm2* Window = nullptr;
  // Both hooks run after the entry is logged. The key is passed by reference, so OnKey can replace
  // it, but the log keeps the value that came in.
  std::function<void(uint8_t&)> OnKey;
  std::function<void(int32_t, TVar*)> OnFire;

  // Null gives an empty name, so such a click logs as "click:" without touching Window.
  std::string NameOf(const IScriptWindow* c) const {
    return c ? ControlNameOf(c).str() : std::string();
  }
  void Click(IControlWindow* c) noexcept override { Log.push_back("click:" + NameOf(c)); }
  void Change(IControlWindow* c) noexcept override { Log.push_back("change:" + NameOf(c)); }
  void MouseMove(IControlWindow* c, int32_t x, int32_t y) noexcept override {
    Log.push_back("move:" + NameOf(c) + ":" + std::to_string(x) + "|" + std::to_string(y));
  }
  void KeyPress(IControlWindow* c, uint8_t& key) noexcept override {
    Log.push_back("key:" + NameOf(c) + ":" + std::to_string(key));
    if (OnKey) OnKey(key);
  }
  void TimerTick() noexcept override { Log.push_back("timer"); }
  void CloseQuery() noexcept override { Log.push_back("close"); }
  void FireEvent(IControlWindow* c, int32_t code, TVar* argument) noexcept override {
    Log.push_back("fire:" + NameOf(c) + ":" + std::to_string(code));
    if (OnFire) OnFire(code, argument);
  }
  // The comparison ignores ASCII case and the first match wins: "edit" finds a control named
  // "Edit", while an unknown "foo" throws "Control not found (FOO)".
  IControlWindow* ControlByName(std::string_view name) override {
    if (name.empty()) return nullptr;
    for (TScriptControl* c : Window->Controls())
      if (AsciiUpperCase(c->Name.view()) == AsciiUpperCase(name)) return c;
    throw Exception("Control not found (" + AsciiUpperCase(name).str() + ")");
  }
  AnsiString ControlNameOf(const IScriptWindow* control) const override {
    for (TScriptControl* c : Window->Controls())
      if (c == control) return c->Name;
    return AnsiString(">>Control not found<<");
  }
  char Separator() const override { return '|'; }

  // The entries logged since the last call.
  std::vector<std::string> Take() { return std::exchange(Log, {}); }
};

class ScriptFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStandardSymbols();
    SetPropertyNameTable(StandardSymbols().PropertyNames);
    InstallScriptCodeEditor();
  }

  void SetUp() override {
    window_.reset(static_cast<TForm2*>(factory_.CreateFormWindow(events_).release()));
    // A plain pointer into window_, which stays the owner; it dangles once window_ is reset.
    events_.Window = window_.get();
  }

  // A control of class `code` named `name`, as a form definition makes it.
  template <class C = TScriptControl>
  C* Make(int32_t code, const char* name, IScriptWindow* parent = nullptr,
          std::function<void(TProperties&)> setup = nullptr) {
    TFormControl record;
    record.Id = name;
    record.TypeCode = static_cast<uint16_t>(code);
    // Setup fills the record before the control exists, so its properties are there when
    // CreateControl reads the record.
    if (setup) setup(record.Properties);
    // The cast gives null when the type code makes another class than C. EXPECT_NE records that
    // but does not stop the test, so the caller still receives the null.
    auto* c = dynamic_cast<C*>(window_->CreateControl(record, parent));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  static std::vector<TVar> Args(std::initializer_list<int32_t> values) {
    std::vector<TVar> args;
    for (int32_t v : values)
      args.push_back(TVar::FromInt(v));
    return args;
  }

  TQtFormFactory factory_;
  RecordingEvents events_;
  // Declared last so that it is destroyed first: the window may still call events_ while it goes.
  std::unique_ptr<TForm2> window_;
};

// The Qt form factory installed for as long as it lives, with the script
// editor for code edits; afterwards the previous one is back and the value
// stack must be empty.
class ScopedQtForms {
 public:
  ScopedQtForms() : previous_(FormWindowFactory()) {
    InstallQtFormFactory();
    InstallScriptCodeEditor();
  }
  ~ScopedQtForms() {
    SetFormWindowFactory(previous_);
    // Checked before the Reset, so a leftover value is reported here and yet does not reach the
    // next test.
    EXPECT_EQ(VMStack.Top, 0);
    VMStack.Reset();
  }
  ScopedQtForms(const ScopedQtForms&) = delete;
  ScopedQtForms& operator=(const ScopedQtForms&) = delete;

 private:
  IFormWindowFactory* previous_;
};

} // namespace torvan::testing
