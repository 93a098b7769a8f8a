/*
 * Carries out edits of the workspace's Library tree through ops_ and keeps no nodes of its own.
 * New nodes all come through Insert, which fills the node and then reports it with Changed; the
 * setters write their field and report in the same way. InsertBefore, the setters and
 * RemoveChildren need a node that exists, while Contains takes null and answers false.
 * RefreshConstants replaces all nodes under root 3, so pointers to them do not outlast it.
 */
#include "app/library_tree.h"

#include "workspace/workspace.h"

namespace torvan {

namespace {

bool Holds(const TTreeNode& parent, const TTreeNode* node) {
  // Searches depth first and compares addresses; the parent itself does not count as held.
  for (const auto& child : parent.Children)
    if (child.get() == node || Holds(*child, node)) return true;
  return false;
}

} // namespace

bool TLibraryTreeOps::Contains(const TTreeNode* node) const {
  return node && Holds(ops_.Tree(tiLib), node);
}

TTreeNode* TLibraryTreeOps::Find(std::string_view name) const {
  // Root 1 is searched before root 2, so a name found under both gives the node under root 1.
  for (int n = 1; n <= 2; ++n)
    if (TTreeNode* found = TTreeOps::FindNodeByName(ops_.RootNode(tiLib, n), name)) return found;
  return nullptr;
}

TTreeNode* TLibraryTreeOps::Insert(TTreeNode* parent, int row, const TTreeData& data,
                                   std::string_view text, int32_t picture) {
  TTreeNode* node = ops_.InsertNode(parent, row);
  node->Data = data;
  node->Text = AnsiString(text);
  node->ImageIndex = node->SelectedIndex = picture;
  ops_.Changed(node);
  return node;
}

TTreeNode* TLibraryTreeOps::AddFirstChild(TTreeNode* parent, const TTreeData& data,
                                          std::string_view text, int32_t picture) {
  return Insert(parent, 0, data, text, picture);
}

TTreeNode* TLibraryTreeOps::InsertBefore(TTreeNode* sibling, const TTreeData& data,
                                         std::string_view text, int32_t picture) {
  // The new node takes the sibling's row: before a sibling at row 2 it goes in at row 2.
  return Insert(sibling->Parent, TTreeOps::RowOf(sibling), data, text, picture);
}

void TLibraryTreeOps::SetText(TTreeNode* node, std::string_view text) {
  node->Text = AnsiString(text);
  ops_.Changed(node);
}

void TLibraryTreeOps::SetPicture(TTreeNode* node, int32_t picture) {
  node->ImageIndex = node->SelectedIndex = picture;
  ops_.Changed(node);
}

void TLibraryTreeOps::SetData(TTreeNode* node, const TTreeData& data) {
  node->Data = data;
  ops_.Changed(node);
}

void TLibraryTreeOps::RemoveChildren(TTreeNode* node) {
  // Nodes go from the back, and the loop ends because each removal shortens Children.
  while (!node->Children.empty())
    ops_.RemoveNode(node->Children.back().get());
}

void TLibraryTreeOps::RefreshConstants() {
  TTreeNode* root = ops_.RootNode(tiLib, 3);
  if (!root) return;
  RemoveChildren(root);
  // Built aside, then moved in node by node, so that a view hears of each.
  TTreeNode built;
  ops_.Workspace().Constants.BuildTree(built);
  auto copy = [this](auto& self, TTreeNode* parent, const TTreeNode& from) -> void {
    // A node is inserted before its own children, since they need the returned pointer as their
    // parent.
    for (const auto& child : from.Children) {
      TTreeNode* node = Insert(parent, -1, child->Data, child->Text.view(), child->ImageIndex);
      self(self, node, *child);
    }
  };
  copy(copy, root, built);
}

} // namespace torvan
