// The expression editor: name, text, the numeric flag and the parameter
// list with its defaults and order. The parameters are listed from the
// text; any change of the text empties the list until it is listed again.
#pragma once

#include <QListWidget>
#include <cstdint>
#include <functional>

#include "app/dialog_models.h"
#include "ui/my_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace torvan {

class TCodeEdit;
class TTreeOps;
struct TTreeNode;

// The parameter list: entries are reordered by dragging them within it.
class TParamList final : public QListWidget {
  Q_OBJECT

 public:
  explicit TParamList(QWidget* parent = nullptr);
  // A drop of entry `from` at position `to` (0-based).
  std::function<void(int from, int to)> OnMove;

 protected:
  void dropEvent(QDropEvent* e) override;
};

class TEditExpr final : public TMyForm {
  Q_OBJECT

 public:
  // `index`: the expression edited (1-based), 0 for a new one. `ops` and
  // `selected` place the tree node of a stored expression (may be null).
  TEditExpr(TWorkspace& workspace, int32_t index, TTreeOps* ops, TTreeNode* selected,
            QWidget* parent = nullptr);
  ~TEditExpr() override;

  // The node the window stored into (to select), null before.
  TTreeNode* StoredNode() const { return stored_; }
  TExpressionEditorModel& Model() { return model_; }
  // Moves parameter `from` to position `to`, as a drag in the list does.
  void MoveParameter(int from, int to);

  QLineEdit* ExprNm;
  TCodeEdit* ExprDt;
  QCheckBox* Numeric;
  TParamList* VList;
  QLineEdit* DefValue;
  QPushButton* SaveButton;
  QPushButton* SpeedButton1;
  QPushButton* SpeedButton2;
  QStatusBar* Status;
  QLabel* Panels[3];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void UpdateSaveButton();
  void TextChanged();
  void ShowList(int32_t current);
  bool ListParameters();
  void EntryClicked();
  void DefaultEdited(const QString& text);
  void Save();

  TExpressionEditorModel model_;
  TTreeOps* ops_;
  TTreeNode* selected_;
  TTreeNode* stored_ = nullptr;
  bool filling_ = false;
};

} // namespace torvan
