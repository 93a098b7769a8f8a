// One workspace tree on its page: a tree view over the tree's model that
// drags nodes within itself by the tree's rules, and hands everything
// else (keys, clicks, the pop-up) to the main window.
#pragma once

#include <QTreeView>
#include <functional>

#include "app/tree_model.h"

namespace torvan {

// The drag data of a tree node: the tree, the node's kind and its name,
// for the sheet that takes expressions dropped on it.
constexpr const char* kTreeNodeMime = "application/x-torvan-tree-node";

class TWorkspaceTree final : public QTreeView {
  Q_OBJECT

 public:
  TWorkspaceTree(TTreeOps& ops, TTreeId tree, QWidget* parent = nullptr);

  TTreeModel& Model() const { return *model_; }
  TTreeNode* SelectedNode() const;
  // Selects the node and makes it visible (null: clears the selection).
  void SelectNode(const TTreeNode* node);
  // Opens the in-place editor on the node.
  void EditNode(const TTreeNode* node);
  // While this answers true no drop is taken.
  std::function<bool()> Locked;

 protected:
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TTreeNode* DropTarget(const QPoint& position) const;
  bool Accepts(const QDropEvent* event) const;

  TTreeOps& ops_;
  TTreeModel* model_;
  TTreeNode* dragged_ = nullptr;
};

} // namespace torvan
