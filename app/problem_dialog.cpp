/*
 * Builds the form for a problem's ID and description and passes what was typed to the tree
 * operations. The constructor lays out the fields, fills them only in edit mode and ties the
 * accept button to a non-empty ID. Accept then edits the current problem or adds a new one, and
 * closes the dialog only after that call succeeds.
 */
#include "app/problem_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/tree_ops.h"
#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/workspace.h"
#include "ui/help_contexts.h"

namespace torvan {

TProbForm::TProbForm(TTreeOps& ops, TProblemMode mode, TTreeNode* selected, QWidget* parent)
    : TMyForm(parent), ops_(ops), mode_(mode), selected_(selected) {
  HelpContext = kProblemDialogHelpContext;
  // The modes count from 1, hence the `mode - 1` below: pmCopy (3) picks captions[2], "Copy
  // Problem".
  static const char* const captions[] = {"New Problem", "Edit Problem", "Copy Problem"};
  setWindowTitle(QString::fromLatin1(captions[mode - 1]));
  ID = new QLineEdit(this);
  ID->setMaxLength(15);
  Descr = new QLineEdit(this);
  Descr->setMinimumWidth(260);
  OkButt = new QPushButton(QStringLiteral("Accept"), this);
  CancButt = new QPushButton(QStringLiteral("Close"), this);
  OkButt->setDefault(true);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("ID"), ID);
  fields->addRow(QStringLiteral("Description"), Descr);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButt);
  buttons->addWidget(CancButt);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  if (mode == pmEdit)
    if (const TProblem* p = ops.Workspace().Problems.GetCurrent()) {
      ID->setText(ToQString(p->Name.view()));
      Descr->setText(ToQString(p->Description.view()));
    }
  // Set directly once, because the prefill above ran before textChanged was connected; a new or
  // copied problem starts with an empty ID and the button disabled.
  OkButt->setEnabled(!ID->text().isEmpty());
  connect(ID, &QLineEdit::textChanged, this,
          [this](const QString& text) { Guarded([&] { OkButt->setEnabled(!text.isEmpty()); }); });
  connect(OkButt, &QPushButton::clicked, this, [this] { Guarded([&] { Accept(); }); });
  connect(CancButt, &QPushButton::clicked, this, [this] { Guarded([&] { reject(); }); });
  ID->setFocus();
}

void TProbForm::Accept() {
  const std::string id = FromQString(ID->text());
  if (id.empty()) return;
  const std::string description = FromQString(Descr->text());
  if (mode_ == pmEdit) {
    if (!ops_.EditCurrentProblem(id, description)) return;
  } else {
    // A null result leaves the dialog open with the typed text; after an edit NewNode() stays
    // null.
    newNode_ = ops_.AddProblem(mode_ == pmCopy, id, description, selected_);
    if (!newNode_) return;
  }
  accept();
}

} // namespace torvan
