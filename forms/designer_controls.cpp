/*
 * Provides the form that a designer edits and the controls on it. MakeDesignControl creates a
 * script control in its parent's child area, shuts off its input and attaches a TDesignControl,
 * the record through which names, bounds and properties are read and set. Parent and children are
 * not stored but found in the widget tree at each call, by the tag every record leaves on its
 * widget. Most properties go through the control's property table; visibility, enabled state and
 * the active page stay in the record. TDesignForm draws its own frame and caption around the
 * client area that holds the controls.
 */
#include "forms/designer_controls.h"

#include <QEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "forms/script_grid.h"
#include "platform/exceptions.h"

namespace torvan {

namespace {
// Name of the dynamic property that links a widget to its record; a widget without it is no
// control of the designer but a part of one or a plain container.
const char* kDesignTag = "torvanDesignControl";
} // namespace

// ---- the design form's own values ---------------------------------------------

namespace {

// The script side of the design form: the run-time form's published names,
// acting on plain values and the client area, never on the window.
class TDesignFormState final : public TScriptState, public IPublishedProperties {
 public:
  TDesignFormState(TDesignForm& form, QWidget* client)
      : TScriptState(client, kFormClassCode, kClBtnFace), form_(form) {}
  const TPropertyTable& Table() const override {
    using S = TDesignFormState;
    // Built at the first call and shared by all design forms, so the functions capture nothing and
    // reach their form through the state passed in.
    static const TPropertyTable table = MakePropertyTable(
        cpHint | cpColor | cpFont,
        {OrdinalOf<S>(
             "Top", [](S& s) { return s.form_.ScriptTop; },
             [](S& s, int32_t v) { s.form_.ScriptTop = v; }),
         OrdinalOf<S>(
             "Left", [](S& s) { return s.form_.ScriptLeft; },
             [](S& s, int32_t v) { s.form_.ScriptLeft = v; }),
         OrdinalOf<S>(
             "Width", [](S& s) { return s.form_.Client()->width(); },
             [](S& s, int32_t v) { s.form_.SetClientSize(v, s.form_.Client()->height()); }),
         OrdinalOf<S>(
             "Height", [](S& s) { return s.form_.Client()->height(); },
             [](S& s, int32_t v) { s.form_.SetClientSize(s.form_.Client()->width(), v); }),
         OrdinalOf<S>(
             "Visible", [](S& s) { return s.form_.Control().Visible ? 1 : 0; },
             [](S& s, int32_t v) { s.form_.Control().Visible = v != 0; }),
         OrdinalOf<S>(
             "Enabled", [](S& s) { return s.form_.Control().Enabled ? 1 : 0; },
             [](S& s, int32_t v) { s.form_.Control().Enabled = v != 0; }),
         TextOf<S>(
             "Text", [](S& s) { return s.form_.Caption; },
             [](S& s, const AnsiString& v) {
               // The caption is drawn by the form's own paintEvent, so a new text needs a repaint.
               s.form_.Caption = v;
               s.form_.update();
             }),
         OrdinalOf<S>(
             "Border", [](S& s) { return s.form_.Border; },
             [](S& s, int32_t v) { s.form_.Border = v; }),
         OrdinalOf<S>(
             "BorderWidth", [](S& s) { return s.form_.BorderWidth; },
             [](S& s, int32_t v) { s.form_.BorderWidth = v; }),
         TextOf<S>(
             "ActiveCtrl", [](S& s) { return s.form_.Control().ActivePage; },
             [](S& s, const AnsiString& v) { s.form_.Control().ActivePage = v; })});
    return table;
  }
  int32_t ControlKind() const override { return kFormClassCode; }
  std::vector<AnsiString> PublishedPropertyNames() const override {
    std::vector<AnsiString> names;
    for (const TPropertyEntry& e : Table())
      names.emplace_back(e.Name);
    return names;
  }

 private:
  TDesignForm& form_;
};

// A splitter cannot be placed freely: its stand-in is a plain 10-pixel
// panel filled with its colour and outlined with a dotted pen.
class TDesignSplitter final : public QWidget, public TScriptControl {
 public:
  // The number has to match the one MakeDesignControl uses to look for the splitter's property
  // list.
  explicit TDesignSplitter(QWidget* parent)
      : QWidget(parent), TScriptControl(this, 207, kClBtnFace) {
    resize(10, 100);
  }
  const TPropertyTable& Table() const override {
    using S = TDesignSplitter;
    static const TPropertyTable table = MakePropertyTable(
        cpControl,
        {OrdinalOf<S>(
            "Beveled", [](S& s) { return s.Beveled; }, [](S& s, int32_t v) { s.Beveled = v; })});
    return table;
  }
  // Only stored for the script; the painting below does not look at it.
  int32_t Beveled = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // With a 1-pixel pen drawRect covers one pixel more than the rectangle's size each way.
    // Without the adjustment the right and bottom lines would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

} // namespace

// ---- the designer's record of a control ------------------------------------------

TDesignControl::TDesignControl(QWidget* widget, TScriptState* state, int32_t kind)
    : QObject(widget), widget_(widget), state_(state), kind_(kind) {
  // Stored as a plain QObject pointer because Of asks the variant for exactly that type. The
  // record is a child of the widget, so it dies with it and the tag never outlives its widget.
  widget->setProperty(kDesignTag, QVariant::fromValue(static_cast<QObject*>(this)));
}

TDesignControl* TDesignControl::Of(const QObject* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kDesignTag);
  return v.isValid() ? static_cast<TDesignControl*>(v.value<QObject*>()) : nullptr;
}

// Climbs from the given widget to the nearest tagged one, so an inner part, such as the edit line
// of a combo box, leads to its control. Gives nullptr when no widget on the way up belongs to one.
TDesignControl* TDesignControl::Owning(QObject* widget) {
  for (QObject* o = widget; o; o = o->parent()) {
    if (TDesignControl* c = Of(o)) return c;
    // The label of a labelled edit stands beside it, not inside it.
    if (auto* label = qobject_cast<QLabel*>(o))
      if (o->parent())
        for (QObject* sibling : o->parent()->children())
          if (auto* ledit = dynamic_cast<TLEdit2*>(sibling); ledit && ledit->EditLabel() == label)
            return Of(ledit);
  }
  return nullptr;
}

void TDesignControl::SetName(const AnsiString& name) {
  state_->Name = name;
  // The form's name is kept in its state alone; its widget gets no object name.
  if (kind_ != dkForm) widget_->setObjectName(ToQString(name.view()));
}

QWidget* TDesignControl::ChildArea() const {
  if (auto* form = dynamic_cast<TDesignForm*>(widget_)) return form->Client();
  return widget_;
}

TDesignControl* TDesignControl::ParentControl() const {
  if (kind_ == dkForm) return nullptr;
  // Climbs rather than taking the direct parent, since untagged widgets lie between: the client
  // area between a control and the form, and the tab widget's inner stack between a page and its
  // page control.
  for (QObject* o = widget_->parent(); o; o = o->parent())
    if (TDesignControl* c = Of(o)) return c;
  return nullptr;
}

std::vector<TDesignControl*> TDesignControl::Children() const {
  std::vector<TDesignControl*> out;
  // Pages are children of the tab widget's inner stack, so the loop below would miss them; asking
  // by index also gives them in tab order.
  if (auto* pages = qobject_cast<QTabWidget*>(widget_)) {
    for (int i = 0; i < pages->count(); ++i)
      if (TDesignControl* c = Of(pages->widget(i))) out.push_back(c);
    return out;
  }
  // The children also include objects without a tag, the record itself among them; Of gives
  // nullptr for these and they drop out.
  for (QObject* o : ChildArea()->children())
    if (TDesignControl* c = Of(o)) out.push_back(c);
  return out;
}

// Builds the list anew at each call, so an index holds only until a control is added or removed.
// Out of range gives nullptr.
IDesignNode* TDesignControl::Child(int32_t index) const {
  const std::vector<TDesignControl*> kids = Children();
  return index >= 0 && index < static_cast<int32_t>(kids.size()) ? kids[static_cast<size_t>(index)]
                                                                 : nullptr;
}

int32_t TDesignControl::PageIndex() const {
  if (kind_ != dkPage) return 0;
  const QTabWidget* pages = static_cast<TTabSheet2*>(widget_)->Pages();
  return pages ? pages->indexOf(widget_) : 0;
}

// -1 for anything but a page control, and also for a page control without pages.
int32_t TDesignControl::ShownPage() const {
  if (kind_ != dkTabPage) return -1;
  return static_cast<QTabWidget*>(widget_)->currentIndex();
}

TDesignRect TDesignControl::Bounds() const {
  // For the form these are the script's position and the client size, not the widget's geometry,
  // so the drawn frame and the place on the desk never get into the values.
  if (auto* form = dynamic_cast<TDesignForm*>(widget_))
    return {form->ScriptLeft, form->ScriptTop, form->Client()->width(), form->Client()->height()};
  const QRect r = widget_->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void TDesignControl::SetBounds(const TDesignRect& r) {
  if (auto* form = dynamic_cast<TDesignForm*>(widget_)) {
    form->ScriptLeft = r.Left;
    form->ScriptTop = r.Top;
    form->SetClientSize(r.Width, r.Height);
    return;
  }
  if (kind_ == dkPage) return; // its page control places it
  widget_->setGeometry(r.Left, r.Top, std::max(0, r.Width), std::max(0, r.Height));
}

namespace {

// Tells the texts that live in the ActivePage field: the active page of a page control and the
// active control of a form. They bypass the property table in Text and SetText.
bool StoredText(int32_t kind, int32_t code) {
  return (kind == dkTabPage && code == prACTIVEPAGE) || (kind == dkForm && code == prACTIVECONTROL);
}

} // namespace

int32_t TDesignControl::Ordinal(int32_t code) const {
  // Visible and Enabled are answered from the record, not from the widget: a control the script
  // wants hidden must still be seen and edited in the designer.
  if (code == prVisible) return Visible ? 1 : 0;
  if (code == prEnabled) return Enabled ? 1 : 0;
  const AnsiString name = PropertyName(code);
  const TPropertyEntry* e = name.empty() ? nullptr : state_->FindProperty(name.view());
  // An unknown code and a property of another type both read as 0; SetOrdinal ignores them in the
  // same way.
  if (!e || e->Type != TPropertyType::Ordinal) return 0;
  return e->GetOrdinal(*state_);
}

void TDesignControl::SetOrdinal(int32_t code, int32_t value) {
  if (code == prVisible) {
    Visible = value != 0;
    return;
  }
  if (code == prEnabled) {
    Enabled = value != 0;
    return;
  }
  const AnsiString name = PropertyName(code);
  const TPropertyEntry* e = name.empty() ? nullptr : state_->FindProperty(name.view());
  if (!e || e->Type != TPropertyType::Ordinal) return;
  e->SetOrdinal(*state_, value);
}

AnsiString TDesignControl::Text(int32_t code) const {
  if (StoredText(kind_, code)) return ActivePage;
  if (code == prNAME) return Name();
  const AnsiString name = PropertyName(code);
  const TPropertyEntry* e = name.empty() ? nullptr : state_->FindProperty(name.view());
  if (!e || e->Type != TPropertyType::Text) return {};
  return e->GetText(*state_);
}

void TDesignControl::SetText(int32_t code, const AnsiString& value) {
  if (StoredText(kind_, code)) {
    ActivePage = value;
    // Brings the named page to the front. A name that fits no page is stored all the same and the
    // shown page stays; on a form the cast fails and the text is only stored.
    if (auto* pages = qobject_cast<QTabWidget*>(widget_))
      for (TDesignControl* page : Children())
        if (page->Name() == value) pages->setCurrentWidget(page->Widget());
    return;
  }
  if (code == prNAME) {
    SetName(value);
    return;
  }
  const AnsiString name = PropertyName(code);
  const TPropertyEntry* e = name.empty() ? nullptr : state_->FindProperty(name.view());
  if (!e || e->Type != TPropertyType::Text) return;
  e->SetText(*state_, value);
}

// ---- the design form ------------------------------------------------------------

class TDesignForm::TClient final : public QWidget {
 public:
  using QWidget::QWidget;
};

TDesignForm::TDesignForm(QWidget* parent, int32_t charSet) : QWidget(parent), CharSet(charSet) {
  // The desk is painted in its dark role, which widgets without roles of
  // their own take over (with a light text to go on it): the form and its
  // controls use the roles of a run-time form's window instead.
  setBackgroundRole(QPalette::Window);
  setForegroundRole(QPalette::WindowText);
  client_ = new TClient(this);
  client_->setBackgroundRole(QPalette::Window);
  client_->setForegroundRole(QPalette::WindowText);
  client_->move(kFrame, kFrame + kCaption);
  client_->setAutoFillBackground(true);
  client_->setCursor(Qt::ArrowCursor);
  // Given the client area as its widget, so that colour and font settings act on the area and not
  // on the drawn frame.
  auto* state = new TDesignFormState(*this, client_);
  state->FontCharSet = charSet;
  control_ = new TDesignControl(this, state, dkForm);
  // The state lives as long as the form: it goes in the destructor.
  SetClientSize(300, 300);
}

TDesignForm::~TDesignForm() {
  // The controls go first: none of them may outlive the state they read.
  delete client_;
  // The record is a child of the form and is deleted by the base class after this body, so it can
  // still be asked for its state here.
  delete &control_->State();
}

void TDesignForm::SetClientSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  client_->resize(width, height);
  // The frame counts on both sides, the caption once, matching the client's position set in the
  // constructor.
  resize(width + 2 * kFrame, height + 2 * kFrame + kCaption);
}

void TDesignForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect all = rect();
  p.fillRect(all, QColor(0xC0, 0xC0, 0xC0));
  p.setPen(Qt::white);
  p.drawLine(all.topLeft(), all.topRight());
  p.drawLine(all.topLeft(), all.bottomLeft());
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.drawLine(all.bottomLeft(), all.bottomRight());
  p.drawLine(all.topRight(), all.bottomRight());
  // The bar ends 2 pixels above the client area, which starts at kFrame + kCaption; the grey
  // background shows in between.
  const QRect bar(kFrame, kFrame, width() - 2 * kFrame, kCaption - 2);
  QLinearGradient g(bar.topLeft(), bar.topRight());
  g.setColorAt(0, QColor(0, 0, 0x80));
  g.setColorAt(1, QColor(0x10, 0x84, 0xD0));
  p.fillRect(bar, g);
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
             ToQString(Caption.view()));
}

// ---- making controls ----------------------------------------------------------------

namespace {

// The designer's own filter takes the mouse while its window is active;
// a click that activates the window arrives before that, and the wheel
// never passes there. Neither may work a control (toggle a check box, pick
// a combo item). Only a page control's tabs stay live: they switch pages.
class TInputBlocker final : public QObject {
 public:
  using QObject::QObject;

 protected:
  // True swallows the event before the watched widget sees it.
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // A tab bar passes only when it sits directly in a tab widget; one used by itself is blocked
      // like any other control.
      return !(qobject_cast<QTabBar*>(watched) && qobject_cast<QTabWidget*>(watched->parent()));
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
  }
};

// Designer controls take neither input nor focus, and show the arrow.
void Quieten(QWidget* w) {
  auto* blocker = new TInputBlocker(w);
  w->setFocusPolicy(Qt::NoFocus);
  w->setCursor(Qt::ArrowCursor);
  w->setAcceptDrops(false);
  w->installEventFilter(blocker);
  // Qt sends mouse events to the inner part under the pointer, so a filter on the outer widget
  // alone would miss them. Only parts that exist now are covered, hence the call comes after the
  // control is fully built and before other controls are placed in it.
  for (QWidget* part : w->findChildren<QWidget*>()) {
    part->setFocusPolicy(Qt::NoFocus);
    part->setCursor(Qt::ArrowCursor);
    part->installEventFilter(blocker);
  }
}

} // namespace

// Gives nullptr, with nothing made, for a kind out of range or a page whose parent is no page
// control. The new record belongs to its widget, so the caller must not delete it.
TDesignControl* MakeDesignControl(int32_t kind, TDesignControl& parent, int left, int top,
                                  int32_t charSet) {
  if (kind < 1 || kind >= kDesignKinds) return nullptr;
  // The casts of the parent to a page control further down rely on this test.
  if (kind == dkPage && parent.Kind() != dkTabPage) return nullptr;
  QWidget* area = parent.ChildArea();
  TScriptControl* c = nullptr;
  QWidget* w = nullptr;
  // Takes the control by its real type, as that is what converts to both bases; a TScriptControl
  // pointer alone would not give the widget.
  auto make = [&](auto* control) {
    c = control;
    w = control;
  };
  switch (kind) {
  case dkButton: make(new TButton2(area)); break;
  case dkEdit: make(new TEdit2(area)); break;
  case dkLabel: make(new TLabel2(area)); break;
  case dkLEdit: make(new TLEdit2(area)); break;
  case dkMemo: make(new TMemo2(area)); break;
  case dkComboBox: make(new TComboBox2(area)); break;
  case dkCheckBox: make(new TCheckBox2(area)); break;
  case dkGroupBox: make(new TGroupBox2(area)); break;
  case dkPanel: make(new TPanel2(area)); break;
  case dkRadioButton: make(new TRadioButton2(area)); break;
  case dkPage: make(new TTabSheet2(area)); break;
  case dkTabPage: make(new TPageControl2(area)); break;
  case dkSplitter: {
    // The kind's property list comes from a real splitter, made once.
    if (!ControlPropertyList(207)) {
      TSplitter2 real(nullptr);
      EnsureControlPropertyList(real);
    }
    make(new TDesignSplitter(area));
    break;
  }
  case dkCodeEdit: make(new TCodeEdit2(area)); break;
  case dkTrackBar: make(new TTrackBar2(area)); break;
  case dkChart: make(new TChart2(area)); break;
  case dkRTFMemo: make(new TRTFMemo(area)); break;
  case dkGrid: make(new TGrid(area)); break;
  case dkListBox: make(new TListBox2(area)); break;
  case dkCheckListBox: make(new TCheckListBox2(area)); break;
  case dkTab: make(new TTabControl2(area)); break;
  default: return nullptr;
  }
  EnsureControlPropertyList(*c);
  auto* design = new TDesignControl(w, c, kind);
  c->FontCharSet = charSet;
  w->move(left, top);
  Quieten(w);
  // The label stands beside the edit, so findChildren on the edit does not reach it.
  if (auto* ledit = dynamic_cast<TLEdit2*>(c)) Quieten(ledit->EditLabel());
  if (kind == dkPage) {
    static_cast<TPageControl2*>(parent.Widget())->AddPage(static_cast<TTabSheet2*>(w));
    // A new page comes to the front at once. The tab widget shows and hides its pages itself, so
    // this branch makes no call to show().
    static_cast<QTabWidget*>(parent.Widget())->setCurrentWidget(w);
  } else {
    // Qt keeps a child hidden when it is added to a parent already on screen, so it has to be
    // shown here, and a labelled edit's label separately.
    w->show();
    if (auto* ledit = dynamic_cast<TLEdit2*>(c)) ledit->EditLabel()->show();
  }
  return design;
}

} // namespace torvan
