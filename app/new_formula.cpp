/*
 * Lets the user pick an expression and a row name, and adds the row through TNewCalculation. A new
 * choice in the combo makes a new name, a change of either field decides again whether Add is
 * enabled, and Add creates the row and keeps its index for the caller. Combo items count from 0
 * and expressions from 1, so the index is shifted by one wherever it passes between them.
 */
#include "app/new_formula.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/guarded.h"
#include "ui/qt_text.h"
#include "workspace/workspace.h"

namespace torvan {

TNewFormula::TNewFormula(TWorkspace& workspace, int32_t position, int32_t expressionIndex,
                         QWidget* parent)
    : QDialog(parent), w_(workspace), model_(workspace, position) {
  setWindowTitle(QStringLiteral("New Calculation"));
  ExprCombo = new QComboBox(this);
  ExprCombo->setObjectName(QStringLiteral("ExprCombo"));
  ExprCombo->setEditable(false);
  ExprCombo->setMinimumWidth(220);
  CalcNm = new QLineEdit(this);
  CalcNm->setObjectName(QStringLiteral("CalcNm"));
  AddButton = new QPushButton(QStringLiteral("Add"), this);
  AddButton->setObjectName(QStringLiteral("AddButton"));
  AddButton->setDefault(true);
  SpeedButton2 = new QPushButton(QStringLiteral("Close"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  // Qt makes a dialog's push buttons auto-default; with that left on, Close would take Enter over
  // from Add while it has the focus.
  SpeedButton2->setAutoDefault(false);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Expression"), ExprCombo);
  fields->addRow(QStringLiteral("Name"), CalcNm);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddButton);
  buttons->addWidget(SpeedButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  for (int32_t i = 1; i <= w_.Expressions.Count(); ++i)
    ExprCombo->addItem(ToQString(w_.Expressions.Items(i)->Name.view()));
  const bool chosen = expressionIndex >= 1 && expressionIndex <= w_.Expressions.Count();
  // Adding the first item makes Qt select it, so without a chosen expression the index must be put
  // back to -1.
  ExprCombo->setCurrentIndex(chosen ? expressionIndex - 1 : -1);
  if (chosen)
    CalcNm->setText(
        ToQString(model_.GenerateName(w_.Expressions.Items(expressionIndex)->Name.view())));
  // The name waits for an expression.
  CalcNm->setEnabled(false);
  UpdateAddButton();

  // Connected after the fields are filled: the initial selection must not run ExpressionChanged,
  // which would enable the name and move the focus to it.
  connect(ExprCombo, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([&] { ExpressionChanged(); }); });
  connect(CalcNm, &QLineEdit::textChanged, this, [this] { Guarded([&] { UpdateAddButton(); }); });
  connect(AddButton, &QPushButton::clicked, this,
          [this] { Guarded([&] { CreateCalculation(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { Guarded([&] { reject(); }); });
}

void TNewFormula::ExpressionChanged() {
  const int i = ExprCombo->currentIndex();
  if (i >= 0) {
    const std::string name = model_.GenerateName(FromQString(ExprCombo->itemText(i)));
    // An expression name of blanks alone gives no name; the text already in the field then stays.
    if (!name.empty()) CalcNm->setText(ToQString(name));
  }
  CalcNm->setEnabled(i >= 0);
  if (i >= 0) {
    CalcNm->setFocus();
    // With the whole name selected, the first character typed replaces it.
    CalcNm->selectAll();
  }
  UpdateAddButton();
}

void TNewFormula::UpdateAddButton() {
  AddButton->setEnabled(ExprCombo->currentIndex() >= 0 && !CalcNm->text().isEmpty());
}

void TNewFormula::CreateCalculation() {
  if (!AddButton->isEnabled()) return;
  const int32_t index = model_.Create(FromQString(CalcNm->text()), ExprCombo->currentIndex() + 1);
  // No row was added, so the dialog stays open with its fields as they are and another name can be
  // tried.
  if (index == 0) return;
  created_ = index;
  accept();
}

} // namespace torvan
