/*
 * Turns a tree into text and back, one line per node, with leading tabs giving the depth and \x01
 * between the fields. Saving writes each parent before its children, and loading relies on that
 * order: it finds a node's parent from the previous node and the two depths alone. The top node is
 * only a container and has no line of its own.
 */
#include "workspace/trees.h"

#include <string>

#include "platform/exceptions.h"
#include "platform/floattext.h"

namespace torvan {

namespace {

constexpr char kFieldSeparator = '\x01';

// Names and texts are written unescaped, so they must hold neither the separator nor a line break.
// The field order here is the index order FillNode reads.
void SaveNode(const TTreeNode& node, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth), '\t');
  const char sep = kFieldSeparator;
  out += node.Data.Name.str();
  out += sep;
  out += IntToText(node.Data.Kind).str();
  out += sep;
  out += IntToText(node.ImageIndex).str();
  out += sep;
  out += node.Text.str();
  out += sep;
  out += IntToText(node.Data.MemberIndex).str();
  out += sep;
  out += IntToText(node.Data.Flag1).str();
  out += sep;
  out += IntToText(node.Data.Flag2).str();
  out += "\r\n";
  for (const auto& child : node.Children)
    SaveNode(*child, depth + 1, out);
}

// There is at least one field, even for an empty line, so fields[0] is valid. The views point into
// `line` and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(kFieldSeparator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// A number field; an empty or unreadable one keeps `fallback`.
int32_t NumberField(const std::vector<std::string_view>& fields, size_t i, int32_t fallback) {
  int32_t value = 0;
  if (i >= fields.size() || !TryTextToInt(fields[i], value)) return fallback;
  return value;
}

void FillNode(TTreeNode& node, std::string_view line, bool topLevel) {
  const auto fields = SplitFields(line);
  TTreeData& d = node.Data;
  d.Kind = static_cast<uint8_t>(NumberField(fields, 1, 0));
  std::string_view name = fields[0];
  // The function tree shows signatures; the item is known by its name.
  if (d.Kind == tkFunctionItem) name = name.substr(0, name.find('('));
  d.Name = AnsiString(name);
  node.ImageIndex = NumberField(fields, 2, 0);
  node.SelectedIndex = node.ImageIndex;
  if (fields.size() > 3) node.Text = AnsiString(fields[3]);
  d.MemberIndex = NumberField(fields, 4, 0);
  d.Flag1 = static_cast<uint8_t>(NumberField(fields, 5, 0));
  // Unlike the other numbers, a missing last field counts as 1.
  d.Flag2 = static_cast<uint8_t>(NumberField(fields, 6, 1));
  // The node type is not stored but derived: image 0 makes a folder even at the top level.
  d.NodeType = node.ImageIndex == 0 ? ntFolder : topLevel ? ntRoot : ntItem;
}

} // namespace

// Children are held by unique_ptr, so the returned pointer stays valid when the vector grows.
TTreeNode* TTreeNode::AddChild() {
  Children.push_back(std::make_unique<TTreeNode>());
  Children.back()->Parent = this;
  return Children.back().get();
}

AnsiString SaveTreeToText(const TTreeNode& top) {
  std::string out;
  for (const auto& child : top.Children)
    SaveNode(*child, 0, out);
  return AnsiString(out);
}

void LoadTreeFromText(TTreeNode& top, std::string_view text) {
  top.Clear();
  TTreeNode* previous = nullptr;
  int previousDepth = -1;
  size_t start = 0;
  try {
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end;
      // CR LF, a lone CR and a lone LF each end one line.
      if (start < text.size() && text[start] == '\r') ++start;
      if (start < text.size() && text[start] == '\n') ++start;
      if (line.empty()) continue;
      int depth = 0;
      while (static_cast<size_t>(depth) < line.size() && line[static_cast<size_t>(depth)] == '\t')
        ++depth;
      // A node can only hang below a node that exists: the first line has
      // none above it, and no line may skip a level.
      if (depth > previousDepth + 1) throw Exception("Error loading Tree data");
      TTreeNode* parent = &top;
      // Climbs previousDepth + 1 - depth levels. From depth 2 to a line at depth 1 that is two
      // steps, to the node at depth 0; one level deeper takes none, so the previous node is the
      // parent.
      if (previous) {
        parent = previous;
        for (int d = previousDepth + 1; d > depth; --d)
          parent = parent->Parent;
      }
      TTreeNode* node = parent->AddChild();
      FillNode(*node, line.substr(static_cast<size_t>(depth)), depth == 0);
      previous = node;
      previousDepth = depth;
    }
  } catch (...) {
    // A failed load leaves an empty tree, not the part read so far.
    top.Clear();
    throw;
  }
}

} // namespace torvan
