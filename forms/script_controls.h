// The controls of script forms, one class per script class code, each a
// thin subclass of its Qt widget with its table of published properties.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include "forms/script_control.h"

class QChart;
class QChartView;
class QBarSeries;
class QLineSeries;
class QPieSeries;
class QBarCategoryAxis;
class QValueAxis;

namespace torvan {

class TCodeEditorWidget;

class TButton2 final : public QPushButton, public TScriptControl {
 public:
  explicit TButton2(QWidget* parent);
  const TPropertyTable& Table() const override;
  int32_t WordWrap = 0; // kept; a push button draws one line
};

class TLabel2 final : public QLabel, public TScriptControl {
 public:
  explicit TLabel2(QWidget* parent);
  const TPropertyTable& Table() const override;
  void SetScriptFont(const QFont& font) override;
  void SetCaption(const AnsiString& text);
  int32_t Alignment = 0;
};

class TEdit2 : public QLineEdit, public TScriptControl {
 public:
  TEdit2(QWidget* parent, int32_t kind = 196);
  const TPropertyTable& Table() const override;
  int32_t Numeric = 0;
  int32_t Length() const { return maxLength() >= 32767 ? 0 : maxLength(); }
  void SetLength(int32_t n) { setMaxLength(n <= 0 ? 32767 : n); }
};

// A line edit with a sibling label placed by LabelPosition.
class TLEdit2 final : public TEdit2 {
 public:
  explicit TLEdit2(QWidget* parent);
  ~TLEdit2() override;
  const TPropertyTable& Table() const override;
  void SetGeometryPart(int which, int value) override;
  void PlaceLabel();
  QLabel* EditLabel() const { return label_; }
  int32_t LabelPosition = 0; // above

 protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QPointer<QLabel> label_;
};

class TCheckBox2 final : public QCheckBox, public TScriptControl {
 public:
  explicit TCheckBox2(QWidget* parent);
  const TPropertyTable& Table() const override;
  int32_t WordWrap = 0;
  int32_t Alignment = 1; // the box left of the text
};

class TRadioButton2 final : public QRadioButton, public TScriptControl {
 public:
  explicit TRadioButton2(QWidget* parent);
  const TPropertyTable& Table() const override;
  int32_t WordWrap = 0;
  int32_t Alignment = 1;
};

class TComboBox2 final : public QComboBox, public TScriptControl {
 public:
  explicit TComboBox2(QWidget* parent);
  const TPropertyTable& Table() const override;
  AnsiString Items() const;
  void SetItems(const AnsiString& text);
  void SetItemIndex(int32_t index);
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  bool ScriptWriting = false;
};

class TGroupBox2 final : public QGroupBox, public TScriptControl {
 public:
  explicit TGroupBox2(QWidget* parent);
  const TPropertyTable& Table() const override;
};

// The memo and the rich memo.
class TMemo2 : public QTextEdit, public TScriptControl {
 public:
  TMemo2(QWidget* parent, int32_t kind = 199);
  ~TMemo2() override;
  const TPropertyTable& Table() const override;
  AnsiString TextCrLf() const;
  void SetTextAny(std::string_view text);
  std::vector<AnsiString> Lines() const;
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  void SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) override;
  intptr_t OutputTarget() override {
    return reinterpret_cast<intptr_t>(static_cast<QTextEdit*>(this));
  }
  void ApplyScrollBars();
  void ApplyBorder();
  void ApplyAlignment();
  int32_t Border = 1;
  int32_t ScrollBars = 0;
  int32_t Alignment = 0;
  int32_t MaxLength = 0; // 0: no limit
  int32_t BorderWidth = 0;
};

// The memo an output target names (what OutputTarget gave out), while it
// lives; nullptr for anything else. The host writes a script's output there.
QTextEdit* LiveOutputMemo(intptr_t target);
// Appends a piece of a run's output (a line end after it when `newLine`)
// at the end of a live memo and shows it; false when `target` names none.
bool AppendToOutputMemo(intptr_t target, std::string_view text, bool newLine);

class TRTFMemo final : public TMemo2 {
 public:
  explicit TRTFMemo(QWidget* parent);
  const TPropertyTable& Table() const override;
};

class TListBox2 : public QListWidget, public TScriptControl {
 public:
  TListBox2(QWidget* parent, bool checks = false);
  const TPropertyTable& Table() const override;
  AnsiString Items() const;
  void SetItems(const AnsiString& text);
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  void SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) override;
  int32_t Border = 1;

 protected:
  int32_t ItemArg(std::span<const TVar> args) const;
  bool checks_;
};

class TCheckListBox2 final : public TListBox2 {
 public:
  explicit TCheckListBox2(QWidget* parent) : TListBox2(parent, true) {}
};

// A panel painted as the script asks: an outer bevel, a border, an inner
// bevel and a caption.
class TPanel2 final : public QFrame, public TScriptControl {
 public:
  explicit TPanel2(QWidget* parent);
  const TPropertyTable& Table() const override;
  AnsiString Caption;
  int32_t BevelInner = 0, BevelOuter = 2, BevelWidth = 1, BorderWidth = 0, Border = 0,
          Alignment = 2;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class TTabSheet2;

class TPageControl2 final : public QTabWidget, public TScriptControl {
 public:
  explicit TPageControl2(QWidget* parent);
  const TPropertyTable& Table() const override;
  void AddPage(TTabSheet2* page);
  bool ScriptWriting = false;
};

class TTabSheet2 final : public QWidget, public TScriptControl {
 public:
  explicit TTabSheet2(QWidget* parent);
  const TPropertyTable& Table() const override;
  QTabWidget* Pages() const;
  int32_t Index() const;
  AnsiString Caption;
  bool TabShown = true;
  int32_t BorderWidth = 0;
};

// A tab bar over a client area that holds the controls.
class TTabControl2 final : public QFrame, public TScriptControl {
 public:
  explicit TTabControl2(QWidget* parent);
  const TPropertyTable& Table() const override;
  QTabBar* Bar() const { return bar_; }
  bool ScriptWriting = false;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QTabBar* bar_;
};

// A bar that resizes the control aligned before it.
class TSplitter2 final : public QFrame, public TScriptControl {
 public:
  explicit TSplitter2(QWidget* parent);
  const TPropertyTable& Table() const override;
  AnsiString GetMember(int32_t code, std::span<const TVar> args) override;
  int64_t Handle() override { return 0; }
  void SetBeveled(int32_t on);
  int32_t Beveled = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool dragging_ = false;
  QPoint from_;
};

class TTrackBar2 final : public QSlider, public TScriptControl {
 public:
  explicit TTrackBar2(QWidget* parent);
  const TPropertyTable& Table() const override;
  void ApplyMarks();
  int32_t Marks = 0; // bottom or right
  int32_t SliderSize = 20;
  int32_t BorderWidth = 0;
};

class TCodeEdit2 final : public QWidget, public TScriptControl {
 public:
  explicit TCodeEdit2(QWidget* parent);
  const TPropertyTable& Table() const override;
  TCodeEditorWidget* Editor() const { return editor_; }
  QFont ScriptFont() const override;
  void SetScriptFont(const QFont& font) override;
  int32_t ReadOnly = 0;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  TCodeEditorWidget* editor_;
  // The editor keeps its size in its own cells.
  int32_t fontSize_;
};

class TChart2 final : public QFrame, public TScriptControl {
 public:
  explicit TChart2(QWidget* parent);
  const TPropertyTable& Table() const override;
  QFont ScriptFont() const override;
  void SetScriptFont(const QFont& font) override;
  void ApplyFontColor() override;
  void ApplyColor() override;
  void SetChartType(int32_t type);
  void SetChartData(const AnsiString& text);
  AnsiString Title() const;
  void SetTitle(const AnsiString& text);
  QChart* Chart() const { return chart_; }
  QBarSeries* Bars() const { return bars_; }
  QLineSeries* Line() const { return line_; }
  QPieSeries* Pie() const { return pie_; }

  int32_t ChartType = 0;
  AnsiString ChartData;
  int32_t Chart3D = 1; // kept: the charts here are flat
  int32_t Border = 0, BorderWidth = 0, BevelInner = 0, BevelOuter = 2, BevelWidth = 1;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSeries(bool bar, bool line, bool pie);
  QChartView* view_;
  QChart* chart_;
  QBarSeries* bars_;
  QLineSeries* line_;
  QPieSeries* pie_;
  QBarCategoryAxis* categories_;
  QValueAxis* values_;
  QStringList title_;
};

} // namespace torvan
