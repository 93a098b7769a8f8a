// The library editors without their widgets: the function frame, which
// edits one library function or Class (its name and source), compiles it
// to learn its public members, stores it in the functions list and keeps
// its node and member nodes in the Library tree; and the constants frame,
// which edits the constants list's one source text and compiles the list
// from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_views.h"
#include "app/tree_ops.h"
#include "compiler/code_interface.h"

namespace torvan {

class TFunction;
class TTokens;
class TWorkspace;

// The pictures the frame gives a stored item's node: those the trees are
// built with, or the picture of an item that does not compile.
enum TFunctionPicture : int32_t {
  fpFunction = pcFunction,
  fpClass = pcClass,
  fpFailed = pcFailedItem,
};

// The picture of a member node by member kind (-1 for another kind).
int32_t MemberPicture(uint8_t kind);

class TFunctionFrameModel {
 public:
  TFunctionFrameModel(TWorkspace& workspace, IFrameNameField& name, IFrameEditor& editor,
                      IStatusPanels& status, ILibraryTree& tree, IDebuggerView* debugger = nullptr);

  // The function or Class of that unique name, or (`isNew`) an empty
  // frame for a new one of the kind `isClass` says.
  void ShowFunction(const std::string& name, bool isNew, bool isClass);
  // Stores the item in the frame (`force`: at save time, when the caret
  // stays where it is). True when its source compiled.
  bool StoreFunction(bool force);
  bool ApplyChanges(bool force) { return StoreFunction(force); }
  bool CompileFunction(bool force);
  // Forgets the item (it was deleted) and empties both fields.
  void ClearEditor();

  // ---- what the widgets report ---------------------------------------------------
  // The name or the source changed.
  void Changed();
  void CaretMoved(int32_t line, int32_t column);
  // "Compile Code".
  void CompileClicked();
  // "Drop Code to Debugger Window".
  void DropToDebugger();

  // ---- the frame's state ----------------------------------------------------------------
  const std::string& Title() const { return title_; }
  // Told whenever the title changes.
  std::function<void(const std::string& title)> OnTitle;
  bool Existing() const { return existing_; }
  bool IsClass() const { return isClass_; }
  bool Unchanged() const { return unchanged_; }
  // The stored name of the item in the frame (empty for a new one).
  const std::string& StoredName() const { return stored_; }
  const std::vector<TMethodInfo>& Members() const { return members_; }

  // The member nodes of a Class's node: its children, the list's last
  // member first.
  void FillMemberNodes(TTreeNode* classNode);
  void ClearMemberNodes(TTreeNode* node);

 private:
  TFunction* StoredItem() const;
  void UpdateCaption();
  // CompileFunction handing out the external variables (the caller's).
  bool CompileInterface(bool force, TTokens*& externals);

  TWorkspace& w_;
  IFrameNameField& name_;
  IFrameEditor& editor_;
  IStatusPanels& status_;
  ILibraryTree& tree_;
  IDebuggerView* debugger_;

  bool loading_ = false;
  bool existing_ = false;
  bool isClass_ = false;
  bool unchanged_ = true;
  std::vector<TMethodInfo> members_;
  std::string stored_;          // the item's name in the list
  TTreeNode* anchor_ = nullptr; // a new item's place: the node selected when it was begun
  std::string title_;
};

class TConstantsFrameModel {
 public:
  TConstantsFrameModel(TWorkspace& workspace, IFrameEditor& editor, IStatusPanels& status,
                       ILibraryTree& tree);

  void ShowConstants();
  // Compiles the text when it changed. `force` (at save time): the caret
  // stays where it is and the text is kept as the list's source even when
  // it does not compile.
  void ApplyChanges(bool force);
  // "Accept".
  void AcceptClicked();
  void Changed();
  void CaretMoved(int32_t line, int32_t column);

  bool Shown() const { return shown_; }
  bool Unchanged() const { return unchanged_; }

 private:
  TWorkspace& w_;
  IFrameEditor& editor_;
  IStatusPanels& status_;
  ILibraryTree& tree_;
  bool unchanged_ = true;
  bool loading_ = false;
  bool shown_ = false;
};

} // namespace torvan
