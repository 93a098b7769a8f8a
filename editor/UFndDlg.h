// "Find String": the find text alone, in a fixed dialog opened modally
// over an editor.
#pragma once

#include <string>

#include "forms/UMyForm.h"

class QLineEdit;
class QPushButton;

namespace torvan {

class TFFindDlg : public TMyForm {
  Q_OBJECT

 public:
  // OK copies the text back into `text`.
  TFFindDlg(std::string& text, QWidget* over);
  // Opens the dialog (deleted on close); true only for OK.
  static bool Execute(std::string& text, QWidget* over);

  QLineEdit* EditStr;
  QPushButton* SpeedButton1; // OK
  QPushButton* SpeedButton2; // Cancel

 private:
  std::string& text_;
};

} // namespace torvan
