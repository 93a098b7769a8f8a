/*
 * Builds the two modal search dialogs in code and hands their values back through references held
 * by the dialog. The static Execute creates the dialog on the heap, and Run centres it, blocks
 * until it closes and reports whether it was accepted. The caller's values are written only by the
 * handler of the accepted signal, so Cancel leaves them untouched.
 */
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "editor/find_dialogs.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "ui/help_contexts.h"

namespace torvan {

namespace {

// OK is the default button, so Enter presses it; Escape is Cancel.
void AddButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* box = new QDialogButtonBox(dialog);
  ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  // Without auto-default, Cancel does not take over as default when focused, so Enter still
  // presses OK.
  cancel->setAutoDefault(false);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog,
                   [dialog] { Guarded([dialog] { dialog->accept(); }); });
  QObject::connect(box, &QDialogButtonBox::rejected, dialog,
                   [dialog] { Guarded([dialog] { dialog->reject(); }); });
  layout->addWidget(box);
}

// exec() deletes a dialog with WA_DeleteOnClose before it returns, so `dialog` must not be used
// afterwards; results have to be copied out while it is still running.
bool Run(QDialog* dialog, QWidget* over) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  // The size has to be settled first, because centring works from the frame's width and height.
  dialog->adjustSize();
  CentreOnScreenOf(dialog, over);
  return dialog->exec() == QDialog::Accepted;
}

} // namespace

void CentreOnScreenOf(QWidget* dialog, QWidget* over) {
  QScreen* screen = over ? over->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = dialog->frameGeometry();
  // The available area leaves out taskbars and docks. A 300 by 100 frame on a 1920 by 1040 area at
  // the origin lands at (810, 470).
  frame.moveCenter(screen->availableGeometry().center());
  dialog->move(frame.topLeft());
}

TFindReplaceDlg::TFindReplaceDlg(TFindReplace& values, QWidget* over)
    : TMyForm(over), values_(values) {
  setWindowTitle(QStringLiteral("Find and Replace"));
  HelpContext = kFindDialogsHelpContext;
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  FindStr = new QLineEdit(ToQString(values.FindText), this);
  ReplaceStr = new QLineEdit(ToQString(values.ReplaceText), this);
  form->addRow(QStringLiteral("Find"), FindStr);
  form->addRow(QStringLiteral("Replace with"), ReplaceStr);
  layout->addLayout(form);
  Prompt = new QCheckBox(QStringLiteral("Prompt on Replace"), this);
  Prompt->setChecked(values.Prompt);
  layout->addWidget(Prompt);
  AddButtons(this, layout, SpeedButton1, SpeedButton2);
  FindStr->setMinimumWidth(260);
  FindStr->selectAll();
  FindStr->setFocus();
  // Runs inside exec(), while the line edits still exist; `values_` refers to the caller's object,
  // which must outlive the dialog.
  connect(this, &QDialog::accepted, this, [this] {
    Guarded([this] {
      values_.FindText = FromQString(FindStr->text());
      values_.ReplaceText = FromQString(ReplaceStr->text());
      values_.Prompt = Prompt->isChecked();
    });
  });
}

bool TFindReplaceDlg::Execute(TFindReplace& values, QWidget* over) {
  return Run(new TFindReplaceDlg(values, over), over);
}

TFFindDlg::TFFindDlg(std::string& text, QWidget* over) : TMyForm(over), text_(text) {
  setWindowTitle(QStringLiteral("Find String"));
  HelpContext = kFindDialogsHelpContext;
  auto* layout = new QVBoxLayout(this);
  EditStr = new QLineEdit(ToQString(text), this);
  EditStr->setMinimumWidth(260);
  layout->addWidget(EditStr);
  AddButtons(this, layout, SpeedButton1, SpeedButton2);
  // Holds the dialog at its size hint, so the minimum width of the edit decides how wide it is.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  EditStr->selectAll();
  EditStr->setFocus();
  connect(this, &QDialog::accepted, this,
          [this] { Guarded([this] { text_ = FromQString(EditStr->text()); }); });
}

bool TFFindDlg::Execute(std::string& text, QWidget* over) {
  return Run(new TFFindDlg(text, over), over);
}

} // namespace torvan
