// What a fresh designer control of each kind holds: its property codes, its
// values and its size. The writer leaves out every value equal to these, so
// they must be exactly what the widgets made in designer mode read (a test
// of the widgets compares every kind).
#include <algorithm>
#include <array>
#include <mutex>

#include "forms/designer_core.h"
#include "runtime/control_properties.h"

namespace torvan {

namespace {

// Answers what a control of a given kind starts out with, from one table that is built on first
// use and read-only afterwards. Small row makers feed the helpers that assemble the rows a group
// of kinds has in common, and one builder stores the finished sets under their kind index. A row
// holds a number or a text, or only says that the answer lies in the caller's font defaults or in
// the kind's size, which the lookups at the end resolve on each call. The ordered code lists are a
// second, lazily filled cache with its own lock, and they can be built only once the property name
// table is loaded.
constexpr int32_t kClBtnFaceValue = -16777201;
constexpr int32_t kClWindowValue = -16777211;
constexpr int32_t kClWindowTextValue = -16777208;

// Where a default comes from: a fixed value, or the host's font.
enum class TFrom : uint8_t { Value, Text, FontName, FontSize, CodeEditFontSize, CharSet, Geometry };

// Only one payload counts: Value when From is Value, Text when From is Text. Text is a bare
// pointer that is not owned, so it must point at a string literal or something else that lives as
// long as the table.
struct TDefault {
  uint8_t Code;
  TFrom From;
  int32_t Value = 0;
  const char* Text = "";
};

// The cast keeps the low eight bits, so a code above 255 would silently become a row for another
// property.
TDefault V(int32_t code, int32_t value) {
  return {static_cast<uint8_t>(code), TFrom::Value, value, ""};
}
TDefault S(int32_t code, const char* text = "") {
  return {static_cast<uint8_t>(code), TFrom::Text, 0, text};
}
// A row without a payload: DefaultOrdinal or DefaultText looks the answer up by `from` at the time
// of the call, so a changed host font needs no rebuild of the table.
TDefault F(int32_t code, TFrom from) {
  return {static_cast<uint8_t>(code), from, 0, ""};
}

// ClassCode and TypeCode are mostly equal but not interchangeable: a form has type code 0, and a
// check list box shares class code 214 with the list box while its type code is 215. Size is the
// single source for the Geometry rows.
struct TKindInfo {
  const char* Name;
  int32_t ClassCode;
  int32_t TypeCode;
  TDesignRect Size;
  std::vector<TDefault> Defaults; // every code of the kind's list
};

// The place, the name and the hint, which every kind has.
void AddPlace(std::vector<TDefault>& d, bool size, bool name) {
  for (int32_t code : {prTop, prLeft})
    d.push_back(F(code, TFrom::Geometry));
  if (size) {
    d.push_back(F(prWidth, TFrom::Geometry));
    d.push_back(F(prHeight, TFrom::Geometry));
  }
  d.push_back(V(prVisible, 1));
  d.push_back(S(prHINT));
  // The form passes false here, so asking it for prNAME finds no row.
  if (name) d.push_back(S(prNAME));
}

// The font rows; `fontName` and `fontSize` are left out where the kind has
// no such row.
void AddFont(std::vector<TDefault>& d, bool fontName, bool fontSize) {
  if (fontName) d.push_back(F(prFONTName, TFrom::FontName));
  if (fontSize) d.push_back(F(prFONTSize, TFrom::FontSize));
  d.push_back(V(prFONTColor, kClWindowTextValue));
  d.push_back(V(prBOLD, 0));
  d.push_back(F(prFONTCHARSET, TFrom::CharSet));
}

// What an ordinary control has: place, name, enabled, alignment, colour and
// the whole font.
std::vector<TDefault> Control(int32_t color, std::vector<TDefault> own, bool align = true) {
  std::vector<TDefault> d;
  AddPlace(d, true, true);
  d.push_back(V(prEnabled, 1));
  if (align) d.push_back(V(prALLIGN, 0));
  // Colour 0 means "no colour row", as the button uses it. A kind whose default colour really is 0
  // would have to add that row itself.
  if (color != 0) d.push_back(V(prColor, color));
  AddFont(d, true, true);
  // FindDefault takes the first row with a matching code, so `own` can add properties but can't
  // override a shared one: a second prEnabled row here would never be read.
  d.insert(d.end(), own.begin(), own.end());
  return d;
}

std::vector<TDefault> MemoOwn(bool rich) {
  std::vector<TDefault> own = {S(prText),          V(prREADONLY, 0),   V(prWORDWRAP, 1),
                               V(prSCROLLBARS, 0), V(prALLIGNMENT, 0), V(prBORDER, 1),
                               V(prLENGTH, 0)};
  if (rich) own.push_back(V(prBORDERWIDTH, 0));
  return own;
}

std::vector<TKindInfo> BuildKinds() {
  // The slots exist up front, so the order of the blocks below doesn't matter. A new kind needs
  // its own block, or its slot keeps a null name and no rows.
  std::vector<TKindInfo> k(kDesignKinds);
  {
    std::vector<TDefault> d;
    AddPlace(d, true, false);
    d.push_back(V(prEnabled, 1));
    d.push_back(V(prColor, kClBtnFaceValue));
    AddFont(d, true, true);
    for (TDefault x : {S(prText), V(prBORDER, 2), V(prBORDERWIDTH, 0), S(prACTIVECONTROL)})
      d.push_back(x);
    // The one kind that doesn't start at 0, 0: its prTop and prLeft defaults are both 10.
    k[dkForm] = {"FORM", kKindForm, 0, {10, 10, 300, 300}, d};
  }
  const std::vector<TDefault> editOwn = {S(prText), V(prREADONLY, 0), V(prNUMERIC, 0),
                                         V(prLENGTH, 0)};
  k[dkEdit] = {"EDIT", 196, 196, {0, 0, 121, 21}, Control(kClWindowValue, editOwn)};
  {
    std::vector<TDefault> d = Control(kClBtnFaceValue, {S(prText, "Label"), V(prALLIGNMENT, 0)});
    // A label has no size rows, so DefaultOrdinal gives 0 for its prWidth, while DefaultBounds
    // still gives 25 by 13 for placing a new one.
    std::erase_if(d, [](const TDefault& x) { return x.Code == prWidth || x.Code == prHeight; });
    k[dkLabel] = {"LABEL", 197, 197, {0, 0, 25, 13}, d};
  }
  {
    std::vector<TDefault> own = editOwn;
    own.push_back(S(prLABText, "Label"));
    own.push_back(V(prLABELPOSITION, 0));
    // The false leaves out prALLIGN, which the plain edit does have.
    k[dkLEdit] = {"LEDIT", 198, 198, {0, 0, 121, 21}, Control(kClWindowValue, own, false)};
  }
  k[dkButton] = {"BUTTON", 195, 195, {0, 0, 75, 25}, Control(0, {S(prText), V(prWORDWRAP, 0)})};
  k[dkCheckBox] = {"CHECKBOX",
                   201,
                   201,
                   {0, 0, 97, 17},
                   Control(kClBtnFaceValue, {S(prText, "checkbox"), V(prCHECKED, 0),
                                             V(prWORDWRAP, 0), V(prALLIGNMENT, 1)})};
  k[dkComboBox] = {
      "COMBOBOX",
      200,
      200,
      {0, 0, 145, 21},
      Control(kClWindowValue, {S(prText), S(prLISTITEMS), V(prITEMINDEX, 0), V(prDROPCOUNT, 10)})};
  k[dkGroupBox] = {"GROUPBOX", 202, 202, {0, 0, 185, 105}, Control(kClBtnFaceValue, {S(prText)})};
  k[dkRadioButton] = {"RADIOBUTTON",
                      204,
                      204,
                      {0, 0, 113, 17},
                      Control(kClBtnFaceValue, {S(prText, "radio button"), V(prCHECKED, 0),
                                                V(prWORDWRAP, 0), V(prALLIGNMENT, 1)})};
  k[dkMemo] = {"MEMO", 199, 199, {0, 0, 185, 89}, Control(kClWindowValue, MemoOwn(false))};
  k[dkPanel] = {"PANEL",
                kKindPanel,
                203,
                {0, 0, 185, 41},
                Control(kClBtnFaceValue,
                        {S(prText), V(prALLIGNMENT, 2), V(prBEVELINNER, 0), V(prBEVELOUTER, 2),
                         V(prBEVELWIDTH, 1), V(prBORDER, 0), V(prBORDERWIDTH, 0)})};
  // A page control without pages shows none.
  k[dkTabPage] = {"TABPAGE",
                  206,
                  206,
                  {0, 0, 289, 193},
                  Control(kClBtnFaceValue, {S(prText), S(prACTIVEPAGE), V(prTABINDEX, -1)})};
  {
    // Put together by hand because Control would add an alignment row and a font name row, and a
    // page has neither.
    std::vector<TDefault> d;
    AddPlace(d, true, true);
    d.push_back(V(prEnabled, 1));
    d.push_back(V(prColor, kClBtnFaceValue));
    AddFont(d, false, true);
    for (TDefault x : {S(prText), V(prBORDERWIDTH, 0), V(prPAGEINDEX, 0)})
      d.push_back(x);
    k[dkPage] = {"PAGE", 205, 205, {0, 0, 281, 165}, d};
  }
  {
    std::vector<TDefault> d;
    AddPlace(d, true, true);
    d.push_back(V(prColor, kClBtnFaceValue));
    d.push_back(V(prALLIGN, 0));
    d.push_back(V(prBEVELED, 0));
    k[dkSplitter] = {"SPLITTER", 207, 207, {0, 0, 10, 100}, d};
  }
  {
    std::vector<TDefault> d;
    AddPlace(d, true, true);
    d.push_back(V(prEnabled, 1));
    d.push_back(V(prALLIGN, 0));
    // The size comes from the separate code editor setting, not from the general font size, and
    // there are no other font rows.
    d.push_back(F(prFONTSize, TFrom::CodeEditFontSize));
    d.push_back(S(prText));
    d.push_back(V(prREADONLY, 0));
    k[dkCodeEdit] = {"CODEEDIT", 209, 209, {0, 0, 200, 150}, d};
  }
  {
    std::vector<TDefault> d;
    AddPlace(d, true, true);
    d.push_back(V(prEnabled, 1));
    d.push_back(V(prALLIGN, 0));
    for (TDefault x : {V(prMAX, 10), V(prMIN, 0), V(prORIENTATION, 0), V(prFREQUENCY, 1),
                       V(prPOSITION, 0), V(prMARKS, 0), V(prSLIDERSZ, 20), V(prBORDERWIDTH, 0)})
      d.push_back(x);
    k[dkTrackBar] = {"TRACKBAR", kKindTrackBar, 210, {0, 0, 150, 45}, d};
  }
  k[dkChart] = {"CHART",
                kKindChart,
                211,
                {0, 0, 400, 250},
                Control(kClBtnFaceValue,
                        {S(prText), V(prBEVELINNER, 0), V(prBEVELOUTER, 2), V(prBEVELWIDTH, 1),
                         V(prBORDER, 0), V(prBORDERWIDTH, 0), V(prCHARTTYPE, 0), S(prCHARTDATA),
                         V(prCHART3D, 1), V(prLEGEND, 1)})};
  k[dkRTFMemo] = {"RTFMEMO", 212, 212, {0, 0, 185, 89}, Control(kClWindowValue, MemoOwn(true))};
  k[dkGrid] = {
      "GRID",
      213,
      213,
      {0, 0, 320, 120},
      Control(kClWindowValue,
              {V(prREADONLY, 1), V(prSCROLLBARS, 3), V(prBORDER, 1), V(prFixRow, 1), V(prFixCol, 1),
               V(prFixColor, kClBtnFaceValue), V(prROWSIZING, 0), V(prCOLSIZING, 0),
               V(prROWCOUNT, 4), V(prCOLCOUNT, 4), V(prVERTLINE, 1), V(prHORZLINE, 1),
               V(prLINEWIDTH, 1), V(prDEFAULTROWH, 24), V(prDEFAULTCOLW, 64), V(prROWSELECT, 0),
               V(prROWINSERTS, 0), V(prASKFORDEL, 1)})};
  const std::vector<TDefault> listOwn = {S(prLISTITEMS), V(prBORDER, 1), V(prITEMINDEX, 0)};
  k[dkListBox] = {"LISTBOX", 214, 214, {0, 0, 121, 97}, Control(kClWindowValue, listOwn)};
  // The class code is deliberately that of the list box; only type code 215 tells the two apart,
  // which is what DesignKindOfTypeCode searches by.
  k[dkCheckListBox] = {"CHECKLISTBOX", 214, 215, {0, 0, 121, 97}, Control(kClWindowValue, listOwn)};
  {
    std::vector<TDefault> d;
    AddPlace(d, true, true);
    d.push_back(V(prEnabled, 1));
    d.push_back(V(prALLIGN, 0));
    d.push_back(V(prColor, kClBtnFaceValue));
    // Leaves just the colour, bold and character set rows of the font.
    AddFont(d, false, false);
    d.push_back(S(prTABS));
    d.push_back(V(prTABINDEX, -1));
    k[dkTab] = {"TAB", 216, 216, {0, 0, 289, 193}, d};
  }
  return k;
}

const std::vector<TKindInfo>& Kinds() {
  // The language runs this initialisation once even when threads race for it. Nothing changes the
  // vector later, so the pointers handed out by Info and FindDefault stay valid.
  static const std::vector<TKindInfo> kinds = BuildKinds();
  return kinds;
}

const TKindInfo* Info(int32_t kind) {
  // This check guards the indexing below. Null stands for an unknown kind, and the public lookups
  // turn it into 0, an empty text or an empty list.
  if (kind < 0 || kind >= kDesignKinds) return nullptr;
  return &Kinds()[static_cast<size_t>(kind)];
}

// Null means either an unknown kind or a kind without this property. The code is compared at full
// width, so 256 or more matches nothing instead of wrapping.
const TDefault* FindDefault(int32_t kind, int32_t code) {
  const TKindInfo* info = Info(kind);
  if (!info) return nullptr;
  for (const TDefault& d : info->Defaults)
    if (d.Code == code) return &d;
  return nullptr;
}

// The published names the widgets give, for the list builder: the table
// names of the kind's codes (the lookup ignores case, so the order by name
// is the order by table name).
class TDefaultsPublished final : public IPublishedProperties {
 public:
  explicit TDefaultsPublished(int32_t kind) : kind_(kind) {}
  int32_t ControlKind() const override { return DesignKindClassCode(kind_); }
  std::vector<AnsiString> PublishedPropertyNames() const override {
    std::vector<AnsiString> names;
    // Info is used without a null check, so the object may be made only for a valid kind;
    // DesignPropertyCodes tests that first.
    for (const TDefault& d : Info(kind_)->Defaults)
      names.push_back(PropertyName(d.Code));
    return names;
  }

 private:
  int32_t kind_;
};

} // namespace

AnsiString DesignKindName(int32_t kind) {
  const TKindInfo* info = Info(kind);
  return info ? AnsiString(info->Name) : AnsiString();
}

std::span<const int32_t> ToolBarKinds() {
  // Holds every kind except the form. It is static because the returned span only points into it.
  static constexpr std::array<int32_t, 21> order = {
      dkEdit,     dkLEdit,       dkCodeEdit, dkLabel,    dkButton,   dkPanel,    dkChart,
      dkGroupBox, dkRadioButton, dkCheckBox, dkComboBox, dkMemo,     dkRTFMemo,  dkTabPage,
      dkPage,     dkGrid,        dkListBox,  dkTab,      dkSplitter, dkTrackBar, dkCheckListBox};
  return order;
}

int32_t DesignKindClassCode(int32_t kind) {
  const TKindInfo* info = Info(kind);
  return info ? info->ClassCode : 0;
}

int32_t DesignKindTypeCode(int32_t kind) {
  const TKindInfo* info = Info(kind);
  return info ? info->TypeCode : 0;
}

int32_t DesignKindOfTypeCode(int32_t typeCode) {
  // The form is turned away here, since its stored type code is 0. Codes inside the range can
  // still miss: 215 finds the check list box, but no kind has 208, so the loop ends and the result
  // is -1.
  if (typeCode == kKindForm || typeCode < 195 || typeCode > 216) return -1;
  for (int32_t kind = 1; kind < kDesignKinds; ++kind)
    if (Kinds()[static_cast<size_t>(kind)].TypeCode == typeCode) return kind;
  return -1;
}

bool IsContainerKind(int32_t kind) {
  return kind == dkForm || kind == dkGroupBox || kind == dkPanel || kind == dkTabPage ||
         kind == dkPage || kind == dkTab;
}

const std::vector<uint8_t>& DesignPropertyCodes(int32_t kind) {
  static std::mutex lock;
  static std::array<std::vector<uint8_t>, kDesignKinds> lists;
  // A separate flag rather than a test for an empty list, so a list that comes out empty still
  // counts as built.
  static std::array<bool, kDesignKinds> built{};
  static const std::vector<uint8_t> none;
  if (!Info(kind)) return none;
  // Held during the build as well, so two threads can't fill the same slot. The mutex is not
  // recursive: nothing called while building may lead back into this function.
  std::lock_guard<std::mutex> guard(lock);
  const size_t i = static_cast<size_t>(kind);
  if (!built[i]) {
    // Without the name table nothing can be ordered yet; the next call
    // tries again.
    if (PropertyName(prTop).empty()) return none;
    lists[i] = BuildControlPropertyList(TDefaultsPublished(kind), DesignKindClassCode(kind));
    built[i] = true;
  }
  // The reference outlives the lock, which works because a built list is never written again. A
  // caller that got `none` earlier must ask again to see the real list.
  return lists[i];
}

// Returns 0 for a missing property and for a text row too, so 0 alone doesn't prove that the kind
// has the property; DesignKindHasProperty does.
int32_t DefaultOrdinal(int32_t kind, int32_t code, const TDesignFontDefaults& font) {
  const TDefault* d = FindDefault(kind, code);
  if (!d) return 0;
  switch (d->From) {
  case TFrom::Value: return d->Value;
  case TFrom::FontSize: return font.Size;
  case TFrom::CodeEditFontSize: return font.CodeEditSize;
  case TFrom::CharSet: return font.CharSet;
  case TFrom::Geometry: {
    const TDesignRect r = DefaultBounds(kind);
    // Geometry rows exist for four codes only, so what is left at the end of the chain is the
    // height. For an edit, prWidth gives 121 and prHeight gives 21.
    return code == prTop ? r.Top : code == prLeft ? r.Left : code == prWidth ? r.Width : r.Height;
  }
  default: return 0;
  }
}

// The counterpart of DefaultOrdinal: numeric rows give an empty text here, just as a missing
// property does.
AnsiString DefaultText(int32_t kind, int32_t code, const TDesignFontDefaults& font) {
  const TDefault* d = FindDefault(kind, code);
  if (!d) return AnsiString();
  if (d->From == TFrom::FontName) return font.Name;
  return d->From == TFrom::Text ? AnsiString(d->Text) : AnsiString();
}

bool DesignKindHasProperty(int32_t kind, int32_t code) {
  return FindDefault(kind, code) != nullptr;
}

// Decided by the property table alone, whatever the kind. Names count as text, so callers should
// read their default with DefaultText.
bool IsDesignTextProperty(int32_t code) {
  const TPropValue value = PropertyRow(code).Value;
  return value == TPropValue::Text || value == TPropValue::Name;
}

TDesignRect DefaultBounds(int32_t kind) {
  const TKindInfo* info = Info(kind);
  return info ? info->Size : TDesignRect{};
}

} // namespace torvan
