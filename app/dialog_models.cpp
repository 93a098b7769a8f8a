/*
 * Holds the logic behind several dialogs: the command selector, column styles, general and
 * calculation options and the expression editor, along with the placing of expression nodes in the
 * tree. The option models load settings into plain fields, let the window edit these, and write
 * them back in Accept after the numeric fields have been checked. The expression editor goes from
 * Open through SetText and ListParameters to Save, and its parameter list is valid only for the
 * text it was made from. Bad input is reported through UserMessages or StatusText, and the call
 * returns false.
 */
#include "app/dialog_models.h"

#include <charconv>

#include "compiler/code_interface.h"
#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "runtime/errors.h"
#include "runtime/tokens.h"
#include "app/tree_ops.h"
#include "app/values_model.h"
#include "workspace/calc_sheet.h"
#include "workspace/completion.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"
#include "workspace/user_messages.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// The precision field holds one character: a single digit is the only
// valid text, anything else is not an integer the field can carry.
int16_t DigitsField(std::string_view text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    throw Exception("'" + std::string(text) + "' is not a valid integer value");
  // The character's distance from '0' is its value: '7' gives 7.
  return static_cast<int16_t>(text[0] - '0');
}

} // namespace

std::string SourceName(std::string_view name) {
  return QuoteNameForLexer(name).str();
}

// Reads a whole decimal number with an optional sign. Empty text, blanks, trailing characters as
// in 12a, and values beyond 32 bits all throw.
int32_t IntegerField(std::string_view text) {
  int32_t value = 0;
  std::string_view digits = text;
  // from_chars takes a minus sign but no plus, so one plus is removed here. That would let +-5
  // pass as -5, which the last test below rules out.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      (digits[0] == '-' && text[0] == '+'))
    throw Exception("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

// --- Command selector ---

void TCommandSelectorModel::SetFilter(std::string_view text) {
  FillCompletionList(entries_, text, workspace_);
}

// An entry is its kind character followed by the text: +Total has kind '+' and shows Total. An
// index out of range throws from at(); a negative one becomes a huge unsigned number and throws as
// well.
std::string TCommandSelectorModel::Shown(int32_t i) const {
  const AnsiString& e = entries_.at(static_cast<size_t>(i));
  return e.empty() ? std::string() : e.str().substr(1);
}

char TCommandSelectorModel::Kind(int32_t i) const {
  const AnsiString& e = entries_.at(static_cast<size_t>(i));
  return e.empty() ? '\0' : e.str()[0];
}

// The values have blue in the high byte and red in the low one: 0x000080 is red 128, 0xC80000 is
// blue 200.
std::optional<int32_t> TCommandSelectorModel::KindColour(char kind) {
  switch (kind) {
  case '&': return 0x000080; // maroon
  case '+': return 0x008000; // green
  case '-': return 0xC80000; // dark blue
  case '1': return 0xFF00FF; // fuchsia
  case '2': return 0x800080; // purple
  case '3': return 0x808000; // teal
  default: return std::nullopt;
  }
}

std::optional<int32_t> TCommandSelectorModel::Colour(int32_t i, bool selected) const {
  if (selected) return 0xFFFFFF;
  return KindColour(Kind(i));
}

std::string TCommandSelectorModel::InsertText(int32_t i) const {
  const char kind = Kind(i);
  const std::string text = Shown(i);
  if (kind == '+') return SourceName(text);
  if (kind == '&' || kind == '2') {
    // Just the name may be quoted, not the parameter list after it. The last parenthesis is taken
    // because a name can contain one itself: Load (a)(x) splits into Load (a) and (x).
    const size_t paren = text.rfind('(');
    if (paren == std::string::npos) return SourceName(text);
    return SourceName(std::string_view(text).substr(0, paren)) + text.substr(paren);
  }
  return text;
}

// The word operators bring their own blanks so that they do not run into the names beside them: a
// and b become a AND b.
const std::vector<std::string>& TCommandSelectorModel::Operators() {
  static const std::vector<std::string> operators = {
      "( )", ":=", "+", "-",  "*",  "/",     "&",    "=",
      "<>",  "<",  ">", "<=", ">=", " AND ", " OR ", "NOT "};
  return operators;
}

// --- Column styles ---

void TColumnStylesEditor::Load(const TColumnStyle (&styles)[3]) {
  // Editing works on copies; the caller's styles change only in StoreTo. Show, not Store, must
  // follow, as the fields still hold values from before the load.
  for (int k = 0; k < 3; ++k)
    working_[k] = styles[k];
  shown_ = 1;
  Show();
}

void TColumnStylesEditor::Show() {
  const TColumnStyle& s = working_[shown_ - 1];
  PaletteEntry = PaletteNumber(s.Colour);
  // Bit 0 is bold and bit 1 italic.
  Italic = (s.FontStyle & 2) != 0;
  Bold = (s.FontStyle & 1) != 0;
}

void TColumnStylesEditor::Store() {
  TColumnStyle& s = working_[shown_ - 1];
  // A colour from outside the palette has no entry to show: it stays
  // until the user picks one.
  if (PaletteEntry >= 1 && PaletteEntry <= 16) s.Colour = PaletteColour(PaletteEntry);
  // The other style bits are kept. A style of 5 with Italic set and Bold cleared becomes 4, then 4
  // | 2 = 6.
  s.FontStyle = static_cast<uint8_t>((s.FontStyle & ~3) | (Italic ? 2 : 0) | (Bold ? 1 : 0));
}

void TColumnStylesEditor::SelectColumn(int32_t column) {
  if (column < 1 || column > 3) return;
  // The fields belong to the column shown so far, so they are stored before shown_ changes;
  // otherwise they would land in the new column.
  Store();
  shown_ = column;
  Show();
}

void TColumnStylesEditor::StoreTo(TColumnStyle (&styles)[3]) {
  // Edits to the visible column are still only in the fields at this point.
  Store();
  for (int k = 0; k < 3; ++k)
    styles[k] = working_[k];
}

// --- General options ---

int32_t TGeneralOptionsModel::FindFont(const std::vector<TFontEntry>& fonts, std::string_view name,
                                       int32_t charset) {
  // Name and charset must both match, since one name can be listed with several charsets. Without
  // a match the result is -1, for which Accept stores its fallback font.
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].Charset == charset && AnsiSameText(fonts[i].Name, name))
      return static_cast<int32_t>(i);
  return -1;
}

void TGeneralOptionsModel::Load(const std::vector<TFontEntry>& fonts) {
  // The list is kept because FontIndex is a position in it and Accept looks the font up again.
  fonts_ = fonts;
  const TCalcFormat& f = DefaultCalcFormat();
  const TNamingOptions& n = NamingOptions();
  const TCFG& cfg = CFG();
  Digits = std::to_string(f.Digits);
  Engineering = f.Engineering != 0;
  Preserve = f.Preserve != 0;
  Prefix = n.Prefix.str();
  NameText = n.NameText.str();
  UsePrefix = n.UsePrefix != 0;
  UseName = n.UseName != 0;
  FastCreate = n.FastCreate != 0;
  FontSize = std::to_string(cfg.FontSize);
  FontIndex = FindFont(fonts_, cfg.FontName.view(), cfg.FontCharset);
  DateFormat = cfg.DateFormat;
  Columns.Load(f.Columns);
}

bool TGeneralOptionsModel::Accept(TWorkspace* workspace, bool* codeDiscarded) {
  if (codeDiscarded) *codeDiscarded = false;
  // Every field is checked before anything is stored: a bad one leaves
  // the settings as they were and the window open.
  int16_t digits = 0;
  int32_t size = 0;
  try {
    digits = DigitsField(Digits);
    size = IntegerField(FontSize);
    // Thrown inside the try so that it is reported in the same way as a malformed number; 6 and 72
    // themselves are allowed.
    if (size < 6 || size > 72) throw Exception("Font size must be from 6 to 72");
  } catch (const std::exception& e) {
    UserMessages().ShowError(e.what());
    return false;
  }
  TCalcFormat& f = DefaultCalcFormat();
  f.Digits = digits;
  f.Engineering = Engineering ? 1 : 0;
  f.Preserve = Preserve ? 1 : 0;
  TNamingOptions& n = NamingOptions();
  n.NameText = AnsiString(NameText);
  n.Prefix = AnsiString(Prefix);
  n.UsePrefix = UsePrefix ? 1 : 0;
  n.UseName = UseName ? 1 : 0;
  n.FastCreate = FastCreate ? 1 : 0;
  Columns.StoreTo(f.Columns);
  TCFG& cfg = CFG();
  cfg.FontSize = size;
  if (FontIndex >= 0 && FontIndex < static_cast<int32_t>(fonts_.size())) {
    cfg.FontName = AnsiString(fonts_[static_cast<size_t>(FontIndex)].Name);
    cfg.FontCharset = fonts_[static_cast<size_t>(FontIndex)].Charset;
  } else {
    cfg.FontName = AnsiString("Courier New");
    cfg.FontCharset = 0;
  }
  // The compiled code is discarded only when the format really changes, so the comparison has to
  // come before the assignment. The flag is set even if no workspace was passed.
  if (cfg.DateFormat != DateFormat) {
    if (workspace) workspace->ResetCompiledCode(true);
    if (codeDiscarded) *codeDiscarded = true;
  }
  cfg.DateFormat = DateFormat;
  // Comes after the assignment, as it takes no argument and the new format is in the settings by
  // then.
  ApplyDateFormat();
  return true;
}

// --- Calculation options ---

TCalcOptionsModel::TCalcOptionsModel(TCalculations& list, TCalculation& calculation)
    : list_(list), calculation_(&calculation) {
  Name = calculation.Name.str();
  Comment = calculation.Description.str();
  ShowOutput = calculation.Format.OutputToMemo != 0;
  Digits = std::to_string(calculation.Format.Digits);
  Engineering = calculation.Format.Engineering != 0;
  Preserve = calculation.Format.Preserve != 0;
  Columns.Load(calculation.Format.Columns);
}

bool TCalcOptionsModel::NumericTabVisible() const {
  const TExpression* e = calculation_->GetExpression();
  // A calculation without an expression has no numeric tab.
  return e && e->Numeric;
}

bool TCalcOptionsModel::Accept(TWorkspace* workspace) {
  int16_t digits = 0;
  try {
    digits = DigitsField(Digits);
  } catch (const std::exception& e) {
    UserMessages().ShowError(e.what());
    return false;
  }
  // The calculation must still be the object the list holds under its name. If it is missing, or
  // another object has taken the name, nothing is changed.
  const int32_t index = list_.IndexOfName(calculation_->Name.view());
  if (index < 1 || list_.Items(index) != calculation_) return false;
  // The edits go into a clone that replaces the original in one step, so a refused replacement,
  // for instance over the new name, leaves the original as it was.
  auto* copy = static_cast<TCalculation*>(calculation_->Clone());
  copy->Name = AnsiString(Name);
  copy->Description = AnsiString(Comment);
  Columns.StoreTo(copy->Format.Columns);
  copy->Format.Digits = digits;
  copy->Format.Engineering = Engineering ? 1 : 0;
  copy->Format.Preserve = Preserve ? 1 : 0;
  copy->Format.OutputToMemo = ShowOutput ? 1 : 0;
  if (!list_.Replace(copy, index)) return false;
  // The list now holds the copy. With the old pointer a second Accept would fail the identity test
  // above, and NumericTabVisible would ask the replaced object.
  calculation_ = copy;
  if (workspace) workspace->ResetCompiledCode(true);
  return true;
}

// --- Expression editor ---

TExpressionEditorModel::TExpressionEditorModel(TWorkspace& workspace) : workspace_(workspace) {}
TExpressionEditorModel::~TExpressionEditorModel() = default;

// Everything is reset first, so a bad index leaves an empty editor too. Index 0 starts a new
// expression; stored ones count from 1.
bool TExpressionEditorModel::Open(int32_t index) {
  index_ = 0;
  oldName_.clear();
  Name.clear();
  text_.clear();
  Numeric = false;
  defaults_ = TDefValues();
  params_.reset();
  lines_.clear();
  if (index == 0) return true;
  if (index < 1 || index > workspace_.Expressions.Count()) return false;
  TExpression* e = static_cast<TExpression*>(workspace_.Expressions.Items(index));
  index_ = index;
  Name = e->Name.str();
  oldName_ = Name;
  text_ = e->Text.str();
  Numeric = e->Numeric;
  if (e->ParamTokens) {
    // The stored parameters, with their defaults, in their stored order;
    // a listing of the text afterwards keeps both.
    params_ = std::make_unique<TTokens>();
    for (int32_t i = 1; i <= e->ParamTokens->Count(); ++i)
      params_->Add(e->ParamTokens->Item(i));
    lines_ = defaults_.Show(*params_);
  }
  return true;
}

void TExpressionEditorModel::SetText(std::string_view text) {
  // Setting the same text again must not lose the listed parameters. Different text drops them,
  // and SetDefault, DefaultOf and Move then do nothing until the next listing. defaults_ is left
  // alone so that defaults already entered can carry over.
  if (text == text_) return;
  text_ = std::string(text);
  params_.reset();
  lines_.clear();
}

bool TExpressionEditorModel::ListParameters() {
  StatusText.clear();
  ErrorPosition = -1;
  TTokens* externals = nullptr;
  try {
    GetCodeInterface(text_, 1, &externals, "", nullptr, ResolveCalcSheetName, &CalcSheetNames());
  } catch (const std::exception& e) {
    // The call may have made the list before it threw; deleting a null pointer is harmless.
    // params_ and lines_ are not touched on this path.
    delete externals;
    StatusText = e.what();
    if (const auto* t = dynamic_cast<const TError*>(&e); t && t->Number >= 0)
      ErrorPosition = t->Number;
    return false;
  }
  // Text without parameters gets an empty list, because a null params_ means that nothing has been
  // listed.
  params_.reset(externals ? externals : new TTokens);
  // A default declared in the text comes as its value, but the list and
  // the stored parameters hold source text: a text default becomes a
  // literal reading back as the same text ('x', not the name x).
  for (int32_t i = 1; i <= params_->Count(); ++i) {
    TVar& value = params_->Item(i).Value;
    if (value.Kind != vkString || value.Text.empty()) continue;
    // The literal is built before Clear, since it is made from a view of the text that Clear
    // discards.
    const std::string literal = TextLiteral(value.Text.view());
    value.Clear();
    value.SetString(literal);
  }
  lines_ = defaults_.Show(*params_);
  return true;
}

bool TExpressionEditorModel::SetDefault(int32_t i, std::string_view text) {
  if (!params_ || i < 0 || i >= defaults_.Count()) return false;
  try {
    // When the edit is refused, the shown line stays as it was. lines_ runs parallel to defaults_,
    // so on success just this one line is renewed.
    defaults_.ApplyEdit(i, text);
  } catch (const std::exception& e) {
    UserMessages().ShowError(e.what());
    return false;
  }
  lines_[static_cast<size_t>(i)] = defaults_.Line(i);
  return true;
}

std::string TExpressionEditorModel::DefaultOf(int32_t i) const {
  if (!params_ || i < 0 || i >= defaults_.Count()) return std::string();
  return defaults_.Entry(i).Default.str();
}

int32_t TExpressionEditorModel::Move(int32_t from, int32_t to) {
  // Only `from` is checked here; `to` goes to MoveTo as given, and the result is where the entry
  // ended up. All lines are renewed because the entries between the two positions shift.
  if (!params_ || from < 0 || from >= defaults_.Count()) return from;
  const int32_t at = defaults_.MoveTo(from, to);
  lines_ = defaults_.Show(*params_);
  return at;
}

bool TExpressionEditorModel::Save() {
  // Listing again ties the parameters to the current text and stops a text that does not compile
  // from being saved.
  if (!CanSave() || !ListParameters()) return false;
  defaults_.StoreDefaults(*params_);
  // The defaults have to be in the list before this point, because release() passes it to the
  // expression and leaves params_ null.
  auto* e = new TExpression(Name, Numeric, params_.release(), text_);
  const bool stored =
      index_ ? workspace_.Expressions.Replace(e, index_) : workspace_.Expressions.Add(e);
  // The list freed a refused expression; list the parameters again so
  // that the editor can go on.
  if (!stored) ListParameters();
  return stored;
}

// --- Expression nodes ---

TTreeNode* PlaceExpressionNode(TTreeOps& ops, TTreeNode* selected, std::string_view oldName,
                               std::string_view newName) {
  TTreeNode* root = ops.RootNode(tiCalc, 1);
  if (!root) return nullptr;
  if (!oldName.empty()) {
    // The edited expression's own node, wherever the selection stands.
    TTreeNode* node = TTreeOps::FindNodeByName(root, oldName);
    // A renamed expression whose node cannot be found gets no new node; the caller receives null.
    if (!node) return nullptr;
    node->Data.Name = AnsiString(newName);
    node->Text = AnsiString(newName);
    ops.Changed(node);
    return node;
  }
  // A selection outside the expressions (a problem, say) cannot hold one.
  const bool inside = selected && (selected == root || TTreeOps::IsDescendant(selected, root));
  // Outside the expressions the new node goes under the root with row -1. On the root or a folder
  // it goes inside at row 0, and on an item it goes beside it, taking that item's row under the
  // same parent.
  TTreeNode* parent = root;
  int row = -1;
  if (inside) {
    if (selected == root || selected->Data.IsFolder() || selected->Data.IsRoot()) {
      parent = selected;
      row = 0;
    } else {
      parent = selected->Parent;
      row = TTreeOps::RowOf(selected);
    }
  }
  return ops.AddItemNode(parent, row, newName, newName, tkExpressionItem, pcExpression);
}

} // namespace torvan
