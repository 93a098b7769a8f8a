// The script controls: every kind's property-code list, its published
// properties written and read back, the defaults of a fresh control, and
// the behaviours of the lists, memos, check boxes, charts and keys.
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QFontDatabase>
#include <QLineSeries>
#include <QPieSeries>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "editor/code_edit.h"
#include "ui/code_editor.h"
#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "forms/script_grid.h"
#include "runtime/errors.h"
#include "script_forms_fixture.h"

namespace torvan::testing {
namespace {

// The property-code list of every kind: the codes' table names.
const std::map<int32_t, const char*> kKindLists = {
    {195, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT ENABLED WORDWRAP ALIGN "
          "FONTBOLD "
          "FONTCHARSET NAME HINT"},
    {196,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED READONLY ALIGN "
     "FONTBOLD NUMERIC FONTCHARSET LENGTH NAME HINT"},
    {197,
     "TOP LEFT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED ALIGN ALIGNMENT FONTBOLD "
     "FONTCHARSET NAME HINT"},
    {198, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED LABELTEXT "
          "READONLY "
          "FONTBOLD NUMERIC FONTCHARSET LABELPOSITION LENGTH NAME HINT"},
    {199, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED READONLY "
          "WORDWRAP "
          "SCROLLBARS ALIGN ALIGNMENT BORDER FONTBOLD FONTCHARSET LENGTH NAME HINT"},
    {200,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED LISTITEMS ALIGN "
     "FONTBOLD FONTCHARSET NAME ITEMINDEX DROPCOUNT HINT"},
    {201, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED CHECKED "
          "WORDWRAP "
          "ALIGN ALIGNMENT FONTBOLD FONTCHARSET NAME HINT"},
    {202,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED ALIGN FONTBOLD "
     "FONTCHARSET NAME HINT"},
    {203,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED ALIGN ALIGNMENT "
     "BEVELINNER BEVELOUTER BEVELWIDTH BORDER BORDERWIDTH FONTBOLD FONTCHARSET NAME HINT"},
    {204, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED CHECKED "
          "WORDWRAP "
          "ALIGN ALIGNMENT FONTBOLD FONTCHARSET NAME HINT"},
    {205,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTSIZE FONTCOLOR TEXT COLOR ENABLED BORDERWIDTH FONTBOLD "
     "FONTCHARSET NAME PAGEINDEX HINT"},
    {206,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED ALIGN FONTBOLD "
     "ACTIVEPAGE FONTCHARSET NAME HINT TABINDEX"},
    {207, "TOP LEFT WIDTH HEIGHT VISIBLE COLOR ALIGN BEVELED NAME HINT"},
    {208, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED BORDER "
          "BORDERWIDTH "
          "FONTBOLD FONTCHARSET ACTIVECTRL HINT"},
    {209, "TOP LEFT WIDTH HEIGHT VISIBLE FONTSIZE TEXT ENABLED READONLY ALIGN NAME HINT"},
    {210, "TOP LEFT WIDTH HEIGHT VISIBLE ENABLED ALIGN BORDERWIDTH NAME HINT MAX MIN ORIENTATION "
          "FREQUENCY "
          "POSITION MARKS SLIDERSIZE"},
    {211,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED ALIGN "
     "BEVELINNER "
     "BEVELOUTER BEVELWIDTH BORDER BORDERWIDTH FONTBOLD FONTCHARSET NAME HINT CHARTTYPE CHARTDATA "
     "CHART3D LEGEND"},
    {212, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR TEXT COLOR ENABLED READONLY "
          "WORDWRAP "
          "SCROLLBARS ALIGN ALIGNMENT BORDER BORDERWIDTH FONTBOLD FONTCHARSET LENGTH NAME HINT"},
    {213,
     "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR COLOR ENABLED READONLY SCROLLBARS "
     "ALIGN "
     "BORDER FONTBOLD FONTCHARSET NAME HINT FIXROW FIXCOL FIXCOLOR ROWSIZING COLSIZING ROWCOUNT "
     "COLCOUNT VERTLINE HORZLINE LINEWIDTH DEFAULTROWH DEFAULTCOLW ROWSELECT ROWINSERTS ASKFORDEL"},
    {214, "TOP LEFT WIDTH HEIGHT VISIBLE FONTNAME FONTSIZE FONTCOLOR COLOR ENABLED LISTITEMS ALIGN "
          "BORDER "
          "FONTBOLD FONTCHARSET NAME ITEMINDEX HINT"},
    {216, "TOP LEFT WIDTH HEIGHT VISIBLE FONTCOLOR COLOR ENABLED ALIGN FONTBOLD FONTCHARSET NAME "
          "HINT TABS "
          "TABINDEX"},
};

// Splits on any white space, so the uneven breaks between the joined literals above do no harm.
// The set drops order and duplicates and iterates alphabetically, which the round-trip test
// further down depends on.
std::set<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;)
    words.insert(w);
  return words;
}

// Turns the codes of a control's list into names, in the same set form as Words. The two can then
// be compared directly; a different order or a repeated code in the list makes no difference.
std::set<std::string> ListNames(const IPublishedProperties& control, int32_t kind) {
  std::set<std::string> names;
  for (uint8_t code : BuildControlPropertyList(control, kind))
    names.insert(PropertyName(code).str());
  return names;
}

// Every class code a definition can name (215 the check-list box).
const int32_t kCodes[] = {195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205,
                          206, 207, 209, 210, 211, 212, 213, 214, 215, 216};

TEST_F(ScriptFormTest, EveryKindListsTheCodesOfItsClass) {
  TPageControl2* pages = Make<TPageControl2>(206, "Pages");
  for (int32_t code : kCodes) {
    // A page (205) is made inside a page control; the other kinds go straight on the form.
    TScriptControl* c =
        Make(code, ("C" + std::to_string(code)).c_str(), code == 205 ? pages : nullptr);
    // The check-list box is created by class code 215 but reports kind 214, so it shares the
    // property list of the plain list box and has no entry of its own in the table.
    const int32_t kind = code == 215 ? 214 : code;
    EXPECT_EQ(c->ControlKind(), kind);
    EXPECT_EQ(ListNames(*c, kind), Words(kKindLists.at(kind))) << "class code " << code;
  }
  // Kind 208 is the form itself. It is no control that Make creates, so it is checked on the
  // fixture's window.
  EXPECT_EQ(ListNames(*window_, 208), Words(kKindLists.at(208)));
}

// The list for 197 has neither WIDTH nor HEIGHT, yet both can be set and read by name. Names are
// matched without regard to case, as the mixed spellings here show.
TEST_F(ScriptFormTest, TheLabelIsSizedByScriptsThoughItsListHasNoSize) {
  auto* label = Make<TLabel2>(197, "L");
  label->SetOrdinal("WIDTH", 90);
  label->SetOrdinal("height", 30);
  EXPECT_EQ(label->GetOrdinal("Width"), 90);
  EXPECT_EQ(label->GetOrdinal("Height"), 30);
  // The width of 90 set above is not binding: writing the text fits the label to its new caption.
  label->SetText("Text", "A much longer caption than before");
  EXPECT_GT(label->width(), 90) << "a new text sizes the label to it";
}

// A value each ordinal property takes and gives back, by table name.
int32_t RoundTripOrdinal(const std::string& name) {
  // Many values differ from the fresh control's default, so that an ignored write shows up: MAX is
  // 50 against 10, DROPCOUNT and others likewise. The values must also suit each other: POSITION 7
  // lies between MIN 5 and MAX 50, and ITEMINDEX 2 needs a list with at least two items.
  static const std::map<std::string, int32_t> values = {{"TOP", 11},
                                                        {"LEFT", 13},
                                                        {"WIDTH", 150},
                                                        {"HEIGHT", 90},
                                                        {"VISIBLE", 0},
                                                        {"ENABLED", 0},
                                                        {"ALIGN", 0},
                                                        {"COLOR", 0x00FF00},
                                                        {"FONTSIZE", 14},
                                                        {"FONTCOLOR", 255},
                                                        {"FONTBOLD", 1},
                                                        {"FONTCHARSET", 204},
                                                        {"BORDER", 0},
                                                        {"ALIGNMENT", 2},
                                                        {"CHECKED", 1},
                                                        {"WORDWRAP", 0},
                                                        {"SCROLLBARS", 3},
                                                        {"READONLY", 1},
                                                        {"NUMERIC", 1},
                                                        {"LENGTH", 12},
                                                        {"LABELPOSITION", 2},
                                                        {"ITEMINDEX", 2},
                                                        {"DROPCOUNT", 5},
                                                        {"BEVELINNER", 1},
                                                        {"BEVELOUTER", 0},
                                                        {"BEVELWIDTH", 3},
                                                        {"BORDERWIDTH", 4},
                                                        {"PAGEINDEX", 0},
                                                        {"TABINDEX", 1},
                                                        {"MAX", 50},
                                                        {"MIN", 5},
                                                        {"ORIENTATION", 1},
                                                        {"FREQUENCY", 5},
                                                        {"POSITION", 7},
                                                        {"MARKS", 2},
                                                        {"SLIDERSIZE", 12},
                                                        {"CHARTTYPE", 2},
                                                        {"CHART3D", 0},
                                                        {"LEGEND", 0},
                                                        {"BEVELED", 1},
                                                        {"FIXROW", 0},
                                                        {"FIXCOL", 0},
                                                        {"FIXCOLOR", 0x808080},
                                                        {"ROWSIZING", 1},
                                                        {"COLSIZING", 1},
                                                        {"ROWCOUNT", 7},
                                                        {"COLCOUNT", 6},
                                                        {"VERTLINE", 0},
                                                        {"HORZLINE", 0},
                                                        {"LINEWIDTH", 2},
                                                        {"DEFAULTROWH", 30},
                                                        {"DEFAULTCOLW", 70},
                                                        {"ROWSELECT", 1},
                                                        {"ROWINSERTS", 2},
                                                        {"ASKFORDEL", 0}};
  const auto it = values.find(name);
  // The marker for a name without a value. The round-trip test asserts against it, so an ordinal
  // added to a property list has to get an entry here as well.
  return it == values.end() ? -12345 : it->second;
}

// Texts to write and read back. The list items contain an empty one in the middle and the last
// chart point has no label, so both must survive the trip. A name that is not in the table gets
// "?", which is then written like any other text.
AnsiString RoundTripText(const std::string& name) {
  static const std::map<std::string, const char*> values = {
      {"LISTITEMS", "one||three"}, {"TABS", "x|y|z"},       {"CHARTDATA", "1.5,a|2,b|3"},
      {"ACTIVEPAGE", "Page2"},     {"TEXT", "Some text"},   {"NAME", "Renamed"},
      {"HINT", "A hint"},          {"LABELTEXT", "Caption"}};
  const auto it = values.find(name);
  return it == values.end() ? AnsiString("?") : AnsiString(it->second);
}

TEST_F(ScriptFormTest, EveryListedPropertyIsWrittenAndReadBack) {
  // Installed fonts differ between machines, so the first family found is used; Sans stands in
  // when the list is empty.
  const AnsiString family(
      FromQString(QFontDatabase::families().value(0, QStringLiteral("Sans"))).c_str());
  TPageControl2* pages = Make<TPageControl2>(206, "Pages");
  Make(205, "Page1", pages);
  Make(205, "Page2", pages);
  // The form is tested along with the controls. Both are reached through IScriptWindow, so one
  // loop serves them all.
  std::vector<std::pair<int32_t, IScriptWindow*>> targets = {{208, window_.get()}};
  for (int32_t code : kCodes) {
    TScriptControl* c =
        Make(code, ("C" + std::to_string(code)).c_str(), code == 205 ? pages : nullptr);
    // ITEMINDEX is written as 2, and some of these controls refuse an index beyond their items.
    // The lists therefore need content before the loop below starts; the tab control gets its tabs
    // for TABINDEX in the same way.
    if (code == 200 || code == 214 || code == 215) c->SetText("ListItems", "a|b|c");
    if (code == 216) c->SetText("Tabs", "a|b|c");
    targets.push_back({code, c});
  }
  // Kind 206 is tested twice: once as the empty control made in the loop, once as this one, whose
  // pages ACTIVEPAGE and TABINDEX need. Page1 and Page2 are not targets themselves, so they keep
  // the names that ACTIVEPAGE looks for.
  targets.push_back({206, pages});
  for (auto [code, target] : targets) {
    const int32_t kind = code == 215 ? 214 : code;
    // The set yields the names alphabetically, and some writes depend on that. MAX and MIN come
    // before POSITION, so the range is in place first. ITEMINDEX comes before LISTITEMS and so
    // still works on a|b|c, while TEXT comes after it and finds the new items.
    for (const std::string& name : Words(kKindLists.at(kind))) {
      SCOPED_TRACE("class " + std::to_string(code) + " " + name);
      // The control itself says whether a name is an ordinal or a text, and that picks the pair of
      // accessors to use.
      switch (target->PropertyType(name)) {
      case TPropertyType::Ordinal: {
        // The continue belongs to the loop over the names, not to the switch.
        if (name == "TABINDEX" && code == 206 && target != pages) continue; // no pages, no tab
        const int32_t v = RoundTripOrdinal(name);
        // Ends the whole test rather than this one name, since a missing value is a gap in the
        // table and not a fault of the control.
        ASSERT_NE(v, -12345);
        target->SetOrdinal(name, v);
        EXPECT_EQ(target->GetOrdinal(name), v);
        break;
      }
      case TPropertyType::Text: {
        if (name == "ACTIVECTRL") continue;                    // needs the focus: its own test
        if (name == "ACTIVEPAGE" && target != pages) continue; // a page control without pages
        const AnsiString v = name == "FONTNAME" ? family : RoundTripText(name);
        // LISTITEMS has just been set to one||three, which is why "three" can be chosen here. A
        // text that matches no item leaves the selection empty and reads back as "".
        if (code == 200 && name == "TEXT") {
          target->SetText(name, "three"); // a drop-down list shows only its items
          EXPECT_EQ(target->GetText(name).str(), "three");
          target->SetText(name, "none of them");
          EXPECT_EQ(target->GetText(name).str(), "");
          continue;
        }
        target->SetText(name, v);
        EXPECT_EQ(target->GetText(name).str(), v.str());
        break;
      }
      // A listed property must be served as an ordinal or as a text; a name whose type is None
      // ends up here and fails.
      default: ADD_FAILURE() << "not served"; break;
      }
    }
  }
}

TEST_F(ScriptFormTest, AFreshControlReadsItsDefaults) {
  struct TCase {
    int32_t Code;
    const char* Name;
    int32_t Ordinal;
  };
  // Item indexes count from 1, so ItemIndex 0 means that nothing is selected. TabIndex of an empty
  // tab control reads -1 instead.
  const TCase cases[] = {{195, "Visible", 1},       {195, "Enabled", 1},
                         {195, "FontBold", 0},      {195, "FontColor", kClWindowText},
                         {195, "FontCharSet", 1},   {196, "Color", kClWindow},
                         {196, "Numeric", 0},       {196, "Length", 0},
                         {196, "ReadOnly", 0},      {196, "Width", 121},
                         {196, "Align", 0},         {197, "Color", kClBtnFace},
                         {198, "LabelPosition", 0}, {199, "WordWrap", 1},
                         {199, "ScrollBars", 0},    {199, "Border", 1},
                         {200, "ItemIndex", 0},     {201, "Checked", 0},
                         {201, "Alignment", 1},     {203, "BevelOuter", 2},
                         {203, "BevelInner", 0},    {203, "BevelWidth", 1},
                         {203, "Alignment", 2},     {207, "Beveled", 0},
                         {207, "Width", 3},         {210, "Max", 10},
                         {210, "Min", 0},           {210, "Position", 0},
                         {210, "Frequency", 1},     {211, "ChartType", 0},
                         {211, "Legend", 1},        {213, "ColCount", 4},
                         {213, "RowCount", 4},      {213, "FixRow", 1},
                         {213, "FixCol", 1},        {213, "RowInserts", 0},
                         {213, "AskForDel", 1},     {213, "DefaultColW", 64},
                         {213, "DefaultRowH", 24},  {214, "ItemIndex", 0},
                         {216, "TabIndex", -1}};
  for (const TCase& c : cases) {
    // Each row gets a new control, so no earlier access can have changed the value being read.
    // They all bear the same name, which Make accepts.
    TScriptControl* control = Make(c.Code, "Fresh");
    EXPECT_EQ(control->GetOrdinal(c.Name), c.Ordinal) << c.Code << " " << c.Name;
  }
  EXPECT_EQ(Make(211, "Chart")->GetText("ChartData").str(), "");
  EXPECT_EQ(Make(214, "List")->GetText("ListItems").str(), "");
  // The form's Border starts at 2, while the memo's starts at 1 in the table above.
  EXPECT_EQ(window_->GetOrdinal("Border"), 2);
  EXPECT_EQ(window_->GetOrdinal("Color"), kClBtnFace);
}

// An unknown property has type None, and reading it throws. So does reading a property through the
// accessor of the other type: the type must be asked for first, as the round-trip test does.
TEST_F(ScriptFormTest, WrongNamesAndMethodsFail) {
  TScriptControl* edit = Make(196, "E");
  EXPECT_EQ(edit->PropertyType("CHECKED"), TPropertyType::None);
  EXPECT_EQ(edit->PropertyType("text"), TPropertyType::Text);
  EXPECT_THROW(edit->GetOrdinal("CHECKED"), Exception);
  EXPECT_THROW(edit->GetOrdinal("Text"), Exception); // a text is no ordinal
  try {
    edit->GetMember(mbLINE, Args({1}));
    // Reached only when GetMember did not throw.
    ADD_FAILURE();
  } catch (const TError& e) {
    EXPECT_EQ(std::string(e.what()), "Property/Method (LINE) not supported by this control");
  }
  // The code edit serves VISIBLE, as its list says.
  EXPECT_EQ(Make(209, "Code")->PropertyType("Visible"), TPropertyType::Ordinal);
}

// The three list kinds share the item text: "a||c" is three items with an empty one in the middle,
// while "" is no items rather than one empty item.
TEST_F(ScriptFormTest, ListsSplitAndJoinTheirItems) {
  for (int32_t code : {200, 214, 215}) {
    TScriptControl* c = Make(code, "List");
    c->SetText("ListItems", "a||c");
    EXPECT_EQ(c->GetMember(mbCOUNT, {}).str(), "3") << code;
    EXPECT_EQ(c->GetText("ListItems").str(), "a||c");
    c->SetText("ListItems", "");
    EXPECT_EQ(c->GetMember(mbCOUNT, {}).str(), "0") << "an empty text has no items";
    EXPECT_EQ(c->GetText("ListItems").str(), "");
  }
  auto* combo = Make<TComboBox2>(200, "Combo");
  combo->SetText("ListItems", "x|y");
  EXPECT_EQ(combo->GetOrdinal("ItemIndex"), 0) << "nothing selected after filling";
  // The script's index is one higher than Qt's: 2 picks the second item, "y", and 0 clears the
  // selection, which Qt calls -1.
  combo->SetOrdinal("ItemIndex", 2);
  EXPECT_EQ(combo->GetText("Text").str(), "y");
  combo->SetOrdinal("ItemIndex", 0);
  EXPECT_EQ(combo->currentIndex(), -1);
  // With two items, 0 to 2 are accepted and 3 is an error.
  EXPECT_THROW(combo->SetOrdinal("ItemIndex", 3), TError);

  TScriptControl* checks = Make(215, "Checks");
  checks->SetText("ListItems", "p|q");
  // Checked and selected are separate states of the check-list box. Both are addressed by an item
  // index from 1 to the number of items; 3 is refused for two items.
  checks->SetMember(mbCHECKED, Args({2}), "1");
  EXPECT_EQ(checks->GetMember(mbCHECKED, Args({2})).str(), "1");
  EXPECT_EQ(checks->GetMember(mbCHECKED, Args({1})).str(), "0");
  EXPECT_THROW(checks->GetMember(mbCHECKED, Args({3})), TError);
  checks->SetMember(mbSELECTED, Args({1}), "1");
  EXPECT_EQ(checks->GetMember(mbSELECTED, Args({1})).str(), "1");
  // Unlike the plain list box below, the check-list box reports an index outside its items,
  // although both have kind 214.
  EXPECT_THROW(checks->SetOrdinal("ItemIndex", 5), TError);
  // The list box takes any index, selecting nothing outside its items.
  TScriptControl* list = Make(214, "Plain");
  list->SetText("ListItems", "p|q");
  EXPECT_NO_THROW(list->SetOrdinal("ItemIndex", 9));
  EXPECT_EQ(list->GetOrdinal("ItemIndex"), 0);
  // The shared kind does not bring the shared members: the plain list box has no checks, so
  // CHECKED is an error even for an existing item.
  EXPECT_THROW(list->GetMember(mbCHECKED, Args({1})), TError);
}

TEST_F(ScriptFormTest, MemoLinesAreCountedAsLineAddressesThem) {
  auto* memo = Make<TMemo2>(199, "Memo");
  struct TCase {
    const char* Text;
    int Lines;
  };
  // A line end closes a line and does not open another, so "one\r\n" is 1 line and "\r\n\r\n" is
  // 2. CR, LF and CR LF each count as one end: "a\rb\nc" has 3 lines.
  for (const TCase& c : {TCase{"", 0}, TCase{"one", 1}, TCase{"one\r\n", 1}, TCase{"one\r\ntwo", 2},
                         TCase{"a\rb\nc", 3}, TCase{"\r\n\r\n", 2}}) {
    memo->SetText("Text", c.Text);
    EXPECT_EQ(memo->GetMember(mbLINESCOUNT, {}).str(), std::to_string(c.Lines)) << c.Text;
  }
  memo->SetText("Text", "first\nsecond\nthird");
  // Whatever line ends were written, the text reads back with CR LF. Replacing a line keeps the
  // ends around it.
  EXPECT_EQ(memo->GetText("Text").str(), "first\r\nsecond\r\nthird");
  // Lines count from 1, so 2 is "second", and with three lines both 0 and 4 lie outside.
  EXPECT_EQ(memo->GetMember(mbLINE, Args({2})).str(), "second");
  memo->SetMember(mbLINE, Args({2}), "2nd");
  EXPECT_EQ(memo->GetText("Text").str(), "first\r\n2nd\r\nthird");
  // Outside the lines: a plain failure that the form object words.
  EXPECT_THROW(memo->GetMember(mbLINE, Args({4})), Exception);
  // The handler for TError stands first because C++ takes the first one that matches; behind the
  // Exception handler, a TError derived from it would go unnoticed.
  try {
    memo->GetMember(mbLINE, Args({0}));
  } catch (const TError&) {
    ADD_FAILURE() << "not a script error";
  } catch (const Exception&) {
  }
  // A memo's output target names it while it lives.
  const intptr_t target = memo->OutputTarget();
  // The target is a plain number that LiveOutputMemo turns back into the memo. A control without
  // an output target, such as the edit, gives 0.
  EXPECT_EQ(LiveOutputMemo(target), memo);
  EXPECT_EQ(Make(196, "E")->OutputTarget(), 0);
  // Destroying the form takes its controls with it, so memo must not be used from here on. The
  // number may still be asked about and now yields null.
  window_.reset();
  EXPECT_EQ(LiveOutputMemo(target), nullptr);
}

TEST_F(ScriptFormTest, ClicksAndChangesReachTheForm) {
  auto* button = Make<TButton2>(195, "Btn");
  auto* check = Make<TCheckBox2>(201, "Chk");
  auto* edit = Make<TEdit2>(196, "Ed");
  auto* combo = Make<TComboBox2>(200, "Cb");
  auto* track = Make<TTrackBar2>(210, "Tb");
  combo->SetText("ListItems", "a|b");
  // Drops what was recorded while the controls were made and filled, so that the comparison below
  // sees just the five actions.
  events_.Take();
  button->click();
  check->SetOrdinal("Checked", 1); // a script's write is a click too
  edit->SetText("Text", "x");
  track->SetOrdinal("Position", 3);
  // ItemIndex 1 is Qt's row 0 and is set without an event. The next line moves to row 1, a real
  // change of the current row, so exactly one change:Cb is expected.
  combo->SetOrdinal("ItemIndex", 1); // only the user's change of a combo
  combo->setCurrentIndex(1);
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"click:Btn", "click:Chk", "change:Ed",
                                                      "change:Tb", "change:Cb"}));
}

// A, B and C are checked in an order that puts B last: it must clear A, its sibling on the form,
// but not C, which sits in the group box.
TEST_F(ScriptFormTest, RadioButtonsExcludeTheirSiblingsOnly) {
  auto* a = Make<TRadioButton2>(204, "A");
  auto* b = Make<TRadioButton2>(204, "B");
  TScriptControl* group = Make(202, "Group");
  auto* c = Make<TRadioButton2>(204, "C", group);
  a->SetOrdinal("Checked", 1);
  c->SetOrdinal("Checked", 1);
  b->SetOrdinal("Checked", 1);
  EXPECT_EQ(a->GetOrdinal("Checked"), 0);
  EXPECT_EQ(b->GetOrdinal("Checked"), 1);
  EXPECT_EQ(c->GetOrdinal("Checked"), 1) << "a radio button in another container stays";
}

TEST_F(ScriptFormTest, TypedKeysGoThroughTheHandlerWhichMayReplaceThem) {
  auto* edit = Make<TEdit2>(196, "Num");
  window_->show();
  edit->setFocus();
  // The handler gets the key by reference, so its change decides what reaches the edit. Here 1 and
  // 2 pass as they are, x is dropped and a becomes 0xE9.
  events_.OnKey = [](uint8_t& key) {
    if (key == 'x')
      key = 0; // swallowed
    else if (key == 'a')
      key = 0xE9; // replaced by é
  };
  QTest::keyClicks(edit, "1xa2");
  // The literal is split because a hex escape takes every hex digit that follows; written in one
  // piece, the 2 would become part of the escape.
  EXPECT_EQ(edit->GetText("Text").str(), "1\xE9"
                                         "2");
  // Backspace goes through the handler too, as key 8, and then deletes the 2 as usual.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->GetText("Text").str(), "1\xE9");
  std::vector<std::string> keys;
  // Typing also records other events, such as changes, so just the key events are kept.
  for (const std::string& e : events_.Take())
    if (e.rfind("key:", 0) == 0) keys.push_back(e);
  // The recorded codes are those typed, before the handler's changes: 120 for the swallowed x and
  // 97 for the replaced a.
  EXPECT_EQ(keys, (std::vector<std::string>{"key:Num:49", "key:Num:120", "key:Num:97", "key:Num:50",
                                            "key:Num:8"}));
  window_->hide();
}

TEST_F(ScriptFormTest, MouseMovesAreInTheControlsOwnCoordinates) {
  // The offsets make a wrong coordinate system visible. Seen from the form, the move at 3|4 in the
  // panel would read 23|34.
  TScriptControl* panel = Make(203, "Panel", nullptr, [](TProperties& p) {
    p.SetNumber(prLeft, 20);
    p.SetNumber(prTop, 30);
  });
  TScriptControl* inner = Make(195, "Inner", panel, [](TProperties& p) {
    p.SetNumber(prLeft, 5);
    p.SetNumber(prTop, 6);
  });
  auto* grid = Make<TGrid>(213, "Grid", nullptr, [](TProperties& p) { p.SetNumber(prTop, 100); });
  window_->show();
  // Showing the window may record events of its own, so they are cleared before the first move.
  events_.Take();
  QTest::mouseMove(panel->Widget(), QPoint(3, 4));
  QTest::mouseMove(inner->Widget(), QPoint(1, 2));
  // The grid's cells are drawn on its viewport, and the mouse event goes there. The expected point
  // is therefore mapped from the viewport to the grid, whose origin can differ from it by the
  // frame.
  QTest::mouseMove(grid->viewport(), QPoint(7, 8));
  const QPoint inGrid = grid->viewport()->mapTo(grid, QPoint(7, 8));
  std::vector<std::string> moves;
  for (const std::string& e : events_.Take())
    if (e.rfind("move:", 0) == 0) moves.push_back(e);
  EXPECT_EQ(moves, (std::vector<std::string>{"move:Panel:3|4", "move:Inner:1|2",
                                             "move:Grid:" + std::to_string(inGrid.x()) + "|" +
                                                 std::to_string(inGrid.y())}));
  window_->hide();
}

TEST_F(ScriptFormTest, ChartTypesAndData) {
  auto* chart = Make<TChart2>(211, "Chart");
  // Each point is a value and an optional label, parted by a comma: ",c" has no value and counts
  // as 0, "4" has no label. The data goes into the bar, line and pie series alike, whichever type
  // is showing.
  chart->SetText("ChartData", "1.5,a|2,b|,c|4");
  ASSERT_EQ(chart->Bars()->barSets().size(), 1);
  EXPECT_EQ(chart->Bars()->barSets()[0]->count(), 4);
  EXPECT_DOUBLE_EQ(chart->Bars()->barSets()[0]->at(2), 0.0) << "a missing value is 0";
  EXPECT_EQ(chart->Line()->count(), 4);
  EXPECT_EQ(chart->Pie()->slices().size(), 4);
  EXPECT_EQ(chart->Pie()->slices()[1]->label(), QStringLiteral("b"));
  // A bad number fails before anything changes.
  EXPECT_THROW(chart->SetText("ChartData", "1|x,y"), Exception);
  EXPECT_EQ(chart->GetText("ChartData").str(), "1.5,a|2,b|,c|4");
  EXPECT_EQ(chart->Line()->count(), 4);

  // Changing the type only switches which series is visible; 2 is the pie.
  chart->SetOrdinal("ChartType", 2);
  EXPECT_TRUE(chart->Pie()->isVisible());
  EXPECT_FALSE(chart->Bars()->isVisible());
  // A type outside the known ones is no error: 7 falls back to 0, the bars, and that is also what
  // reads back.
  chart->SetOrdinal("ChartType", 7);
  EXPECT_EQ(chart->GetOrdinal("ChartType"), 0);
  EXPECT_TRUE(chart->Bars()->isVisible());
  EXPECT_FALSE(chart->Pie()->isVisible()) << "the bar series alone";
  EXPECT_FALSE(chart->Line()->isVisible());

  // The bar in a title is kept as it is when the text is read back.
  chart->SetText("Text", "Title|Second line");
  EXPECT_EQ(chart->GetText("Text").str(), "Title|Second line");
}

TEST_F(ScriptFormTest, PagesJoinTheirPageControl) {
  auto* pages = Make<TPageControl2>(206, "Pages");
  // The caption is given while the page is being made, and it must turn up as the text of its tab.
  TScriptControl* one = Make(205, "One", pages, [](TProperties& p) {
    p.SetText(prText, "First");
    p.SetGiven(prText);
  });
  Make(205, "Two", pages);
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("First"));
  events_.Take();
  // Pages are found by name without regard to case, and reading returns the page's own spelling.
  pages->SetText("ActivePage", "two");
  EXPECT_EQ(pages->GetText("ActivePage").str(), "Two");
  EXPECT_TRUE(events_.Take().empty()) << "a script's change of page is no change event";
  // Hiding a page hides its tab but does not remove it, so the tab can still be asked about at
  // index 0.
  one->SetOrdinal("Visible", 0);
  EXPECT_FALSE(pages->isTabVisible(0));
  EXPECT_EQ(one->GetOrdinal("Visible"), 0);
  EXPECT_THROW(pages->SetText("ActivePage", "Nothing"), Exception);
}

TEST_F(ScriptFormTest, TheActiveControlIsNamedByTheForm) {
  Make(196, "First");
  Make(196, "Second");
  window_->show();
  // Qt gives the keyboard focus only within the active window, so the form is activated before
  // ActiveCtrl moves the focus and reads it back.
  QApplication::setActiveWindow(window_.get());
  window_->SetText("ActiveCtrl", "second");
  EXPECT_EQ(window_->GetText("ActiveCtrl").str(), "Second");
  window_->hide();
}

// The code edit is the script editor the program installs, and a plain
// text editor when none is: either way its text keeps CR LF line ends and
// ReadOnly stops typing but not the script's own writes.
TEST_F(ScriptFormTest, TheCodeEditWorksWithTheScriptEditorAndWithoutIt) {
  const TCodeEditorFactory installed = CodeEditorFactory();
  ASSERT_NE(installed, nullptr);
  // The factory is shared by the whole program. The guard puts it back when the scope is left,
  // also when an ASSERT ends the test early, so later tests find the editor they expect.
  struct TRestore {
    TCodeEditorFactory Factory;
    ~TRestore() { SetCodeEditorFactory(Factory); }
  } restore{installed};
  // The second pass uses an empty factory, for which the control makes its plain editor.
  for (const TCodeEditorFactory factory : {installed, TCodeEditorFactory{}}) {
    SetCodeEditorFactory(factory);
    const std::string name = factory ? "Script" : "Plain";
    auto* code = Make<TCodeEdit2>(209, name.c_str());
    TCodeEditorWidget* editor = code->Editor();
    ASSERT_NE(editor, nullptr);
    // Exactly one of the two casts must succeed in each pass, which proves that the factory was
    // really consulted and the right editor built.
    EXPECT_EQ(qobject_cast<TCodeEdit*>(editor) != nullptr, factory != nullptr) << name;
    EXPECT_EQ(qobject_cast<TPlainCodeEditor*>(editor) != nullptr, factory == nullptr) << name;
    EXPECT_EQ(editor->parent(), code);

    // A lone CR is written and CR LF must be read back, from either editor.
    code->SetText("Text", AnsiString("a := 1;\rb := 'x';"));
    EXPECT_EQ(code->GetText("Text").str(), "a := 1;\r\nb := 'x';") << name;
    window_->show();
    // An editor may hand its focus to an inner widget. The keys have to go to that widget, or to
    // the editor itself when there is no proxy.
    QWidget* keys = editor->focusProxy() ? editor->focusProxy() : editor;
    keys->setFocus();
    // Ctrl+Home puts the cursor at the start of the text, so the typed 2 must appear in front of
    // the a.
    QTest::keyClick(keys, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(keys, "2");
    EXPECT_EQ(code->GetText("Text").str(), "2a := 1;\r\nb := 'x';") << name;

    code->SetOrdinal("ReadOnly", 1);
    EXPECT_EQ(code->GetOrdinal("ReadOnly"), 1);
    // Both an insertion and a deletion are tried, and neither may change the text.
    QTest::keyClicks(keys, "3");
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_EQ(code->GetText("Text").str(), "2a := 1;\r\nb := 'x';") << name;
    // ReadOnly is still 1 here, yet the script's write replaces the whole text.
    code->SetText("Text", AnsiString("c"));
    EXPECT_EQ(code->GetText("Text").str(), "c") << name;
    window_->hide();
  }
}

} // namespace
} // namespace torvan::testing
