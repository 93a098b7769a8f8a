// The three workspace trees and the item commands, without a window. The
// trees are the workspace's own TTreeNode trees (the only copy of their
// shape): building them from the lists, repairing what a data file left
// out, look-ups, moves, sorting, folders, dragging, renaming, creating and
// deleting items, which item the pages show, the enabling of the tree
// actions and the clean-up report. A view model follows every change
// through the tree's notices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/seams.h"
#include "workspace/trees.h"

namespace torvan {

class TWorkspace;
class TCalculations;

// The trees by the page that shows them.
enum TTreeId : int { tiCodes = 0, tiCalc = 1, tiLib = 2 };
constexpr int kTreeCount = 3;

// Told before and after every change of a tree, so that a view model can
// keep its indexes.
class ITreeNotices {
 public:
  virtual ~ITreeNotices() = default;
  virtual void BeginReset() = 0;
  virtual void EndReset() = 0;
  virtual void BeginInsert(TTreeNode* parent, int row) = 0;
  virtual void EndInsert() = 0;
  virtual void BeginRemove(TTreeNode* parent, int row) = 0;
  virtual void EndRemove() = 0;
  // Nodes move (no node comes or goes).
  virtual void BeginLayout() = 0;
  virtual void EndLayout() = 0;
  virtual void NodeChanged(TTreeNode* node) = 0;
};

// The pictures of the trees' image list.
enum TTreePicture : int32_t {
  pcFolder = 0,
  pcExpression = 2,
  pcClass = 3,
  pcProblem = 4,
  pcExpressionsRoot = 5,
  pcCurrentProblem = 6,
  pcFunctionsRoot = 7,
  pcProblemsRoot = 8,
  pcConstantsRoot = 9,
  pcConstant = 10,
  pcApplicationsRoot = 11,
  pcApplication = 12,
  pcFunction = 13,
  pcClassesRoot = 14,
  pcScratchpad = 17,
  pcFailedItem = 19, // a library item that does not compile
};

// The tree actions by their tags.
enum TTreeAction : int {
  taMoveUp = 1,
  taMoveDown,
  taMakeFirst,
  taMakeLast,
  taSort,
  taRename,
  taNewFolder
};

struct TActionStates {
  bool Insert = false, Delete = false;
  bool MoveUp = false, MoveDown = false, MakeFirst = false, MakeLast = false, Sort = false;
  bool Rename = false, NewFolder = false;
};

// Which editor a page shows.
enum class TFrame { None, App, Function, Constants };

class TTreeOps {
 public:
  TTreeOps(TWorkspace& workspace, TWindowSeams& seams);

  TWorkspace& Workspace() const { return w_; }
  TTreeNode& Tree(TTreeId id) const;
  void SetNotices(TTreeId id, ITreeNotices* notices) { notices_[id] = notices; }
  // The tree `node` belongs to.
  TTreeId TreeOf(const TTreeNode* node) const;

  // ---- building -------------------------------------------------------------
  // All three trees from the five lists.
  void BuildTrees();
  void BuildTree(TTreeId id);
  // After a load: a tree that lacks its roots is built from the lists;
  // items the stored trees lack are added under their roots; the pictures
  // of the problems follow the current problem, those of the functions and
  // Classes their kind.
  void RepairTrees();

  // ---- look-ups -------------------------------------------------------------
  // The n-th top-level node (1-based; below 2 the first); null when none.
  TTreeNode* RootNode(TTreeId id, int n) const;
  TTreeNode* ProblemsRoot() const { return RootNode(tiCalc, 2); }
  // The item node below `parent` whose name is `name` (letter case
  // counts); folders are searched first where they stand.
  static TTreeNode* FindNodeByName(TTreeNode* parent, std::string_view name);
  // In the two roots of the Applications tree, then the three of the
  // Library tree.
  TTreeNode* FindCodeNode(std::string_view name) const;
  static int RowOf(const TTreeNode* node);
  static bool IsDescendant(const TTreeNode* node, const TTreeNode* ancestor);

  // ---- tree actions ---------------------------------------------------------
  bool MoveUp(TTreeNode* node);
  bool MoveDown(TTreeNode* node);
  bool MakeFirst(TTreeNode* node);
  bool MakeLast(TTreeNode* node);
  // Sorts the level of `node` (folders first, then the rest, each in any
  // letter case) after the user agreed.
  bool SortLevel(TTreeNode* node);
  void SortChildren(TTreeNode* parent);
  // Runs a tree action by its tag; a new folder is returned for editing.
  TTreeNode* TreeAction(int tag, TTreeNode* node);
  // A folder "Folder" before `node`, of its kind.
  TTreeNode* NewFolder(TTreeNode* node);
  static bool CanEdit(const TTreeNode* node);
  // The text the user typed for a folder or an application node.
  void Rename(TTreeNode* node, std::string_view text);
  bool CanDrop(const TTreeNode* dragged, const TTreeNode* target) const;
  void Drop(TTreeNode* dragged, TTreeNode* target);

  // ---- enabling ------------------------------------------------------------------
  // `runActive`: a run or a debug run holds the workspace.
  TActionStates ActionStates(const TTreeNode* selected, bool gridFocused, bool runActive) const;

  // ---- items ------------------------------------------------------------------------
  // What the window selects and shows after a command.
  struct TOutcome {
    bool Done = false;
    TTreeNode* Select = nullptr;
  };
  // Deletes the item or folder of `node` after asking, or says why not.
  TOutcome DeleteNode(TTreeNode* node);
  // Deletes the rows marked selected and the current row after asking.
  bool DeleteRows(TCalculations& rows, int32_t currentRow);
  // A new application "New Application" named by the first free number,
  // placed by `selected`; null when refused.
  TTreeNode* NewApplication(TTreeNode* selected);
  // The problem dialog's accept: a new problem (mode 1) or a copy of the
  // current one (mode 3) placed by `selected`; null when the list refused
  // the name.
  TTreeNode* AddProblem(bool copy, std::string_view id, std::string_view description,
                        TTreeNode* selected);
  // Mode 2: the current problem takes the ID and description; false when
  // the list refused the name.
  bool EditCurrentProblem(std::string_view id, std::string_view description);
  // Makes the problem current; the pictures and the sheet follow.
  void SetCurrentProblem(std::string_view name);
  // The rows bound to an expression, its name in any letter case: their
  // count and the problems holding them, each once, in problem order.
  struct TUses {
    int32_t Count = 0;
    std::string Problems;
  };
  TUses ExpressionUses(std::string_view name) const;

  // ---- what the pages show ------------------------------------------------------------
  // The item of a clicked node shows in its frame; a node whose item is
  // gone shows nothing. Returns the node to select instead (a member's
  // class), or null.
  TTreeNode* ShowNode(TTreeNode* node);
  // Start-up: selects and shows the item of `kind` with that 1-based index
  // (see the start-up steps); returns the node to select, or null.
  TTreeNode* SelectItem(int32_t kind, int32_t index);
  void SetLastSelectedKind(int32_t kind);
  int32_t AppLastKind() const { return appLastKind_; }
  int32_t LibLastKind() const { return libLastKind_; }
  // The unique names of the application and the function the frames
  // show (empty: none).
  const std::string& ShownApp() const { return shownApp_; }
  const std::string& ShownFunction() const { return shownFunction_; }

  // Called when the current problem changed (the sheet follows).
  std::function<void()> OnCurrentProblemChanged;
  // Called when a frame is to show on its page.
  std::function<void(TFrame frame)> OnShowFrame;

  // Discards all compiled code, then reports and resets the live-object
  // counters: one line per kind still alive, or "No Clean up problems
  // found".
  static std::string CleanupReport(TWorkspace& workspace);

  // ---- changing nodes (the frames keep their nodes through these) --------------
  // A new empty node at `row` of `parent` (-1: at the end).
  TTreeNode* InsertNode(TTreeNode* parent, int row);
  TTreeNode* AddItemNode(TTreeNode* parent, int row, std::string_view name, std::string_view text,
                         uint8_t kind, int32_t picture);
  // Removes the node with everything below it.
  void RemoveNode(TTreeNode* node);
  // Moves the node before `before` (null: to the end) below `parent`.
  void MoveNode(TTreeNode* node, TTreeNode* parent, TTreeNode* before);
  // The node's text or picture changed.
  void Changed(TTreeNode* node);

 private:
  ITreeNotices* NoticesOf(const TTreeNode* node) const { return notices_[TreeOf(node)]; }
  void FillTree(TTreeId id);
  void AddMissingItems();
  void UpdateProblemPictures(TTreeNode* node);
  void UpdateLibraryPictures(TTreeNode* node);
  static TTreeNode* NextSelection(TTreeNode* node);
  void StoreFrames(bool forced);
  void ShowApp(const std::string& name, const std::string& display);
  void ShowFunction(const std::string& name, bool isClass, int32_t caretLine);
  void ShowConstants(int32_t caretLine);
  TOutcome DeleteExpression(TTreeNode* node);
  TOutcome DeleteFunction(TTreeNode* node);
  TOutcome DeleteProblem(TTreeNode* node);
  TOutcome DeleteApplication(TTreeNode* node);

  TWorkspace& w_;
  TWindowSeams& seams_;
  ITreeNotices* notices_[kTreeCount] = {};
  int32_t appLastKind_ = 0, libLastKind_ = 0;
  std::string shownApp_, shownFunction_;
};

} // namespace torvan
