// The track bar, the code edit and the chart.
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPrinter>
#include <QVBoxLayout>
#include <QValueAxis>

#include "ui/code_editor.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "platform/floattext.h"
#include "workspace/user_messages.h"

namespace torvan {

// ---- track bar --------------------------------------------------------------

TTrackBar2::TTrackBar2(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), TScriptControl(this, 210, kClBtnFace) {
  setRange(0, 10);
  setSingleStep(1);
  setPageStep(1);
  setTickInterval(1);
  ApplyMarks();
  resize(150, 45);
  HookEvents(true, false);
  // Connected last, after the range is set. valueChanged comes for a user's drag, for a script's
  // Position, and for a Max or Min that pushes the value back into range, so each of these reaches
  // FireChange.
  connect(this, &QSlider::valueChanged, this, [this] { FireChange(*this); });
}

// Turns Marks into a tick position: 1 puts the ticks above, or left when vertical; 2 puts them on
// both sides; any other value puts them below, or right when vertical. The result depends on the
// orientation, so it must run again when either one changes.
void TTrackBar2::ApplyMarks() {
  const bool vertical = orientation() == Qt::Vertical;
  switch (Marks) {
  case 1: setTickPosition(vertical ? QSlider::TicksLeft : QSlider::TicksAbove); break;
  case 2: setTickPosition(QSlider::TicksBothSides); break;
  default: setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow); break;
  }
}

const TPropertyTable& TTrackBar2::Table() const {
  using T = TTrackBar2;
  // Built on the first call and shared by all track bars, so the lambdas capture nothing and get
  // the control as an argument. QSlider keeps the range ordered and the value inside it, so the
  // order of assignments matters: with the initial range of 0 to 10, Position = 50 gives 10, and a
  // later Max = 100 does not bring the 50 back. Max = -5 also pulls Min down to -5.
  static const TPropertyTable table = MakePropertyTable(
      cpPlace | cpName | cpAlign,
      {OrdinalOf<T>(
           "Max", [](T& t) { return t.maximum(); }, [](T& t, int32_t v) { t.setMaximum(v); }),
       OrdinalOf<T>(
           "Min", [](T& t) { return t.minimum(); }, [](T& t, int32_t v) { t.setMinimum(v); }),
       OrdinalOf<T>(
           "Orientation", [](T& t) { return t.orientation() == Qt::Vertical ? 1 : 0; },
           [](T& t, int32_t v) {
             // The orientation must change first, because ApplyMarks reads it to choose between
             // above/below and left/right.
             t.setOrientation(v ? Qt::Vertical : Qt::Horizontal);
             t.ApplyMarks();
           }),
       OrdinalOf<T>(
           "Frequency", [](T& t) { return t.tickInterval(); },
           [](T& t, int32_t v) { t.setTickInterval(v); }),
       OrdinalOf<T>(
           "Position", [](T& t) { return t.value(); }, [](T& t, int32_t v) { t.setValue(v); }),
       OrdinalOf<T>(
           "Marks", [](T& t) { return t.Marks; },
           [](T& t, int32_t v) {
             // The number is stored as given, so a Marks of 7 reads back as 7 while the ticks are
             // drawn as in the default case.
             t.Marks = v;
             t.ApplyMarks();
           }),
       OrdinalOf<T>(
           "SliderSize", [](T& t) { return t.SliderSize; },
           [](T& t, int32_t v) { t.SliderSize = v; }),
       OrdinalOf<T>(
           "BorderWidth", [](T& t) { return t.BorderWidth; },
           [](T& t, int32_t v) { t.BorderWidth = v; })});
  return table;
}

// ---- code edit --------------------------------------------------------------

TCodeEdit2::TCodeEdit2(QWidget* parent)
    : QWidget(parent), TScriptControl(this, 209, kClWindow), editor_(MakeCodeEditor(this)) {
  // Starts from the editor's own size, so ScriptFont reports what is shown until a script sets
  // another.
  fontSize_ = editor_->font().pointSize();
  resize(200, 150);
  HookEvents(true, false);
}

// The editor is a plain child without a layout, so it fills the control only because its geometry
// is set on each resize.
void TCodeEdit2::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  editor_->setGeometry(rect());
}

// The editor's font with the size last set through SetScriptFont, or the initial one.
QFont TCodeEdit2::ScriptFont() const {
  QFont f = editor_->font();
  f.setPointSize(fontSize_);
  return f;
}

// Only the point size is taken; family and style are dropped. A font sized in pixels has a
// pointSize of -1 and is ignored, which keeps fontSize_ usable.
void TCodeEdit2::SetScriptFont(const QFont& font) {
  if (font.pointSize() <= 0) return;
  fontSize_ = font.pointSize();
  editor_->SetFontSize(fontSize_);
}

const TPropertyTable& TCodeEdit2::Table() const {
  using C = TCodeEdit2;
  // Text is read from the editor and not from a copy, so it includes what the user has typed.
  static const TPropertyTable table =
      MakePropertyTable(cpPlace | cpName | cpAlign | cpFontSize,
                        {TextOf<C>(
                             "Text", [](C& c) { return AnsiString(c.Editor()->Text()); },
                             [](C& c, const AnsiString& v) { c.Editor()->SetText(v.view()); }),
                         OrdinalOf<C>(
                             "ReadOnly", [](C& c) { return c.ReadOnly; },
                             [](C& c, int32_t v) {
                               // Any nonzero value counts as true, so 5 reads back as 1. The field
                               // and the editor must be set together, since the getter reads only
                               // the field.
                               c.ReadOnly = v != 0;
                               c.Editor()->SetReadOnly(v != 0);
                             })});
  return table;
}

// ---- chart ------------------------------------------------------------------

TChart2::TChart2(QWidget* parent) : QFrame(parent), TScriptControl(this, 211, kClBtnFace) {
  chart_ = new QChart();
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  bars_ = new QBarSeries();
  line_ = new QLineSeries();
  pie_ = new QPieSeries();
  // All three series stay in the chart for its whole life, and the chart owns them once added.
  // Changing the type only changes which one is visible.
  chart_->addSeries(bars_);
  chart_->addSeries(line_);
  chart_->addSeries(pie_);
  categories_ = new QBarCategoryAxis();
  values_ = new QValueAxis();
  chart_->addAxis(categories_, Qt::AlignBottom);
  chart_->addAxis(values_, Qt::AlignLeft);
  // attachAxis works only when both the series and the axis are already in the chart, hence this
  // place after addSeries and addAxis. The bars and the line share one pair of axes; the pie uses
  // none.
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)}) {
    s->attachAxis(categories_);
    s->attachAxis(values_);
  }
  chart_->legend()->setVisible(true);
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)})
    for (QLegendMarker* marker : chart_->legend()->markers(s))
      marker->setVisible(false);
  ShowSeries(true, false, false);
  resize(400, 250);
  // Mouse events arrive at the view's viewport and not at this frame or the view itself, so the
  // filter goes there.
  view_->viewport()->installEventFilter(this);
  HookEvents(true, false);
}

void TChart2::ShowSeries(bool bar, bool line, bool pie) {
  bars_->setVisible(bar);
  line_->setVisible(line);
  pie_->setVisible(pie);
  // Axes belong to the bar and the line; a pie alone has none.
  categories_->setVisible(bar || line);
  values_->setVisible(bar || line);
}

void TChart2::SetChartType(int32_t type) {
  // Anything but a line or a pie is the bar chart alone.
  if (type < 0 || type > 2) type = 0;
  // The corrected type is what gets stored: a script that sets 7 reads back 0. SetChartData fills
  // all three series, so no data has to be loaded again here.
  ChartType = type;
  ShowSeries(type == 0, type == 1, type == 2);
}

void TChart2::SetChartData(const AnsiString& text) {
  // Every value is read before anything changes, so a bad one leaves the
  // chart as it was.
  const std::vector<TChartPoint> points = ParseChartData(text.view());
  // The text is kept as the script gave it, so ChartData reads back unchanged and is not rebuilt
  // from the points.
  ChartData = text;
  // Clearing the bar series also deletes its old bar set, so a new one is made below and handed
  // over to the series by append.
  bars_->clear();
  line_->clear();
  pie_->clear();
  auto* set = new QBarSet(QString());
  QStringList labels;
  // Both limits start at 0, so the value axis always includes the zero line: values 5 and 8 give 0
  // to 8, and -3 and 4 give -3 to 4.
  double low = 0, high = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double v = static_cast<double>(points[i].Value);
    *set << v;
    // The line's x is the point's index, because a category axis counts its categories from 0.
    line_->append(static_cast<double>(i), v);
    const QString label = ToQString(points[i].Label.view());
    pie_->append(label, v);
    labels << label;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bars_->append(set);
  categories_->clear();
  categories_->append(labels);
  // With no points, or only zeros, low and high are both 0; the range then becomes 0 to 1 so that
  // it is never empty.
  values_->setRange(low, high > low ? high : low + 1);
  // The legend names the points, as the pie's slices do; the bar set and
  // the line have no name of their own to show.
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)})
    for (QLegendMarker* marker : chart_->legend()->markers(s))
      marker->setVisible(false);
}

AnsiString TChart2::Title() const {
  std::vector<AnsiString> parts;
  for (const QString& line : title_)
    parts.emplace_back(FromQString(line));
  return JoinParts(parts, '|');
}

// The parts are kept in title_ so that Title can join them with '|' again; the chart itself gets
// them joined by newlines.
void TChart2::SetTitle(const AnsiString& text) {
  title_.clear();
  for (const AnsiString& part : SplitParts(text.view(), '|'))
    title_ << ToQString(part.view());
  chart_->setTitle(title_.join(QLatin1Char('\n')));
}

// The script font of a chart is its title font, both here and in SetScriptFont; axis and legend
// fonts are not touched.
QFont TChart2::ScriptFont() const {
  return chart_->titleFont();
}

void TChart2::SetScriptFont(const QFont& font) {
  chart_->setTitleFont(font);
}

// The base call goes first, so the brush is taken from the palette as that call leaves it. The
// chart does not follow the widget's palette by itself.
void TChart2::ApplyFontColor() {
  TScriptState::ApplyFontColor();
  chart_->setTitleBrush(palette().brush(QPalette::WindowText));
}

void TChart2::ApplyColor() {
  TScriptState::ApplyColor();
  const int32_t c = ColorValue();
  // The chart paints its own background, so the colour has to be handed to it. The default and
  // "none" colours use the application's base brush, others this widget's window brush.
  chart_->setBackgroundBrush(c == kColorDefault || c == kColorNone
                                 ? QApplication::palette().brush(QPalette::Base)
                                 : palette().brush(QPalette::Window));
}

// Passes a double click in the chart area on to this control's handler. Returning true stops the
// view from handling it as well; every other event takes the normal way.
bool TChart2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TChart2::mouseDoubleClickEvent(QMouseEvent*) {
  Guarded([this] {
    if (!ConfirmYesNo("Print Chart?")) return;
    QPrinter printer;
    // Declared after the printer, so it is destroyed first and ends the print job while the
    // printer still exists. When begin fails, nothing is printed.
    QPainter painter;
    if (!painter.begin(&printer)) return;
    view_->render(&painter);
  });
}

const TPropertyTable& TChart2::Table() const {
  using C = TChart2;
  // Makes a property that only reads and writes an int32_t member, with no redraw. The member
  // pointer is captured by value because the table outlives this call.
  auto field = [](const char* name, int32_t C::*f) {
    return OrdinalOf<C>(
        name, [f](C& c) { return c.*f; }, [f](C& c, int32_t v) { c.*f = v; });
  };
  // Legend has no field of its own: the chart's legend holds the state. Text is the chart's title,
  // with its lines separated by '|'.
  static const TPropertyTable table = MakePropertyTable(
      cpControl, {OrdinalOf<C>(
                      "ChartType", [](C& c) { return c.ChartType; },
                      [](C& c, int32_t v) { c.SetChartType(v); }),
                  TextOf<C>(
                      "ChartData", [](C& c) { return c.ChartData; },
                      [](C& c, const AnsiString& v) { c.SetChartData(v); }),
                  field("Chart3D", &C::Chart3D),
                  OrdinalOf<C>(
                      "Legend", [](C& c) { return c.Chart()->legend()->isVisible() ? 1 : 0; },
                      [](C& c, int32_t v) { c.Chart()->legend()->setVisible(v != 0); }),
                  TextOf<C>(
                      "Text", [](C& c) { return c.Title(); },
                      [](C& c, const AnsiString& v) { c.SetTitle(v); }),
                  field("Border", &C::Border), field("BorderWidth", &C::BorderWidth),
                  field("BevelInner", &C::BevelInner), field("BevelOuter", &C::BevelOuter),
                  field("BevelWidth", &C::BevelWidth)});
  return table;
}

} // namespace torvan
