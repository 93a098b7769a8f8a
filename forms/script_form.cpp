/*
 * Runs a script's form as a modal dialog: it builds controls from their records, places and shows
 * them, and passes timer ticks and the close query to the event sink. MakeScriptControl turns a
 * class code into a widget; CreateControl then gives it its name, geometry, text and place among
 * its siblings. The timer, the close path and the ActiveCtrl property share events_ and test it
 * before use, because the destructor clears it before it takes the controls down.
 */
#include "forms/script_form.h"

#include <QApplication>
#include <QPointer>

#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "forms/script_grid.h"
#include "forms/align_layout.h"
#include "platform/exceptions.h"
#include "runtime/form_defs.h"

namespace torvan {

TForm2::TForm2(IFormEvents& events)
    : TMyForm(nullptr), TScriptWindow<IFormWindow>(this, kFormClassCode, kClBtnFace),
      events_(&events) {
  Form = this;
  setSizeGripEnabled(false);
  resize(200, 200);
  HookEvents(true, false);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (events_) events_->TimerTick();
  });
}

TForm2::~TForm2() {
  // Destroying a window fires nothing: the controls go while no one
  // listens, before the form itself is half gone.
  events_ = nullptr;
  timer_.stop();
  // Deleting one child can delete a sibling too, so the list holds QPointers: an entry whose
  // widget has already gone reads as null, and deleting null does nothing.
  std::vector<QPointer<QWidget>> children;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    children.emplace_back(child);
  // A labelled edit takes its label along.
  for (const QPointer<QWidget>& child : children)
    delete child.data();
}

IControlWindow* TForm2::CreateControl(const TFormControl& record, IScriptWindow* parent) {
  QWidget* parentWidget = this;
  // A null parent, or one that is no TScriptState, leaves the form itself as the parent widget.
  if (auto* state = dynamic_cast<TScriptState*>(parent)) parentWidget = state->Widget();
  TScriptControl* control = MakeScriptControl(record.TypeCode, *this, parentWidget);
  // An unknown code throws before anything is registered or listed, so the form is left as it was.
  if (!control) throw Exception("Unknown control class (" + record.ControlClass.str() + ")");
  QWidget* w = control->Widget();
  control->Name = record.Id;
  w->setObjectName(ToQString(record.Id.view()));
  const TProperties& p = record.Properties;
  w->move(p.Number(prLeft), p.Number(prTop));
  const int width = p.Number(prWidth), height = p.Number(prHeight);
  // A size that is zero or negative keeps the widget's own: a record with width 80 and height 0
  // sets the width and leaves the height alone.
  if (width > 0 || height > 0)
    w->resize(width > 0 ? width : w->width(), height > 0 ? height : w->height());
  // Aligned controls are placed in the order they were made, whenever
  // they are aligned.
  TAlignLayout::Of(parentWidget, true)->Register(w, alNone);
  if (auto* splitter = dynamic_cast<TSplitter2*>(control)) {
    // A splitter is aligned from the start.
    splitter->SetBeveled(p.Number(prBEVELED));
    splitter->SetOrdinal("Align", p.Number(prALLIGN));
  }
  // The text is applied only when the record gives one and the class publishes Text as a text
  // property.
  if (p.Given(prText) && control->PropertyType("Text") == TPropertyType::Text)
    control->SetText("Text", p.Text(prText));
  if (auto* page = dynamic_cast<TTabSheet2*>(control)) {
    if (auto* pages = dynamic_cast<TPageControl2*>(parentWidget)) pages->AddPage(page);
  } else {
    // Qt keeps a child added to a visible parent hidden until it is shown. Tab sheets are left
    // out, since the page control decides which page is seen.
    w->show();
    // The label is a sibling of the edit and not its child, so it is shown on its own.
    if (auto* ledit = dynamic_cast<TLEdit2*>(control)) ledit->EditLabel()->show();
  }
  controls_.push_back(control);
  return control;
}

// Border 0 removes the frame. 1 and 3 lock the window at the size it has at this moment, so the
// size must be set before; other values let it be resized.
void TForm2::ApplyBorder() {
  setWindowFlag(Qt::FramelessWindowHint, Border == 0);
  if (Border == 1 || Border == 3) {
    setFixedSize(size());
  } else {
    // setFixedSize sets both the minimum and the maximum, so both have to be lifted to undo an
    // earlier lock.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TForm2::ShowModal() {
  ApplyBorder();
  if (BeforeShow) BeforeShow(*this);
  closing_ = false;
  exec();
}

void TForm2::reject() {
  // The user's close, Escape and the script's own close all ask first; the
  // answer cannot keep the window open.
  if (closing_) return;
  // The query may lead back to Close. With the flag up that inner call returns at once, so one
  // close asks only once.
  closing_ = true;
  if (events_ && isVisible()) events_->CloseQuery();
  QDialog::reject();
  closing_ = false;
}

// A window that is not visible is just hidden, with no close query.
void TForm2::Close() {
  if (isVisible())
    reject();
  else
    hide();
}

void TForm2::StartTimer(int32_t milliseconds) {
  timer_.stop();
  // Zero or a negative interval leaves the timer stopped; a QTimer started with 0 would fire on
  // every pass of the event loop.
  if (milliseconds > 0) timer_.start(milliseconds);
}

void TForm2::StopTimer() {
  timer_.stop();
}

AnsiString TForm2::Caption() {
  return AnsiString(FromQString(windowTitle()));
}

void TForm2::SetCaption(const AnsiString& caption) {
  setWindowTitle(ToQString(caption.view()));
}

const TPropertyTable& TForm2::Table() const {
  using F = TForm2;
  // Built once and shared by all forms, which is why the accessors take the form as an argument
  // and capture nothing.
  static const TPropertyTable table = MakePropertyTable(
      cpPlace | cpColor | cpFont,
      {TextOf<F>(
           "Text", [](F& f) { return f.Caption(); },
           [](F& f, const AnsiString& v) { f.SetCaption(v); }),
       OrdinalOf<F>(
           "Border", [](F& f) { return f.Border; },
           [](F& f, int32_t v) {
             // Before the window is shown the value is only stored; ShowModal applies it.
             f.Border = v;
             if (f.isVisible()) f.ApplyBorder();
           }),
       OrdinalOf<F>(
           "BorderWidth", [](F& f) { return f.BorderWidth; },
           [](F& f, int32_t v) { f.BorderWidth = v; }),
       TextOf<F>(
           "ActiveCtrl",
           [](F& f) {
             // The focus may sit on an inner widget, such as the editor within a code edit, so a
             // control that contains it counts as well.
             const QWidget* focus = f.focusWidget();
             for (TScriptControl* c : f.Controls())
               if (focus && (c->Widget() == focus || c->Widget()->isAncestorOf(focus)) &&
                   f.FormEvents())
                 return f.FormEvents()->ControlNameOf(c);
             return AnsiString(">>Control not found<<");
           },
           [](F& f, const AnsiString& v) {
             if (!f.FormEvents()) return;
             if (auto* c = dynamic_cast<TScriptState*>(f.FormEvents()->ControlByName(v.view())))
               c->Widget()->setFocus();
           })});
  return table;
}

// Code 208 has no case, so it gives nullptr like any other unknown code.
TScriptControl* MakeScriptControl(int32_t classCode, TForm2& form, QWidget* parent) {
  TScriptControl* c = nullptr;
  switch (classCode) {
  case 195: c = new TButton2(parent); break;
  case 196: c = new TEdit2(parent); break;
  case 197: c = new TLabel2(parent); break;
  case 198: c = new TLEdit2(parent); break;
  case 199: c = new TMemo2(parent); break;
  case 200: c = new TComboBox2(parent); break;
  case 201: c = new TCheckBox2(parent); break;
  case 202: c = new TGroupBox2(parent); break;
  case 203: c = new TPanel2(parent); break;
  case 204: c = new TRadioButton2(parent); break;
  case 205: c = new TTabSheet2(parent); break;
  case 206: c = new TPageControl2(parent); break;
  case 207: c = new TSplitter2(parent); break;
  case 209: c = new TCodeEdit2(parent); break;
  case 210: c = new TTrackBar2(parent); break;
  case 211: c = new TChart2(parent); break;
  case 212: c = new TRTFMemo(parent); break;
  case 213: c = new TGrid(parent); break;
  case 214: c = new TListBox2(parent); break;
  case 215: c = new TCheckListBox2(parent); break;
  case 216: c = new TTabControl2(parent); break;
  default: return nullptr;
  }
  c->Form = &form;
  // The kind's property-code list is made by its first control.
  EnsureControlPropertyList(*c);
  return c;
}

} // namespace torvan
