// What the small dialogs decide, without their widgets: the command
// selector's entries and inserted text, the expression editor's parameter
// list and storing, and the field checks and storing of both options
// dialogs. The dialogs show these models and pass the user's input on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "workspace/calculations.h"
#include "workspace/def_values.h"

namespace torvan {

class TTokens;
class TTreeOps;
class TWorkspace;
struct TTreeNode;

// The name as source text: between backquotes unless it is plain.
std::string SourceName(std::string_view name);

// The command selector: the completion entries that start with the typed
// text, each with its kind's colour, and what a double click inserts.
class TCommandSelectorModel {
 public:
  explicit TCommandSelectorModel(const TWorkspace& workspace) : workspace_(workspace) {}

  // Refills the entries for the filter text.
  void SetFilter(std::string_view text);
  int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
  // 0-based. The entry as the list shows it: without its kind mark.
  std::string Shown(int32_t i) const;
  char Kind(int32_t i) const;
  // The text colour (0x00BBGGRR) of an entry; a selected one is white,
  // an unknown kind takes the list's own text colour (nullopt).
  std::optional<int32_t> Colour(int32_t i, bool selected) const;
  static std::optional<int32_t> KindColour(char kind);
  // What a double click on the entry inserts at the editor's caret.
  std::string InsertText(int32_t i) const;

  // The operator list: what is inserted, and how far the caret then goes
  // back (the first entry leaves the caret between its parentheses).
  static const std::vector<std::string>& Operators();
  static int32_t OperatorCaretBack(int32_t i) { return i == 0 ? 2 : 0; }

 private:
  const TWorkspace& workspace_;
  std::vector<AnsiString> entries_;
};

// The three column styles that both options dialogs edit on a working
// copy, one column shown at a time (1 "Name", 2 "Result", 3 "Description").
class TColumnStylesEditor {
 public:
  void Load(const TColumnStyle (&styles)[3]);
  // Stores the shown column into the working copy, then shows `column`.
  void SelectColumn(int32_t column);
  // Stores the shown column and gives the working copy out.
  void StoreTo(TColumnStyle (&styles)[3]);
  int32_t ShownColumn() const noexcept { return shown_; }

  // The shown column's fields. The palette entry is 1..16, 0 when the
  // stored colour is none of the sixteen: it is then kept unless the user
  // picks an entry.
  int32_t PaletteEntry = 0;
  bool Italic = false;
  bool Bold = false;
  void PickColour(int32_t entry) { PaletteEntry = entry; }

 private:
  void Show();
  void Store();
  TColumnStyle working_[3];
  int32_t shown_ = 1;
};

// One entry of the font list: a fixed-pitch family in one writing system.
struct TFontEntry {
  std::string Name;
  int32_t Charset = 0;
  std::string Script;
};

// The general options: every field as the window shows it, loaded from the
// settings and stored back only when every field is valid.
class TGeneralOptionsModel {
 public:
  // Takes the settings record, the default display format and the naming
  // options into the fields; the font list selects the matching entry.
  void Load(const std::vector<TFontEntry>& fonts);
  // Checks every field first; on an error shows it and changes nothing
  // (false). Else stores everything. `codeDiscarded` tells whether the
  // date format changed, so that compiled code was thrown away.
  bool Accept(TWorkspace* workspace, bool* codeDiscarded = nullptr);
  // The keys the size field takes: digits and Backspace.
  static bool SizeKeyAccepted(char key) { return (key >= '0' && key <= '9') || key == '\b'; }
  // The font-list entry of the name (any letter case) and charset; -1.
  static int32_t FindFont(const std::vector<TFontEntry>& fonts, std::string_view name,
                          int32_t charset);

  std::string Digits;
  bool Engineering = false, Preserve = false;
  std::string Prefix, NameText;
  bool UsePrefix = false, UseName = false, FastCreate = false;
  std::string FontSize;
  int32_t FontIndex = -1; // into the font list; -1: none selected
  int32_t DateFormat = 0;
  TColumnStylesEditor Columns;

 private:
  std::vector<TFontEntry> fonts_;
};

// A decimal integer field as the platform's conversion reads it; on
// failure the error "'<text>' is not a valid integer value".
int32_t IntegerField(std::string_view text);

// The calculation options: the fields of one calculation; Accept lets a
// changed copy replace it in its list.
class TCalcOptionsModel {
 public:
  TCalcOptionsModel(TCalculations& list, TCalculation& calculation);
  bool NumericTabVisible() const;
  // Stores the fields into a copy that replaces the calculation; false
  // (nothing changed) on a bad precision or a refused name.
  bool Accept(TWorkspace* workspace);
  TCalculation* Calculation() const noexcept { return calculation_; }

  std::string Name, Comment, Digits;
  bool ShowOutput = false, Engineering = false, Preserve = false;
  TColumnStylesEditor Columns;

 private:
  TCalculations& list_;
  TCalculation* calculation_;
};

// The expression editor over one expression of the workspace (1-based
// index; 0 for a new one).
class TExpressionEditorModel {
 public:
  explicit TExpressionEditorModel(TWorkspace& workspace);
  ~TExpressionEditorModel();
  // False when editing is asked for and there is no such expression.
  bool Open(int32_t index);
  std::string Caption() const { return index_ ? "Edit Expression" : "New Expression"; }
  bool CanSave() const { return !Name.empty() && !text_.empty(); }
  const std::string& Text() const noexcept { return text_; }
  // A changed text empties the list: the parameters must be listed again.
  void SetText(std::string_view text);
  // Lists the parameters of the text; on a compile error the message goes
  // to StatusText and its position to ErrorPosition (false).
  bool ListParameters();
  const std::vector<std::string>& Lines() const noexcept { return lines_; }
  bool DefaultEnabled() const noexcept { return params_ != nullptr; }
  // Entry i's default text (0-based); empty when there is none.
  std::string DefaultOf(int32_t i) const;
  // Sets entry i's default (0-based); a refusal shows as an error (false).
  bool SetDefault(int32_t i, std::string_view text);
  int32_t Move(int32_t from, int32_t to);
  // Lists, then stores the expression (replacing the edited one or added
  // at the end); false when the listing failed or the list refused.
  bool Save();
  // The edited expression's index (0: a new one) and its name as opened.
  int32_t Index() const noexcept { return index_; }
  const std::string& OldName() const noexcept { return oldName_; }

  std::string Name;
  bool Numeric = false;
  std::string StatusText;
  int32_t ErrorPosition = -1;

 private:
  TWorkspace& workspace_;
  int32_t index_ = 0;
  std::string oldName_;
  std::string text_;
  TDefValues defaults_;
  std::unique_ptr<TTokens> params_;
  std::vector<std::string> lines_;
};

// The tree node of an expression the editor stored. An edited one
// (`oldName` not empty) is found by its old name below the expressions
// root and takes the new name; a new one goes first into the selected
// node when that is the expressions root or a folder below it, else
// before the selected expression, else at the end of the root. Returns
// the node to select (null: none found).
TTreeNode* PlaceExpressionNode(TTreeOps& ops, TTreeNode* selected, std::string_view oldName,
                               std::string_view newName);

} // namespace torvan
