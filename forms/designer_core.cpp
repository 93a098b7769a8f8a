// The in-memory node tree, control names and the group selection.
#include "forms/designer_core.h"

#include <algorithm>
#include <set>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/control_properties.h"

namespace torvan {

// ---- the in-memory node ------------------------------------------------------

TDesignNode::TDesignNode(int32_t kind) : kind_(kind) {}

// Geometry has no fields of its own. The four numbers live in values_ with the other property
// values, so writing one of these codes through SetOrdinal also moves or sizes the node.
TDesignRect TDesignNode::Bounds() const {
  return {values_.Number(prLeft), values_.Number(prTop), values_.Number(prWidth),
          values_.Number(prHeight)};
}

void TDesignNode::SetBounds(const TDesignRect& bounds) {
  values_.SetNumber(prLeft, bounds.Left);
  values_.SetNumber(prTop, bounds.Top);
  values_.SetNumber(prWidth, bounds.Width);
  values_.SetNumber(prHeight, bounds.Height);
}

int32_t TDesignNode::Ordinal(int32_t code) const {
  if (!DesignKindHasProperty(kind_, code) || IsDesignTextProperty(code)) return 0;
  // The page index is computed from the parent's page list and not stored, so it cannot go stale
  // when other pages are moved or removed.
  if (code == prPAGEINDEX) return PageIndex();
  // A page control's tab index is the page it shows.
  if (code == prTABINDEX && kind_ == dkTabPage) return shownPage_;
  return values_.Number(code);
}

void TDesignNode::SetOrdinal(int32_t code, int32_t value) {
  if (!DesignKindHasProperty(kind_, code) || IsDesignTextProperty(code)) return;
  if (code == prPAGEINDEX) {
    // The order belongs to the page control, so the write goes to the parent. A page that has no
    // parent yet drops the value.
    if (parent_) parent_->MovePage(this, value);
    return;
  }
  if (code == prTABINDEX && kind_ == dkTabPage) {
    // An index without a page is ignored. A TABINDEX set before the pages are added therefore has
    // no effect and has to be set again afterwards.
    if (value >= 0 && value < static_cast<int32_t>(pages_.size())) shownPage_ = value;
    return;
  }
  values_.SetNumber(code, value);
}

AnsiString TDesignNode::Text(int32_t code) const {
  // The form's NAME reads empty here and is not written by SetText, whatever Name() returns.
  if (code == prNAME) return kind_ == dkForm ? AnsiString() : name_;
  if (!DesignKindHasProperty(kind_, code)) return AnsiString();
  return values_.Text(code);
}

void TDesignNode::SetText(int32_t code, const AnsiString& value) {
  if (code == prNAME) {
    if (kind_ != dkForm) name_ = value;
    return;
  }
  if (DesignKindHasProperty(kind_, code)) values_.SetText(code, value);
}

IDesignNode* TDesignNode::Child(int32_t index) const {
  return ChildNode(index);
}

TDesignNode* TDesignNode::ChildNode(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int32_t TDesignNode::PageIndex() const {
  if (kind_ != dkPage || !parent_) return 0;
  const auto& pages = parent_->pages_;
  const auto it = std::find(pages.begin(), pages.end(), this);
  // A page whose parent does not list it in pages_ reads 0, the same as the first page.
  return it == pages.end() ? 0 : static_cast<int32_t>(it - pages.begin());
}

TDesignNode& TDesignNode::AddChild(std::unique_ptr<TDesignNode> child) {
  // The reference is taken before the move, because `child` is null after push_back. The node
  // itself stays at its address, so the raw pointers in pages_ remain valid when children_ grows.
  TDesignNode& added = *child;
  added.parent_ = this;
  children_.push_back(std::move(child));
  if (added.kind_ == dkPage && kind_ == dkTabPage) {
    pages_.push_back(&added);
    shownPage_ = static_cast<int32_t>(pages_.size()) - 1;
  }
  return added;
}

void TDesignNode::RemoveChild(const IDesignNode* child) {
  // pages_ only borrows its pointers, so the entry has to go before children_ frees the node.
  const auto page = std::find(pages_.begin(), pages_.end(), child);
  if (page != pages_.end()) {
    const int32_t index = static_cast<int32_t>(page - pages_.begin());
    pages_.erase(page);
    // With three pages and page 2 shown, removing page 0 gives 1, which is still the same page.
    // Removing page 2 itself also gives 1, now its left neighbour. Removing page 1 while it is
    // shown leaves 1, so the page after it appears. Removing the only page gives -1.
    if (shownPage_ > index || shownPage_ >= static_cast<int32_t>(pages_.size())) --shownPage_;
    if (shownPage_ < 0 && !pages_.empty()) shownPage_ = 0;
  }
  std::erase_if(children_,
                [child](const std::unique_ptr<TDesignNode>& c) { return c.get() == child; });
}

void TDesignNode::MovePage(const IDesignNode* page, int32_t newIndex) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end() || newIndex < 0 || newIndex >= static_cast<int32_t>(pages_.size())) return;
  // The shown page is remembered by pointer, because its index may change in the erase and insert
  // below.
  TDesignNode* shown = shownPage_ >= 0 ? pages_[static_cast<size_t>(shownPage_)] : nullptr;
  TDesignNode* moved = *it;
  pages_.erase(it);
  // newIndex counts in the list without the moved page, so the page ends up exactly there: A B C
  // with A moved to 2 becomes B C and then B C A. The largest index allowed equals end() at this
  // point, which insert accepts.
  pages_.insert(pages_.begin() + newIndex, moved);
  // The page shown stays shown wherever it went.
  if (shown)
    shownPage_ =
        static_cast<int32_t>(std::find(pages_.begin(), pages_.end(), shown) - pages_.begin());
}

namespace {

// Depth first: each child is followed by its whole subtree before the next sibling. The starting
// node is not added.
void Collect(const IDesignNode& node, std::vector<IDesignNode*>& out) {
  for (int32_t i = 0; i < node.ChildCount(); ++i) {
    IDesignNode* child = node.Child(i);
    out.push_back(child);
    Collect(*child, out);
  }
}

AnsiString Upper(std::string_view s) {
  return AnsiUpperCase(s);
}

// The page a page control shows, nullptr when none.
IDesignNode* ShownPageNode(const IDesignNode& pages) {
  const int32_t shown = pages.ShownPage();
  if (shown < 0) return nullptr;
  // Children come in z-order, which can differ from page order after MovePage, so the page is
  // matched by its PageIndex and not by its position.
  for (int32_t i = 0; i < pages.ChildCount(); ++i) {
    IDesignNode* child = pages.Child(i);
    if (child->Kind() == dkPage && child->PageIndex() == shown) return child;
  }
  return nullptr;
}

// A node counts as below itself. A null `ancestor` gives false, because the loop ends before it
// would compare null.
bool IsBelow(const IDesignNode* node, const IDesignNode* ancestor) {
  for (const IDesignNode* n = node; n; n = n->Parent())
    if (n == ancestor) return true;
  return false;
}

} // namespace

std::vector<IDesignNode*> AllControls(const IDesignNode& root) {
  std::vector<IDesignNode*> out;
  Collect(root, out);
  return out;
}

std::unique_ptr<TDesignNode> MakeDesignNode(int32_t kind, const IDesignNode* parent, int32_t left,
                                            int32_t top, const TDesignFontDefaults& font) {
  if (kind < 0 || kind >= kDesignKinds) return nullptr;
  if (kind == dkPage && (!parent || parent->Kind() != dkTabPage)) return nullptr;
  auto node = std::make_unique<TDesignNode>(kind);
  // The node has no parent and no pages yet, so a page index or a page control's tab index written
  // here is dropped.
  for (uint8_t code : DesignPropertyCodes(kind)) {
    if (IsDesignTextProperty(code))
      node->SetText(code, DefaultText(kind, code, font));
    else
      node->SetOrdinal(code, DefaultOrdinal(kind, code, font));
  }
  // Bounds are set after the defaults because both share the same stored values; in the other
  // order the defaults could overwrite the position asked for. The form keeps the place
  // DefaultBounds gives and ignores `left` and `top`.
  TDesignRect bounds = DefaultBounds(kind);
  if (kind != dkForm) {
    bounds.Left = left;
    bounds.Top = top;
  }
  // A page fills its page control's client area.
  if (kind == dkPage && parent) {
    const TDesignRect client = parent->ClientRect();
    // This also replaces the `left` and `top` passed in. A client area of 200 x 100 gives a page
    // of 192 x 72; one only 20 high gives height 0, not -8.
    bounds = {0, 0, std::max(0, client.Width - 8), std::max(0, client.Height - 28)};
  }
  node->SetBounds(bounds);
  return node;
}

std::unique_ptr<TDesignNode> NewDesignForm(const TDesignFontDefaults& font) {
  return MakeDesignNode(dkForm, nullptr, 10, 10, font);
}

IDesignNode* DropParent(IDesignNode& hit, int32_t kind) {
  if (kind == dkPage) return hit.Kind() == dkTabPage ? &hit : nullptr;
  // Tested before the general container rule, since a page control is a container too and would
  // otherwise take the control directly, beside its pages. Without a shown page the result is
  // null.
  if (hit.Kind() == dkTabPage) return ShownPageNode(hit);
  return IsContainerKind(hit.Kind()) ? &hit : nullptr;
}

// ---- names -------------------------------------------------------------------

namespace {

// The numbers "ID" + n names among `names` take.
std::set<int64_t> UsedIdNumbers(std::span<const AnsiString> names) {
  std::set<int64_t> used;
  for (const AnsiString& name : names) {
    if (name.size() < 2 || Upper(name.view().substr(0, 2)) != "ID") continue;
    int32_t n;
    // Names whose rest is not an integer reserve no number.
    if (TryTextToInt(name.view().substr(2, 20), n)) used.insert(n);
  }
  return used;
}

} // namespace

AnsiString UniqueNameAmong(std::span<const AnsiString> names) {
  const std::set<int64_t> used = UsedIdNumbers(names);
  int64_t n = 1;
  // Takes the first gap, not the highest number plus one: ID1, id2 and ID4 give ID3.
  while (used.count(n))
    ++n;
  return AnsiString("ID" + std::to_string(n));
}

namespace {

std::vector<AnsiString> ControlNames(const IDesignNode& form) {
  std::vector<AnsiString> names;
  for (const IDesignNode* c : AllControls(form))
    names.push_back(c->Name());
  return names;
}

} // namespace

AnsiString UniqueControlName(const IDesignNode& form) {
  return UniqueNameAmong(ControlNames(form));
}

IDesignNode* FindControlByName(IDesignNode& form, std::string_view name) {
  if (name.empty()) return &form;
  // The comparison is exact, unlike IsNameFree, which ignores case.
  for (IDesignNode* c : AllControls(form))
    if (c->Name().view() == name) return c;
  return &form;
}

IDesignNode* RecordParent(IDesignNode& form, std::string_view parentId, int32_t kind) {
  if (parentId.empty()) return &form;
  IDesignNode* named = FindControlByName(form, parentId);
  // FindControlByName answers the form for an unknown name too. The empty name was dealt with
  // above, so getting the form here can only mean that no control was found.
  if (named == &form) return nullptr;
  if (named->Kind() == dkTabPage && kind != dkPage) return ShownPageNode(*named);
  return named;
}

bool IsNameFree(const IDesignNode& form, std::string_view name, const IDesignNode* except) {
  const AnsiString key = Upper(name);
  for (const IDesignNode* c : AllControls(form))
    if (c != except && Upper(c->Name().view()) == key) return false;
  return true;
}

void CheckControlName(const IDesignNode& form, std::string_view name, const IDesignNode* except) {
  if (name.empty()) throw Exception("Empty string is not permited as Control ID");
  if (!IsNameFree(form, name, except))
    throw Exception(std::string(name) + " already exists in another control");
}

namespace {

// Every ACTIVEPAGE and ACTIVECTRL that names one of `names` (upper case)
// takes `replacement`.
void ReplaceReferences(IDesignNode& form, const std::set<AnsiString>& names,
                       const AnsiString& replacement) {
  auto fix = [&](IDesignNode& node, int32_t code) {
    if (!DesignKindHasProperty(node.Kind(), code)) return;
    const AnsiString value = node.Text(code);
    if (!value.empty() && names.count(Upper(value.view()))) node.SetText(code, replacement);
  };
  // AllControls leaves out its root, so the form's own reference is handled separately.
  fix(form, prACTIVECONTROL);
  for (IDesignNode* c : AllControls(form))
    fix(*c, prACTIVEPAGE);
}

} // namespace

void RenameControl(IDesignNode& form, IDesignNode& control, const AnsiString& newName) {
  // The check throws before anything is changed, so a refused name leaves the control and all
  // references as they were.
  CheckControlName(form, newName.view(), &control);
  const AnsiString old = control.Name();
  control.SetName(newName);
  // `old` was copied before SetName because the references still hold that text. The comparison is
  // case-sensitive, so a change of case alone also updates them.
  if (!old.empty() && old != newName) ReplaceReferences(form, {Upper(old.view())}, newName);
}

void ForgetControl(IDesignNode& form, const IDesignNode& control) {
  // The names of the whole subtree are gathered first and cleared in one pass. The control is
  // added by hand because AllControls returns only what lies below it.
  std::set<AnsiString> names;
  if (!control.Name().empty()) names.insert(Upper(control.Name().view()));
  for (const IDesignNode* c : AllControls(control))
    if (!c->Name().empty()) names.insert(Upper(c->Name().view()));
  if (!names.empty()) ReplaceReferences(form, names, AnsiString());
}

// ---- selection -----------------------------------------------------------------

bool TDesignSelection::Toggle(IDesignNode* control) {
  if (!control) return false;
  const auto it = std::find(members_.begin(), members_.end(), control);
  if (it != members_.end()) {
    members_.erase(it);
    return true;
  }
  // Comparing with the first member is enough, since each member had to pass this test to join.
  // Taking a member out comes earlier and needs no test.
  if (!members_.empty() && members_.front()->Parent() != control->Parent()) return false;
  members_.push_back(control);
  return true;
}

bool TDesignSelection::ToggleWithCurrent(IDesignNode* current, IDesignNode* hit) {
  if (!hit) return false;
  // If `current` is also the one hit, it must not be added here: Toggle would then take it
  // straight out again and leave the selection empty.
  if (members_.empty() && current && current != hit) {
    // Both join or neither does.
    if (current->Parent() != hit->Parent()) return false;
    members_.push_back(current);
  }
  return Toggle(hit);
}

void TDesignSelection::Clear() {
  // The selection does not own its controls, so only the pointers go.
  members_.clear();
}

bool TDesignSelection::Contains(const IDesignNode* control) const {
  return IndexOf(control) >= 0;
}

int32_t TDesignSelection::IndexOf(const IDesignNode* control) const {
  const auto it = std::find(members_.begin(), members_.end(), control);
  return it == members_.end() ? -1 : static_cast<int32_t>(it - members_.begin());
}

void TDesignSelection::Forget(const IDesignNode* control) {
  // The test follows Parent() upwards from each member, so this has to run while the members and
  // their ancestors still exist.
  std::erase_if(members_, [control](const IDesignNode* m) { return IsBelow(m, control); });
}

std::vector<IDesignNode*> WorkingSet(const TDesignSelection& selection, IDesignNode* current) {
  // Returns a copy, so the caller can go through it while the selection changes.
  if (!selection.Empty()) return selection.Members();
  if (current) return {current};
  return {};
}

} // namespace torvan
