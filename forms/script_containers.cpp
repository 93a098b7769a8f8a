// The controls that hold controls (panel, page control and its pages, tab
// control) and the splitter between aligned controls.
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "forms/align_layout.h"
#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "platform/exceptions.h"
#include "runtime/tvar.h"

namespace torvan {

namespace {

// Makes an ordinal property that reads and writes a plain int32_t member through a member pointer.
// The value is stored without a range check. Pass `repaint` for members that the paint code reads,
// or the change shows only at the next repaint.
template <class C> TPropertyEntry Field(const char* name, int32_t C::*field, bool repaint = false) {
  return OrdinalOf<C>(
      name, [field](C& c) { return c.*field; },
      [field, repaint](C& c, int32_t v) {
        c.*field = v;
        if (repaint) c.update();
      });
}

// A bevel of `width` pixels inside `r`: raised is light above and left,
// lowered the other way round; space draws nothing.
void DrawBevel(QPainter& p, QRect& r, int32_t bevel, int width, const QPalette& pal) {
  // Without a bevel `r` keeps its size, so an absent bevel takes no room from what is drawn inside
  // it.
  if (bevel == 0 || width <= 0) return;
  // Each pass draws one ring and then shrinks `r` by a pixel on each side, so the caller is left
  // with the area inside the bevel. A width of 2 turns 185 by 41 into 181 by 37. A style other
  // than 0, 1 or 2 draws nothing but still takes this room.
  for (int i = 0; i < width; ++i) {
    if (bevel == 1 || bevel == 2) {
      const QColor topLeft = bevel == 2 ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
      const QColor bottomRight =
          bevel == 2 ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
      p.setPen(topLeft);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(bottomRight);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    r.adjust(1, 1, -1, -1);
  }
}

} // namespace

// ---- panel ------------------------------------------------------------------

TPanel2::TPanel2(QWidget* parent) : QFrame(parent), TScriptControl(this, 203, kClBtnFace) {
  resize(185, 41);
  // A child widget otherwise lets its parent's background show through; the paint code below draws
  // just the lines and the caption.
  setAutoFillBackground(true);
  HookEvents(true, false);
}

// Works from the outside in, each step narrowing `r` for the next: border line, outer bevel,
// BorderWidth, inner bevel, caption. With a size of 185 by 41, Border 1, both bevels raised at
// width 1 and BorderWidth 2, the rectangle goes to 183 by 39, 181 by 37, 177 by 33 and at last 175
// by 31, where the caption is placed.
void TPanel2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  QRect r = rect();
  if (Border == 1) {
    p.setPen(pal.color(QPalette::WindowText));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it is
    // made one pixel smaller to keep them within the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  DrawBevel(p, r, BevelOuter, BevelWidth, pal);
  r.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
  DrawBevel(p, r, BevelInner, BevelWidth, pal);
  if (Caption.empty()) return;
  p.setPen(pal.color(QPalette::WindowText));
  p.setFont(font());
  // 0 is left and 1 is right; every other value centres the caption.
  const Qt::Alignment h = Alignment == 0   ? Qt::AlignLeft
                          : Alignment == 1 ? Qt::AlignRight
                                           : Qt::AlignHCenter;
  p.drawText(r, static_cast<int>(h | Qt::AlignVCenter | Qt::TextSingleLine),
             ToQString(Caption.view()));
}

const TPropertyTable& TPanel2::Table() const {
  // The table is built on the first call and shared by all panels. Its functions get the panel as
  // an argument and must not capture one.
  static const TPropertyTable table =
      MakePropertyTable(cpControl, {TextOf<TPanel2>(
                                        "Text", [](TPanel2& p) { return p.Caption; },
                                        [](TPanel2& p, const AnsiString& v) {
                                          p.Caption = v;
                                          p.update();
                                        }),
                                    Field<TPanel2>("BevelInner", &TPanel2::BevelInner, true),
                                    Field<TPanel2>("BevelOuter", &TPanel2::BevelOuter, true),
                                    Field<TPanel2>("BevelWidth", &TPanel2::BevelWidth, true),
                                    Field<TPanel2>("BorderWidth", &TPanel2::BorderWidth, true),
                                    Field<TPanel2>("Border", &TPanel2::Border, true),
                                    Field<TPanel2>("Alignment", &TPanel2::Alignment, true)});
  return table;
}

// ---- page control and pages -------------------------------------------------

TPageControl2::TPageControl2(QWidget* parent)
    : QTabWidget(parent), TScriptControl(this, 206, kClBtnFace) {
  resize(289, 193);
  HookEvents(true, false);
  // Qt emits currentChanged for switches made by code as well as by the user. The change event is
  // held back while ScriptWriting is set, so a script that selects a page does not set off its own
  // handler.
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (!ScriptWriting) FireChange(*this);
  });
}

void TPageControl2::AddPage(TTabSheet2* page) {
  // The first page added to an empty tab widget becomes current at once and emits currentChanged;
  // the guard covers that signal.
  TScriptWrite writing(ScriptWriting);
  addTab(page, ToQString(page->Caption.view()));
}

const TPropertyTable& TPageControl2::Table() const {
  static const TPropertyTable table = MakePropertyTable(
      cpControl,
      {TextOf<TPageControl2>(
           "Text", [](TPageControl2& p) { return AnsiString(FromQString(p.windowTitle())); },
           [](TPageControl2& p, const AnsiString& v) { p.setWindowTitle(ToQString(v.view())); }),
       TextOf<TPageControl2>(
           "ActivePage",
           [](TPageControl2& p) {
             // The active page is reported by its control name, which the form's events object
             // looks up. With no page, or no events object to ask, the script gets the marker text
             // instead.
             auto* page = dynamic_cast<TTabSheet2*>(p.currentWidget());
             IFormEvents* events = p.Events();
             if (!page || !events) return AnsiString(">>Control not found<<");
             return events->ControlNameOf(page);
           },
           [](TPageControl2& p, const AnsiString& v) {
             IFormEvents* events = p.Events();
             if (!events) return;
             auto* page = dynamic_cast<TTabSheet2*>(events->ControlByName(v.view()));
             // An unknown name, a control that is not a page and a page of another page control
             // all end up as -1 and raise the same error.
             const int index = page ? p.indexOf(page) : -1;
             if (index < 0) throw Exception("Invalid page (" + v.str() + ")");
             TScriptWrite writing(p.ScriptWriting);
             p.setCurrentIndex(index);
           }),
       OrdinalOf<TPageControl2>(
           "TabIndex", [](TPageControl2& p) { return p.currentIndex(); },
           [](TPageControl2& p, int32_t v) {
             TScriptWrite writing(p.ScriptWriting);
             // Qt ignores an index that has no tab, so such a write leaves the current page as it
             // is and raises nothing.
             p.setCurrentIndex(v);
           })});
  return table;
}

TTabSheet2::TTabSheet2(QWidget* parent) : QWidget(parent), TScriptControl(this, 205, kClBtnFace) {
  HookEvents(true, false);
}

// The tab widget is not the page's direct parent: addTab moves the page into an inner stacked
// widget. The search therefore climbs until it meets a QTabWidget, and gives null for a page not
// yet added.
QTabWidget* TTabSheet2::Pages() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* pages = qobject_cast<QTabWidget*>(w)) return pages;
  return nullptr;
}

int32_t TTabSheet2::Index() const {
  QTabWidget* pages = Pages();
  // The answer is -1 while the page is in no tab widget; Qt's tab setters ignore that index.
  return pages ? pages->indexOf(const_cast<TTabSheet2*>(this)) : -1;
}

const TPropertyTable& TTabSheet2::Table() const {
  static const TPropertyTable table =
      MakePropertyTable((cpControl & ~(cpAlign | cpFontName | cpVisible)),
                        {TextOf<TTabSheet2>(
                             "Text", [](TTabSheet2& t) { return t.Caption; },
                             [](TTabSheet2& t, const AnsiString& v) {
                               // The caption is kept on the page as well, because it can be set
                               // before the page has a tab; AddPage then uses it as the label.
                               t.Caption = v;
                               if (QTabWidget* pages = t.Pages())
                                 pages->setTabText(t.Index(), ToQString(v.view()));
                             }),
                         // A page's visibility is that of its tab.
                         OrdinalOf<TTabSheet2>(
                             "Visible", [](TTabSheet2& t) { return t.TabShown ? 1 : 0; },
                             [](TTabSheet2& t, int32_t v) {
                               t.TabShown = v != 0;
                               if (QTabWidget* pages = t.Pages())
                                 pages->setTabVisible(t.Index(), t.TabShown);
                             }),
                         OrdinalOf<TTabSheet2>(
                             "PageIndex", [](TTabSheet2& t) { return t.Index(); },
                             [](TTabSheet2& t, int32_t v) {
                               QTabWidget* pages = t.Pages();
                               // With three pages the valid positions are 0 to 2. A page outside
                               // any page control has no position to take and raises the same
                               // error.
                               if (!pages || v < 0 || v >= pages->count())
                                 throw Exception("Invalid page index");
                               // Moving the tab is enough, since the tab widget moves the page
                               // along with it.
                               pages->tabBar()->moveTab(t.Index(), v);
                             }),
                         Field<TTabSheet2>("BorderWidth", &TTabSheet2::BorderWidth)});
  return table;
}

// ---- tab control ------------------------------------------------------------

TTabControl2::TTabControl2(QWidget* parent)
    : QFrame(parent), TScriptControl(this, 216, kClBtnFace), bar_(new QTabBar(this)) {
  setFrameShape(QFrame::StyledPanel);
  bar_->setDrawBase(false);
  resize(289, 193);
  HookEvents(true, false);
  // This control has a row of tabs but no pages, so the event is how a script learns of a new
  // choice. Writes to Tabs and TabIndex hold the guard and stay quiet.
  connect(bar_, &QTabBar::currentChanged, this, [this] {
    if (!ScriptWriting) FireChange(*this);
  });
}

void TTabControl2::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // The bar gets its geometry first, because its new height is the top margin given to the layout
  // below.
  bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
  // Aligned controls share the area below the tabs.
  TAlignLayout::Of(this, true)->SetClientMargins(0, bar_->height(), 0, 0);
}

const TPropertyTable& TTabControl2::Table() const {
  static const TPropertyTable table =
      MakePropertyTable(cpControl & ~(cpFontName | cpFontSize),
                        {TextOf<TTabControl2>(
                             "Tabs",
                             [](TTabControl2& t) {
                               std::vector<AnsiString> parts;
                               for (int i = 0; i < t.Bar()->count(); ++i)
                                 parts.emplace_back(FromQString(t.Bar()->tabText(i)));
                               // The labels travel as one string with '|' between them: "One|Two"
                               // stands for two tabs.
                               return JoinParts(parts, '|');
                             },
                             [](TTabControl2& t, const AnsiString& v) {
                               // Removing and adding tabs changes the current index several times;
                               // the guard keeps these steps from reaching the script as change
                               // events.
                               TScriptWrite writing(t.ScriptWriting);
                               while (t.Bar()->count() > 0)
                                 t.Bar()->removeTab(t.Bar()->count() - 1);
                               for (const AnsiString& part : SplitParts(v.view(), '|'))
                                 t.Bar()->addTab(ToQString(part.view()));
                               // The bar's height hint can change with its labels, and resizeEvent
                               // does not run when the control keeps its size, so the bar is
                               // placed again here.
                               t.Bar()->setGeometry(0, 0, t.width(), t.Bar()->sizeHint().height());
                             }),
                         OrdinalOf<TTabControl2>(
                             "TabIndex", [](TTabControl2& t) { return t.Bar()->currentIndex(); },
                             [](TTabControl2& t, int32_t v) {
                               TScriptWrite writing(t.ScriptWriting);
                               t.Bar()->setCurrentIndex(v);
                             })});
  return table;
}

// ---- splitter ---------------------------------------------------------------

TSplitter2::TSplitter2(QWidget* parent) : QFrame(parent), TScriptControl(this, 207, kClBtnFace) {
  resize(3, 3);
  HookEvents(true, false);
}

void TSplitter2::SetBeveled(int32_t on) {
  Beveled = on;
  setFrameStyle(on ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
  setLineWidth(1);
}

AnsiString TSplitter2::GetMember(int32_t code, std::span<const TVar> args) {
  // This one code is answered with an empty string here; all others go to the base class.
  if (code == mbNONE) return AnsiString();
  return TScriptControl::GetMember(code, args);
}

void TSplitter2::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
  // The base class would ignore the press and let it go on to the parent. Keeping it gives the
  // splitter the mouse, so the moves arrive even after the pointer has left its few pixels.
  dragging_ = true;
  // Global coordinates are used because the splitter itself moves during the drag, which would
  // shift positions measured from its own corner.
  from_ = e->globalPosition().toPoint();
}

void TSplitter2::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QFrame::mouseMoveEvent(e);
  const QPoint now = e->globalPosition().toPoint();
  // A splitter aligned left or right stands upright and follows the horizontal movement; with any
  // other alignment it follows the vertical one.
  const int delta = Align == alLeft || Align == alRight ? now.x() - from_.x() : now.y() - from_.y();
  if (delta == 0) return;
  // The start point moves along, so each call passes on the step since the last one and not the
  // whole distance: going from 100 to 104 and then to 110 reports 4 and 6.
  from_ = now;
  if (auto* layout = TAlignLayout::Of(parentWidget(), false)) layout->SplitterMoved(this, delta);
}

void TSplitter2::mouseReleaseEvent(QMouseEvent* e) {
  // The release of any button ends the drag, though only the left one starts it.
  dragging_ = false;
  QFrame::mouseReleaseEvent(e);
}

const TPropertyTable& TSplitter2::Table() const {
  static const TPropertyTable table =
      MakePropertyTable((cpPlace & ~cpEnabled) | cpName | cpAlign | cpColor,
                        {OrdinalOf<TSplitter2>(
                            "Beveled", [](TSplitter2& s) { return s.Beveled; },
                            [](TSplitter2& s, int32_t v) { s.SetBeveled(v); })});
  return table;
}

} // namespace torvan
