// The command selector: the completion entries (functions, constants,
// built-ins) filtered by the typed text and the operators; a double click
// writes the entry into the code editor that last had the focus. It is
// made once and kept; it has its own task-bar entry.
#pragma once

#include <cstdint>

#include "app/dialog_models.h"
#include "ui/my_form.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace torvan {

class TFCmd final : public TMyForm {
  Q_OBJECT

 public:
  explicit TFCmd(const TWorkspace& workspace);

  // Refills the list for the filter text and shows the window modally.
  int Execute();
  // Refills the entries for the text of `Cmd`.
  void Refill();
  // Writes entry `row` of FuncList (or of OperList) into the last focused
  // code editor, focuses it and closes; nothing is written without one.
  void InsertEntry(int row);
  void InsertOperator(int row);
  const TCommandSelectorModel& Model() const { return model_; }

  QLineEdit* Cmd;
  QListWidget* FuncList;
  QListWidget* OperList;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Insert(const std::string& text, int32_t caretBack);

  TCommandSelectorModel model_;
};

} // namespace torvan
