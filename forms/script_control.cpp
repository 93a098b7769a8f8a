/*
 * Carries what script-built windows and controls share: colours, font, geometry, the table of
 * common published properties and the reports to the run-time. An access by name goes through
 * FindProperty to an entry of the class's table, whose closures call back into TScriptState or its
 * widget. HookEvents puts a filter on the widget and on its parts, which turns Qt mouse and key
 * events into IFormEvents calls. Reports are dropped while Events() returns null, as it does for a
 * control without a Form. Geometry, colour and font writes go through virtual methods, so a
 * control with extra widgets can adapt them.
 */
#include "forms/script_control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "forms/align_layout.h"
#include "ui/colors.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "forms/script_form.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/errors.h"
#include "runtime/tvar.h"

namespace torvan {

// The mouse-move, click and key-press reports of one control (or the form),
// from the widget and from the parts it is made of.
class TControlEventFilter final : public QObject {
 public:
  TControlEventFilter(TScriptState& state, QObject* parent) : QObject(parent), state_(state) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      // Mouse events are only observed: returning false lets the widget go on handling them as
      // usual.
      Guarded([&] { Mouse(watched, static_cast<QMouseEvent*>(event)); });
      return false;
    case QEvent::KeyPress:
      // The filter also sits on the widget's parts, but keys count only when the widget itself
      // receives them. A replayed key must pass unreported, or the handler would be called again
      // for the character it has just supplied.
      if (!state_.keys_ || watched != state_.Widget() || replaying_) return false;
      return GuardedValue(false, [&] { return Key(watched, static_cast<QKeyEvent*>(event)); });
    default: return false;
    }
  }

 private:
  // A mouse event a part left unused travels on to its parents, which may
  // be controls of their own: only the innermost control reports it.
  static bool Seen(const QMouseEvent& e) {
    struct TLast {
      QEvent::Type Type = QEvent::None;
      quint64 Time = 0;
      QPointF Global;
    };
    // Static, so shared by the filters of all controls: the second sighting of an event comes
    // through the filter of a parent control, which could not know of it otherwise.
    static TLast last;
    if (last.Type == e.type() && last.Time == e.timestamp() && last.Global == e.globalPosition())
      return true;
    last = {e.type(), e.timestamp(), e.globalPosition()};
    return false;
  }

  void Mouse(QObject* watched, QMouseEvent* e) {
    if (!watched->isWidgetType() || Seen(*e)) return;
    IFormEvents* events = state_.Events();
    if (!events) return;
    auto* from = static_cast<QWidget*>(watched);
    // The position goes from the part to the window and from there to the control. With a viewport
    // at (1,1) in a control at (10,20), a point (5,5) in the viewport is (16,26) in the window and
    // (6,6) in the control. For the form itself the window position is already the local one.
    const QPoint at = from->mapTo(state_.Widget()->window(), e->position().toPoint());
    const QPoint local = state_.Widget() == state_.Widget()->window()
                             ? at
                             : state_.Widget()->mapFrom(state_.Widget()->window(), at);
    if (e->type() == QEvent::MouseMove) {
      events->MouseMove(state_.EventControl(), local.x(), local.y());
    } else if (state_.mouseClicks_ && e->button() == Qt::LeftButton &&
               state_.Widget()->rect().contains(local)) {
      // A click is the release of the left button inside the control; a press that is dragged out
      // and released elsewhere reports nothing.
      events->Click(state_.EventControl());
    }
  }

  bool Key(QObject* watched, QKeyEvent* e) {
    IFormEvents* events = state_.Events();
    if (!events) return false;
    // Stays -1 for keys without a single-byte character, such as arrows, Tab or Escape; those go
    // to the widget unreported.
    int code = -1;
    if (e->key() == Qt::Key_Backspace) {
      code = 8;
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      code = 13;
    } else if (e->text().size() == 1 && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Escape) {
      const std::string bytes = FromQString(e->text());
      // A '?' that comes out of the conversion counts only if '?' was really typed; otherwise it
      // stands for a character the code page lacks.
      if (bytes.size() == 1 && (bytes[0] != '?' || e->text() == QLatin1String("?")))
        code = static_cast<uint8_t>(bytes[0]);
    }
    if (code < 0) return false;
    // The handler gets the byte by reference and may change it; `code` keeps the typed value to
    // compare with afterwards.
    uint8_t key = static_cast<uint8_t>(code);
    events->KeyPress(state_.EventControl(), key);
    if (key == code) return false;
    if (key == 0) return true; // swallowed
    // The handler's character takes the typed one's place.
    const int qtKey = key == 8 ? Qt::Key_Backspace : key == 13 ? Qt::Key_Return : Qt::Key_unknown;
    // If 'a' (97) was typed and the handler left 65, a new key press with the text "A" goes to the
    // widget and the original is consumed by returning true. Backspace and Return need their real
    // key codes, because widgets act on the key there and not on the text.
    QKeyEvent replaced(QEvent::KeyPress, qtKey, Qt::NoModifier,
                       ToQString(std::string(1, static_cast<char>(key))));
    replaying_ = true;
    QCoreApplication::sendEvent(watched, &replaced);
    replaying_ = false;
    return true;
  }

  TScriptState& state_;
  bool replaying_ = false;
};

TScriptState::TScriptState(QWidget* widget, int32_t kind, int32_t color)
    : widget_(widget), kind_(kind), color_(color) {
  // A control takes neither its parent's font nor its parent's colours:
  // every role and font attribute is its own from the start.
  QPalette palette = QApplication::palette(widget);
  // A full resolve mask marks every role as set explicitly, so Qt no longer fills roles in from
  // the parent's palette. The colour passed in is only remembered here; ApplyColor puts it on the
  // widget.
  palette.setResolveMask(~QPalette::ResolveMask(0));
  widget->setPalette(palette);
  QFont font = QApplication::font(widget);
  font.setResolveMask(QFont::AllPropertiesResolved);
  widget->setFont(font);
}

// The first match wins and the shared entries come first in a table, so a class entry named like a
// shared one would never be reached. The result points into the table and lives as long as it
// does.
const TPropertyEntry* TScriptState::FindProperty(std::string_view name) const {
  // Looked up on every property read and write: compared in place.
  for (const TPropertyEntry& e : Table())
    if (AnsiSameText(e.Name, name)) return &e;
  return nullptr;
}

IFormEvents* TScriptState::Events() const {
  return Form ? Form->FormEvents() : nullptr;
}

void TScriptState::SetColorValue(int32_t color) {
  color_ = color;
  ApplyColor();
}

void TScriptState::SetFontColorValue(int32_t color) {
  fontColor_ = color;
  ApplyFontColor();
}

namespace {

// For these two values no colour is converted; SetRoles takes the application's colour for the
// widget instead.
bool OwnColour(int32_t color) {
  return color == kColorNone || color == kColorDefault;
}

void SetRoles(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, int32_t color) {
  QPalette palette = w->palette();
  // Taken from the application and not from the widget, whose palette may still hold an earlier
  // script colour; this is how a return to kColorDefault undoes it.
  const QPalette own = QApplication::palette(w);
  for (const QPalette::ColorRole role : roles) {
    const QColor c = OwnColour(color) ? own.color(role) : TColorToQColor(color, own);
    // The Disabled group is left alone, so a disabled control keeps its greyed look whatever
    // colour the script sets.
    palette.setColor(QPalette::Active, role, c);
    palette.setColor(QPalette::Inactive, role, c);
  }
  w->setPalette(palette);
}

} // namespace

void TScriptState::ApplyColor() {
  SetRoles(widget_, {QPalette::Window, QPalette::Base, QPalette::Button}, color_);
  // Many widgets, labels among them, do not paint their own background, so a script colour shows
  // only with auto-fill on. With its own colour the widget lets the parent show through again.
  widget_->setAutoFillBackground(!OwnColour(color_));
}

void TScriptState::ApplyFontColor() {
  SetRoles(widget_, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, fontColor_);
}

// `which` is a single bit from cpTop to cpHeight; the default branch is the height.
void TScriptState::SetGeometryPart(int which, int value) {
  QRect r = widget_->geometry();
  // For a window, geometry() leaves out the frame while move() counts it. Without pos() here, each
  // write of Top would shift the window sideways by the width of its frame.
  if (widget_->isWindow()) r.moveTopLeft(widget_->pos());
  switch (which) {
  case cpTop: widget_->move(r.x(), value); break;
  case cpLeft: widget_->move(value, r.y()); break;
  case cpWidth: widget_->resize(std::max(0, value), r.height()); break;
  default: widget_->resize(r.width(), std::max(0, value)); break;
  }
}

// To be called once per control, from its constructor: a second call would add a second filter,
// and key presses would be reported twice.
void TScriptState::HookEvents(bool mouseClicks, bool keys) {
  mouseClicks_ = mouseClicks;
  keys_ = keys;
  // Owned by the widget and deleted with it; the filter keeps a reference to this state.
  auto* filter = new TControlEventFilter(*this, widget_);
  widget_->setMouseTracking(true);
  widget_->installEventFilter(filter);
  // The parts a Qt widget is made of (a viewport, a list's edit): none of
  // the script's own controls exists yet.
  for (QWidget* part : widget_->findChildren<QWidget*>()) {
    part->setMouseTracking(true);
    part->installEventFilter(filter);
  }
}

TScriptControl::TScriptControl(QWidget* widget, int32_t kind, int32_t color)
    : TScriptWindow<IControlWindow>(widget, kind, color) {}

namespace {

// Qt gives a point size of -1 for a font set in pixels, so such a font reads as a negative height:
// after a write of -13 the size reads -13 again.
int32_t FontSizeOf(const QFont& f) {
  return f.pointSize() > 0 ? f.pointSize() : -f.pixelSize();
}

// Builds the entries for the bits set in `which`. The closures outlive this call, so they capture
// by value and receive the object at each access.
TPropertyTable CommonEntries(uint32_t which) {
  using S = TScriptState;
  TPropertyTable t;
  auto geometry = [&](uint32_t part, const char* name, int (QWidget::*get)() const) {
    if (which & part)
      t.push_back(OrdinalOf<S>(
          name, [get](S& s) { return (s.Widget()->*get)(); },
          [part](S& s, int32_t v) { s.SetGeometryPart(static_cast<int>(part), v); }));
  };
  geometry(cpTop, "Top", &QWidget::y);
  geometry(cpLeft, "Left", &QWidget::x);
  geometry(cpWidth, "Width", &QWidget::width);
  geometry(cpHeight, "Height", &QWidget::height);
  if (which & cpVisible)
    t.push_back(OrdinalOf<S>(
        "Visible",
        [](S& s) {
          // A control on a form not yet shown is not visible to Qt, though it was never hidden;
          // isHidden() looks at the control's own flag, so Visible still reads 1 there. A window
          // has to be on screen.
          return s.Widget()->isWindow() ? s.Widget()->isVisible() : !s.Widget()->isHidden();
        },
        [](S& s, int32_t v) { s.Widget()->setVisible(v != 0); }));
  if (which & cpEnabled)
    t.push_back(OrdinalOf<S>(
        "Enabled", [](S& s) { return s.Widget()->isEnabled() ? 1 : 0; },
        [](S& s, int32_t v) { s.Widget()->setEnabled(v != 0); }));
  if (which & cpHint)
    t.push_back(TextOf<S>(
        "Hint", [](S& s) { return s.Hint; },
        [](S& s, const AnsiString& v) {
          s.Hint = v;
          s.Widget()->setToolTip(ToQString(v.view()));
        }));
  if (which & cpName)
    t.push_back(TextOf<S>(
        "Name", [](S& s) { return s.Name; },
        [](S& s, const AnsiString& v) {
          s.Name = v;
          s.Widget()->setObjectName(ToQString(v.view()));
        }));
  if (which & cpAlign)
    t.push_back(OrdinalOf<TScriptControl>(
        "Align", [](TScriptControl& c) { return c.Align; },
        [](TScriptControl& c, int32_t v) {
          // Checked before anything is stored, so a refused value leaves Align as it was. The
          // entry casts to TScriptControl, so cpAlign is not for a class outside that base.
          if (v < alNone || v > alClient) throw Exception("Invalid property value");
          c.Align = v;
          if (auto* layout = TAlignLayout::Of(c.Widget()->parentWidget(), v != alNone))
            layout->SetAlign(c.Widget(), v);
        }));
  if (which & cpColor)
    t.push_back(OrdinalOf<S>(
        "Color", [](S& s) { return s.ColorValue(); }, [](S& s, int32_t v) { s.SetColorValue(v); }));
  if (which & cpFontName)
    t.push_back(TextOf<S>(
        "FontName", [](S& s) { return AnsiString(FromQString(s.ScriptFont().family())); },
        [](S& s, const AnsiString& v) {
          // Font writes change a copy and hand it to the virtual SetScriptFont, so a class can
          // react to it, as a label does by resizing.
          QFont f = s.ScriptFont();
          f.setFamily(ToQString(v.view()));
          s.SetScriptFont(f);
        }));
  if (which & cpFontSize)
    t.push_back(OrdinalOf<S>(
        "FontSize", [](S& s) { return FontSizeOf(s.ScriptFont()); },
        [](S& s, int32_t v) {
          QFont f = s.ScriptFont();
          // A negative size is a height in pixels; 0 keeps the size.
          if (v > 0)
            f.setPointSize(v);
          else if (v < 0)
            f.setPixelSize(-v);
          s.SetScriptFont(f);
        }));
  if (which & cpFontColor)
    t.push_back(OrdinalOf<S>(
        "FontColor", [](S& s) { return s.FontColorValue(); },
        [](S& s, int32_t v) { s.SetFontColorValue(v); }));
  if (which & cpFontBold)
    t.push_back(OrdinalOf<S>(
        "FontBold", [](S& s) { return s.ScriptFont().bold() ? 1 : 0; },
        [](S& s, int32_t v) {
          QFont f = s.ScriptFont();
          f.setBold(v != 0);
          s.SetScriptFont(f);
        }));
  if (which & cpFontCharSet)
    t.push_back(OrdinalOf<S>(
        "FontCharSet", [](S& s) { return s.FontCharSet; },
        [](S& s, int32_t v) { s.FontCharSet = v; }));
  return t;
}

} // namespace

// `own` is taken by value, so its entries can be moved out and not copied.
TPropertyTable MakePropertyTable(uint32_t which, TPropertyTable own) {
  TPropertyTable t = CommonEntries(which);
  for (TPropertyEntry& e : own)
    t.push_back(std::move(e));
  return t;
}

void RaiseMemberNotSupported(int32_t code) {
  RaiseRuntimeError("Property/Method (" + PropertyName(code).str() +
                    ") not supported by this control");
}

void RaisePropertyNotServed(std::string_view name) {
  throw Exception("Property not found (" + std::string(name) + ")");
}

// `i` counts from 0. A missing argument raises an exception and is not read as 0.
int32_t ArgInt(std::span<const TVar> args, size_t i) {
  if (i >= args.size()) throw Exception("Missing argument");
  return args[i].GetInt();
}

// For controls that learn of a click from a Qt signal; the others get theirs from the event
// filter.
void FireClick(TScriptState& s) {
  if (IFormEvents* e = s.Events()) e->Click(s.EventControl());
}

void FireChange(TScriptState& s) {
  if (IFormEvents* e = s.Events()) e->Change(s.EventControl());
}

} // namespace torvan
