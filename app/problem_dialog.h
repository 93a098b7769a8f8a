// The problem dialog: a new problem, the current one's ID and description,
// or a copy of the current one with its own rows. A name the list refuses
// keeps the dialog open.
#pragma once

#include "ui/my_form.h"

class QLineEdit;
class QPushButton;

namespace torvan {

class TTreeOps;
struct TTreeNode;

enum TProblemMode : int { pmNew = 1, pmEdit = 2, pmCopy = 3 };

class TProbForm final : public TMyForm {
  Q_OBJECT

 public:
  // `selected`: the calculations tree's selected node, which places a new
  // problem's node.
  TProbForm(TTreeOps& ops, TProblemMode mode, TTreeNode* selected, QWidget* parent = nullptr);

  // The new problem's node after an accepted new or copy.
  TTreeNode* NewNode() const { return newNode_; }

  QLineEdit* ID;
  QLineEdit* Descr;
  QPushButton* OkButt;
  QPushButton* CancButt;

 private:
  void Accept();

  TTreeOps& ops_;
  TProblemMode mode_;
  TTreeNode* selected_;
  TTreeNode* newNode_ = nullptr;
};

} // namespace torvan
