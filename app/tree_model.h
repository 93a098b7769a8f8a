// A Qt item model over one workspace tree. The tree itself stays the
// workspace's; the model follows the tree's notices, so that the view
// keeps its selection and its open folders through every change.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include "app/tree_ops.h"

namespace torvan {

// The picture of an image-list index (an empty icon for an unused one).
QIcon TreePicture(int32_t index);

class TTreeModel final : public QAbstractItemModel, public ITreeNotices {
  Q_OBJECT

 public:
  TTreeModel(TTreeOps& ops, TTreeId tree, QObject* parent = nullptr);
  ~TTreeModel() override;

  TTreeId TreeId() const { return tree_; }
  TTreeNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTreeNode* node) const;
  // Set while a run holds the workspace: no text can be edited.
  void SetLocked(bool locked) { locked_ = locked; }

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // ITreeNotices
  void BeginReset() override { beginResetModel(); }
  void EndReset() override { endResetModel(); }
  void BeginInsert(TTreeNode* parent, int row) override;
  void EndInsert() override { endInsertRows(); }
  void BeginRemove(TTreeNode* parent, int row) override;
  void EndRemove() override { endRemoveRows(); }
  void BeginLayout() override;
  void EndLayout() override;
  void NodeChanged(TTreeNode* node) override;

 private:
  TTreeNode& Top() const { return ops_.Tree(tree_); }

  TTreeOps& ops_;
  TTreeId tree_;
  bool locked_ = false;
  QModelIndexList layoutIndexes_;
};

} // namespace torvan
