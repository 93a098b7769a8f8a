// The common ground of the windows and controls that scripts build: each is
// a Qt widget that also answers the run-time's window interface. Its
// published properties are an explicit table per class (name, type, read,
// write), which serves the run-time's access by name and the designer's
// property-code lists alike.
#pragma once

#include <QObject>
#include <QPalette>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/control_properties.h"
#include "runtime/form_window.h"
#include "runtime/grid_rows.h" // SplitParts, JoinParts, ParseChartData

namespace torvan {

class TForm2;
class TScriptState;

// Colour values with a meaning of their own: the widget keeps its own colour.
constexpr int32_t kColorNone = 0x1FFFFFFF;
constexpr int32_t kColorDefault = 0x20000000;
constexpr int32_t kClBtnFace = -16777201;
constexpr int32_t kClWindow = -16777211;
constexpr int32_t kClWindowText = -16777208;
constexpr int32_t kDefaultCharSet = 1;

// One published property of a class.
struct TPropertyEntry {
  const char* Name; // as published; looked up without regard to case
  TPropertyType Type;
  std::function<int32_t(TScriptState&)> GetOrdinal;
  std::function<void(TScriptState&, int32_t)> SetOrdinal;
  std::function<AnsiString(TScriptState&)> GetText;
  std::function<void(TScriptState&, const AnsiString&)> SetText;
};
using TPropertyTable = std::vector<TPropertyEntry>;

// An ordinal property of class C.
template <class C>
TPropertyEntry OrdinalOf(const char* name, std::function<int32_t(C&)> get,
                         std::function<void(C&, int32_t)> set) {
  return {name,
          TPropertyType::Ordinal,
          [get](TScriptState& s) { return get(dynamic_cast<C&>(s)); },
          [set](TScriptState& s, int32_t v) { set(dynamic_cast<C&>(s), v); },
          nullptr,
          nullptr};
}
// A text property of class C.
template <class C>
TPropertyEntry TextOf(const char* name, std::function<AnsiString(C&)> get,
                      std::function<void(C&, const AnsiString&)> set) {
  return {name,
          TPropertyType::Text,
          nullptr,
          nullptr,
          [get](TScriptState& s) { return get(dynamic_cast<C&>(s)); },
          [set](TScriptState& s, const AnsiString& v) { set(dynamic_cast<C&>(s), v); }};
}

// The properties every class shares, by the names they are published under.
enum TCommonProperty : uint32_t {
  cpTop = 1u << 0,
  cpLeft = 1u << 1,
  cpWidth = 1u << 2,
  cpHeight = 1u << 3,
  cpVisible = 1u << 4,
  cpEnabled = 1u << 5,
  cpHint = 1u << 6,
  cpName = 1u << 7,
  cpAlign = 1u << 8,
  cpColor = 1u << 9,
  cpFontName = 1u << 10,
  cpFontSize = 1u << 11,
  cpFontColor = 1u << 12,
  cpFontBold = 1u << 13,
  cpFontCharSet = 1u << 14,
  cpPlace = cpTop | cpLeft | cpWidth | cpHeight | cpVisible | cpEnabled | cpHint,
  cpFont = cpFontName | cpFontSize | cpFontColor | cpFontBold | cpFontCharSet,
  cpControl = cpPlace | cpName | cpAlign | cpColor | cpFont,
};
// The shared entries chosen by `which`, followed by `own`.
TPropertyTable MakePropertyTable(uint32_t which, TPropertyTable own);

// The state every script window keeps beside its widget.
class TScriptState {
 public:
  TScriptState(QWidget* widget, int32_t kind, int32_t color);
  virtual ~TScriptState() = default;
  TScriptState(const TScriptState&) = delete;
  TScriptState& operator=(const TScriptState&) = delete;

  QWidget* Widget() const { return widget_; }
  int32_t Kind() const { return kind_; }
  virtual const TPropertyTable& Table() const = 0;
  const TPropertyEntry* FindProperty(std::string_view name) const;

  // The run-time's side, nullptr while none listens (a window being
  // destroyed fires nothing).
  IFormEvents* Events() const;
  // What the events name as their control: nullptr for the form.
  virtual IControlWindow* EventControl() { return nullptr; }

  // Colours as scripts keep them; writing applies them.
  int32_t ColorValue() const { return color_; }
  void SetColorValue(int32_t color);
  int32_t FontColorValue() const { return fontColor_; }
  void SetFontColorValue(int32_t color);
  // The widget that shows the text colour and font (a labelled edit's
  // edit, a chart's title is handled by the chart itself).
  virtual void ApplyColor();
  virtual void ApplyFontColor();
  virtual QFont ScriptFont() const { return widget_->font(); }
  virtual void SetScriptFont(const QFont& font) { widget_->setFont(font); }
  // The place of the control inside its parent (a labelled edit moves its
  // label along).
  virtual void SetGeometryPart(int which, int value);

  AnsiString Name;
  int32_t FontCharSet = kDefaultCharSet; // kept for the designer, never applied
  AnsiString Hint;
  TForm2* Form = nullptr;

 protected:
  // Mouse tracking on, the events filter on `inner` (the widget itself and
  // its parts that exist now), and, when set, clicks from the mouse.
  void HookEvents(bool mouseClicks, bool keys);

 private:
  friend class TControlEventFilter;
  QWidget* widget_;
  int32_t kind_;
  int32_t color_;
  int32_t fontColor_ = kClWindowText;
  bool mouseClicks_ = false;
  bool keys_ = false;
};

// The run-time's window interface over the table, for the form (Interface
// IFormWindow) and the controls (IControlWindow).
template <class Interface>
class TScriptWindow : public Interface, public TScriptState, public IPublishedProperties {
 public:
  using TScriptState::TScriptState;

  int32_t ControlKind() const override { return Kind(); }
  std::vector<AnsiString> PublishedPropertyNames() const override {
    std::vector<AnsiString> names;
    for (const TPropertyEntry& e : Table())
      names.emplace_back(e.Name);
    return names;
  }
  TPropertyType PropertyType(std::string_view name) const override {
    const TPropertyEntry* e = FindProperty(name);
    return e ? e->Type : TPropertyType::None;
  }
  int32_t GetOrdinal(std::string_view name) override {
    return Entry(name, TPropertyType::Ordinal).GetOrdinal(*this);
  }
  void SetOrdinal(std::string_view name, int32_t value) override {
    Entry(name, TPropertyType::Ordinal).SetOrdinal(*this, value);
  }
  AnsiString GetText(std::string_view name) override {
    return Entry(name, TPropertyType::Text).GetText(*this);
  }
  void SetText(std::string_view name, const AnsiString& value) override {
    Entry(name, TPropertyType::Text).SetText(*this, value);
  }
  AnsiString GetMember(int32_t code, std::span<const TVar>) override { MemberNotSupported(code); }
  void SetMember(int32_t code, std::span<const TVar>, const AnsiString&) override {
    MemberNotSupported(code);
  }
  int64_t Handle() override { return static_cast<int64_t>(Widget()->winId()); }
  void Repaint() override { Widget()->repaint(); }

 private:
  const TPropertyEntry& Entry(std::string_view name, TPropertyType type) {
    const TPropertyEntry* e = FindProperty(name);
    if (!e || e->Type != type) PropertyNotServed(name);
    return *e;
  }
  [[noreturn]] static void PropertyNotServed(std::string_view name);
  [[noreturn]] static void MemberNotSupported(int32_t code);
};

// "Property/Method (NAME) not supported by this control".
[[noreturn]] void RaiseMemberNotSupported(int32_t code);
// A property the class has not, or not of the type asked: a plain failure
// that the form object reports with its own wording.
[[noreturn]] void RaisePropertyNotServed(std::string_view name);

template <class I> void TScriptWindow<I>::PropertyNotServed(std::string_view name) {
  RaisePropertyNotServed(name);
}
template <class I> void TScriptWindow<I>::MemberNotSupported(int32_t code) {
  RaiseMemberNotSupported(code);
}

// The base of every control (not the form).
class TScriptControl : public TScriptWindow<IControlWindow> {
 public:
  TScriptControl(QWidget* widget, int32_t kind, int32_t color);
  IControlWindow* EventControl() override { return this; }
  intptr_t OutputTarget() override { return 0; }
  int32_t Align = 0;
};

// Integer arguments of a method, with the run-time's conversions.
int32_t ArgInt(std::span<const TVar> args, size_t i);

// Whether a script's own write is in progress on a control whose change
// events come only from the user (combo box, page and tab controls).
class TScriptWrite {
 public:
  explicit TScriptWrite(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TScriptWrite() { flag_ = old_; }
  TScriptWrite(const TScriptWrite&) = delete;
  TScriptWrite& operator=(const TScriptWrite&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// Event reports that go nowhere while no one listens.
void FireClick(TScriptState& s);
void FireChange(TScriptState& s);

} // namespace torvan
