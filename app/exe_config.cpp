/*
 * Shows the modal dialog that edits one executable's settings and starts its build. Values flow
 * from the settings into a TExeConfModel with Load, on into the widgets with LoadFields, and back
 * the other way through FieldsToModel and the model's StoreSettings. The model knows nothing of
 * the widgets, so the fields must be copied into it before it stores or builds. Create closes the
 * dialog when the build succeeds, and closing by either button passes through done(), which stores
 * the fields.
 */
#include "app/exe_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "ui/help_contexts.h"

namespace torvan {

// Blocks in exec() until the user dismisses the box, so the code that sent the message goes on
// afterwards.
void TQtExeConfPrompts::ShowMessage(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

// Answers Acceptable or Invalid and never Intermediate, so QLineEdit refuses a bad edit at once:
// an "x" typed after "12" leaves "12". Empty text is acceptable, which lets the user clear a field
// before typing a new number.
QValidator::State TNumberValidator::validate(QString& input, int&) const {
  return TExeConfModel::NumberTextValid(input.toStdString()) ? Acceptable : Invalid;
}

// The model keeps references to `workspace` and `exe`, so both must outlive the dialog; `source`
// and `folder` are moved in and belong to it.
TFExeConf::TFExeConf(TWorkspace& workspace, std::string source, TCXFInfo& exe, std::string folder,
                     IExeConfPrompts* prompts, QWidget* parent)
    : TMyForm(parent), model_(workspace, std::move(source), exe, std::move(folder)) {
  HelpContext = kBuildDialogHelpContext;
  // Without prompts from the caller the dialog makes its own and owns them through ownPrompts_.
  // Prompts passed in stay the caller's and must live as long as the dialog.
  if (!prompts) {
    ownPrompts_ = std::make_unique<TQtExeConfPrompts>(this);
    prompts = ownPrompts_.get();
  }
  prompts_ = prompts;
  setObjectName(QStringLiteral("FExeConf"));
  setWindowTitle(QStringLiteral("Create Standalone Application"));

  // The widgets made here are children of the dialog, so Qt deletes them with it and the raw
  // member pointers need no delete.
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  const auto check = [this](const char* name, const char* text) {
    auto* c = new QCheckBox(QString::fromLatin1(text), this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  FileName = edit("FileName");
  AppTitle = edit("AppTitle");
  T = edit("T");
  L = edit("L");
  W = edit("W");
  H = edit("H");
  for (QLineEdit* number : {T, L, W, H}) {
    // The validator's parent is its field, so the two are deleted together.
    number->setValidator(new TNumberValidator(number));
    number->setMaximumWidth(80);
  }
  DefVisible = check("DefVisible", "Main window visible at start");
  Trm = check("Trm", "Close when the program ends");
  AllFunc = check("AllFunc", "Include all library functions");
  AllConst = check("AllConst", "Include all constants");
  Console = check("Console", "Console program");
  Icon = edit("Icon");
  Button1 = new QPushButton(QStringLiteral("..."), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setToolTip(QStringLiteral("Icon files (*.ico)"));
  ExeCharSet = new QComboBox(this);
  ExeCharSet->setObjectName(QStringLiteral("ExeCharSet"));
  // Rows are added in table order, so the combo's index equals the index into the charset table.
  // Sorting or filtering the combo would make CharsetRow pick a different charset when the fields
  // are stored.
  for (const TCharsetRow& row : TExeConfModel::Charsets())
    ExeCharSet->addItem(QString::fromLatin1(row.Text));
  SpeedButton1 = new QPushButton(QStringLiteral("Create"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  // As the default button it also answers Return pressed in one of the text fields.
  SpeedButton1->setDefault(true);
  ValExit = new QPushButton(QStringLiteral("Close"), this);
  ValExit->setObjectName(QStringLiteral("ValExit"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("File name"), FileName);
  form->addRow(QStringLiteral("Title"), AppTitle);
  auto* place = new QHBoxLayout;
  place->addWidget(T);
  place->addWidget(L);
  place->addStretch();
  form->addRow(QStringLiteral("Top, Left"), place);
  auto* size = new QHBoxLayout;
  size->addWidget(W);
  size->addWidget(H);
  size->addStretch();
  form->addRow(QStringLiteral("Width, Height"), size);
  auto* icon = new QHBoxLayout;
  icon->addWidget(Icon);
  icon->addWidget(Button1);
  form->addRow(QStringLiteral("Icon"), icon);
  form->addRow(QStringLiteral("Charset"), ExeCharSet);
  auto* flags = new QVBoxLayout;
  for (QCheckBox* c : {DefVisible, Trm, AllFunc, AllConst, Console})
    flags->addWidget(c);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(ValExit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(flags);
  layout->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(SpeedButton1, &QPushButton::clicked, this,
          [this] { Guarded([&] { SpeedButton1Click(); }); });
  connect(ValExit, &QPushButton::clicked, this, [this] { Guarded([&] { ValExitClick(); }); });
  // Load must come first: LoadFields copies from the model alone and would otherwise show its
  // initial values, with empty texts and no charset row.
  model_.Load();
  LoadFields();
}

TFExeConf::~TFExeConf() = default;

// Mirror of FieldsToModel. A setting added to one needs its line in the other, or closing the
// dialog would store a value that the user did not see or change.
void TFExeConf::LoadFields() {
  FileName->setText(ToQString(model_.FileName));
  AppTitle->setText(ToQString(model_.AppTitle));
  T->setText(QString::fromStdString(model_.T));
  L->setText(QString::fromStdString(model_.L));
  W->setText(QString::fromStdString(model_.W));
  H->setText(QString::fromStdString(model_.H));
  DefVisible->setChecked(model_.DefVisible);
  Trm->setChecked(model_.Trm);
  AllFunc->setChecked(model_.AllFunc);
  AllConst->setChecked(model_.AllConst);
  Console->setChecked(model_.Console);
  Icon->setText(ToQString(model_.Icon));
  // A row of -1 clears the combo's selection. currentIndex() then gives -1 back, and the model
  // keeps the stored charset.
  ExeCharSet->setCurrentIndex(model_.CharsetRow);
}

void TFExeConf::FieldsToModel() {
  model_.FileName = FromQString(FileName->text());
  model_.AppTitle = FromQString(AppTitle->text());
  model_.T = T->text().toStdString();
  model_.L = L->text().toStdString();
  model_.W = W->text().toStdString();
  model_.H = H->text().toStdString();
  model_.DefVisible = DefVisible->isChecked();
  model_.Trm = Trm->isChecked();
  model_.AllFunc = AllFunc->isChecked();
  model_.AllConst = AllConst->isChecked();
  model_.Console = Console->isChecked();
  model_.Icon = FromQString(Icon->text());
  model_.CharsetRow = ExeCharSet->currentIndex();
}

// The copy comes first because the model's StoreSettings reads its own fields and not the widgets.
void TFExeConf::StoreSettings() {
  FieldsToModel();
  model_.StoreSettings();
}

void TFExeConf::Button1Click() {
  const QString name = QFileDialog::getOpenFileName(this, QString(), ToQString(model_.IconFolder()),
                                                    QStringLiteral("Icon files (*.ico)"));
  // A cancelled file dialog returns an empty name, and the icon entered before stays.
  if (!name.isEmpty()) Icon->setText(name);
}

// A failed build leaves the dialog open with its fields, so the user can correct them and try
// again. After a successful one accept() leads to done(), which stores the fields once more.
void TFExeConf::SpeedButton1Click() {
  FieldsToModel();
  if (model_.Build(*prompts_)) accept();
}

// Not a cancel: reject() ends in done() too, so the edits are stored.
void TFExeConf::ValExitClick() {
  reject();
}

// The common end of accept() and reject(), Escape included, which is why storing here covers them
// whatever the result.
void TFExeConf::done(int result) {
  StoreSettings();
  TMyForm::done(result);
}

// The null prompts select message boxes over the dialog. No result is returned: the edits reach
// the caller through `exe`.
void ShowExeConfig(TWorkspace& workspace, const std::string& source, TCXFInfo& exe,
                   const std::string& folder, QWidget* parent) {
  TFExeConf dialog(workspace, source, exe, folder, nullptr, parent);
  dialog.exec();
}

} // namespace torvan
