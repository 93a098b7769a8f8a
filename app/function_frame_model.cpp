#include "app/function_frame_model.h"

#include <exception>

#include "compiler/compile.h"
#include "platform/codepage.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "workspace/calc_sheet.h"
#include "workspace/settings.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// What a failed compile shows: the message in panel 3 and, unless the
// caret must stay (a store at save time), the caret at the error.
void ShowCompileError(const std::exception& error, bool force, IFrameEditor& editor,
                      IStatusPanels& status) {
  if (const auto* e = dynamic_cast<const TError*>(&error); e && !force && e->Number >= 0) {
    editor.Focus();
    editor.SetCaretTextPos(e->Number);
  }
  status.SetPanel(3, error.what());
}

// Raises a flag for its lifetime.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

} // namespace

int32_t MemberPicture(uint8_t kind) {
  switch (kind) {
  case mkMemberFunction: return 15;
  case mkMemberProperty: return 16;
  case mkMemberConstant: return 18;
  case mkMemberVariable: return 20;
  default: return -1;
  }
}

TFunctionFrameModel::TFunctionFrameModel(TWorkspace& workspace, IFrameNameField& name,
                                         IFrameEditor& editor, IStatusPanels& status,
                                         ILibraryTree& tree, IDebuggerView* debugger)
    : w_(workspace), name_(name), editor_(editor), status_(status), tree_(tree),
      debugger_(debugger) {
  UpdateCaption();
}

TFunction* TFunctionFrameModel::StoredItem() const {
  if (!existing_) return nullptr;
  const int32_t i = w_.Functions.IndexOfName(stored_);
  return i ? w_.Functions.Items(i) : nullptr;
}

void TFunctionFrameModel::UpdateCaption() {
  title_ = existing_ ? (isClass_ ? "Edit Class" : "Edit Function")
                     : (isClass_ ? "New Class" : "New Function");
  if (OnTitle) OnTitle(title_);
}

void TFunctionFrameModel::ShowFunction(const std::string& name, bool isNew, bool isClass) {
  TFunction* item = nullptr;
  if (!isNew) {
    if (w_.Functions.Count() == 0) return;
    const int32_t i = w_.Functions.IndexOfName(name);
    if (i == 0) return;
    item = w_.Functions.Items(i);
    if (existing_ && AnsiSameText(stored_, item->Name.view())) {
      editor_.RestoreState(item->Editor);
      return;
    }
  }
  // The item in the frame goes first; its store may replace items, so the
  // one to show is found again afterwards.
  const std::string wanted = item ? item->Name.str() : std::string();
  StoreFunction(false);
  if (!isNew) {
    const int32_t i = w_.Functions.IndexOfName(wanted);
    if (i == 0) return;
    item = w_.Functions.Items(i);
  }
  unchanged_ = true;
  anchor_ = tree_.Selected();
  existing_ = !isNew;
  stored_ = wanted;
  members_.clear();
  editor_.SetFontSize(CFG().FontSize);
  const TFlagScope loaded(loading_);
  if (item) {
    name_.SetText(item->Name.view());
    editor_.SetText(item->Text.view());
    isClass_ = item->IsClass;
    editor_.RestoreState(item->Editor);
    editor_.Focus();
  } else {
    name_.SetText("");
    editor_.Clear();
    isClass_ = isClass;
    name_.Focus();
  }
  UpdateCaption();
}

bool TFunctionFrameModel::CompileFunction(bool force) {
  TTokens* externals = nullptr;
  const bool ok = CompileInterface(force, externals);
  delete externals;
  return ok;
}

bool TFunctionFrameModel::CompileInterface(bool force, TTokens*& externals) {
  status_.SetPanel(3, "");
  try {
    GetCodeInterface(editor_.Text(), isClass_ ? 15u : 11u, &externals, name_.Text(), &members_,
                     ResolveCalcSheetName, &CalcSheetNames());
    return true;
  } catch (const std::exception& e) {
    members_.clear();
    ShowCompileError(e, force, editor_, status_);
    return false;
  }
}

bool TFunctionFrameModel::StoreFunction(bool force) {
  // Where the item's node is: an existing item's by its stored name, a new
  // one's place by the node selected when it was begun (or its root, when
  // that node has gone since).
  TTreeNode* node = nullptr;
  if (existing_)
    node = tree_.Find(stored_);
  else
    node = anchor_ && tree_.Contains(anchor_) ? anchor_ : tree_.Root(isClass_);
  const std::string name = name_.Text();
  if (unchanged_ || name.empty()) {
    if (TFunction* f = StoredItem()) editor_.SaveState(f->Editor);
    return false;
  }
  if (!existing_ && !node) return false;

  w_.ResetCompiledCode(false);
  TTokens* externals = nullptr;
  bool compiled;
  {
    // A source that calls itself through another function meets its own
    // compiling mark.
    TFunction* old = StoredItem();
    if (old) old->Compiling = true;
    compiled = CompileInterface(force, externals);
    if (old) old->Compiling = false;
  }
  // Stored whether or not it compiled: a function with errors keeps its text.
  auto* item = new TFunction(name, isClass_, externals, editor_.Text());
  editor_.SaveState(item->Editor);
  const AnsiString signature = item->GetColumnText(1);
  bool accepted;
  if (existing_) {
    const int32_t i = w_.Functions.IndexOfName(stored_);
    accepted = i ? w_.Functions.Replace(item, i) : w_.Functions.Add(item, 1);
    if (accepted && node) {
      tree_.SetText(node, signature.view());
      TTreeData data = node->Data;
      data.Name = AnsiString(name);
      tree_.SetData(node, data);
      if (isClass_) FillMemberNodes(node);
    }
  } else {
    accepted = w_.Functions.Add(item, 1);
    if (accepted) {
      TTreeData data;
      data.Name = AnsiString(name);
      data.Kind = isClass_ ? 6 : 2;
      data.NodeType = ntItem;
      node = node->Data.IsRoot() || node->Data.IsFolder()
                 ? tree_.AddFirstChild(node, data, signature.view(), 0)
                 : tree_.InsertBefore(node, data, signature.view(), 0);
      existing_ = true;
      anchor_ = nullptr;
      UpdateCaption();
      tree_.Select(node);
      if (isClass_) FillMemberNodes(node);
    }
  }
  // A refused item (its name is another's) leaves the frame changed: the
  // edits stay for the next store.
  if (!accepted) return compiled;
  stored_ = name;
  unchanged_ = true;
  if (node) {
    TTreeData data = node->Data;
    data.Flag2 = compiled ? 1 : 0;
    tree_.SetData(node, data);
    tree_.SetPicture(node, compiled ? (isClass_ ? fpClass : fpFunction) : fpFailed);
  }
  return compiled;
}

void TFunctionFrameModel::ClearEditor() {
  existing_ = false;
  stored_.clear();
  anchor_ = nullptr;
  members_.clear();
  unchanged_ = true;
  loading_ = true;
  name_.SetText("");
  editor_.Clear();
  loading_ = false;
}

void TFunctionFrameModel::ClearMemberNodes(TTreeNode* node) {
  if (node) tree_.RemoveChildren(node);
}

void TFunctionFrameModel::FillMemberNodes(TTreeNode* classNode) {
  if (!classNode) return;
  ClearMemberNodes(classNode);
  for (const TMethodInfo& m : members_) {
    TTreeData data;
    data.Name = m.Name;
    data.Kind = m.Kind;
    data.NodeType = ntItem;
    data.MemberIndex = m.Line;
    data.Flag1 = m.Default ? 1 : 0;
    tree_.AddFirstChild(classNode, data, m.DisplayText.view(), MemberPicture(m.Kind));
  }
  members_.clear();
}

void TFunctionFrameModel::Changed() {
  if (loading_) return;
  if (existing_) {
    if (TTreeNode* node = tree_.Find(stored_)) {
      tree_.SetText(node, name_.Text());
      ClearMemberNodes(node);
    }
  }
  unchanged_ = false;
  status_.SetPanel(3, "");
}

void TFunctionFrameModel::CaretMoved(int32_t line, int32_t column) {
  status_.SetPanel(1, std::to_string(line));
  status_.SetPanel(2, std::to_string(column));
}

void TFunctionFrameModel::CompileClicked() {
  unchanged_ = false;
  StoreFunction(false);
}

void TFunctionFrameModel::DropToDebugger() {
  if (RunState().Debug) return;
  unchanged_ = false;
  if (!StoreFunction(false)) return;
  TFunction* f = StoredItem();
  if (!f) return;
  try {
    f->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded);
  } catch (const std::exception& e) {
    status_.SetPanel(3, e.what());
    return;
  }
  if (f->Code && debugger_) {
    debugger_->ShowCode(*f->Code);
    debugger_->Show();
  }
}

// ---- the constants frame -------------------------------------------------------------------

TConstantsFrameModel::TConstantsFrameModel(TWorkspace& workspace, IFrameEditor& editor,
                                           IStatusPanels& status, ILibraryTree& tree)
    : w_(workspace), editor_(editor), status_(status), tree_(tree) {}

void TConstantsFrameModel::ShowConstants() {
  if (!shown_) {
    loading_ = true;
    editor_.SetText(w_.Constants.Source.view());
    loading_ = false;
  }
  editor_.SetFontSize(CFG().FontSize);
  editor_.RestoreState(w_.Constants.Editor);
  shown_ = true;
  unchanged_ = true;
  editor_.Focus();
}

void TConstantsFrameModel::Changed() {
  if (loading_) return;
  unchanged_ = false;
  // Until the text compiles again there are no constants.
  if (w_.Constants.Count() > 0) {
    w_.Constants.ClearAll();
    tree_.RefreshConstants();
  }
  status_.SetPanel(3, "");
  // The symbol tables changed: the editor scans again. A re-highlight
  // changes no text; should an editor report one all the same, it is not
  // a change of the user's.
  const TFlagScope rehighlighting(loading_);
  editor_.Rehighlight();
}

void TConstantsFrameModel::CaretMoved(int32_t line, int32_t column) {
  status_.SetPanel(1, std::to_string(line));
  status_.SetPanel(2, std::to_string(column));
}

void TConstantsFrameModel::AcceptClicked() {
  unchanged_ = false;
  ApplyChanges(false);
}

void TConstantsFrameModel::ApplyChanges(bool force) {
  if (!shown_) return;
  editor_.SaveState(w_.Constants.Editor);
  if (unchanged_) return;
  const std::string text = editor_.Text();
  try {
    w_.Constants.Compile(text);
  } catch (const std::exception& e) {
    // At save time the text typed is what the file keeps, compiled or not.
    if (force) w_.Constants.Source = AnsiString(text);
    ShowCompileError(e, force, editor_, status_);
    return;
  }
  editor_.SaveState(w_.Constants.Editor);
  unchanged_ = true;
  tree_.RefreshConstants();
  // Code may use the constants.
  w_.ResetCompiledCode(true);
}

} // namespace torvan
