// The Library tree as the function and constants frames change it: the
// workspace's tree through the tree operations (so that a view follows
// every change), with the selection left to whoever shows the tree.
#pragma once

#include <functional>

#include "app/frame_views.h"
#include "app/tree_ops.h"

namespace torvan {

class TLibraryTreeOps final : public ILibraryTree {
 public:
  explicit TLibraryTreeOps(TTreeOps& ops) : ops_(ops) {}

  // The tree widget's selection; without them nothing is selected.
  std::function<TTreeNode*()> GetSelected;
  std::function<void(TTreeNode* node)> SetSelected;

  TTreeNode* Selected() const override { return GetSelected ? GetSelected() : nullptr; }
  bool Contains(const TTreeNode* node) const override;
  TTreeNode* Find(std::string_view name) const override;
  TTreeNode* Root(bool classes) const override { return ops_.RootNode(tiLib, classes ? 2 : 1); }
  TTreeNode* AddFirstChild(TTreeNode* parent, const TTreeData& data, std::string_view text,
                           int32_t picture) override;
  TTreeNode* InsertBefore(TTreeNode* sibling, const TTreeData& data, std::string_view text,
                          int32_t picture) override;
  void Select(TTreeNode* node) override {
    if (SetSelected) SetSelected(node);
  }
  void SetText(TTreeNode* node, std::string_view text) override;
  void SetPicture(TTreeNode* node, int32_t picture) override;
  void SetData(TTreeNode* node, const TTreeData& data) override;
  void RemoveChildren(TTreeNode* node) override;
  void RefreshConstants() override;

 private:
  TTreeNode* Insert(TTreeNode* parent, int row, const TTreeData& data, std::string_view text,
                    int32_t picture);
  TTreeOps& ops_;
};

} // namespace torvan
