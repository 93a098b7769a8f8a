/*
 * Shows one workspace tree and lets its nodes be dragged within it. startDrag keeps the node in
 * dragged_ while QDrag::exec runs its own event loop, so the enter, move and drop handlers work
 * while that call is still on the stack and find the node there. Moves and drops both ask Accepts,
 * which leaves the tree's rules to ops_, and the model translates between nodes and view indexes.
 */
#include "app/tree_view.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>

#include "ui/guarded.h"
#include "ui/qt_text.h"

namespace torvan {

TWorkspaceTree::TWorkspaceTree(TTreeOps& ops, TTreeId tree, QWidget* parent)
    : QTreeView(parent), ops_(ops), model_(new TTreeModel(ops, tree, this)) {
  setModel(model_);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts from the window's commands only (F2, double click, a
  // new folder), so that no key is claimed twice.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setUniformRowHeights(true);
}

TTreeNode* TWorkspaceTree::SelectedNode() const {
  return model_->NodeOf(currentIndex());
}

void TWorkspaceTree::SelectNode(const TTreeNode* node) {
  const QModelIndex index = model_->IndexOf(node);
  if (!index.isValid()) {
    clearSelection();
    // SelectedNode reads the current index, not the selection, so both have to be cleared.
    setCurrentIndex(QModelIndex());
    return;
  }
  // The walk starts at the parent, so the node's own expanded state stays as it was.
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    expand(parent);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  scrollTo(index);
}

void TWorkspaceTree::EditNode(const TTreeNode* node) {
  const QModelIndex index = model_->IndexOf(node);
  if (!index.isValid()) return;
  setCurrentIndex(index);
  scrollTo(index);
  // The name is typed into the tree, wherever the focus was.
  setFocus();
  // NoEditTriggers blocks the user's gestures, not this direct call.
  edit(index);
}

void TWorkspaceTree::startDrag(Qt::DropActions) {
  Guarded([&] {
    TTreeNode* node = SelectedNode();
    if (!node || node->Data.IsRoot()) return;
    auto* data = new QMimeData;
    // Fields are joined by tabs with the name last: tree 2, kind 1, node type 0 and name Abc give
    // 2, 1, 0, Abc.
    data->setData(kTreeNodeMime, QByteArray::number(model_->TreeId()) + '\t' +
                                     QByteArray::number(node->Data.Kind) + '\t' +
                                     QByteArray::number(node->Data.NodeType) + '\t' +
                                     QByteArray::fromStdString(node->Data.Name.str()));
    data->setText(ToQString(node->DisplayText().view()));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(TreePicture(node->ImageIndex).pixmap(16, 16));
    dragged_ = node;
    // The tree moves its own node on the drop; whatever the drag returns,
    // nothing is removed here.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    dragged_ = nullptr;
  });
}

TTreeNode* TWorkspaceTree::DropTarget(const QPoint& position) const {
  return model_->NodeOf(indexAt(position));
}

bool TWorkspaceTree::Accepts(const QDropEvent* event) const {
  if (event->source() != this || !dragged_ || (Locked && Locked())) return false;
  return ops_.CanDrop(dragged_, DropTarget(event->position().toPoint()));
}

void TWorkspaceTree::dragEnterEvent(QDragEnterEvent* event) {
  Guarded([&] {
    // The target is not judged yet: a refused enter would keep Qt from sending the moves that
    // follow.
    if (event->source() == this && dragged_)
      event->acceptProposedAction();
    else
      event->ignore();
  });
}

void TWorkspaceTree::dragMoveEvent(QDragMoveEvent* event) {
  Guarded([&] {
    // The base class handles scrolling and the drop indicator but also sets its own verdict, so it
    // runs first and Accepts overrules it.
    QTreeView::dragMoveEvent(event);
    if (Accepts(event)) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  });
}

void TWorkspaceTree::dropEvent(QDropEvent* event) {
  Guarded([&] {
    if (!Accepts(event)) {
      event->ignore();
      return;
    }
    TTreeNode* moved = dragged_;
    // The base dropEvent is not called, so the view inserts nothing by itself. The node must
    // outlive Drop, because it is selected afterwards.
    ops_.Drop(moved, DropTarget(event->position().toPoint()));
    event->setDropAction(Qt::MoveAction);
    event->accept();
    SelectNode(moved);
  });
}

} // namespace torvan
