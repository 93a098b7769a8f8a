/*
 * Builds the calculation options and general options dialogs, the colour grid and column styles
 * page they share, and the list of fixed-pitch fonts. Each dialog owns a model: the widgets are
 * filled from it, and Accept copies them back and closes the dialog only when the model takes the
 * values. The styles page works directly on the model's Columns editor, so its shown fields must
 * be stored before the model is asked to accept. The calculation options are filled in their
 * constructor, the general options by LoadFields, which Execute calls before each modal run.
 */
#include "app/options_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/colors.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "platform/codepage.h"
#include "workspace/calc_sheet.h"
#include "workspace/workspace.h"
#include "ui/help_contexts.h"

namespace torvan {

// ---- the colour grid -------------------------------------------------------------

TColourGrid::TColourGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("GColor"));
  setMinimumSize(100, 76);
  setFocusPolicy(Qt::StrongFocus);
}

// Does not emit Picked, which comes from a mouse press alone; the styles page can thus show a
// column's colour without the editor taking it for a new choice. A value outside 1 to 16 clears
// the selection, so paintEvent can hand selected_ to CellRect without a check.
void TColourGrid::SetSelected(int32_t entry) {
  selected_ = entry >= 1 && entry <= 16 ? entry : 0;
  update();
}

// Entries run row by row: entry 6 gives i = 5, so column 1 and row 1, and in a 132 x 100 grid its
// cell starts at (33, 25). The divisions drop the remainder, which leaves up to three pixels at
// the right and bottom edges outside every cell.
QRect TColourGrid::CellRect(int32_t entry) const {
  const int w = width() / 4, h = height() / 4;
  const int i = entry - 1;
  return QRect((i % 4) * w, (i / 4) * h, w, h);
}

void TColourGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int32_t n = 1; n <= 16; ++n) {
    const QRect r = CellRect(n).adjusted(2, 2, -2, -2);
    p.fillRect(r, TColorToQColor(PaletteColour(n)));
    p.setPen(palette().color(QPalette::Mid));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so the size is reduced by one to keep the border on the filled area.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (selected_) {
    // Dark outside, light inside: visible on black and on white alike.
    const QRect r = CellRect(selected_).adjusted(0, 0, -1, -1);
    // A pen two pixels wide straddles its path; moving the path in by one keeps the frame inside
    // the cell. The light line, moved in by three, then lies just within the dark one.
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.setPen(QPen(palette().color(QPalette::Base), 1));
    p.drawRect(r.adjusted(3, 3, -3, -3));
  }
}

void TColourGrid::mousePressEvent(QMouseEvent* e) {
  Guarded([&] {
    for (int32_t n = 1; n <= 16; ++n)
      if (CellRect(n).contains(e->position().toPoint())) {
        // The selection changes before the signal goes out, so a receiver that asks Selected gets
        // the new entry. A press on the strip outside the cells reaches neither call.
        SetSelected(n);
        emit Picked(n);
        return;
      }
  });
}

// ---- the column styles page ------------------------------------------------------

TColumnStylesPage::TColumnStylesPage(TColumnStylesEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
  SelCol = new QListWidget(this);
  SelCol->setObjectName(QStringLiteral("SelCol"));
  SelCol->addItems(
      {QStringLiteral("Name"), QStringLiteral("Result"), QStringLiteral("Description")});
  SelCol->setMaximumWidth(110);
  GColor = new TColourGrid(this);
  // The two radio buttons have the same parent, so Qt lets just one of them be checked. Bold is a
  // check box because it combines with either.
  S1 = new QRadioButton(QStringLiteral("Normal"), this);
  S1->setObjectName(QStringLiteral("S1"));
  S2 = new QRadioButton(QStringLiteral("Italic"), this);
  S2->setObjectName(QStringLiteral("S2"));
  S3 = new QCheckBox(QStringLiteral("Bold"), this);
  S3->setObjectName(QStringLiteral("S3"));

  auto* styles = new QVBoxLayout;
  styles->addWidget(S1);
  styles->addWidget(S2);
  styles->addWidget(S3);
  styles->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(SelCol);
  layout->addWidget(GColor, 1);
  layout->addLayout(styles);

  // When the row changes, the editor still stands on the column that was shown. The fields are
  // therefore stored first, then the editor moves on and the new column is shown; selecting first
  // would write the old column's styles into the new one. Rows count from 0 and columns from 1.
  connect(SelCol, &QListWidget::currentRowChanged, this, [this](int row) {
    Guarded([&] {
      // Qt reports row -1 when the list has no current row.
      if (filling_ || row < 0) return;
      StoreFields();
      editor_.SelectColumn(row + 1);
      ShowColumn();
    });
  });
  connect(GColor, &TColourGrid::Picked, this,
          [this](int entry) { Guarded([&] { editor_.PickColour(entry); }); });
  ShowColumn();
}

void TColumnStylesPage::ShowColumn() {
  // setCurrentRow emits currentRowChanged before it returns. Without the flag the handler would
  // run StoreFields while the widgets still hold the previous styles, or none at all on the first
  // call, and overwrite the editor's values.
  filling_ = true;
  SelCol->setCurrentRow(editor_.ShownColumn() - 1);
  GColor->SetSelected(editor_.PaletteEntry);
  (editor_.Italic ? S2 : S1)->setChecked(true);
  S3->setChecked(editor_.Bold);
  filling_ = false;
}

void TColumnStylesPage::StoreFields() {
  // The colour is the editor's own: it changes only when one is picked.
  editor_.Italic = S2->isChecked();
  editor_.Bold = S3->isChecked();
}

namespace {

// With auto-default on, Qt lets Enter in an edit field of a dialog press such a button; it is
// switched off here for Accept and Close. The text is decoded as Latin-1, so it must not hold
// UTF-8 characters beyond ASCII.
QPushButton* Button(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

QCheckBox* Check(const char* text, const char* name, QWidget* parent) {
  auto* c = new QCheckBox(QString::fromLatin1(text), parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QHBoxLayout* ButtonRow(QPushButton* accept, QPushButton* close) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(accept);
  row->addWidget(close);
  return row;
}

} // namespace

// ---- the calculation options ------------------------------------------------------

TCOptions::TCOptions(TWorkspace& workspace, TCalculations& list, TCalculation& calculation,
                     QWidget* parent)
    : TMyForm(parent), w_(workspace), list_(list), model_(list, calculation) {
  setWindowTitle(QStringLiteral("Calculation Options"));
  HelpContext = kCalculationOptionsHelpContext;
  Tabs = new QTabWidget(this);

  auto* general = new QWidget(Tabs);
  OName = Edit("OName", general);
  ODescr = Edit("ODescr", general);
  ShowOutput = Check("Activate Output Window", "ShowOutput", general);
  auto* generalForm = new QFormLayout(general);
  generalForm->addRow(QStringLiteral("Name"), OName);
  generalForm->addRow(QStringLiteral("Description"), ODescr);
  generalForm->addRow(ShowOutput);
  Tabs->addTab(general, QStringLiteral("General"));

  // The page keeps a reference to the model's Columns: a picked colour and the styles of a column
  // being left go into the model at once, while the other fields wait for Accept.
  Display = new TColumnStylesPage(model_.Columns, Tabs);
  Tabs->addTab(Display, QStringLiteral("Display"));

  // This page is built for a text result too, because its fields are filled below and read back in
  // Accept in either case. It is then hidden, as a child of the tab widget that is no tab of its
  // own.
  auto* numeric = new QWidget(Tabs);
  Dgts = Edit("Dgts", numeric);
  // One character, so the precision cannot go beyond 9.
  Dgts->setMaxLength(1);
  Dgts->setMaximumWidth(40);
  Dgts->setToolTip(QStringLiteral("Decimal places for numeric data"));
  EngStyle = Check("Engineering Style", "EngStyle", numeric);
  EngStyle->setToolTip(QStringLiteral("Use of K,m,u etc shortcuts for displaying numeric data"));
  PreserveYes = Check("Preserve trailing zeroes", "PreserveYes", numeric);
  auto* numericForm = new QFormLayout(numeric);
  numericForm->addRow(QStringLiteral("Precision digits"), Dgts);
  numericForm->addRow(EngStyle);
  numericForm->addRow(PreserveYes);
  // A text result has no number display to set.
  if (model_.NumericTabVisible())
    Tabs->addTab(numeric, QStringLiteral("Numeric"));
  else
    numeric->hide();

  SpeedButton1 = Button("Accept", "SpeedButton1", this);
  ValExit = Button("Close", "ValExit", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Tabs, 1);
  layout->addLayout(ButtonRow(SpeedButton1, ValExit));
  resize(420, 260);

  OName->setText(ToQString(model_.Name));
  ODescr->setText(ToQString(model_.Comment));
  ShowOutput->setChecked(model_.ShowOutput);
  Dgts->setText(ToQString(model_.Digits));
  EngStyle->setChecked(model_.Engineering);
  PreserveYes->setChecked(model_.Preserve);

  connect(SpeedButton1, &QPushButton::clicked, this, [this] { Guarded([&] { Accept(); }); });
  connect(ValExit, &QPushButton::clicked, this, [this] { Guarded([&] { reject(); }); });
}

void TCOptions::Accept() {
  // The styles of the shown column may still be in the widgets alone; those of columns visited
  // before were stored when the selection left them.
  Display->StoreFields();
  model_.Name = FromQString(OName->text());
  model_.Comment = FromQString(ODescr->text());
  model_.ShowOutput = ShowOutput->isChecked();
  model_.Digits = FromQString(Dgts->text());
  model_.Engineering = EngStyle->isChecked();
  model_.Preserve = PreserveYes->isChecked();
  // On a refusal the dialog stays open with the entries as typed, and the list is not told of a
  // change.
  if (!model_.Accept(&w_)) return;
  list_.Changed();
  accept();
}

// ---- the general options ------------------------------------------------------------

int32_t CharsetOfWritingSystem(int writingSystem) {
  // Charset 0 is a valid result, so a caller has to test for a negative number, not for zero.
  // FixedPitchFonts leaves out the writing systems that give -1.
  switch (static_cast<QFontDatabase::WritingSystem>(writingSystem)) {
  case QFontDatabase::Latin: return 0;
  case QFontDatabase::Greek: return 161;
  case QFontDatabase::Cyrillic: return 204;
  case QFontDatabase::Hebrew: return 177;
  case QFontDatabase::Arabic: return 178;
  case QFontDatabase::Thai: return 222;
  case QFontDatabase::Vietnamese: return 163;
  case QFontDatabase::Japanese: return 128;
  case QFontDatabase::Korean: return 129;
  case QFontDatabase::SimplifiedChinese: return 134;
  case QFontDatabase::TraditionalChinese: return 136;
  default: return -1;
  }
}

// The first call runs fc-list and may block for up to ten seconds; later calls return the stored
// list.
QStringList MonospaceFamilies() {
  // Asked once: fontconfig's answer does not change while the program runs.
  static const QStringList families = [] {
    QStringList out;
    QProcess list;
    list.start(QStringLiteral("fc-list"),
               {QStringLiteral(":spacing=mono"), QStringLiteral("family")});
    // When fc-list cannot be started, takes too long or crashes, its output is ignored and just
    // the system's fixed font below can enter the list.
    if (list.waitForFinished(10000) && list.exitStatus() == QProcess::NormalExit) {
      // One font a line, its family names separated by commas: the first is
      // the one Qt knows it by.
      for (const QString& line :
           QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A line reading "Foo Mono,Foo Mono Light" gives Foo Mono. A family with several fonts
        // comes up on several lines, and the last newline leaves an empty string; the test below
        // drops both.
        const QString family = line.section(QLatin1Char(','), 0, 0).trimmed();
        if (!family.isEmpty() && !out.contains(family)) out.append(family);
      }
    }
    // What fontconfig gives for "monospace" when Qt asks for a fixed font.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    if (!fixed.isEmpty() && !out.contains(fixed)) out.append(fixed);
    return out;
  }();
  return families;
}

// Makes one entry for each pair of family and charset: a fixed-pitch family that covers Latin and
// Greek appears twice, with charsets 0 and 161.
std::vector<TFontEntry> FixedPitchFonts() {
  std::vector<TFontEntry> fonts;
  const QStringList families = QFontDatabase::families();
  const QStringList monospace = MonospaceFamilies();
  for (const QString& family : families) {
    // Qt's fixed-pitch flag misses families fontconfig calls monospaced.
    const bool fixed =
        QFontDatabase::isFixedPitch(family) || monospace.contains(family, Qt::CaseInsensitive);
    // Private families are those the platform keeps for its own interface; Qt lists them, but they
    // are not meant to be offered in a font choice.
    if (!fixed || QFontDatabase::isPrivateFamily(family)) continue;
    for (QFontDatabase::WritingSystem ws : QFontDatabase::writingSystems(family)) {
      const int32_t charset = CharsetOfWritingSystem(ws);
      if (charset < 0) continue;
      TFontEntry e;
      e.Name = FromQString(family);
      e.Charset = charset;
      e.Script = FromQString(QFontDatabase::writingSystemName(ws));
      // The script name takes no part in the comparison, so the first script found for a name and
      // charset is the one that is kept.
      const bool seen = std::any_of(fonts.begin(), fonts.end(), [&](const TFontEntry& f) {
        return f.Name == e.Name && f.Charset == e.Charset;
      });
      if (!seen) fonts.push_back(std::move(e));
    }
  }
  // A stable sort keeps the writing systems of one family in the order Qt gave them, since their
  // names compare equal.
  std::stable_sort(fonts.begin(), fonts.end(), [](const TFontEntry& a, const TFontEntry& b) {
    return AnsiCompareText(a.Name, b.Name) < 0;
  });
  return fonts;
}

TGOptions::TGOptions(TWorkspace& workspace, std::vector<TFontEntry> fonts, QWidget* parent)
    : TMyForm(parent), w_(workspace), fonts_(std::move(fonts)) {
  // The constructor builds the widgets but puts no settings into them. A caller that does not go
  // through Execute has to call LoadFields first, or Accept would pass the empty fields to the
  // model.
  setWindowTitle(QStringLiteral("General Options"));
  HelpContext = kGeneralOptionsHelpContext;
  Tabs = new QTabWidget(this);

  auto* numeric = new QWidget(Tabs);
  GDigits = Edit("GDigits", numeric);
  GDigits->setMaxLength(1);
  GDigits->setMaximumWidth(40);
  GDigits->setToolTip(QStringLiteral("How many decimal places for numbers"));
  GEngYes = Check("Engineering Style", "GEngYes", numeric);
  GEngYes->setToolTip(QStringLiteral("Use of K,u,m etc in displaying numbers"));
  PreserveYes = Check("Preserve trailing zeroes", "PreserveYes", numeric);
  auto* numericForm = new QFormLayout(numeric);
  numericForm->addRow(QStringLiteral("Precision digits"), GDigits);
  numericForm->addRow(GEngYes);
  numericForm->addRow(PreserveYes);
  Tabs->addTab(numeric, QStringLiteral("Numeric"));

  Display = new TColumnStylesPage(model_.Columns, Tabs);
  Tabs->addTab(Display, QStringLiteral("Display"));

  auto* names = new QWidget(Tabs);
  EPrefix = Edit("EPrefix", names);
  EName = Edit("EName", names);
  EUsePrefix = Check("Use prefix", "EUsePrefix", names);
  EUseName = Check("Use Name", "EUseName", names);
  EFastCreate = Check("Fast create", "EFastCreate", names);
  auto* namesForm = new QFormLayout(names);
  namesForm->addRow(QStringLiteral("Prefix"), EPrefix);
  namesForm->addRow(QStringLiteral("Name"), EName);
  namesForm->addRow(EUsePrefix);
  namesForm->addRow(EUseName);
  namesForm->addRow(EFastCreate);
  Tabs->addTab(names, QStringLiteral("Names"));

  auto* editors = new QWidget(Tabs);
  FontName = new QComboBox(editors);
  FontName->setObjectName(QStringLiteral("FontName"));
  FontName->setEditable(false);
  // The items follow the order of fonts_, because the combo's index serves as the model's
  // FontIndex and LoadFields gives the model this same list. Sorting or filtering the combo alone
  // would make the index point to another font.
  for (const TFontEntry& f : fonts_)
    FontName->addItem(ToQString(f.Name + " (" + f.Script + ")"));
  FontSz = Edit("FontSz", editors);
  FontSz->setMaximumWidth(60);
  // Sends the field's key presses through eventFilter before the field itself sees them.
  FontSz->installEventFilter(this);
  auto* editorsForm = new QFormLayout(editors);
  editorsForm->addRow(QStringLiteral("Font"), FontName);
  editorsForm->addRow(QStringLiteral("Size"), FontSz);
  Tabs->addTab(editors, QStringLiteral("Code Editors"));

  auto* dates = new QWidget(Tabs);
  DatesFormat = new QComboBox(dates);
  DatesFormat->setObjectName(QStringLiteral("DatesFormat"));
  // The order is tied to DateFormat: 0 stands for the first item and 1 for the second.
  DatesFormat->addItems({QStringLiteral("dd/mm/yyyy"), QStringLiteral("mm/dd/yyyy")});
  auto* datesForm = new QFormLayout(dates);
  datesForm->addRow(QStringLiteral("Date format"), DatesFormat);
  Tabs->addTab(dates, QStringLiteral("Dates"));

  SaveGOptions = Button("Accept", "SaveGOptions", this);
  ExitGOptions = Button("Close", "ExitGOptions", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Tabs, 1);
  layout->addLayout(ButtonRow(SaveGOptions, ExitGOptions));
  resize(460, 280);

  connect(SaveGOptions, &QPushButton::clicked, this, [this] { Guarded([&] { Accept(); }); });
  connect(ExitGOptions, &QPushButton::clicked, this, [this] { Guarded([&] { reject(); }); });
}

void TGOptions::LoadFields() {
  // Must come first, since the lines below copy what the model has just loaded.
  model_.Load(fonts_);
  GDigits->setText(ToQString(model_.Digits));
  GEngYes->setChecked(model_.Engineering);
  PreserveYes->setChecked(model_.Preserve);
  EPrefix->setText(ToQString(model_.Prefix));
  EName->setText(ToQString(model_.NameText));
  EUsePrefix->setChecked(model_.UsePrefix);
  EUseName->setChecked(model_.UseName);
  EFastCreate->setChecked(model_.FastCreate);
  FontName->setCurrentIndex(model_.FontIndex);
  FontSz->setText(ToQString(model_.FontSize));
  // A value other than 1 shows as dd/mm/yyyy. Accept maps the index back in the same way, so the
  // model gets 0 or 1 and nothing else.
  DatesFormat->setCurrentIndex(model_.DateFormat == 1 ? 1 : 0);
  // The page showed its column when it was built, before Load had run, so it has to read the
  // editor again.
  Display->ShowColumn();
}

// Loading on each run means that entries left behind by an earlier, cancelled run of the same
// dialog do not come back.
int TGOptions::Execute() {
  LoadFields();
  Tabs->setCurrentIndex(0);
  return exec();
}

void TGOptions::Accept() {
  // Stores the shown column, which no change of selection has yet passed to the editor.
  Display->StoreFields();
  model_.Digits = FromQString(GDigits->text());
  model_.Engineering = GEngYes->isChecked();
  model_.Preserve = PreserveYes->isChecked();
  model_.Prefix = FromQString(EPrefix->text());
  model_.NameText = FromQString(EName->text());
  model_.UsePrefix = EUsePrefix->isChecked();
  model_.UseName = EUseName->isChecked();
  model_.FastCreate = EFastCreate->isChecked();
  model_.FontIndex = FontName->currentIndex();
  model_.FontSize = FromQString(FontSz->text());
  model_.DateFormat = DatesFormat->currentIndex() == 1 ? 1 : 0;
  // The dialog stays open when the model refuses a value, so the user can correct it without
  // typing the rest again.
  if (!model_.Accept(&w_)) return;
  accept();
}

bool TGOptions::eventFilter(QObject* watched, QEvent* event) {
  // The size takes digits and Backspace; other characters are dropped
  // (keys without a character, the arrows say, still move the caret).
  if (watched == FontSz && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Returning false lets the field handle the key; returning true further down swallows it.
    if (key->key() == Qt::Key_Backspace) return false;
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !TGeneralOptionsModel::SizeKeyAccepted(static_cast<char>(text.at(0).unicode() & 0xFF)))
      return true;
    // The cast above keeps the low byte alone: U+0135 becomes 0x35, the digit 5, and would pass as
    // a size character. This test drops such characters.
    if (!text.isEmpty() && text.at(0).unicode() > 0xFF) return true;
  }
  return TMyForm::eventFilter(watched, event);
}

} // namespace torvan
