// The plain controls: buttons, labels, edits, check boxes, combo and list
// boxes, group boxes and memos.
#include "forms/script_controls.h"

#include <QMoveEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <unordered_set>

#include "ui/qt_text.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/tvar.h"

namespace torvan {

namespace {

// Text properties read as the widget shows them.
template <class C, class Get, class Set>
TPropertyEntry TextProperty(const char* name, Get get, Set set) {
  // The getter and setter work in QString; this wrapper does the conversion both ways, so the
  // classes below need not repeat it.
  return TextOf<C>(
      name, [get](C& c) { return AnsiString(FromQString(get(c))); },
      [set](C& c, const AnsiString& v) { set(c, ToQString(v.view())); });
}

// For values that are merely kept: a write stores the number and does not touch the widget.
template <class C> TPropertyEntry Field(const char* name, int32_t C::*field) {
  return OrdinalOf<C>(
      name, [field](C& c) { return c.*field; }, [field](C& c, int32_t v) { c.*field = v; });
}

// Values other than 1 and 2 fall back to left, so no range check is needed.
Qt::Alignment HorizontalAlignment(int32_t a) {
  return a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// "|"-joined items of a list widget or combo.
template <class W> AnsiString JoinItems(const W& w) {
  // Needs itemText(), which a combo box has and QListWidget does not; TListBox2 therefore joins
  // its items with a loop of its own.
  std::vector<AnsiString> parts;
  for (int i = 0; i < w.count(); ++i)
    parts.emplace_back(FromQString(w.itemText(i)));
  return JoinParts(parts, '|');
}

} // namespace

// ---- button -------------------------------------------------------------

TButton2::TButton2(QWidget* parent) : QPushButton(parent), TScriptControl(this, 195, kClBtnFace) {
  resize(75, 25);
  // No clicks from the mouse filter: the clicked signal reports them, including those made with
  // the keyboard, and both together would report a mouse click twice.
  HookEvents(false, false);
  connect(this, &QPushButton::clicked, this, [this] { FireClick(*this); });
}

// The table is built on the first call and shared by all buttons. That works because the entries
// hold no object but get it as an argument. The other Table() methods rely on the same. Color is
// left out, so scripts asking a button for it get "Property not found".
const TPropertyTable& TButton2::Table() const {
  static const TPropertyTable table = MakePropertyTable(
      cpControl & ~cpColor, {TextProperty<TButton2>(
                                 "Text", [](TButton2& b) { return b.text(); },
                                 [](TButton2& b, const QString& v) { b.setText(v); }),
                             Field<TButton2>("WordWrap", &TButton2::WordWrap)});
  return table;
}

// ---- label --------------------------------------------------------------

TLabel2::TLabel2(QWidget* parent) : QLabel(parent), TScriptControl(this, 197, kClBtnFace) {
  // Keeps Qt from guessing that a text with tags is rich text; scripts see their text shown as
  // written.
  setTextFormat(Qt::PlainText);
  // QLabel has no signal for a plain click, so the event filter reports it from the mouse release.
  HookEvents(true, false);
  adjustSize();
}

// Reached from the FontName, FontSize and FontBold writes. A new font changes the space the text
// needs, so the label is fitted again.
void TLabel2::SetScriptFont(const QFont& font) {
  setFont(font);
  adjustSize();
}

// Refits the label, so a Width a script has set holds only until the next text: set Width to 200,
// then Text, and the label is back to the size of its text.
void TLabel2::SetCaption(const AnsiString& text) {
  setText(ToQString(text.view()));
  adjustSize();
}

const TPropertyTable& TLabel2::Table() const {
  // A label sizes itself to its text, but scripts may still size it.
  static const TPropertyTable table = MakePropertyTable(
      cpControl, {TextOf<TLabel2>(
                      "Text", [](TLabel2& l) { return AnsiString(FromQString(l.text())); },
                      [](TLabel2& l, const AnsiString& v) { l.SetCaption(v); }),
                  OrdinalOf<TLabel2>(
                      "Alignment", [](TLabel2& l) { return l.Alignment; },
                      [](TLabel2& l, int32_t v) {
                        l.Alignment = v;
                        // setAlignment replaces both directions at once; without AlignTop the text
                        // would lose its place at the top. The horizontal part shows only when the
                        // label is larger than its text.
                        l.setAlignment(HorizontalAlignment(v) | Qt::AlignTop);
                      })});
  return table;
}

// ---- edit ---------------------------------------------------------------

TEdit2::TEdit2(QWidget* parent, int32_t kind)
    : QLineEdit(parent), TScriptControl(this, kind, kClWindow) {
  resize(121, 21);
  HookEvents(true, true);
  // Only kind 196 reports changes; the labelled edit passes 198 and stays silent. textChanged also
  // fires when a script writes a different text, so such a write reports a change too.
  if (kind == 196) connect(this, &QLineEdit::textChanged, this, [this] { FireChange(*this); });
}

namespace {

// A function and not a table, so that the labelled edit can take these entries and append its own.
// They cast to TEdit2, which also fits the derived class.
TPropertyTable EditEntries() {
  return {TextProperty<TEdit2>(
              "Text", [](TEdit2& e) { return e.text(); },
              [](TEdit2& e, const QString& v) { e.setText(v); }),
          Field<TEdit2>("Numeric", &TEdit2::Numeric),
          OrdinalOf<TEdit2>(
              "ReadOnly", [](TEdit2& e) { return e.isReadOnly() ? 1 : 0; },
              [](TEdit2& e, int32_t v) { e.setReadOnly(v != 0); }),
          OrdinalOf<TEdit2>(
              "Length", [](TEdit2& e) { return e.Length(); },
              [](TEdit2& e, int32_t v) { e.SetLength(v); })};
}

} // namespace

const TPropertyTable& TEdit2::Table() const {
  static const TPropertyTable table = MakePropertyTable(cpControl, EditEntries());
  return table;
}

// ---- labelled edit --------------------------------------------------------

TLEdit2::TLEdit2(QWidget* parent) : TEdit2(parent, 198), label_(new QLabel(parent)) {
  label_->setTextFormat(Qt::PlainText);
  label_->setText(QStringLiteral("Label"));
  label_->adjustSize();
  PlaceLabel();
}

TLEdit2::~TLEdit2() {
  // The parent would otherwise keep the label after the edit is gone. Deleting null does nothing.
  delete label_.data();
}

// Puts the label 3 pixels from the edit. For an edit at (100,50) of 121 by 21 and a label of 30 by
// 13, position 0 gives (100,34) above, 1 gives (100,74) below, 2 gives (67,54) to the left and 3
// gives (224,54) to the right.
void TLEdit2::PlaceLabel() {
  if (!label_) return;
  // The label's size enters the positions above and to the left, so it must be brought up to date
  // first.
  label_->adjustSize();
  constexpr int kSpacing = 3;
  const QSize s = label_->size();
  QPoint at;
  switch (LabelPosition) {
  case 1: at = QPoint(x(), y() + height() + kSpacing); break;
  case 2: at = QPoint(x() - s.width() - kSpacing, y() + (height() - s.height()) / 2); break;
  case 3: at = QPoint(x() + width() + kSpacing, y() + (height() - s.height()) / 2); break;
  default: at = QPoint(x(), y() - s.height() - kSpacing); break;
  }
  label_->move(at);
}

// Qt holds back move and resize events while a widget is hidden, so the label is placed here at
// once and not only when the edit is shown.
void TLEdit2::SetGeometryPart(int which, int value) {
  TEdit2::SetGeometryPart(which, value);
  PlaceLabel();
}

// Catches moves that do not come through SetGeometryPart, such as a direct move() on the widget.
void TLEdit2::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  PlaceLabel();
}

void TLEdit2::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceLabel();
}

void TLEdit2::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  // A child added to a parent that is already on screen stays hidden until it is shown itself, so
  // the label follows the edit here.
  if (label_) label_->show();
}

void TLEdit2::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  // The edit also gets this event when only its parent disappears. The label vanishes with that
  // same parent then, so it is hidden only when the edit itself was.
  if (label_ && isHidden()) label_->hide();
}

const TPropertyTable& TLEdit2::Table() const {
  TPropertyTable own = EditEntries();
  own.push_back(TextOf<TLEdit2>(
      "LabelText", [](TLEdit2& e) { return AnsiString(FromQString(e.EditLabel()->text())); },
      [](TLEdit2& e, const AnsiString& v) {
        e.EditLabel()->setText(ToQString(v.view()));
        // The new text changes the label's width; to the left of the edit its x must change too,
        // to keep the gap at 3.
        e.PlaceLabel();
      }));
  own.push_back(OrdinalOf<TLEdit2>(
      "LabelPosition", [](TLEdit2& e) { return e.LabelPosition; },
      [](TLEdit2& e, int32_t v) {
        // Refused before it is stored, so the former position stays in force.
        if (v < 0 || v > 3) throw Exception("Invalid property value");
        e.LabelPosition = v;
        e.PlaceLabel();
      }));
  // No Align for this control: the property is absent from its table, and asking for it fails as
  // for an unknown name.
  static const TPropertyTable table = MakePropertyTable(cpControl & ~cpAlign, std::move(own));
  return table;
}

// ---- check box and radio button ---------------------------------------------

namespace {

// `Alignment` is kept beside the layout direction so that a read returns the value written: 5 acts
// like 1 but still reads as 5.
template <class B> void SetBoxAlignment(B& b, int32_t v) {
  b.Alignment = v;
  // Left justified puts the text before the box.
  b.setLayoutDirection(v == 0 ? Qt::RightToLeft : Qt::LeftToRight);
}

// A template because the check box and the radio button each carry their own Alignment and
// WordWrap fields.
template <class B> TPropertyTable BoxEntries() {
  return {TextProperty<B>(
              "Text", [](B& b) { return b.text(); }, [](B& b, const QString& v) { b.setText(v); }),
          OrdinalOf<B>(
              "Checked", [](B& b) { return b.isChecked() ? 1 : 0; },
              [](B& b, int32_t v) { b.setChecked(v != 0); }),
          Field<B>("WordWrap", &B::WordWrap),
          OrdinalOf<B>(
              "Alignment", [](B& b) { return b.Alignment; },
              [](B& b, int32_t v) { SetBoxAlignment(b, v); })};
}

} // namespace

TCheckBox2::TCheckBox2(QWidget* parent) : QCheckBox(parent), TScriptControl(this, 201, kClBtnFace) {
  resize(97, 17);
  // Clicks come from the toggled signal below, so the filter reports only mouse moves. Writing the
  // state a box already has toggles nothing and reports no click.
  HookEvents(false, false);
  // A script's write changes the state too, and is a click as well.
  connect(this, &QCheckBox::toggled, this, [this] { FireClick(*this); });
}

const TPropertyTable& TCheckBox2::Table() const {
  static const TPropertyTable table = MakePropertyTable(cpControl, BoxEntries<TCheckBox2>());
  return table;
}

TRadioButton2::TRadioButton2(QWidget* parent)
    : QRadioButton(parent), TScriptControl(this, 204, kClBtnFace) {
  resize(113, 17);
  // Radio buttons with the same parent exclude each other.
  setAutoExclusive(true);
  HookEvents(false, false);
  // toggled fires for a button that goes off as well as for one that goes on, so choosing another
  // button in the group reports a click from both.
  connect(this, &QRadioButton::toggled, this, [this] { FireClick(*this); });
}

const TPropertyTable& TRadioButton2::Table() const {
  static const TPropertyTable table = MakePropertyTable(cpControl, BoxEntries<TRadioButton2>());
  return table;
}

// ---- combo box --------------------------------------------------------------

TComboBox2::TComboBox2(QWidget* parent) : QComboBox(parent), TScriptControl(this, 200, kClWindow) {
  setEditable(false);
  resize(145, 21);
  HookEvents(true, false);
  // The signal also fires when code changes the index. ScriptWriting is set around the script's
  // writes, so only a choice by the user is reported.
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (!ScriptWriting) FireChange(*this);
  });
}

AnsiString TComboBox2::Items() const {
  return JoinItems(*this);
}

void TComboBox2::SetItems(const AnsiString& text) {
  // Set before clear(), which already changes the index if an item was selected. The guard
  // restores the former value on leaving, also when an exception is thrown.
  TScriptWrite writing(ScriptWriting);
  clear();
  for (const AnsiString& part : SplitParts(text.view(), '|'))
    addItem(ToQString(part.view()));
  // Qt selects the first item added to an empty combo box by itself; this takes the selection
  // back, so a new list starts with nothing chosen.
  setCurrentIndex(-1);
}

// Scripts count items from 1 and use 0 for no selection, Qt counts from 0 and uses -1: index 2
// becomes row 1 and index 0 becomes -1.
void TComboBox2::SetItemIndex(int32_t index) {
  CheckIndex(index, 0, count(), "");
  TScriptWrite writing(ScriptWriting);
  setCurrentIndex(index - 1);
}

AnsiString TComboBox2::GetMember(int32_t code, std::span<const TVar> args) {
  if (code == mbCOUNT) return AnsiString(std::to_string(count()));
  // The base raises the "not supported by this control" error for codes not handled here.
  return TScriptControl::GetMember(code, args);
}

const TPropertyTable& TComboBox2::Table() const {
  static const TPropertyTable table = MakePropertyTable(
      cpControl,
      {TextOf<TComboBox2>(
           "Text", [](TComboBox2& c) { return AnsiString(FromQString(c.currentText())); },
           [](TComboBox2& c, const AnsiString& v) {
             // A drop-down list shows only its items: a text that is none
             // selects nothing.
             TScriptWrite writing(c.ScriptWriting);
             // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1)
             // clears the selection.
             c.setCurrentIndex(c.findText(ToQString(v.view()), Qt::MatchExactly));
           }),
       TextOf<TComboBox2>(
           "ListItems", [](TComboBox2& c) { return c.Items(); },
           [](TComboBox2& c, const AnsiString& v) { c.SetItems(v); }),
       OrdinalOf<TComboBox2>(
           "ItemIndex", [](TComboBox2& c) { return c.currentIndex() + 1; },
           [](TComboBox2& c, int32_t v) { c.SetItemIndex(v); }),
       OrdinalOf<TComboBox2>(
           "DropCount", [](TComboBox2& c) { return c.maxVisibleItems(); },
           [](TComboBox2& c, int32_t v) { c.setMaxVisibleItems(std::max(1, v)); })});
  return table;
}

// ---- group box --------------------------------------------------------------

TGroupBox2::TGroupBox2(QWidget* parent) : QGroupBox(parent), TScriptControl(this, 202, kClBtnFace) {
  resize(185, 105);
  // The controls inside the box report their own clicks. An event they leave unused reaches the
  // box too, where the filter recognises it as already reported.
  HookEvents(true, false);
}

const TPropertyTable& TGroupBox2::Table() const {
  static const TPropertyTable table =
      MakePropertyTable(cpControl, {TextProperty<TGroupBox2>(
                                       "Text", [](TGroupBox2& g) { return g.title(); },
                                       [](TGroupBox2& g, const QString& v) { g.setTitle(v); })});
  return table;
}

// ---- memos ------------------------------------------------------------------

namespace {

// Addresses of the memos that exist now, entered by the constructor and removed by the destructor.
// Held inside a function so that the set is built on first use.
std::unordered_set<QTextEdit*>& LiveMemos() {
  static std::unordered_set<QTextEdit*> memos;
  return memos;
}

} // namespace

TMemo2::TMemo2(QWidget* parent, int32_t kind)
    : QTextEdit(parent), TScriptControl(this, kind, kClWindow) {
  // Governs what the user can paste: only kind 212 accepts formatted text. Texts written by
  // scripts go in as plain text for both kinds.
  setAcceptRichText(kind == 212);
  setLineWrapMode(QTextEdit::WidgetWidth);
  resize(185, 89);
  ApplyScrollBars();
  // A text edit receives its mouse events through its viewport, which is among the parts that get
  // the filter.
  HookEvents(true, true);
  // No guard for script writes as in the combo box: a script that sets the text gets a change
  // report as well.
  connect(this, &QTextEdit::textChanged, this, [this] { FireChange(*this); });
  LiveMemos().insert(this);
}

TMemo2::~TMemo2() {
  LiveMemos().erase(this);
}

// The target is a memo's address as an integer, and the memo may have been destroyed since. It is
// only compared with the live ones, not followed, and an unknown address gives null. It must be
// made from a QTextEdit pointer, the type the set holds. The 0 that TScriptControl returns as
// OutputTarget is never in the set.
QTextEdit* LiveOutputMemo(intptr_t target) {
  auto* memo = reinterpret_cast<QTextEdit*>(target);
  return LiveMemos().count(memo) ? memo : nullptr;
}

// Returns false when the memo no longer exists, so the caller can tell that the text went nowhere.
bool AppendToOutputMemo(intptr_t target, std::string_view text, bool newLine) {
  QTextEdit* memo = LiveOutputMemo(target);
  if (!memo) return false;
  QString piece = ToQString(text);
  // The break follows the text, so the next piece starts on a new line.
  if (newLine) piece += QLatin1Char('\n');
  // A cursor of its own: the text goes to the end of the document wherever the user's cursor
  // stands.
  QTextCursor end(memo->document());
  end.movePosition(QTextCursor::End);
  end.insertText(piece);
  memo->ensureCursorVisible();
  return true;
}

AnsiString TMemo2::TextCrLf() const {
  return AnsiString(FromQStringLines(toPlainText()));
}

void TMemo2::SetTextAny(std::string_view text) {
  setPlainText(ToQStringLines(text));
  // setPlainText builds new paragraphs without the former alignment, so it is set again after the
  // text and not before.
  ApplyAlignment();
}

void TMemo2::ApplyAlignment() {
  // Works on a separate cursor that selects the whole document, so the user's own selection stays.
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setAlignment(HorizontalAlignment(Alignment));
  // Merging changes the alignment alone and keeps other paragraph settings. Qt counts a format
  // change as a change of the document, so textChanged fires here too.
  all.mergeBlockFormat(format);
}

// The one source for line numbers and line count, so that reads, writes and LINESCOUNT agree on
// which lines exist.
std::vector<AnsiString> TMemo2::Lines() const {
  // A final line break opens no line of its own.
  std::vector<AnsiString> lines = SplitParts(FromQString(toPlainText()), '\n');
  // Only one empty entry is dropped: "a\nb\n" gives two lines, and "a\n\n" also gives two, the
  // second of them empty.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Bit 1 is the horizontal bar and bit 2 the vertical one, so 3 shows both. A bar not asked for
// stays off even when the text does not fit.
void TMemo2::ApplyScrollBars() {
  setHorizontalScrollBarPolicy(ScrollBars & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(ScrollBars & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Border decides on the frame, BorderWidth on the blank margin between frame and text, the same on
// all four sides.
void TMemo2::ApplyBorder() {
  setFrameShape(Border ? QFrame::StyledPanel : QFrame::NoFrame);
  setViewportMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
}

AnsiString TMemo2::GetMember(int32_t code, std::span<const TVar> args) {
  switch (code) {
  case mbLINE: {
    const std::vector<AnsiString> lines = Lines();
    const int32_t i = ArgInt(args, 0);
    // Outside the lines the memo's own list fails; the form object reports it.
    if (i < 1 || static_cast<size_t>(i) > lines.size())
      throw Exception("List index out of bounds (" + std::to_string(i - 1) + ")");
    return lines[static_cast<size_t>(i - 1)];
  }
  case mbLINESCOUNT: return AnsiString(std::to_string(Lines().size()));
  default: return TScriptControl::GetMember(code, args);
  }
}

// Only an existing line can be replaced; writing to the line after the last one raises the error
// and does not append.
void TMemo2::SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) {
  if (code != mbLINE) {
    TScriptControl::SetMember(code, args, value);
    return;
  }
  const int32_t i = ArgInt(args, 0);
  const int32_t count = static_cast<int32_t>(Lines().size());
  if (i < 1 || i > count)
    throw Exception("List index out of bounds (" + std::to_string(i - 1) + ")");
  QTextBlock block = document()->findBlockByNumber(i - 1);
  QTextCursor cursor(block);
  // Selects the text of the block without the break that ends it. insertText then replaces just
  // that selection, and the following line stays a line of its own.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(ToQString(value.view()));
}

namespace {

// Shared by the plain memo and the RTF memo, which adds one more entry.
TPropertyTable MemoEntries() {
  return {TextOf<TMemo2>(
              "Text", [](TMemo2& m) { return m.TextCrLf(); },
              [](TMemo2& m, const AnsiString& v) { m.SetTextAny(v.view()); }),
          OrdinalOf<TMemo2>(
              "Border", [](TMemo2& m) { return m.Border; },
              [](TMemo2& m, int32_t v) {
                m.Border = v;
                m.ApplyBorder();
              }),
          OrdinalOf<TMemo2>(
              "ReadOnly", [](TMemo2& m) { return m.isReadOnly() ? 1 : 0; },
              [](TMemo2& m, int32_t v) { m.setReadOnly(v != 0); }),
          OrdinalOf<TMemo2>(
              "WordWrap", [](TMemo2& m) { return m.lineWrapMode() == QTextEdit::NoWrap ? 0 : 1; },
              [](TMemo2& m, int32_t v) {
                m.setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
              }),
          OrdinalOf<TMemo2>(
              "ScrollBars", [](TMemo2& m) { return m.ScrollBars; },
              [](TMemo2& m, int32_t v) {
                // Only the two known bits are kept: 7 becomes 3, and 4 becomes 0.
                m.ScrollBars = v & 3;
                m.ApplyScrollBars();
              }),
          OrdinalOf<TMemo2>(
              "Alignment", [](TMemo2& m) { return m.Alignment; },
              [](TMemo2& m, int32_t v) {
                m.Alignment = v;
                m.ApplyAlignment();
              }),
          OrdinalOf<TMemo2>(
              "Length", [](TMemo2& m) { return m.MaxLength; },
              [](TMemo2& m, int32_t v) { m.MaxLength = std::max(0, v); })};
}

} // namespace

const TPropertyTable& TMemo2::Table() const {
  static const TPropertyTable table = MakePropertyTable(cpControl, MemoEntries());
  return table;
}

// The kind 212 is what makes the TMemo2 constructor accept rich text.
TRTFMemo::TRTFMemo(QWidget* parent) : TMemo2(parent, 212) {}

const TPropertyTable& TRTFMemo::Table() const {
  TPropertyTable own = MemoEntries();
  // Cast to TMemo2 and not TRTFMemo, because the field and ApplyBorder belong to the base; only
  // this class publishes it.
  own.push_back(OrdinalOf<TMemo2>(
      "BorderWidth", [](TMemo2& m) { return m.BorderWidth; },
      [](TMemo2& m, int32_t v) {
        // Negative widths become 0, so the viewport margins cannot turn negative.
        m.BorderWidth = std::max(0, v);
        m.ApplyBorder();
      }));
  static const TPropertyTable table = MakePropertyTable(cpControl, std::move(own));
  return table;
}

// ---- list boxes -------------------------------------------------------------

TListBox2::TListBox2(QWidget* parent, bool checks)
    : QListWidget(parent), TScriptControl(this, 214, kClWindow), checks_(checks) {
  resize(121, 97);
  HookEvents(true, false);
}

AnsiString TListBox2::Items() const {
  std::vector<AnsiString> parts;
  for (int i = 0; i < count(); ++i)
    parts.emplace_back(FromQString(item(i)->text()));
  return JoinParts(parts, '|');
}

// Replaces the whole list: clear() deletes the old items, and with them their selection and check
// marks.
void TListBox2::SetItems(const AnsiString& text) {
  clear();
  for (const AnsiString& part : SplitParts(text.view(), '|')) {
    // Passing the list as parent both appends the item and gives the list ownership of it, so
    // nothing here deletes it.
    auto* it = new QListWidgetItem(ToQString(part.view()), this);
    if (checks_) {
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // Qt draws the box only for an item that has a check state, so the flag alone would not be
      // enough.
      it->setCheckState(Qt::Unchecked);
    }
  }
}

// Turns a script's item number, checked against 1 to count(), into a row from 0: item 3 is row 2.
// An empty list has no valid number. The callers use item() on the result without a null test, so
// the check must come first.
int32_t TListBox2::ItemArg(std::span<const TVar> args) const {
  return CheckIndex(ArgInt(args, 0), 1, count(), "") - 1;
}

AnsiString TListBox2::GetMember(int32_t code, std::span<const TVar> args) {
  switch (code) {
  case mbCOUNT: return AnsiString(std::to_string(count()));
  case mbSELECTED: return AnsiString(item(ItemArg(args))->isSelected() ? "1" : "0");
  case mbCHECKED:
    // Without check boxes the code leaves the switch and ends in the base's "not supported" error,
    // just like an unknown code.
    if (!checks_) break;
    return AnsiString(item(ItemArg(args))->checkState() == Qt::Checked ? "1" : "0");
  default: break;
  }
  return TScriptControl::GetMember(code, args);
}

void TListBox2::SetMember(int32_t code, std::span<const TVar> args, const AnsiString& value) {
  // The value arrives as text; any number other than 0 switches the item on. It is converted
  // before the code is looked at.
  const bool on = TextToInt(value.view()) != 0;
  if (code == mbSELECTED) {
    item(ItemArg(args))->setSelected(on);
    return;
  }
  if (code == mbCHECKED && checks_) {
    item(ItemArg(args))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return;
  }
  // Also reached by CHECKED on a list without boxes, which the base refuses.
  TScriptControl::SetMember(code, args, value);
}

const TPropertyTable& TListBox2::Table() const {
  static const TPropertyTable table = MakePropertyTable(
      cpControl, {TextOf<TListBox2>(
                      "ListItems", [](TListBox2& l) { return l.Items(); },
                      [](TListBox2& l, const AnsiString& v) { l.SetItems(v); }),
                  OrdinalOf<TListBox2>(
                      "Border", [](TListBox2& l) { return l.Border; },
                      [](TListBox2& l, int32_t v) {
                        l.Border = v;
                        l.setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
                      }),
                  OrdinalOf<TListBox2>(
                      "ItemIndex", [](TListBox2& l) { return l.currentRow() + 1; },
                      [](TListBox2& l, int32_t v) {
                        // The check-list box checks the index; the list box takes it as it is.
                        if (l.Kind() == 214 && dynamic_cast<TCheckListBox2*>(&l))
                          CheckIndex(v, 0, l.count(), "");
                        // Here too items count from 1: with three items, 3 selects row 2, while 0
                        // or 4 leaves no current row.
                        if (v >= 1 && v <= l.count())
                          l.setCurrentRow(v - 1);
                        else
                          l.setCurrentRow(-1);
                      })});
  return table;
}

} // namespace torvan
