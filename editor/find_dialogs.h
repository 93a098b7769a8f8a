// The editor's two search dialogs, each opened modally over an editor:
// "Find String" (the find text alone, in a fixed dialog) and "Find and
// Replace" (the find text, the replacement and "Prompt on Replace", with
// the current values).
#pragma once

#include <string>

#include "editor/editor_host.h"
#include "ui/my_form.h"

class QCheckBox;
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
