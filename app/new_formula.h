// The new-calculation dialog: an expression from the list, a name made
// for it (which the user may change), and the row put into the current
// problem before the sheet's row. A name the list refuses keeps the
// dialog open.
#pragma once

#include <QDialog>
#include <cstdint>

#include "app/new_calculation.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace torvan {

class TWorkspace;

class TNewFormula final : public QDialog {
  Q_OBJECT

 public:
  // `expressionIndex`: the expression chosen at the start (1-based; 0:
  // none).
  TNewFormula(TWorkspace& workspace, int32_t position, int32_t expressionIndex,
              QWidget* parent = nullptr);

  // The new row's index after an accepted dialog; 0 before.
  int32_t CreatedIndex() const { return created_; }

  QComboBox* ExprCombo;
  QLineEdit* CalcNm;
  QPushButton* AddButton;
  QPushButton* SpeedButton2;

 private:
  void ExpressionChanged();
  void UpdateAddButton();
  void CreateCalculation();

  TWorkspace& w_;
  TNewCalculation model_;
  int32_t created_ = 0;
};

} // namespace torvan
