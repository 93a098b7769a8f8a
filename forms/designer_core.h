// The form designer's rules without a display: control names, the value
// texts and pick lists of the property grid, the definition text the
// designer writes, paste planning, group selection, alignment, grab-handle
// placement and sizing. The designer window's widgets are thin layers over
// these functions; everything here tests without a display.
//
// The designer works on a tree of nodes (IDesignNode): the design form at
// the root, each designer control a node with its kind, name, geometry,
// property values by code, children in z-order and, for a page, its index.
// The widgets implement the interface over live controls; TDesignNode is a
// plain in-memory implementation (loading, tests, benchmarks).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/form_defs.h"

namespace torvan {

// ---------------------------------------------------------------------------
// Kinds

// Designer kinds: the number of the control tool bar's button (0 is
// "Select" there, and the design form itself).
enum TDesignKind : int32_t {
  dkForm = 0,
  dkEdit = 1,
  dkLabel = 2,
  dkLEdit = 3,
  dkButton = 4,
  dkCheckBox = 5,
  dkComboBox = 6,
  dkGroupBox = 7,
  dkRadioButton = 8,
  dkMemo = 9,
  dkPanel = 10,
  dkTabPage = 11, // the page control
  dkPage = 12,
  dkSplitter = 13,
  dkCodeEdit = 14,
  dkTrackBar = 15,
  dkChart = 16,
  dkRTFMemo = 17,
  dkGrid = 18,
  dkListBox = 19,
  dkCheckListBox = 20,
  dkTab = 21,
};
constexpr int32_t kDesignKinds = 22;

// "FORM", "EDIT", ... "TAB"; empty outside 0 to 21.
AnsiString DesignKindName(int32_t kind);
// The order of the control tool bar's kind buttons after "Select":
// EDIT, LEDIT, CODEEDIT, LABEL, BUTTON, PANEL, CHART, ...
std::span<const int32_t> ToolBarKinds();
// The script class code a control of the kind reports (208 for the form;
// the check-list box reports the list box's 214).
int32_t DesignKindClassCode(int32_t kind);
// The control-type code a definition declares the kind with (195-216; the
// check-list box is 215; the form has none: 0).
int32_t DesignKindTypeCode(int32_t kind);
// The kind a definition record's type code stands for; -1 for 208 and
// codes outside 195 to 216 (such a record is skipped).
int32_t DesignKindOfTypeCode(int32_t typeCode);
// Form, group box, panel, page control, page and tab control hold controls.
bool IsContainerKind(int32_t kind);

// ---------------------------------------------------------------------------
// The node tree

struct TDesignRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Right() const { return Left + Width; }
  int32_t Bottom() const { return Top + Height; }
  friend bool operator==(const TDesignRect&, const TDesignRect&) = default;
};

// One designer control or the design form, as the core sees it.
//
// Geometry: for a control its place in its parent's client area; for the
// form Left and Top are the script form's position (its plain fields),
// Width and Height its client size. Property values are read and written
// by TPropType code; a code the kind does not serve reads 0 or empty and
// ignores writes. For TOP, LEFT, WIDTH and HEIGHT the property and the
// geometry are the same value.
class IDesignNode {
 public:
  virtual ~IDesignNode() = default;

  virtual int32_t Kind() const = 0;
  virtual AnsiString Name() const = 0;
  virtual void SetName(const AnsiString& name) = 0;

  virtual TDesignRect Bounds() const = 0;
  virtual void SetBounds(const TDesignRect& bounds) = 0;

  virtual int32_t Ordinal(int32_t code) const = 0;
  virtual void SetOrdinal(int32_t code, int32_t value) = 0;
  virtual AnsiString Text(int32_t code) const = 0;
  virtual void SetText(int32_t code, const AnsiString& value) = 0;

  // nullptr for the design form.
  virtual IDesignNode* Parent() const = 0;
  // Children in z-order (the order the writer meets them before sorting
  // pages).
  virtual int32_t ChildCount() const = 0;
  virtual IDesignNode* Child(int32_t index) const = 0;

  // A page's index among its page control's pages (0-based); 0 for other
  // kinds.
  virtual int32_t PageIndex() const = 0;
  // For a page control: the index of the page it shows now; -1 when it has
  // none. Other kinds: -1.
  virtual int32_t ShownPage() const = 0;

  // The area children are placed in, in this node's own coordinates (what
  // "Center in Window" centres in). The whole node unless overridden.
  virtual TDesignRect ClientRect() const {
    const TDesignRect b = Bounds();
    return {0, 0, b.Width, b.Height};
  }
};

// The in-memory node: everything stored in plain fields.
class TDesignNode final : public IDesignNode {
 public:
  // A node with no values set (all 0 and empty) and no geometry.
  explicit TDesignNode(int32_t kind);

  int32_t Kind() const override { return kind_; }
  AnsiString Name() const override { return name_; }
  void SetName(const AnsiString& name) override { name_ = name; }
  TDesignRect Bounds() const override;
  void SetBounds(const TDesignRect& bounds) override;
  int32_t Ordinal(int32_t code) const override;
  void SetOrdinal(int32_t code, int32_t value) override;
  AnsiString Text(int32_t code) const override;
  void SetText(int32_t code, const AnsiString& value) override;
  IDesignNode* Parent() const override { return parent_; }
  int32_t ChildCount() const override { return static_cast<int32_t>(children_.size()); }
  IDesignNode* Child(int32_t index) const override;
  int32_t PageIndex() const override;
  int32_t ShownPage() const override { return shownPage_; }

  // Appends a child at the top of the z-order; a page also becomes the
  // last page of its page control and the page shown.
  TDesignNode& AddChild(std::unique_ptr<TDesignNode> child);
  // Frees the child with its children.
  void RemoveChild(const IDesignNode* child);
  // Moves a page to another index among the pages (its z-order stays).
  void MovePage(const IDesignNode* page, int32_t newIndex);
  void SetShownPage(int32_t index) { shownPage_ = index; }
  TDesignNode* ChildNode(int32_t index) const;

 private:
  int32_t kind_;
  AnsiString name_;
  TProperties values_;
  TDesignNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TDesignNode>> children_;
  std::vector<TDesignNode*> pages_; // a page control's pages in page order
  int32_t shownPage_ = -1;
};

// Every node below `root` (not the root), parents before children.
std::vector<IDesignNode*> AllControls(const IDesignNode& root);

// ---------------------------------------------------------------------------
// Default values and property lists

// What the defaults take from the host: the font the widgets start with and
// the character set of the settings record.
struct TDesignFontDefaults {
  AnsiString Name = "MS Sans Serif";
  int32_t Size = 8;
  int32_t CharSet = 1;
  int32_t CodeEditSize = 10; // the code edit keeps the editor's own font: read it off one
};

// The property codes the property grid shows and the writer considers for a
// kind, in list order (the kind's property-code list).
const std::vector<uint8_t>& DesignPropertyCodes(int32_t kind);

// Whether the kind's list holds the code.
bool DesignKindHasProperty(int32_t kind, int32_t code);
// Whether the property grid and the writer treat the code as a text: the text
// codes of the definitions and NAME.
bool IsDesignTextProperty(int32_t code);

// The value a fresh control of the kind holds for an integer (or
// enumeration, or Boolean, or colour) code, and for a text code. This is
// what the writer compares against; widgets made in designer mode must read
// the same (a test checks every kind).
int32_t DefaultOrdinal(int32_t kind, int32_t code, const TDesignFontDefaults& font);
AnsiString DefaultText(int32_t kind, int32_t code, const TDesignFontDefaults& font);
// The size a control of the kind gets when its record gives none (and when
// it is placed from the tool bar). The form's is 300 x 300.
TDesignRect DefaultBounds(int32_t kind);

// Makes a node of the kind holding its default values, at `left`,`top`
// with its default size, not named. A page is asked of a page control
// only: any other parent gives nullptr. The node is not yet in `parent`.
std::unique_ptr<TDesignNode> MakeDesignNode(int32_t kind, const IDesignNode* parent, int32_t left,
                                            int32_t top, const TDesignFontDefaults& font);
// A new design form: 300 x 300 of client, script position 10,10, border 2
// (sizeable), enabled and visible.
std::unique_ptr<TDesignNode> NewDesignForm(const TDesignFontDefaults& font);

// Where a control of `kind` dropped (or pasted) on `hit` goes: the hit
// itself when it is a container that takes the kind; a page control takes
// only pages, other kinds go to the page it shows; a page goes only into a
// page control. nullptr when nothing is to be made.
IDesignNode* DropParent(IDesignNode& hit, int32_t kind);

// ---------------------------------------------------------------------------
// Names

// "ID" + the smallest n from 1 such that no control below `form` has a name
// whose first two characters, upper-cased, are "ID" and whose rest (at most
// 20 characters) reads as the integer n.
AnsiString UniqueControlName(const IDesignNode& form);
// The same rule over a list of names (names planned but not yet made).
AnsiString UniqueNameAmong(std::span<const AnsiString> names);
// The control (not the form) whose name equals `name` exactly; the form
// when the name is empty or no control has it.
IDesignNode* FindControlByName(IDesignNode& form, std::string_view name);
// Where a record of a definition text is made: the form for an empty
// parent name, the named control (a page control's shown page for any kind
// but a page), or nullptr when no control has the name, because the
// record's parent was not made: then neither is the record.
IDesignNode* RecordParent(IDesignNode& form, std::string_view parentId, int32_t kind);
// False when a control below `form` other than `except` has the name
// (upper-cased comparison). `except` may be nullptr.
bool IsNameFree(const IDesignNode& form, std::string_view name, const IDesignNode* except);
// Raises Exception("Empty string is not permited as Control ID") for an
// empty name and Exception(name + " already exists in another control")
// when it is not free.
void CheckControlName(const IDesignNode& form, std::string_view name, const IDesignNode* except);
// Renames `control` after CheckControlName, and makes every ACTIVEPAGE and
// ACTIVECTRL that named it (upper-cased comparison) name the new name.
void RenameControl(IDesignNode& form, IDesignNode& control, const AnsiString& newName);
// Before `control` (with its children) is freed: every ACTIVEPAGE and
// ACTIVECTRL naming one of them is cleared.
void ForgetControl(IDesignNode& form, const IDesignNode& control);

// ---------------------------------------------------------------------------
// Value texts and pick lists

// The text of an ordinal value as the property grid shows it and the writer
// writes it: names for Booleans, colours and enumerations (codes 5 to 63),
// decimal otherwise and for a value without a name.
AnsiString PropertyValueText(int32_t code, int32_t value);
// Every colour identifier in display spelling (clBlack ...), sorted.
const std::vector<AnsiString>& ColorIdentifiers();
// The pick list of a code's value cell for `control` (the form passes
// itself); empty when the cell has none. `fonts` is the font list, which
// the widget side reads.
std::vector<AnsiString> PickList(int32_t code, const IDesignNode& form, const IDesignNode& control,
                                 std::span<const AnsiString> fonts);
// The items joined with "," (the property grid's comma text).
AnsiString CommaText(std::span<const AnsiString> items);

// ---------------------------------------------------------------------------
// The property grid

struct TPropertyGridRow {
  int32_t Code = 0;
  AnsiString Name;  // the table name, upper case ("TOP")
  AnsiString Value; // the value text ("Error!" for a code of no known type)
};
std::vector<TPropertyGridRow> PropertyGridRows(const IDesignNode& control);
// Whether an edit of the row applies as it happens (pick-list and caption
// rows); others apply when the cell editor closes.
bool AppliesAtOnce(int32_t code);
// Writes the edited text to the property and returns the text read back.
// Integer codes evaluate the text as a script expression ("alCLIENT",
// "TRUE", "2*8"); a failure raises Exception with the evaluator's message
// (or the integer conversion's) and leaves the property as it was. NAME
// goes through RenameControl.
AnsiString ApplyPropertyGridValue(IDesignNode& form, IDesignNode& control, int32_t code,
                                  const AnsiString& text);

// ---------------------------------------------------------------------------
// The definition text

// A text as a definition argument: between single quotes when it holds
// neither quote nor line break; otherwise pieces joined with " & QUOT & "
// and " & CRLF & " (between double quotes when no double quote occurs) so
// that the compiler reads back exactly the same text.
AnsiString QuoteDefinitionText(std::string_view text);

// One row of the "Controls" tree, in tree order.
struct TControlTreeItem {
  int32_t Depth = 0;  // 0 for the form's "FORM" row
  AnsiString Name;    // the control's name (empty for the form)
  AnsiString Caption; // "FORM" or name + " (" + kind name + ")"
};

// Whether `code` is written as an extra property of the kind (never TOP,
// LEFT, NAME, nor what the kind's call already carries).
bool PropertyAllowed(int32_t kind, int32_t code);
// ",prNAME=value" for every allowed code whose value differs from the
// kind's default.
AnsiString ExtraPropsText(const IDesignNode& control, const TDesignFontDefaults& font);
// The call text of one control ("ctrEDIT(...)"), its children indented by
// 2 * (depth + 1) spaces.
AnsiString ControlDefText(const IDesignNode& control, int32_t depth,
                          const TDesignFontDefaults& font,
                          std::vector<TControlTreeItem>* tree = nullptr);
// The whole form: "FORMDef(...);" CR LF. Fills `tree` when given.
AnsiString FormDefText(const IDesignNode& form, const TDesignFontDefaults& font,
                       std::vector<TControlTreeItem>* tree = nullptr);
// The clipboard text of a working set: "FORMDef(0,0,0,0,''," CR LF, the
// call texts at depth 1 joined by "," CR LF, then ");".
AnsiString CopyControlsText(std::span<IDesignNode* const> controls,
                            const TDesignFontDefaults& font);

// Loads a definition into a new form tree. Parse errors pass on (TError);
// control records of kind 208 or outside 195-216 are skipped. A page
// control shows its first page, or the page its TABINDEX names (the writer
// writes the page shown as TABINDEX, which means something only once the
// pages exist).
std::unique_ptr<TDesignNode> LoadDesignForm(std::string_view text, const TDesignFontDefaults& font);
// Adds one record's control below `parent` (defaults, then every given
// property); nullptr when the record is skipped or the parent takes no such
// kind.
TDesignNode* AddControlFromRecord(TDesignNode& parent, const TFormControl& record,
                                  const TDesignFontDefaults& font);
// Writes the given values of `props` to the node (form or control).
void ApplyGivenProperties(IDesignNode& node, const TProperties& props);
// After the controls of `records` were made below `form` (load, paste):
// each page control among them shows its first page, or the page its
// record's TABINDEX names, so that reading a text back and writing it
// again gives the same text.
void ShowLoadedPages(IDesignNode& form, std::span<const TFormControl> records);

// ---------------------------------------------------------------------------
// Paste

struct TPasteItem {
  TFormControl Record;   // renamed, its parent the new parent's name
  bool TopLevel = false; // its parent is the paste target (selected after)
};
struct TPastePlan {
  std::vector<TPasteItem> Items;
  std::vector<std::pair<AnsiString, AnsiString>> Renames; // (old, new)
  // Set when a parent did not resolve ("Control NOT found:FindNewPrnt:(X)");
  // the items before it are still made.
  AnsiString Error;
};
// Plans pasting the parsed clipboard definition into `target` (a container
// of `form`): names are kept when free among all controls of the form,
// else taken from UniqueControlName (counting the names planned before);
// top-level records go to the target (a page control's shown page unless
// the record is a page; none: skipped).
TPastePlan PlanPaste(const TFormDef& clipboard, const IDesignNode& form, IDesignNode& target);
// Parses the clipboard text and carries the plan out on an in-memory tree;
// returns the made top-level nodes. Raises the parse error, or the plan's
// error after making the controls before it.
std::vector<TDesignNode*> PasteIntoTree(std::string_view text, TDesignNode& form,
                                        TDesignNode& target, const TDesignFontDefaults& font);

// ---------------------------------------------------------------------------
// Selection

// The group selection: controls sharing one parent, in the order chosen.
class TDesignSelection {
 public:
  // Adds the control, or takes it out when it is in. False (the caller
  // beeps) when it has another parent than the members: nothing changes.
  bool Toggle(IDesignNode* control);
  // Group-mode press: when the selection is empty, `current` joins first.
  // False when the two cannot share a group; nothing changes then.
  bool ToggleWithCurrent(IDesignNode* current, IDesignNode* hit);
  void Clear();
  bool Contains(const IDesignNode* control) const;
  int32_t IndexOf(const IDesignNode* control) const;
  bool Empty() const { return members_.empty(); }
  const std::vector<IDesignNode*>& Members() const { return members_; }
  // Forgets a control and its children (deleted elsewhere).
  void Forget(const IDesignNode* control);

 private:
  std::vector<IDesignNode*> members_;
};
// The selection when not empty, else the current control alone.
std::vector<IDesignNode*> WorkingSet(const TDesignSelection& selection, IDesignNode* current);

// ---------------------------------------------------------------------------
// Position & Size

enum THorzAlign : int32_t {
  haNone,
  haLeftSides,
  haCenters,
  haRightSides,
  haSpaceEqually,
  haCenterInWindow
};
enum TVertAlign : int32_t {
  vaNone,
  vaTops,
  vaCenters,
  vaBottoms,
  vaSpaceEqually,
  vaCenterInWindow
};
enum TSizeMode : int32_t { smNoChange, smEqual, smValue };

struct TAlignRequest {
  int32_t Horizontal = haNone;
  int32_t Vertical = vaNone;
  int32_t WidthMode = smNoChange;
  int32_t HeightMode = smNoChange;
  int32_t Width = 0;  // used with smValue
  int32_t Height = 0; // used with smValue
};
// Reads the dialog's size edit; an empty or non-numeric text raises the
// integer conversion's error (the dialog then changes nothing).
int32_t ReadSizeEdit(std::string_view text);
// The rectangles after aligning; `rects[0]` is the first control of the
// working set. "Equal" takes the first control's size; "Space Equally"
// orders by position, the leftmost (topmost) stays; "Center in Window"
// centres the bounding box in the parent's client size.
std::vector<TDesignRect> AlignRects(std::span<const TDesignRect> rects,
                                    const TAlignRequest& request, int32_t parentClientWidth,
                                    int32_t parentClientHeight);
// Applies AlignRects to the controls (all of one parent). True when any
// mode was not "No Change" (the property grid then shows the current control
// again).
bool AlignControls(std::span<IDesignNode* const> controls, const TAlignRequest& request);

// `r` moved, and shrunk where it is larger, so that it lies inside a client
// area of `width` by `height` pixels at 0,0 (a control dropped or made
// there).
TDesignRect KeepInside(const TDesignRect& r, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Grab handles

constexpr int32_t kHandleSize = 5;
constexpr int32_t kMinControlSize = 5;
constexpr uint32_t kGroupHandleGrey = 0x808080;
// Positions 1 to 8: 1 left middle, 2 top-left, 3 top middle, 4 top-right,
// 5 right middle, 6 bottom-right, 7 bottom middle, 8 bottom-left.
enum TGrabCursor : int32_t { gcWestEast, gcNorthWestSouthEast, gcNorthSouth, gcNorthEastSouthWest };
TGrabCursor HandleCursor(int32_t position);
// Whether a handle shows: shown, and for a combo box only 1 and 5.
bool HandleVisible(int32_t kind, int32_t position, bool shown);
// The handle's rectangle for a control rectangle in desk coordinates:
// centred on its point (left and top 2 less), halves rounded toward zero.
TDesignRect HandleRect(const TDesignRect& controlInDesk, int32_t position);
// One mouse step of sizing with handle `position` by (dx, dy): the edges
// of the position move; an axis that would drop below 5 pixels keeps its
// old place and size.
TDesignRect SizeWithHandle(const TDesignRect& bounds, int32_t position, int32_t dx, int32_t dy);

// ---------------------------------------------------------------------------
// Messages

inline constexpr const char* kAskImportForm =
    "Replace the current form with the one in the Clipboard?";
inline constexpr const char* kAskClearForm = "Clear the current Form?";
inline constexpr const char* kDesignerCaption = "Form Layout Designer";
inline constexpr const char* kDesignerClipboardMime = "application/x-torvan-component";
constexpr int32_t kDesignerHelpContext = 122; // kFormDesignerHelpContext of ui/help_contexts.h

} // namespace torvan
