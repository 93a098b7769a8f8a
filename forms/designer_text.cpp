// Value texts, pick lists and the property grid's edits; the definition text
// the designer writes and reads back; paste planning.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "compiler/compile.h"
#include "compiler/form_definitions.h"
#include "compiler/standard_symbols.h"
#include "forms/designer_core.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/control_properties.h"
#include "runtime/grid_rows.h"

namespace torvan {

namespace {

constexpr const char* kCrLf = "\r\n";

bool IsBooleanCode(int32_t code) {
  return PropertyRow(code).Value == TPropValue::Boolean;
}

bool IsColorCode(int32_t code) {
  return PropertyRow(code).Value == TPropValue::Colour;
}

std::vector<AnsiString> Split(const char* commaText) {
  return SplitParts(commaText, ',');
}

// (identifier, value) of every colour constant of the script, sorted by
// identifier.
const std::vector<std::pair<AnsiString, int32_t>>& ColorTable() {
  // Built on first use and then kept, so the walk over the completion words and the sort happen
  // once.
  static const std::vector<std::pair<AnsiString, int32_t>> table = [] {
    std::vector<std::pair<AnsiString, int32_t>> t;
    const TStandardSymbolTables& symbols = StandardSymbols();
    for (const AnsiString& word : symbols.CompletionWords) {
      // Constants are the "+" words; the colours are those spelt "cl...".
      if (word.size() < 4 || word[0] != '+' || word[1] != 'c' || word[2] != 'l') continue;
      const AnsiString display(word.view().substr(1));
      // The lookup goes by the upper-case spelling, while the table keeps the spelling of the
      // completion word. An index of zero or less counts as not found.
      const int32_t i = symbols.Symbols.Find(AsciiUpperCase(display.view()).view());
      if (i <= 0) continue;
      const long double value = symbols.Symbols.Item(i).Value.GetFloat();
      t.emplace_back(display, static_cast<int32_t>(std::llround(value)));
    }
    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) {
      return AnsiCompareText(a.first.view(), b.first.view()) < 0;
    });
    return t;
  }();
  return table;
}

AnsiString IntText(int64_t value) {
  return AnsiString(std::to_string(value));
}

} // namespace

// ---- value texts ---------------------------------------------------------------

AnsiString PropertyValueText(int32_t code, int32_t value) {
  // Only 0 and 1 have words here; another value keeps its number, so the text does not hide what
  // is stored.
  if (IsBooleanCode(code)) {
    if (value == 1) return "TRUE";
    if (value == 0) return "FALSE";
    return IntText(value);
  }
  if (IsColorCode(code)) {
    // If several names share a value, the first one in name order is taken, because ColorTable is
    // sorted by identifier.
    for (const auto& [name, v] : ColorTable())
      if (v == value) return name;
    // Red is the lowest byte: 197121 is 0x030201 and, if no constant has that value, gives
    // RGB(1,2,3). Negative values and those above 0xFFFFFF do not fit three bytes and fall through
    // to the plain number.
    if (value >= 0 && value <= 0xFFFFFF)
      return AnsiString("RGB(" + std::to_string(value & 0xFF) + "," +
                        std::to_string((value >> 8) & 0xFF) + "," +
                        std::to_string((value >> 16) & 0xFF) + ")");
    // A system colour without a name keeps its number, which reads back
    // as the same colour on every desktop.
    return IntText(value);
  }
  // The value is the index into the row's names. Where the row has no names, or the value lies
  // outside them, the number itself is the text.
  const std::span<const char* const> names = PropertyRow(code).Names;
  if (value >= 0 && static_cast<size_t>(value) < names.size())
    return names[static_cast<size_t>(value)];
  return IntText(value);
}

const std::vector<AnsiString>& ColorIdentifiers() {
  static const std::vector<AnsiString> names = [] {
    std::vector<AnsiString> out;
    for (const auto& entry : ColorTable())
      out.push_back(entry.first);
    return out;
  }();
  return names;
}

AnsiString CommaText(std::span<const AnsiString> items) {
  return JoinParts(items, ',');
}

// The property's value type is looked at first, then single codes whose choices depend on the
// form, the control or the fonts passed in. A code with neither answers an empty list.
std::vector<AnsiString> PickList(int32_t code, const IDesignNode& form, const IDesignNode& control,
                                 std::span<const AnsiString> fonts) {
  const TPropertyRow& row = PropertyRow(code);
  switch (row.Value) {
  case TPropValue::Boolean: return Split("TRUE,FALSE");
  case TPropValue::Colour: return ColorIdentifiers();
  case TPropValue::Enumeration:
    // Only the design form takes every border style.
    if (code == prBORDER && control.Kind() != dkForm) return Split("bsNONE,bsSINGLE");
    // The row's own comma list takes precedence over its value names, so the choices offered can
    // differ from the names PropertyValueText writes.
    if (row.PickList) return Split(row.PickList);
    return {row.Names.begin(), row.Names.end()};
  default: break;
  }
  switch (code) {
  case prFONTName: return {fonts.begin(), fonts.end()};
  // The pages are listed by page index and not by child order; pages with an equal index keep
  // their child order.
  case prACTIVEPAGE: {
    std::vector<std::pair<int32_t, AnsiString>> pages;
    for (int32_t i = 0; i < control.ChildCount(); ++i)
      if (control.Child(i)->Kind() == dkPage)
        pages.emplace_back(control.Child(i)->PageIndex(), control.Child(i)->Name());
    std::stable_sort(pages.begin(), pages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AnsiString> names;
    for (auto& p : pages)
      names.push_back(p.second);
    return names;
  }
  case prACTIVECONTROL: {
    std::vector<AnsiString> names;
    // The controls of the whole form are offered, not just those inside the given control, with
    // splitters left out.
    for (const IDesignNode* c : AllControls(form))
      if (c->Kind() != dkSplitter) names.push_back(c->Name());
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
      return AnsiCompareText(a.view(), b.view()) < 0;
    });
    return names;
  }
  default: return {};
  }
}

// ---- grid -------------------------------------------------------------------

std::vector<TPropertyGridRow> PropertyGridRows(const IDesignNode& control) {
  // The rows follow the order of DesignPropertyCodes. Text properties show their raw text, while
  // ordinals pass through PropertyValueText, so a boolean 1 reads TRUE.
  std::vector<TPropertyGridRow> rows;
  for (uint8_t code : DesignPropertyCodes(control.Kind())) {
    TPropertyGridRow row{code, PropertyName(code), {}};
    row.Value = IsDesignTextProperty(code) ? control.Text(code)
                                           : PropertyValueText(code, control.Ordinal(code));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool AppliesAtOnce(int32_t code) {
  return PropertyRow(code).AppliesAtOnce;
}

// Writes one cell's text to the control and answers a text made from what the control then holds.
// Text properties take the text as it stands; the others evaluate it as a script expression first,
// so 2+3 stores 5. A code the control's kind does not have is ignored and answers an empty text.
AnsiString ApplyPropertyGridValue(IDesignNode& form, IDesignNode& control, int32_t code,
                                  const AnsiString& text) {
  if (!DesignKindHasProperty(control.Kind(), code)) return AnsiString();
  if (IsDesignTextProperty(code)) {
    // A name goes through RenameControl, which also gets the form, and not through a plain SetText
    // on the control alone.
    if (code == prNAME)
      RenameControl(form, control, text);
    else
      control.SetText(code, text);
    return control.Text(code);
  }
  // Names from the pick lists are script constants and sums are folded,
  // so the evaluator reads every value the cell may hold.
  const TRunOutcome outcome = EvaluateExpressionText(text.view(), nullptr, 0);
  // Raised before SetOrdinal, so a text that fails to evaluate leaves the control as it was.
  if (outcome.Failed()) throw Exception(outcome.Text.str());
  const int32_t value = TextToInt(outcome.Text.view());
  control.SetOrdinal(code, value);
  return IntText(control.Ordinal(code));
}

// ---- definition text --------------------------------------------------------------

AnsiString QuoteDefinitionText(std::string_view text) {
  const bool single = text.find('\'') != std::string_view::npos;
  const bool breaks = text.find_first_of("\r\n") != std::string_view::npos;
  // This plain case also covers an empty text, which gives '', and a text whose only quotes are
  // double ones.
  if (!single && !breaks) return AnsiString("'" + std::string(text) + "'");
  // Double quotes carry single quotes as they are; with both kinds in the
  // text the single ones become QUOT.
  const bool dquoted = text.find('"') == std::string_view::npos;
  // Examples: it's becomes "it's"; a"b'c becomes 'a"b' & QUOT & 'c'; x and y with a CR LF pair
  // between them become "x" & CRLF & "y".
  const char quote = dquoted ? '"' : '\'';
  std::string out;
  std::string piece;
  bool open = false;
  // The operator is added from the second term on, so the result does not begin with " & ".
  auto join = [&](const char* word) {
    if (!out.empty()) out += " & ";
    out += word;
  };
  auto flush = [&] {
    // With no characters collected nothing is written, so two line breaks in a row give CRLF &
    // CRLF without an empty literal between them.
    if (!open) return;
    join("");
    out += quote;
    out += piece;
    out += quote;
    piece.clear();
    open = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The pair is tested before the single characters and consumes both; tested later, it would
    // come out as chr(13) & chr(10).
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      flush();
      join("CRLF");
      ++i;
    } else if (c == '\r') {
      flush();
      join("chr(13)");
    } else if (c == '\n') {
      flush();
      join("chr(10)");
    } else if (c == '\'' && !dquoted) {
      flush();
      join("QUOT");
    } else {
      piece += c;
      open = true;
    }
  }
  // A literal at the end of the text is still waiting in piece when the loop ends.
  flush();
  return AnsiString(out);
}

bool PropertyAllowed(int32_t kind, int32_t code) {
  if (kind < 0 || kind >= kDesignKinds) throw Exception("ExtraProp Error");
  if (code == prTop || code == prLeft || code == prNAME) return false;
  // Answers true for a code that is not in the list, so each list names what its kind keeps out of
  // the extras, for instance because ControlDefText writes it as a fixed argument. For dkEdit,
  // width and text are such arguments, while a height is still allowed as an extra.
  auto out = [code](std::initializer_list<int32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) == codes.end();
  };
  switch (kind) {
  case dkForm:
  case dkLabel:
  case dkButton:
  case dkGroupBox:
  case dkMemo:
  case dkRTFMemo: return out({prWidth, prHeight, prText});
  case dkEdit: return out({prWidth, prText});
  case dkLEdit: return out({prWidth, prText, prLABText});
  case dkCheckBox:
  case dkRadioButton:
  case dkTabPage: return out({prText});
  case dkComboBox: return out({prWidth, prText, prLISTITEMS});
  case dkPanel:
  case dkCodeEdit:
  case dkTrackBar:
  case dkChart:
  case dkGrid:
  case dkTab: return out({prWidth, prHeight});
  // The page index is not written at all. WrittenChildren sorts the pages by it, so their order in
  // the text stands for the index.
  case dkPage: return out({prWidth, prHeight, prText, prPAGEINDEX});
  case dkSplitter: return out({prWidth, prHeight, prALLIGN, prBEVELED});
  case dkListBox:
  case dkCheckListBox: return out({prWidth, prHeight, prLISTITEMS});
  default: return true;
  }
}

// Each part starts with its own comma, so the result can be appended straight after the fixed
// arguments, and it is empty if every value is at its default. The font takes part in the
// defaults, so the same value can be left out under one font and written under another.
AnsiString ExtraPropsText(const IDesignNode& control, const TDesignFontDefaults& font) {
  const int32_t kind = control.Kind();
  std::string out;
  for (uint8_t code : DesignPropertyCodes(kind)) {
    if (!PropertyAllowed(kind, code)) continue;
    AnsiString value;
    if (IsDesignTextProperty(code)) {
      const AnsiString text = control.Text(code);
      if (text == DefaultText(kind, code, font)) continue;
      value = QuoteDefinitionText(text.view());
    } else {
      const int32_t number = control.Ordinal(code);
      if (number == DefaultOrdinal(kind, code, font)) continue;
      // Ordinals are written with the same words the grid shows, so TRUE, a colour name or an
      // enumeration name can stand in place of the number.
      value = PropertyValueText(code, number);
    }
    out += ",pr";
    out += PropertyName(code).view();
    out += '=';
    out += value.view();
  }
  return AnsiString(out);
}

namespace {

std::string Q(const IDesignNode& c, int32_t code) {
  return QuoteDefinitionText(c.Text(code).view()).str();
}
std::string N(int32_t v) {
  return std::to_string(v);
}

// The children in the order they are written: z-order, a page control's
// pages by page index.
std::vector<const IDesignNode*> WrittenChildren(const IDesignNode& parent) {
  std::vector<const IDesignNode*> children;
  for (int32_t i = 0; i < parent.ChildCount(); ++i)
    children.push_back(parent.Child(i));
  // A stable sort keeps pages with equal indexes in their child order, so writing the same form
  // again gives the same text.
  if (parent.Kind() == dkTabPage)
    std::stable_sort(
        children.begin(), children.end(),
        [](const IDesignNode* a, const IDesignNode* b) { return a->PageIndex() < b->PageIndex(); });
  return children;
}

// This function and ControlDefText call each other to walk the tree. Each child brings its own
// leading comma and line break, so a parent without children gets an empty text and the caller
// adds no separator. Depth 1 indents by two spaces, depth 2 by four.
std::string ChildrenDefText(const IDesignNode& parent, int32_t depth,
                            const TDesignFontDefaults& font, std::vector<TControlTreeItem>* tree) {
  const std::string indent(static_cast<size_t>(2 * depth), ' ');
  std::string out;
  for (const IDesignNode* child : WrittenChildren(parent)) {
    // The entry goes in before the child's own text is built, so a parent stands ahead of its
    // children in the list and the depth tells the nesting.
    if (tree)
      tree->push_back(
          {depth, child->Name(),
           AnsiString(child->Name().str() + " (" + DesignKindName(child->Kind()).str() + ")")});
    out += ",";
    out += kCrLf;
    out += indent;
    out += ControlDefText(*child, depth, font, tree).view();
  }
  return out;
}

} // namespace

// Writes one control as a call: the name and the kind's fixed arguments, then the extras, then any
// nested controls. The fixed arguments are told apart by position alone, so their order matters,
// and a change to them calls for a look at the kind's list in PropertyAllowed.
AnsiString ControlDefText(const IDesignNode& c, int32_t depth, const TDesignFontDefaults& font,
                          std::vector<TControlTreeItem>* tree) {
  const TDesignRect r = c.Bounds();
  const std::string name = QuoteDefinitionText(c.Name().view()).str();
  const std::string L = N(r.Left), T = N(r.Top), W = N(r.Width), H = N(r.Height);
  const std::string extra = ExtraPropsText(c, font).str();
  // Kept as a lambda because the call also adds entries to the tree list. The kinds that do not
  // call it write no nested controls and list none.
  auto children = [&] { return ChildrenDefText(c, depth + 1, font, tree); };
  std::string s;
  switch (c.Kind()) {
  case dkEdit:
    s = "ctrEDIT(" + name + "," + L + "," + T + "," + W + "," + Q(c, prText) + extra + ")";
    break;
  case dkLabel:
    s = "ctrLABEL(" + name + "," + L + "," + T + "," + Q(c, prText) + extra + ")";
    break;
  case dkLEdit:
    s = "ctrLEDIT(" + name + "," + L + "," + T + "," + W + "," + Q(c, prLABText) + "," +
        Q(c, prText) + extra + ")";
    break;
  case dkButton:
    s = "ctrBUTTON(" + name + "," + L + "," + T + "," + W + "," + H + "," + Q(c, prText) + extra +
        ")";
    break;
  case dkCheckBox:
    s = "ctrCHECKBOX(" + name + "," + L + "," + T + "," + Q(c, prText) + extra + ")";
    break;
  case dkComboBox:
    s = "ctrCOMBOBOX(" + name + "," + L + "," + T + "," + W + "," + Q(c, prLISTITEMS) + extra + ")";
    break;
  case dkGroupBox: {
    const std::string head =
        "ctrGROUPBOX(" + name + "," + L + "," + T + "," + W + "," + H + "," + Q(c, prText);
    s = head + extra + children() + ")";
    break;
  }
  case dkRadioButton:
    s = "ctrRADIOBUTTON(" + name + "," + L + "," + T + "," + Q(c, prText) + extra + ")";
    break;
  case dkMemo:
    s = "ctrMEMO(" + name + "," + L + "," + T + "," + W + "," + H + "," + Q(c, prText) + extra +
        ")";
    break;
  case dkPanel:
    s = "ctrPANEL(" + name + "," + L + "," + T + "," + W + "," + H + extra + children() + ")";
    break;
  case dkTabPage:
    s = "ctrTABPAGE(" + name + "," + L + "," + T + "," + W + "," + H + extra + children() + ")";
    break;
  // A page is written without place or size, which matches AddControlFromRecord leaving the size
  // of a page alone.
  case dkPage: s = "ctrPAGE(" + name + "," + Q(c, prText) + extra + children() + ")"; break;
  case dkSplitter:
    s = "ctrSPLITTER(" + name + "," + L + "," + T + "," + W + "," + H + "," +
        PropertyValueText(prALLIGN, c.Ordinal(prALLIGN)).str() + "," +
        (c.Ordinal(prBEVELED) ? "TRUE" : "FALSE") + extra + ")";
    break;
  case dkCodeEdit:
    s = "ctrCODEEDIT(" + name + "," + L + "," + T + "," + W + "," + H + extra + ")";
    break;
  case dkTrackBar:
    s = "ctrTRACKBAR(" + name + "," + L + "," + T + "," + W + "," + H + extra + ")";
    break;
  case dkChart:
    s = "ctrCHART(" + name + "," + L + "," + T + "," + W + "," + H + extra + children() + ")";
    break;
  case dkRTFMemo:
    s = "ctrRTFMEMO(" + name + "," + L + "," + T + "," + W + "," + H + "," + Q(c, prText) + extra +
        ")";
    break;
  case dkGrid: s = "ctrGRID(" + name + "," + L + "," + T + "," + W + "," + H + extra + ")"; break;
  case dkListBox:
    s = "ctrLISTBOX(" + name + "," + L + "," + T + "," + W + "," + H + "," + Q(c, prLISTITEMS) +
        extra + ")";
    break;
  case dkCheckListBox:
    s = "ctrCHECKLISTBOX(" + name + "," + L + "," + T + "," + W + "," + H + "," +
        Q(c, prLISTITEMS) + extra + ")";
    break;
  case dkTab:
    s = "ctrTAB(" + name + "," + L + "," + T + "," + W + "," + H + extra + children() + ")";
    break;
  // dkForm has no case above, so a form passed as a control ends here; FormDefText writes the form
  // itself.
  default: throw Exception("ExtraProp Error");
  }
  return AnsiString(s);
}

AnsiString FormDefText(const IDesignNode& form, const TDesignFontDefaults& font,
                       std::vector<TControlTreeItem>* tree) {
  // A list passed in is emptied first. Its first entry is the form, with depth 0 and an empty
  // name, and the controls follow from depth 1.
  if (tree) {
    tree->clear();
    tree->push_back({0, AnsiString(), "FORM"});
  }
  const TDesignRect r = form.Bounds();
  std::string s = "FORMDef(" + N(r.Left) + "," + N(r.Top) + "," + N(r.Width) + "," + N(r.Height) +
                  "," + Q(form, prText) + ExtraPropsText(form, font).str() +
                  ChildrenDefText(form, 1, font, tree) + ");" + kCrLf;
  return AnsiString(s);
}

AnsiString CopyControlsText(std::span<IDesignNode* const> controls,
                            const TDesignFontDefaults& font) {
  // The controls are wrapped in a form of zero size so that PasteIntoTree can read them with the
  // same parser as a whole form. PlanPaste looks only at the controls of the parsed result, so the
  // wrapper's own values do not reach the target form.
  std::string s = std::string("FORMDef(0,0,0,0,'',") + kCrLf;
  for (size_t i = 0; i < controls.size(); ++i) {
    // The wrapper's head already ends in a comma, so a separator goes only between controls: three
    // controls take two.
    if (i) s += std::string(",") + kCrLf;
    s += ControlDefText(*controls[i], 1, font).view();
  }
  s += ");";
  return AnsiString(s);
}

// ---- reading definitions -------------------------------------------------------------

void ApplyGivenProperties(IDesignNode& node, const TProperties& props) {
  // Properties are set in ascending code order, and only those that the text gave and the node's
  // kind has. The others keep the values the node was made with.
  for (int32_t code = prTop; code < prEND; ++code) {
    if (!props.Given(code) || !DesignKindHasProperty(node.Kind(), code)) continue;
    if (IsDesignTextProperty(code))
      node.SetText(code, props.Text(code));
    else
      node.SetOrdinal(code, props.Number(code));
  }
}

// Makes a node from a parsed record and hands it to the parent, which then owns it; the pointer
// returned is only a view of it. It answers nullptr, with nothing added, if the type code has no
// design kind or no node could be made.
TDesignNode* AddControlFromRecord(TDesignNode& parent, const TFormControl& record,
                                  const TDesignFontDefaults& font) {
  const int32_t kind = DesignKindOfTypeCode(record.TypeCode);
  if (kind < 0) return nullptr;
  const TProperties& p = record.Properties;
  std::unique_ptr<TDesignNode> node =
      MakeDesignNode(kind, &parent, p.Number(prLeft), p.Number(prTop), font);
  if (!node) return nullptr;
  TDesignRect bounds = node->Bounds();
  // A size of zero or less keeps what MakeDesignNode chose: with width 0 and height 40 only the
  // height changes.
  if (kind != dkPage) {
    if (p.Number(prWidth) > 0) bounds.Width = p.Number(prWidth);
    if (p.Number(prHeight) > 0) bounds.Height = p.Number(prHeight);
  }
  node->SetBounds(bounds);
  node->SetName(record.Id);
  TDesignNode& added = parent.AddChild(std::move(node));
  TProperties rest = p;
  // The place was taken above; a size not given is no size.
  for (int32_t code : {prLeft, prTop, prWidth, prHeight})
    rest.SetGiven(code, false);
  ApplyGivenProperties(added, rest);
  return &added;
}

// Has to run after all the records are added, because a page control is made before its pages and
// can only be switched to one once they exist. A record whose name leads to the form or to another
// kind of control is passed over.
void ShowLoadedPages(IDesignNode& form, std::span<const TFormControl> records) {
  for (const TFormControl& record : records) {
    if (DesignKindOfTypeCode(record.TypeCode) != dkTabPage) continue;
    IDesignNode* pages = FindControlByName(form, record.Id.view());
    if (pages == &form || pages->Kind() != dkTabPage) continue;
    bool any = false;
    for (int32_t i = 0; i < pages->ChildCount(); ++i)
      any = any || pages->Child(i)->Kind() == dkPage;
    // The first page is the default; an index given in the record is set afterwards and so wins.
    if (any) pages->SetOrdinal(prTABINDEX, 0);
    if (record.Properties.Given(prTABINDEX))
      pages->SetOrdinal(prTABINDEX, record.Properties.Number(prTABINDEX));
  }
}

std::unique_ptr<TDesignNode> LoadDesignForm(std::string_view text,
                                            const TDesignFontDefaults& font) {
  TFormDef def;
  ParseFormDefinition(text, def);
  std::unique_ptr<TDesignNode> form = NewDesignForm(font);
  TDesignRect bounds = form->Bounds();
  const TProperties& p = def.Properties;
  // Here Given decides, unlike the test above zero used for controls, so a given 0 does replace
  // the default of the new form.
  if (p.Given(prLeft)) bounds.Left = p.Number(prLeft);
  if (p.Given(prTop)) bounds.Top = p.Number(prTop);
  if (p.Given(prWidth)) bounds.Width = p.Number(prWidth);
  if (p.Given(prHeight)) bounds.Height = p.Number(prHeight);
  form->SetBounds(bounds);
  TProperties rest = p;
  for (int32_t code : {prLeft, prTop, prWidth, prHeight})
    rest.SetGiven(code, false);
  ApplyGivenProperties(*form, rest);
  // Each record is hung into the tree as built so far, so a parent has to come before its
  // children. If the lookup yields no TDesignNode, the record is left out.
  for (const TFormControl& record : def.Controls)
    if (auto* parent = dynamic_cast<TDesignNode*>(
            RecordParent(*form, record.ParentId.view(), DesignKindOfTypeCode(record.TypeCode))))
      AddControlFromRecord(*parent, record, font);
  ShowLoadedPages(*form, def.Controls);
  return form;
}

// ---- paste ---------------------------------------------------------------------------

TPastePlan PlanPaste(const TFormDef& clipboard, const IDesignNode& form, IDesignNode& target) {
  // Only new names and parents are worked out here, and the result is a list of adjusted copies;
  // PasteIntoTree makes the nodes from it.
  TPastePlan plan;
  std::vector<AnsiString> taken;
  for (const IDesignNode* c : AllControls(form))
    taken.push_back(c->Name());
  auto isTaken = [&](const AnsiString& name) {
    const AnsiString key = AnsiUpperCase(name.view());
    // Both names are compared in upper case, so Edit1 counts as taken when the form has edit1.
    return std::any_of(taken.begin(), taken.end(),
                       [&](const AnsiString& t) { return AnsiUpperCase(t.view()) == key; });
  };
  std::set<AnsiString> skipped; // old names of records left out, whose children go too
  for (const TFormControl& source : clipboard.Controls) {
    const int32_t kind = DesignKindOfTypeCode(source.TypeCode);
    // A skipped child adds its own name to the set as well, so the skipping carries down through
    // deeper levels. This relies on parents standing before their children in the clipboard.
    if (kind < 0 || (!source.ParentId.empty() && skipped.count(source.ParentId))) {
      skipped.insert(source.Id);
      continue;
    }
    TPasteItem item{source, false};
    if (source.ParentId.empty()) {
      // A top-level record goes to the parent DropParent finds for its kind, which need not be the
      // target itself. An empty ParentId stands for the form.
      const IDesignNode* parent = DropParent(target, kind);
      if (!parent) {
        skipped.insert(source.Id);
        continue;
      }
      item.Record.ParentId = parent == &form ? AnsiString() : parent->Name();
      item.TopLevel = true;
    } else {
      // Renames holds an entry for every record kept so far, even one whose name did not change,
      // so a nested record finds its parent's final name here.
      const auto renamed = std::find_if(plan.Renames.begin(), plan.Renames.end(),
                                        [&](const auto& r) { return r.first == source.ParentId; });
      if (renamed == plan.Renames.end()) {
        // The items planned so far stay in the plan beside the error.
        plan.Error = AnsiString("Control NOT found:FindNewPrnt:(" + source.ParentId.str() + ")");
        return plan;
      }
      item.Record.ParentId = renamed->second;
    }
    const AnsiString newName = isTaken(source.Id) ? UniqueNameAmong(taken) : source.Id;
    // Recording the name at once keeps two pasted controls from getting the same one: with two
    // records called Edit1 on a form without that name, the first keeps it and the second gets a
    // unique name.
    taken.push_back(newName);
    plan.Renames.emplace_back(source.Id, newName);
    item.Record.Id = newName;
    plan.Items.push_back(std::move(item));
  }
  return plan;
}

std::vector<TDesignNode*> PasteIntoTree(std::string_view text, TDesignNode& form,
                                        TDesignNode& target, const TDesignFontDefaults& font) {
  TFormDef def;
  ParseFormDefinition(text, def);
  const TPastePlan plan = PlanPaste(def, form, target);
  std::vector<TDesignNode*> made;
  std::vector<TFormControl> records;
  // The items keep the clipboard's order, so a nested record finds its parent already in the form
  // under its new name.
  for (const TPasteItem& item : plan.Items) {
    auto* parent = dynamic_cast<TDesignNode*>(RecordParent(
        form, item.Record.ParentId.view(), DesignKindOfTypeCode(item.Record.TypeCode)));
    TDesignNode* node = parent ? AddControlFromRecord(*parent, item.Record, font) : nullptr;
    // Only the top-level controls are answered; the nested ones are reached through them. The
    // form's tree owns them all.
    if (node && item.TopLevel) made.push_back(node);
    if (node) records.push_back(item.Record);
  }
  // These records carry the new names. The clipboard's old names could lead to the controls that
  // were copied instead of the pasted ones.
  ShowLoadedPages(form, records);
  // Raised last, so the controls planned ahead of the error are already in the form when the
  // caller gets the exception.
  if (!plan.Error.empty()) throw Exception(plan.Error.str());
  return made;
}

} // namespace torvan
