// The workspace trees without a window: the data each node carries and the
// text form in which the settings keep the three trees (one line per node,
// depth-first, a TAB per level, seven fields separated by byte 0x01, CR LF).
// The windows build their tree widgets from this model and write it back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

enum TTreeKind : uint8_t {
  tkExpressionItem = 1,
  tkFunctionItem = 2,
  tkProblemItem = 3,
  tkConstantItem = 4,
  tkApplicationItem = 5,
  tkClassItem = 6,
  tkMemberFunction = 7,
  tkMemberProperty = 8,
  tkScratchpad = 10,
  tkMemberConstant = 11,
  tkMemberVariable = 12,
};

enum TTreeNodeType : uint8_t { ntItem = 0, ntRoot = 1, ntFolder = 2 };

struct TTreeData {
  AnsiString Name;
  uint8_t Kind = 0;
  uint8_t NodeType = ntItem;
  int32_t MemberIndex = 0;
  uint8_t Flag1 = 0;
  uint8_t Flag2 = 1;
  bool IsItem() const noexcept { return NodeType == ntItem; }
  bool IsRoot() const noexcept { return NodeType == ntRoot; }
  bool IsFolder() const noexcept { return NodeType == ntFolder; }
};

struct TTreeNode {
  TTreeData Data;
  AnsiString Text; // empty: the node shows its name
  int32_t ImageIndex = 0;
  int32_t SelectedIndex = 0;
  TTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> Children;

  TTreeNode* AddChild();
  const AnsiString& DisplayText() const noexcept { return Text.empty() ? Data.Name : Text; }
  void Clear() { Children.clear(); }
};

// The lines of every node below `top` (not `top` itself).
AnsiString SaveTreeToText(const TTreeNode& top);
// Replaces the nodes below `top` by those of `text`. A line more than one
// level deeper than the line before it, or a first line that is not at the
// top, raises "Error loading Tree data"; `top` is then left empty.
void LoadTreeFromText(TTreeNode& top, std::string_view text);

} // namespace torvan
