// "Find and Replace": the find text, the replacement and "Prompt on
// Replace", opened modally over an editor with the current values.
#pragma once

#include "editor/editor_host.h"
#include "forms/UMyForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace torvan {

class TFindReplaceDlg : public TMyForm {
  Q_OBJECT

 public:
  // OK copies the three values back into `values`.
  TFindReplaceDlg(TFindReplace& values, QWidget* over);
  // Opens the dialog (deleted on close); true only for OK.
  static bool Execute(TFindReplace& values, QWidget* over);

  QLineEdit* FindStr;
  QLineEdit* ReplaceStr;
  QCheckBox* Prompt;
  QPushButton* SpeedButton1; // OK
  QPushButton* SpeedButton2; // Cancel

 private:
  TFindReplace& values_;
};

// Centres `dialog` on the screen that shows `over` (the primary screen
// without one).
void CentreOnScreenOf(QWidget* dialog, QWidget* over);

} // namespace torvan
