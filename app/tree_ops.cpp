/*
 * Edits the three workspace trees (code, calculation, library) and keeps the item lists behind
 * them in step. Single-node changes and sorting run through InsertNode, RemoveNode, MoveNode and
 * SortChildren, which bracket the change with notices so that an attached model can follow. An
 * item node refers to its list entry by name, not by pointer, so a delete must touch both sides.
 * BuildTrees makes nodes from the lists; RepairTrees mends existing ones. Before functions,
 * problems, applications or rows are deleted, optional seams_ callbacks make windows let go of
 * them. ShowNode and SelectItem choose the page for a node.
 */
#include "app/tree_ops.h"

#include <algorithm>
#include <iterator>

#include "platform/codepage.h"
#include "runtime/live_counters.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// RootNode finds roots by position, so the order of the table below is a contract: in the library
// tree 1 is Functions, 2 is Classes and 3 is Constants.
struct TRootDef {
  TTreeId Tree;
  const char* Text;
  uint8_t Kind;
  int32_t Picture;
};

// The fixed roots, in their order in each tree.
constexpr TRootDef kRoots[] = {
    {tiCalc, "Expressions", tkExpressionItem, pcExpressionsRoot},
    {tiCalc, "Problems", tkProblemItem, pcProblemsRoot},
    {tiLib, "Functions", tkFunctionItem, pcFunctionsRoot},
    {tiLib, "Classes", tkClassItem, pcClassesRoot},
    {tiLib, "Constants", tkConstantItem, pcConstantsRoot},
    {tiCodes, "Applications", tkApplicationItem, pcApplicationsRoot},
    {tiCodes, "Scratchpad", tkScratchpad, pcScratchpad},
};

// These nodes sit under a Class node: ShowNode opens the owner for them, and ActionStates offers
// no new folder beside them.
bool IsMemberKind(uint8_t kind) {
  return kind == tkMemberFunction || kind == tkMemberProperty || kind == tkMemberConstant ||
         kind == tkMemberVariable;
}

// Folders first, then the rest; each group by text in any letter case.
bool SortsBefore(const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
  const bool fa = a->Data.IsFolder(), fb = b->Data.IsFolder();
  // For a mixed pair the result is true exactly when a is the folder, which keeps the strict
  // ordering that sorting needs.
  if (fa != fb) return fa;
  return AnsiCompareText(a->DisplayText().view(), b->DisplayText().view()) < 0;
}

} // namespace

TTreeOps::TTreeOps(TWorkspace& workspace, TWindowSeams& seams) : w_(workspace), seams_(seams) {}

TTreeNode& TTreeOps::Tree(TTreeId id) const {
  switch (id) {
  case tiCodes: return w_.CodesTree;
  case tiCalc: return w_.CalcTree;
  case tiLib: break;
  }
  return w_.LibTree;
}

TTreeId TTreeOps::TreeOf(const TTreeNode* node) const {
  // Climbs to the top node, the one without a parent. Null, or a node that hangs in none of the
  // trees, falls through to tiLib, so the result alone does not prove membership.
  while (node && node->Parent)
    node = node->Parent;
  if (node == &w_.CodesTree) return tiCodes;
  if (node == &w_.CalcTree) return tiCalc;
  return tiLib;
}

// ---- changing nodes ------------------------------------------------------------------

TTreeNode* TTreeOps::InsertNode(TTreeNode* parent, int row) {
  const int count = static_cast<int>(parent->Children.size());
  // Any row outside 0 to count appends; callers pass -1 for that.
  if (row < 0 || row > count) row = count;
  ITreeNotices* n = NoticesOf(parent);
  // The notice must precede the insertion. The new node is still blank when EndInsert is sent, so
  // callers fill it in and then call Changed.
  if (n) n->BeginInsert(parent, row);
  auto node = std::make_unique<TTreeNode>();
  node->Parent = parent;
  TTreeNode* result = node.get();
  parent->Children.insert(parent->Children.begin() + row, std::move(node));
  if (n) n->EndInsert();
  return result;
}

TTreeNode* TTreeOps::AddItemNode(TTreeNode* parent, int row, std::string_view name,
                                 std::string_view text, uint8_t kind, int32_t picture) {
  TTreeNode* node = InsertNode(parent, row);
  // Name is the key used to find the list entry; Text is what the user sees. For problems and
  // applications the two differ.
  node->Data.Name = AnsiString(name);
  node->Data.Kind = kind;
  node->Data.NodeType = ntItem;
  node->Text = AnsiString(text);
  node->ImageIndex = node->SelectedIndex = picture;
  Changed(node);
  return node;
}

// Destroys the node and its whole subtree, because the parent's list owns it. Callers that need a
// follow-up selection or the name must fetch them first.
void TTreeOps::RemoveNode(TTreeNode* node) {
  TTreeNode* parent = node->Parent;
  const int row = RowOf(node);
  ITreeNotices* n = NoticesOf(parent);
  if (n) n->BeginRemove(parent, row);
  parent->Children.erase(parent->Children.begin() + row);
  if (n) n->EndRemove();
}

void TTreeOps::MoveNode(TTreeNode* node, TTreeNode* parent, TTreeNode* before) {
  ITreeNotices* n = NoticesOf(node);
  // Reported as a layout change rather than a remove and insert, so persistent indexes can follow
  // the node. Only the node's own tree is told, so the new parent must be in the same tree and
  // must not lie below the node.
  if (n) n->BeginLayout();
  TTreeNode* from = node->Parent;
  auto it = from->Children.begin() + RowOf(node);
  std::unique_ptr<TTreeNode> moving = std::move(*it);
  from->Children.erase(it);
  // Looked up after the erase, since both lists may be the same one and the erase invalidates its
  // later iterators. end() appends; it serves a null `before` as well as one that is not a child
  // of `parent`.
  auto at = parent->Children.end();
  if (before)
    at = std::find_if(parent->Children.begin(), parent->Children.end(),
                      [before](const auto& c) { return c.get() == before; });
  moving->Parent = parent;
  parent->Children.insert(at, std::move(moving));
  if (n) n->EndLayout();
}

void TTreeOps::Changed(TTreeNode* node) {
  if (ITreeNotices* n = NoticesOf(node)) n->NodeChanged(node);
}

// ---- building --------------------------------------------------------------------------

void TTreeOps::BuildTrees() {
  // The current problem decides the problems' pictures.
  if (w_.Problems.IndexOfCurrent() == 0 && w_.Problems.Count() > 0) {
    // There is no valid current problem although problems exist, so the first takes over and the
    // configuration is kept equal to the list.
    w_.Problems.SetCurrent(w_.Problems.Items(1)->Name.view());
    CFG().CurrentProblem = w_.Problems.CurrentName;
  }
  for (int id = 0; id < kTreeCount; ++id)
    BuildTree(static_cast<TTreeId>(id));
}

void TTreeOps::BuildTree(TTreeId id) {
  ITreeNotices* n = notices_[id];
  // Clear destroys the old nodes, so node pointers into this tree held elsewhere are dead from
  // here on. The reset bracket makes the model's views drop their indexes.
  if (n) n->BeginReset();
  Tree(id).Clear();
  FillTree(id);
  if (n) n->EndReset();
}

void TTreeOps::FillTree(TTreeId id) {
  // Built quietly: the caller announces the whole tree.
  ITreeNotices* saved = notices_[id];
  // InsertNode and Changed would otherwise send row notices in the middle of the caller's reset.
  notices_[id] = nullptr;
  TTreeNode& top = Tree(id);
  // The roots go in first, in table order, because the RootNode calls below depend on their
  // positions.
  for (const TRootDef& r : kRoots) {
    if (r.Tree != id) continue;
    TTreeNode* root = InsertNode(&top, -1);
    root->Data.Kind = r.Kind;
    root->Data.NodeType = ntRoot;
    root->Text = r.Text;
    root->ImageIndex = root->SelectedIndex = r.Picture;
  }
  if (id == tiCalc) {
    TTreeNode* expressions = RootNode(tiCalc, 1);
    for (int32_t i = 1; i <= w_.Expressions.Count(); ++i) {
      const AnsiString& name = w_.Expressions.Items(i)->Name;
      AddItemNode(expressions, -1, name.view(), name.view(), tkExpressionItem, pcExpression);
    }
    TTreeNode* problems = RootNode(tiCalc, 2);
    for (int32_t i = 1; i <= w_.Problems.Count(); ++i) {
      const TProblem* p = w_.Problems.Items(i);
      // The label is the description while the node's name stays the key, so problems with equal
      // descriptions can still be told apart.
      AddItemNode(problems, -1, p->Name.view(), p->Description.view(), tkProblemItem,
                  p->Name == w_.Problems.CurrentName ? pcCurrentProblem : pcProblem);
    }
  } else if (id == tiLib) {
    for (int32_t i = 1; i <= w_.Functions.Count(); ++i) {
      const TFunction* f = w_.Functions.Items(i);
      // Classes and plain functions share one list; IsClass picks root 2 or 1 along with the
      // matching kind and picture.
      AddItemNode(RootNode(tiLib, f->IsClass ? 2 : 1), -1, f->Name.view(),
                  f->GetColumnText(1).view(), f->IsClass ? tkClassItem : tkFunctionItem,
                  f->IsClass ? pcClass : pcFunction);
    }
    // The data file keeps no folder levels of the constants: a list read
    // from it would show every folder empty. Its source knows them.
    const TConstants& k = w_.Constants;
    // A list with folders in which every Level is 0 counts as having lost its levels and is
    // compiled again from its source. One entry with another level is enough to keep the list as
    // it is.
    bool folders = false, levels = false;
    for (int32_t i = 1; i <= k.Count(); ++i) {
      folders = folders || k.Items(i)->IsFolder();
      levels = levels || k.Items(i)->Level != 0;
    }
    if (folders && !levels && !k.Source.empty()) {
      try {
        w_.Constants.Compile(k.Source.str());
      } catch (const std::exception&) {
        // A source that no longer compiles shows its entries as they are.
      }
    }
    w_.Constants.BuildTree(*RootNode(tiLib, 3));
  } else {
    TTreeNode* apps = RootNode(tiCodes, 1);
    for (int32_t i = 1; i <= w_.Applications.Count(); ++i) {
      const TCalcApp* a = w_.Applications.Items(i);
      AddItemNode(apps, -1, a->Name.view(), a->Description.view(), tkApplicationItem,
                  pcApplication);
    }
  }
  // Puts the notices back before the caller sends EndReset, so later single changes are announced
  // again.
  notices_[id] = saved;
}

void TTreeOps::RepairTrees() {
  for (int id = 0; id < kTreeCount; ++id) {
    const TTreeNode& top = Tree(static_cast<TTreeId>(id));
    // Counts the roots this tree should have and serves as the position being checked: for the
    // library tree it runs through 0, 1 and 2 and ends at 3.
    size_t expected = 0;
    bool whole = true;
    for (const TRootDef& r : kRoots) {
      if (r.Tree != id) continue;
      const TTreeNode* root =
          expected < top.Children.size() ? top.Children[expected].get() : nullptr;
      if (!root || !root->Data.IsRoot() || root->Data.Kind != r.Kind) whole = false;
      ++expected;
    }
    // Extra top-level nodes count as damage too. A rebuild starts from the lists, so the user's
    // folders and ordering in that tree are lost; intact trees are left alone.
    if (!whole || top.Children.size() != expected) BuildTree(static_cast<TTreeId>(id));
  }
  // Comes before the picture updates: missing problems are added with the plain picture, and
  // SetCurrentProblem then marks the current one.
  AddMissingItems();
  SetCurrentProblem(w_.Problems.CurrentName.view());
  for (const auto& root : w_.LibTree.Children)
    UpdateLibraryPictures(root.get());
}

void TTreeOps::AddMissingItems() {
  // Items a stored tree does not show would be out of reach.
  TTreeNode* expressions = RootNode(tiCalc, 1);
  for (int32_t i = 1; i <= w_.Expressions.Count(); ++i) {
    const AnsiString& name = w_.Expressions.Items(i)->Name;
    // The search goes through folders, so an item the user filed away is not added twice. The root
    // must exist, since AddItemNode needs a parent; RepairTrees has made sure of that.
    if (!FindNodeByName(expressions, name.view()))
      AddItemNode(expressions, -1, name.view(), name.view(), tkExpressionItem, pcExpression);
  }
  TTreeNode* problems = ProblemsRoot();
  for (int32_t i = 1; i <= w_.Problems.Count(); ++i) {
    const TProblem* p = w_.Problems.Items(i);
    if (!FindNodeByName(problems, p->Name.view()))
      AddItemNode(problems, -1, p->Name.view(), p->Description.view(), tkProblemItem, pcProblem);
  }
  for (int32_t i = 1; i <= w_.Functions.Count(); ++i) {
    const TFunction* f = w_.Functions.Items(i);
    // Looks under the root that fits the item now; an entry found solely under the other root does
    // not count.
    TTreeNode* root = RootNode(tiLib, f->IsClass ? 2 : 1);
    if (!FindNodeByName(root, f->Name.view()))
      AddItemNode(root, -1, f->Name.view(), f->GetColumnText(1).view(),
                  f->IsClass ? tkClassItem : tkFunctionItem, f->IsClass ? pcClass : pcFunction);
  }
  TTreeNode* apps = RootNode(tiCodes, 1);
  for (int32_t i = 1; i <= w_.Applications.Count(); ++i) {
    const TCalcApp* a = w_.Applications.Items(i);
    if (!FindNodeByName(apps, a->Name.view()))
      AddItemNode(apps, -1, a->Name.view(), a->Description.view(), tkApplicationItem,
                  pcApplication);
  }
}

// ---- look-ups ----------------------------------------------------------------------------

TTreeNode* TTreeOps::RootNode(TTreeId id, int n) const {
  const TTreeNode& top = Tree(id);
  // n counts from 1, and values below 2 give the first root: 0 and 1 both map to index 0, 3 maps
  // to index 2. A position past the end gives null.
  const size_t i = static_cast<size_t>(n < 2 ? 0 : n - 1);
  return i < top.Children.size() ? top.Children[i].get() : nullptr;
}

TTreeNode* TTreeOps::FindNodeByName(TTreeNode* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (const auto& child : parent->Children) {
    // Depth first, and only folders are entered, so members below a Class node are not found. The
    // comparison is exact, including letter case, and the first match wins.
    if (child->Data.IsFolder()) {
      if (TTreeNode* found = FindNodeByName(child.get(), name)) return found;
    } else if (child->Data.IsItem() && child->Data.Name.view() == name) {
      return child.get();
    }
  }
  return nullptr;
}

// The code tree is searched before the library, so if an application and a function share a name,
// the application's node is returned.
TTreeNode* TTreeOps::FindCodeNode(std::string_view name) const {
  for (int n = 1; n <= 2; ++n)
    if (TTreeNode* found = FindNodeByName(RootNode(tiCodes, n), name)) return found;
  for (int n = 1; n <= 3; ++n)
    if (TTreeNode* found = FindNodeByName(RootNode(tiLib, n), name)) return found;
  return nullptr;
}

int TTreeOps::RowOf(const TTreeNode* node) {
  // 0 is also the row of a first child, so the result cannot tell a null or parentless node from
  // that one; callers check beforehand.
  if (!node || !node->Parent) return 0;
  const auto& siblings = node->Parent->Children;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == node) return static_cast<int>(i);
  return 0;
}

bool TTreeOps::IsDescendant(const TTreeNode* node, const TTreeNode* ancestor) {
  // Starts at the parent, so a node is not its own descendant; Drop tests that case separately.
  for (const TTreeNode* p = node ? node->Parent : nullptr; p; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

// Picks the neighbour to select once the node is gone: the next sibling, else the previous one,
// else the parent, or null when the parent is the top node. It must run while the node is still in
// the tree.
TTreeNode* TTreeOps::NextSelection(TTreeNode* node) {
  TTreeNode* parent = node->Parent;
  const int row = RowOf(node);
  if (static_cast<size_t>(row + 1) < parent->Children.size())
    return parent->Children[static_cast<size_t>(row + 1)].get();
  if (row > 0) return parent->Children[static_cast<size_t>(row - 1)].get();
  return parent->Parent ? parent : nullptr;
}

// ---- tree actions --------------------------------------------------------------------------

bool TTreeOps::MoveUp(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot()) return false;
  // Roots were refused above because their positions identify them.
  const int row = RowOf(node);
  if (row == 0) return false;
  MoveNode(node, node->Parent, node->Parent->Children[static_cast<size_t>(row - 1)].get());
  return true;
}

bool TTreeOps::MoveDown(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot()) return false;
  const auto& siblings = node->Parent->Children;
  const size_t row = static_cast<size_t>(RowOf(node));
  // Traced with A B C D: moving B (row 1) puts it before siblings[3], D, giving A C B D. Moving C
  // (row 2) finds no siblings[4] and passes null, giving A B D C.
  if (row + 1 >= siblings.size()) return false;
  // Before the next sibling's next one; with only a next sibling, last.
  MoveNode(node, node->Parent, row + 2 < siblings.size() ? siblings[row + 2].get() : nullptr);
  return true;
}

bool TTreeOps::MakeFirst(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot() || RowOf(node) == 0) return false;
  MoveNode(node, node->Parent, node->Parent->Children.front().get());
  return true;
}

bool TTreeOps::MakeLast(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot()) return false;
  // Already last: nothing moves, so no layout notice is sent and the caller gets false.
  if (static_cast<size_t>(RowOf(node)) + 1 == node->Parent->Children.size()) return false;
  MoveNode(node, node->Parent, nullptr);
  return true;
}

bool TTreeOps::SortLevel(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot()) return false;
  if (!ConfirmYesNo("This will sort all elements of the current level. Are you sure?"))
    return false;
  // Sorts the node's siblings, itself included, and not its children; subfolders keep their inner
  // order.
  SortChildren(node->Parent);
  return true;
}

void TTreeOps::SortChildren(TTreeNode* parent) {
  ITreeNotices* n = NoticesOf(parent);
  if (n) n->BeginLayout();
  // Stable, so entries whose texts compare equal keep their present order. The sort moves the
  // owning pointers, not the nodes, so node addresses stay valid.
  std::stable_sort(parent->Children.begin(), parent->Children.end(), SortsBefore);
  if (n) n->EndLayout();
}

// A node comes back only for a new folder. The other actions return null whether or not they
// changed something, so null does not signal failure.
TTreeNode* TTreeOps::TreeAction(int tag, TTreeNode* node) {
  switch (tag) {
  case taMoveUp: MoveUp(node); break;
  case taMoveDown: MoveDown(node); break;
  case taMakeFirst: MakeFirst(node); break;
  case taMakeLast: MakeLast(node); break;
  case taSort: SortLevel(node); break;
  case taNewFolder: return NewFolder(node);
  default: break;
  }
  return nullptr;
}

TTreeNode* TTreeOps::NewFolder(TTreeNode* node) {
  if (!node || !node->Parent || node->Data.IsRoot()) return nullptr;
  // The folder takes the node's row and pushes the node down by one; it starts empty.
  TTreeNode* folder = InsertNode(node->Parent, RowOf(node));
  folder->Text = "Folder";
  folder->Data.NodeType = ntFolder;
  // The kind is inherited because CanDrop compares kinds: without it, nodes of this branch could
  // not be dropped into the folder.
  folder->Data.Kind = node->Data.Kind;
  folder->ImageIndex = folder->SelectedIndex = pcFolder;
  Changed(folder);
  return folder;
}

bool TTreeOps::CanEdit(const TTreeNode* node) {
  if (!node || node->Data.Kind == tkConstantItem) return false;
  // Among items only an application has a label of its own to edit. Folders of the constants are
  // excluded above.
  return node->Data.IsFolder() || (node->Data.IsItem() && node->Data.Kind == tkApplicationItem);
}

void TTreeOps::Rename(TTreeNode* node, std::string_view text) {
  // An empty text would leave a node the user cannot see or click.
  if (!CanEdit(node) || text.empty() || node->Text.view() == text) return;
  node->Text = AnsiString(text);
  Changed(node);
  // A folder's text lives in the tree alone, so the work ends here. For an application the text is
  // also its description; its name, the key, does not change.
  if (!node->Data.IsItem()) return;
  const int32_t i = w_.Applications.IndexOfName(node->Data.Name.view());
  if (i == 0) return;
  w_.Applications.Items(i)->Description = AnsiString(text);
  ShowApp(node->Data.Name.str(), std::string(text));
}

bool TTreeOps::CanDrop(const TTreeNode* dragged, const TTreeNode* target) const {
  if (!dragged || !target || dragged->Data.IsRoot() || target->Data.IsRoot()) return false;
  if (TreeOf(dragged) != TreeOf(target)) return false;
  // Folders carry the kind of their branch, so this one comparison keeps both items and folders
  // within their own branch.
  if (dragged->Data.Kind == tkConstantItem || target->Data.Kind != dragged->Data.Kind) return false;
  // Dropping a folder into its own subtree would cut that subtree off from the tree and make it
  // its own ancestor.
  return !IsDescendant(target, dragged);
}

void TTreeOps::Drop(TTreeNode* dragged, TTreeNode* target) {
  if (!CanDrop(dragged, target) || dragged == target) return;
  // A folder takes the node in as its last child, while an item gives up its place and moves down:
  // with A B C, dropping A on C gives B A C.
  if (target->Data.IsFolder())
    MoveNode(dragged, target, nullptr);
  else
    MoveNode(dragged, target->Parent, target);
}

// ---- enabling ------------------------------------------------------------------------------

TActionStates TTreeOps::ActionStates(const TTreeNode* selected, bool gridFocused,
                                     bool runActive) const {
  TActionStates s;
  if (gridFocused) {
    // With the grid focused the commands are meant for sheet rows, so the tree selection plays no
    // part and only a run turns them off.
    const bool on = !runActive;
    s.Insert = s.Delete = s.MoveUp = s.MoveDown = s.MakeFirst = s.MakeLast = s.Sort = on;
    s.Rename = s.NewFolder = on;
    return s;
  }
  if (!selected) return s;
  const TTreeData& d = selected->Data;
  const uint8_t kind = d.Kind;
  const bool root = d.IsRoot();
  // Keeps at least one problem in existence; DeleteProblem checks the same limit again when it is
  // called directly.
  const bool onlyProblem = kind == tkProblemItem && d.IsItem() && w_.Problems.Count() < 2;
  // A folder can go only when it is empty, matching the test in DeleteNode.
  s.Delete = !root && !(d.IsFolder() && !selected->Children.empty()) && kind != tkConstantItem &&
             !onlyProblem && !runActive;
  s.Insert = kind != tkConstantItem && kind != tkScratchpad && !runActive;
  // Builds on Insert, so it inherits the exclusion of constants and scratchpad and the run lock;
  // the line below spreads the result to the other ordering actions.
  s.MoveUp = s.Insert && !root;
  s.MoveDown = s.MakeFirst = s.MakeLast = s.Sort = s.MoveUp;
  s.Rename =
      !root && (d.IsFolder() || kind == tkApplicationItem) && kind != tkConstantItem && !runActive;
  s.NewFolder =
      !root && kind != tkProblemItem && kind != tkConstantItem && !IsMemberKind(kind) && !runActive;
  return s;
}

// ---- items ---------------------------------------------------------------------------------

void TTreeOps::StoreFrames(bool forced) {
  // Seams are optional callbacks, so each is tested before the call; without one the step is
  // skipped.
  if (seams_.StoreFrames) seams_.StoreFrames(forced);
}

TTreeOps::TOutcome TTreeOps::DeleteNode(TTreeNode* node) {
  if (!node) return {};
  if (node->Data.IsRoot()) {
    UserMessages().ShowInformation("Cannot be deleted");
    return {};
  }
  if (node->Data.IsFolder()) {
    // Refusing filled folders keeps items from vanishing out of the tree while their list entries
    // live on.
    if (!node->Children.empty() || node->Data.Kind == tkConstantItem) {
      UserMessages().ShowInformation("Cannot be deleted");
      return {};
    }
    if (!ConfirmYesNo("Delete Folder?")) return {};
    // Chosen before RemoveNode, which frees the node and shifts its siblings.
    TTreeNode* next = NextSelection(node);
    RemoveNode(node);
    return {true, next};
  }
  switch (node->Data.Kind) {
  case tkExpressionItem: return DeleteExpression(node);
  case tkFunctionItem:
  case tkClassItem: return DeleteFunction(node);
  case tkProblemItem: return DeleteProblem(node);
  case tkApplicationItem: return DeleteApplication(node);
  default: return {};
  }
}

TTreeOps::TUses TTreeOps::ExpressionUses(std::string_view name) const {
  TUses uses;
  for (int32_t p = 1; p <= w_.Problems.Count(); ++p) {
    const TProblem* problem = w_.Problems.Items(p);
    int32_t here = 0;
    // Rows refer to expressions by name, compared without regard to letter case. Two uses in P1
    // and one in P2 give a Count of 3 and the text "P1, P2", as a problem is listed once however
    // many rows match.
    for (int32_t r = 1; r <= problem->Rows.Count(); ++r)
      if (AnsiSameText(problem->Rows.Items(r)->ExpressionName.view(), name)) ++here;
    if (here == 0) continue;
    uses.Count += here;
    if (!uses.Problems.empty()) uses.Problems += ", ";
    uses.Problems += problem->Name.str();
  }
  return uses;
}

TTreeOps::TOutcome TTreeOps::DeleteExpression(TTreeNode* node) {
  if (w_.Expressions.Count() == 0 || !ConfirmYesNo("Delete Expression?")) return {};
  // A copy, because the name is still needed for the look-up and message while the node itself is
  // about to be freed.
  const std::string name = node->Data.Name.str();
  const TUses uses = ExpressionUses(name);
  if (uses.Count != 0) {
    UserMessages().ShowInformation("Expression " + name + " cannot be deleted. Is used " +
                                   std::to_string(uses.Count) +
                                   " time(s) in the following problem(s): \r\n" + uses.Problems);
    return {};
  }
  TTreeNode* next = NextSelection(node);
  // Index 0 means the list has no such entry; the node is then removed on its own, so a stale node
  // can still be cleared away.
  if (const int32_t i = w_.Expressions.IndexOfName(name)) w_.Expressions.Delete(i);
  RemoveNode(node);
  return {true, next};
}

TTreeOps::TOutcome TTreeOps::DeleteFunction(TTreeNode* node) {
  const bool isClass = node->Data.Kind == tkClassItem;
  if (w_.Functions.Count() == 0 || !ConfirmYesNo(isClass ? "Delete Class?" : "Delete Function?"))
    return {};
  // The frames keep their edits: only a frame showing this item lets go.
  StoreFrames(true);
  const std::string name = node->Data.Name.str();
  if (const int32_t i = w_.Functions.IndexOfName(name)) {
    // The frame is emptied before the list entry goes, and the remembered name is cleared with it.
    // A frame showing another item is left alone.
    if (AnsiSameText(shownFunction_, name)) {
      if (seams_.ClearFunction) seams_.ClearFunction();
      shownFunction_.clear();
    }
    w_.Functions.Delete(i);
  }
  TTreeNode* next = NextSelection(node);
  RemoveNode(node);
  // Other code may have called it.
  w_.ResetCompiledCode(false);
  return {true, next};
}

TTreeOps::TOutcome TTreeOps::DeleteProblem(TTreeNode* node) {
  if (!ConfirmYesNo("Delete Problem?")) return {};
  if (w_.Problems.Count() < 2) {
    UserMessages().ShowInformation("Last problem cannot be deleted");
    return {};
  }
  // Still needed after RemoveNode to decide which problem becomes current.
  TTreeNode* next = NextSelection(node);
  if (const int32_t i = w_.Problems.IndexOfName(node->Data.Name.view())) {
    TProblem* problem = w_.Problems.Items(i);
    // Nothing may keep pointing at the rows that go with the problem.
    if (seams_.CloseValuesWindows) seams_.CloseValuesWindows(problem->Rows, nullptr);
    // The sheet lets go only if it shows this problem; the rows of another problem stay on display
    // until SetCurrentProblem below.
    if (problem == w_.Problems.GetCurrent() && seams_.SheetShowRows) seams_.SheetShowRows(nullptr);
    w_.Problems.Delete(i);
  }
  RemoveNode(node);
  // The neighbour may be a folder or the root, which cannot be a current problem; then the list's
  // own choice stands.
  if (next && next->Data.IsItem() && next->Data.Kind == tkProblemItem)
    SetCurrentProblem(next->Data.Name.view());
  else
    SetCurrentProblem(w_.Problems.CurrentName.view()); // the first when the current went
  return {true, next};
}

TTreeOps::TOutcome TTreeOps::DeleteApplication(TTreeNode* node) {
  if (w_.Applications.Count() == 0 || !ConfirmYesNo("Delete Application?")) return {};
  StoreFrames(true);
  const std::string name = node->Data.Name.str();
  if (const int32_t i = w_.Applications.IndexOfName(name)) {
    // Must happen while the entry still exists, so that the frame is not left showing a deleted
    // application.
    if (AnsiSameText(shownApp_, name)) {
      if (seams_.ClearApp) seams_.ClearApp();
      shownApp_.clear();
    }
    w_.Applications.Delete(i);
  }
  TTreeNode* next = NextSelection(node);
  RemoveNode(node);
  // When the neighbour is a folder, the root or nothing, the selection goes to the Scratchpad,
  // root 2 of the code tree.
  if (!next || !next->Data.IsItem() || next->Data.Kind != tkApplicationItem)
    next = RootNode(tiCodes, 2);
  return {true, next};
}

bool TTreeOps::DeleteRows(TCalculations& rows, int32_t currentRow) {
  if (rows.Count() == 0 || !ConfirmYesNo("Delete Calculation(s)?")) return false;
  std::vector<int32_t> doomed;
  // Collected from the highest index down, because deleting a row shifts the ones after it. With
  // rows 2 and 4 marked and 5 current, the list is 5, 4, 2, and each index is still right when its
  // turn comes.
  for (int32_t i = rows.Count(); i >= 1; --i)
    if (rows.Items(i)->Selected || i == currentRow) doomed.push_back(i);
  if (doomed.empty()) return false;
  // The windows close while the row pointers are valid, before the first deletion.
  if (seams_.CloseValuesWindows)
    for (int32_t i : doomed)
      seams_.CloseValuesWindows(rows, rows.Items(i));
  // The sheet is detached for the whole batch, so it does not look at a half-deleted list, and is
  // given the current rows again afterwards.
  if (seams_.SheetShowRows) seams_.SheetShowRows(nullptr);
  for (int32_t i : doomed)
    rows.Delete(i);
  if (seams_.SheetShowRows) seams_.SheetShowRows(w_.Problems.CurrentCalculations());
  if (seams_.SheetRefresh) seams_.SheetRefresh();
  return true;
}

TTreeNode* TTreeOps::NewApplication(TTreeNode* selected) {
  if (!selected || TreeOf(selected) != tiCodes) return nullptr;
  // Any other node of the code tree, such as the Scratchpad, is replaced by the Applications root,
  // so the new node lands under the right branch.
  if (selected->Data.Kind != tkApplicationItem) selected = RootNode(tiCodes, 1);
  // The frame stores first: positions shift below it.
  StoreFrames(true);
  const AnsiString name = w_.Applications.FreeNumberName();
  // The new application goes in at position 1 and shifts the existing ones up; the name, not the
  // position, links it to its node.
  if (!w_.Applications.Add(new TCalcApp(name.view(), nullptr, "", "New Application"), 1))
    return nullptr;
  // Beside a selected item the new node takes that item's row; under a folder or the root it
  // becomes the first child.
  TTreeNode* node = selected->Data.IsItem()
                        ? AddItemNode(selected->Parent, RowOf(selected), name.view(),
                                      "New Application", tkApplicationItem, pcApplication)
                        : AddItemNode(selected, 0, name.view(), "New Application",
                                      tkApplicationItem, pcApplication);
  ShowApp(name.str(), "New Application");
  SetLastSelectedKind(tkApplicationItem);
  return node;
}

TTreeNode* TTreeOps::AddProblem(bool copy, std::string_view id, std::string_view description,
                                TTreeNode* selected) {
  TProblem* source = w_.Problems.GetCurrent();
  auto* problem = new TProblem(id, description);
  if (!w_.Problems.Add(problem, 1)) return nullptr;
  // Rows are copied only if a current problem existed; otherwise the new problem starts empty.
  if (copy && source) problem->Rows.AddCopies(source->Rows);
  TTreeNode* root = ProblemsRoot();
  TTreeNode* parent = root;
  int row = 0;
  // A selected problem or problem folder sets the place, and the new node goes in just above it.
  // Without one it becomes the first child of the Problems root.
  if (selected && TreeOf(selected) == tiCalc && selected->Data.Kind == tkProblemItem &&
      !selected->Data.IsRoot()) {
    parent = selected->Parent;
    row = RowOf(selected);
  }
  TTreeNode* node = parent ? AddItemNode(parent, row, problem->Name.view(), description,
                                         tkProblemItem, pcCurrentProblem)
                           : nullptr;
  // The node was created with the current picture already; this call makes that true in the list
  // and gives the former current problem its plain picture back.
  SetCurrentProblem(problem->Name.view());
  return node;
}

bool TTreeOps::EditCurrentProblem(std::string_view id, std::string_view description) {
  TProblem* current = w_.Problems.GetCurrent();
  if (!current) return false;
  // Copied because the replace frees the old problem, and the tree node can be found only under
  // the old name.
  const std::string oldName = current->Name.str();
  const int32_t index = current->GetIndex();
  // The replace frees the rows: their windows close and the sheet lets go.
  if (seams_.CloseValuesWindows) seams_.CloseValuesWindows(current->Rows, nullptr);
  if (seams_.SheetShowRows) seams_.SheetShowRows(nullptr);
  if (!w_.Problems.Replace(new TProblem(id, description), index)) {
    // The sheet was detached above, so even a refused replace has to announce the current problem
    // again.
    SetCurrentProblem(w_.Problems.CurrentName.view());
    return false;
  }
  if (TTreeNode* node = FindNodeByName(ProblemsRoot(), oldName)) {
    // Name and text change together: a node left with the old name would no longer lead to its
    // list entry.
    node->Data.Name = AnsiString(id);
    node->Text = AnsiString(description);
    Changed(node);
  }
  SetCurrentProblem(id);
  return true;
}

void TTreeOps::SetCurrentProblem(std::string_view name) {
  w_.Problems.SetCurrent(name);
  // Read back from the list instead of using the argument, so the configuration and the pictures
  // follow what the list settled on.
  CFG().CurrentProblem = w_.Problems.CurrentName;
  // The pictures are updated before the callback runs, so a listener finds the tree consistent.
  UpdateProblemPictures(ProblemsRoot());
  if (OnCurrentProblemChanged) OnCurrentProblemChanged();
}

void TTreeOps::UpdateProblemPictures(TTreeNode* node) {
  if (!node) return;
  for (const auto& child : node->Children) {
    if (child->Data.IsFolder()) {
      UpdateProblemPictures(child.get());
      continue;
    }
    if (!child->Data.IsItem() || child->Data.Kind != tkProblemItem) continue;
    const int32_t picture =
        child->Data.Name == w_.Problems.CurrentName ? pcCurrentProblem : pcProblem;
    // Nodes that already have the right picture send no notice; when the current problem changes,
    // that normally leaves two, the old one and the new one.
    if (child->ImageIndex == picture) continue;
    child->ImageIndex = child->SelectedIndex = picture;
    Changed(child.get());
  }
}

// A function carries the function picture and a Class the Class picture,
// whatever picture a stored tree gave them; one that did not compile keeps
// its mark.
void TTreeOps::UpdateLibraryPictures(TTreeNode* node) {
  for (const auto& child : node->Children) {
    if (child->Data.IsFolder()) {
      UpdateLibraryPictures(child.get());
      continue;
    }
    const uint8_t kind = child->Data.Kind;
    if (!child->Data.IsItem() || (kind != tkFunctionItem && kind != tkClassItem)) continue;
    if (child->ImageIndex == pcFailedItem) continue;
    const int32_t picture = kind == tkClassItem ? pcClass : pcFunction;
    if (child->ImageIndex == picture) continue;
    child->ImageIndex = child->SelectedIndex = picture;
    Changed(child.get());
  }
}

// ---- what the pages show -------------------------------------------------------------

void TTreeOps::SetLastSelectedKind(int32_t kind) {
  // Two separate memories, one for the library and one for the code tree. Other kinds, such as
  // problems or Class members, leave both unchanged.
  if (kind == tkFunctionItem || kind == tkConstantItem || kind == tkClassItem) libLastKind_ = kind;
  if (kind == tkApplicationItem || kind == tkScratchpad) appLastKind_ = kind;
}

void TTreeOps::ShowApp(const std::string& name, const std::string& display) {
  // Remembered so that DeleteApplication can tell whether the frame shows the item being deleted.
  // ShowNode passes an empty name for the Scratchpad.
  shownApp_ = name;
  if (seams_.ShowApp) seams_.ShowApp(name, display);
  if (OnShowFrame) OnShowFrame(TFrame::App);
}

void TTreeOps::ShowFunction(const std::string& name, bool isClass, int32_t caretLine) {
  // DeleteFunction compares against this name before it clears the frame.
  shownFunction_ = name;
  if (seams_.ShowFunction) seams_.ShowFunction(name, false, isClass, caretLine);
  if (OnShowFrame) OnShowFrame(TFrame::Function);
}

void TTreeOps::ShowConstants(int32_t caretLine) {
  if (seams_.ShowConstants) seams_.ShowConstants(caretLine);
  if (OnShowFrame) OnShowFrame(TFrame::Constants);
}

// Returns a node to select in place of the given one, which happens only for a Class member; null
// means keep the selection, and is also returned when nothing could be shown.
TTreeNode* TTreeOps::ShowNode(TTreeNode* node) {
  if (!node) return nullptr;
  // The frames store their edits before another page is filled in.
  StoreFrames(false);
  const TTreeData& d = node->Data;
  if (d.IsRoot()) {
    if (d.Kind == tkConstantItem) {
      ShowConstants(-1);
      SetLastSelectedKind(d.Kind);
    } else if (d.Kind == tkScratchpad) {
      ShowApp(std::string(), std::string());
      SetLastSelectedKind(d.Kind);
    }
    return nullptr;
  }
  if (d.IsFolder()) {
    // A folder of the constants stands for the constants' text.
    if (d.Kind == tkConstantItem) ShowConstants(-1);
    return nullptr;
  }
  TTreeNode* select = nullptr;
  switch (d.Kind) {
  case tkFunctionItem:
  case tkClassItem:
    // A stale node without a list entry shows nothing and leaves the last selected kind as it was.
    if (w_.Functions.IndexOfName(d.Name.view()) == 0) return nullptr;
    ShowFunction(d.Name.str(), d.Kind == tkClassItem, -1);
    break;
  case tkConstantItem: {
    const int32_t i = w_.Constants.IndexOfName(d.Name.view());
    if (i == 0) return nullptr;
    const int32_t line = w_.Constants.Items(i)->Flags - 1;
    // A fresh slot drops the remembered editor position, so the text opens at this constant and
    // not where the user last was.
    w_.Constants.Editor = TEditorSlot();
    w_.Constants.Editor.CaretY = w_.Constants.Editor.TopLine = line < 0 ? 0 : line;
    ShowConstants(w_.Constants.Editor.CaretY);
    break;
  }
  case tkApplicationItem:
    if (w_.Applications.IndexOfName(d.Name.view()) == 0) return nullptr;
    ShowApp(d.Name.str(), node->DisplayText().str());
    break;
  case tkMemberFunction:
  case tkMemberProperty:
  case tkMemberConstant:
  case tkMemberVariable: {
    // A member has no list entry of its own, so the page shown is its Class's, and the parent must
    // be that Class's item node.
    TTreeNode* owner = node->Parent;
    if (!owner || !owner->Data.IsItem() || owner->Data.Kind != tkClassItem) return nullptr;
    const int32_t i = w_.Functions.IndexOfName(owner->Data.Name.view());
    if (i == 0) return nullptr;
    TFunction* f = w_.Functions.Items(i);
    // MemberIndex is turned into a 0-based line: 5 gives 4, while 0 or less gives 0.
    const int32_t line = d.MemberIndex > 0 ? d.MemberIndex - 1 : 0;
    f->Editor = TEditorSlot();
    f->Editor.CaretY = f->Editor.TopLine = line;
    ShowFunction(owner->Data.Name.str(), true, line);
    // The Class node replaces the member as the selection, because its page is the one on display.
    select = owner;
    break;
  }
  default: return nullptr;
  }
  SetLastSelectedKind(d.Kind);
  return select;
}

// Opens an item by kind and 1-based list index and returns the node to select. Unlike ShowNode,
// null here means that there was nothing to go to.
TTreeNode* TTreeOps::SelectItem(int32_t kind, int32_t index) {
  TTreeNode* node = nullptr;
  switch (kind) {
  case tkFunctionItem:
  case tkClassItem:
    if (index < 1 || index > w_.Functions.Count()) return nullptr;
    node = FindCodeNode(w_.Functions.Items(index)->Name.view());
    if (!node) node = RootNode(tiLib, 3);
    break;
  case tkConstantItem: node = RootNode(tiLib, 3); break;
  case tkApplicationItem:
    // An index outside the list, or an application without a node, ends at the Scratchpad.
    if (index >= 1 && index <= w_.Applications.Count())
      node = FindNodeByName(RootNode(tiCodes, 1), w_.Applications.Items(index)->Name.view());
    if (!node) node = RootNode(tiCodes, 2);
    break;
  case tkScratchpad: node = RootNode(tiCodes, 2); break;
  default: return nullptr;
  }
  if (!node) return nullptr;
  // ShowNode's null means no replacement, so the node itself is then the answer.
  if (TTreeNode* instead = ShowNode(node)) return instead;
  return node;
}

std::string TTreeOps::CleanupReport(TWorkspace& workspace) {
  // Compiled code goes first, so that objects it still holds are released before the counters are
  // read and do not appear as leftovers.
  workspace.ResetCompiledCode(false);
  struct TLine {
    int32_t (*Take)();
    const char* Text;
  };
  static constexpr TLine lines[] = {
      {TakeAutomationObjectCount, "Automation cleanup problem ("},
      {TakeArrayCount, "Array cleanup problem ("},
      {TakeBufferVarCount, "Buffer var cleanup problem ("},
      {TakeClassVarCount, "Class var cleanup problem ("},
      {TakeFileVarCount, "File var cleanup problem ("},
      {TakeStrucVarCount, "Struc var cleanup problem ("},
  };
  std::string report;
  // Zero counters add nothing. An array count of 2 adds "Array cleanup problem (2)" and a line
  // break, and the fixed message appears only if the report stayed empty.
  for (const TLine& line : lines)
    if (const int32_t n = line.Take(); n != 0) report += line.Text + std::to_string(n) + ")\r\n";
  return report.empty() ? "No Clean up problems found" : report;
}

} // namespace torvan
