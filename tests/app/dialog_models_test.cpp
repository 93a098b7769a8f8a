// The small dialogs' models: command selector, column styles, general and
// calculation options, expression editor.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/dialog_models.h"
#include "runtime/tokens.h"
#include "tests/workspace/fixture.h"
#include "workspace/calc_sheet.h"
#include "workspace/constants.h"
#include "workspace/expressions.h"
#include "platform/floattext.h"
#include "workspace/settings.h"

namespace torvan::test {
namespace {

using DialogModels = WorkspaceTest;

// Drives the models behind the small dialogs without showing a dialog. Each test loads a model
// from the workspace or the global settings, changes its fields as a user would, then accepts or
// saves and reads the stored objects back. Refused input must leave the stored data as it was and
// report through the fixture's recorded messages or the model's status text. The list lookup here
// gives -1 when no entry shows exactly the wanted text, which the tests also use to prove that an
// entry was filtered out.
int32_t IndexOfShown(const TCommandSelectorModel& m, const std::string& shown) {
  for (int32_t i = 0; i < m.Count(); ++i)
    if (m.Shown(i) == shown) return i;
  return -1;
}

TEST_F(DialogModels, CommandSelectorFiltersColoursAndInserts) {
  AddFunction("AbsDiff", "extern(a, b); ABS(a - b)");
  w.Constants.Compile("`my const` = 3;\nmyrate = 2;");
  TCommandSelectorModel m(w);
  m.SetFilter("ab");
  const int32_t abs = IndexOfShown(m, "ABS()");
  ASSERT_GE(abs, 0);
  EXPECT_EQ(m.InsertText(abs), "ABS()");
  int32_t diff = -1;
  // Matched by kind and by the start of the shown text, so the test does not depend on what may
  // follow the function's name.
  for (int32_t i = 0; i < m.Count(); ++i)
    if (m.Kind(i) == '&' && m.Shown(i).rfind("AbsDiff", 0) == 0) diff = i;
  ASSERT_GE(diff, 0);
  EXPECT_EQ(m.Kind(diff), '&');
  EXPECT_EQ(m.InsertText(diff), m.Shown(diff));
  EXPECT_EQ(m.Colour(diff, false), 0x000080);
  EXPECT_EQ(m.Colour(diff, true), 0xFFFFFF);
  EXPECT_EQ(IndexOfShown(m, "myrate"), -1) << "the filter drops what does not match";

  // Typing more refills; a constant that is no plain name is backquoted.
  m.SetFilter("my");
  const int32_t spaced = IndexOfShown(m, "my const");
  ASSERT_GE(spaced, 0);
  EXPECT_EQ(m.InsertText(spaced), "`my const`");
  EXPECT_EQ(m.Colour(spaced, false), 0x008000);
  const int32_t plain = IndexOfShown(m, "myrate");
  ASSERT_GE(plain, 0);
  EXPECT_EQ(m.InsertText(plain), "myrate");
  EXPECT_EQ(IndexOfShown(m, "ABS()"), -1);

  EXPECT_EQ(TCommandSelectorModel::Operators().front(), "( )");
  // The caret goes back from the end of the inserted text: "( )" has three characters, so 2 back
  // leaves it just after the opening bracket. The next operator needs no such move.
  EXPECT_EQ(TCommandSelectorModel::OperatorCaretBack(0), 2);
  EXPECT_EQ(TCommandSelectorModel::OperatorCaretBack(1), 0);
}

// A kind outside the known six yields no colour at all, not a default one, so a caller has to
// handle the empty optional.
TEST(CommandSelectorKinds, ColourOfEveryKind) {
  const struct {
    char Kind;
    std::optional<int32_t> Colour;
  } cases[] = {{'&', 0x000080}, {'+', 0x008000}, {'-', 0xC80000},    {'1', 0xFF00FF},
               {'2', 0x800080}, {'3', 0x808000}, {'x', std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(TCommandSelectorModel::KindColour(c.Kind), c.Colour) << c.Kind;
}

// A plain name starts with a letter or underscore and goes on with letters, digits or underscores.
// A leading digit, a space, a dot or a minus would not read as one name in source text, hence the
// backquotes.
TEST(SourceNames, PlainNamesStayOthersAreBackquoted) {
  const struct {
    const char* Name;
    const char* Source;
  } cases[] = {{"rate", "rate"}, {"_x1", "_x1"},   {"my const", "`my const`"},
               {"1st", "`1st`"}, {"a.b", "`a.b`"}, {"a-b", "`a-b`"}};
  for (const auto& c : cases)
    EXPECT_EQ(SourceName(c.Name), c.Source) << c.Name;
}

// A colour none of the sixteen is kept unless the user picks an entry;
// the last palette entry shows selected and is kept; style bits beyond
// bold and italic survive; switching columns stores the shown one.
TEST(ColumnStyles, ShowStoreAndKeep) {
  TColumnStyle styles[3];
  // In the style number 1 is bold and 2 is italic; 4 stands for a bit the editor has no field for
  // and must carry through.
  styles[0] = {0x123456, 4 | 1};      // outside the palette, bold, another bit
  styles[1] = {PaletteColour(16), 2}; // the last entry, italic
  styles[2] = {PaletteColour(3), 0};
  // Palette entries count from 1 to 16, so 0 is free to mean that the colour is not in the
  // palette.
  ASSERT_EQ(PaletteNumber(0x123456), 0);

  TColumnStylesEditor e;
  e.Load(styles);
  EXPECT_EQ(e.ShownColumn(), 1);
  EXPECT_EQ(e.PaletteEntry, 0);
  EXPECT_TRUE(e.Bold);
  EXPECT_FALSE(e.Italic);
  // Changed while column 1 is shown; selecting column 2 has to store it before the fields are
  // refilled. The style goes from 5 to 7, as checked below.
  e.Italic = true;
  e.SelectColumn(2);
  EXPECT_EQ(e.PaletteEntry, 16);
  EXPECT_TRUE(e.Italic);
  EXPECT_FALSE(e.Bold);
  e.SelectColumn(3);
  e.PickColour(5);
  e.Bold = true;

  TColumnStyle out[3];
  // Column 3 is still shown and no switch has stored it, so storing must take in the shown fields
  // as well as those of the columns left earlier.
  e.StoreTo(out);
  EXPECT_EQ(out[0].Colour, 0x123456);
  EXPECT_EQ(out[0].FontStyle, 4 | 2 | 1);
  EXPECT_EQ(out[1].Colour, PaletteColour(16));
  EXPECT_EQ(out[1].FontStyle, 2);
  EXPECT_EQ(out[2].Colour, PaletteColour(5));
  EXPECT_EQ(out[2].FontStyle, 1);

  // Picking an entry for the outside colour replaces it.
  e.Load(styles);
  // Loading again started from the untouched input array, so column 1 has its outside colour back
  // and only this pick can replace it.
  e.PickColour(2);
  e.StoreTo(out);
  EXPECT_EQ(out[0].Colour, PaletteColour(2));
}

// Puts known values into the global settings before each test. The font name is in odd case and
// two entries share that name, so the right entry is found only by ignoring case and comparing the
// character set too.
class GeneralOptions : public WorkspaceTest {
 protected:
  std::vector<TFontEntry> fonts{{"DejaVu Sans Mono", 0, "Western"},
                                {"DejaVu Sans Mono", 204, "Cyrillic"},
                                {"Liberation Mono", 0, "Western"}};
  void SetUp() override {
    WorkspaceTest::SetUp();
    CFG().FontName = "dejavu sans MONO";
    CFG().FontCharset = 204;
    CFG().FontSize = 10;
    CFG().DateFormat = 0;
    NamingOptions().Prefix = "c";
    DefaultCalcFormat().Digits = 2;
  }
};

TEST_F(GeneralOptions, LoadsTheSettingsAndFindsTheFontInAnyCase) {
  TGeneralOptionsModel m;
  m.Load(fonts);
  EXPECT_EQ(m.FontIndex, 1);
  EXPECT_EQ(m.FontSize, "10");
  EXPECT_EQ(m.Digits, "2");
  EXPECT_EQ(m.Prefix, "c");
  // The name matches in any case, but that font is listed only with character set 0, so asking for
  // 204 finds nothing.
  EXPECT_EQ(TGeneralOptionsModel::FindFont(fonts, "liberation mono", 204), -1);
  EXPECT_TRUE(TGeneralOptionsModel::SizeKeyAccepted('7'));
  EXPECT_TRUE(TGeneralOptionsModel::SizeKeyAccepted('\b'));
  EXPECT_FALSE(TGeneralOptionsModel::SizeKeyAccepted('-'));
  EXPECT_FALSE(TGeneralOptionsModel::SizeKeyAccepted('a'));
}

// Every field is checked before anything is stored.
TEST_F(GeneralOptions, ABadFieldShowsItsMessageAndChangesNothing) {
  // Each case has one bad field, either the digits or the size. The values 5 and 73 lie just
  // outside the accepted range, and an empty text counts as a bad number, not as zero.
  const struct {
    const char* Digits;
    const char* Size;
    const char* Message;
  } cases[] = {
      {"3", "", "'' is not a valid integer value"},
      {"3", "abc", "'abc' is not a valid integer value"},
      {"3", "0", "Font size must be from 6 to 72"},
      {"3", "5", "Font size must be from 6 to 72"},
      {"3", "73", "Font size must be from 6 to 72"},
      {"x", "12", "'x' is not a valid integer value"},
      {"", "12", "'' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    messages.Shown.clear();
    TGeneralOptionsModel m;
    m.Load(fonts);
    m.Digits = c.Digits;
    m.FontSize = c.Size;
    // These three fields are valid and differ from the settings, so a store made before the
    // failing check would show up below.
    m.Prefix = "zz";
    m.FontIndex = -1;
    m.DateFormat = 1;
    EXPECT_FALSE(m.Accept(&w)) << c.Size;
    // Comparing the whole list also proves that just one message is shown for each refusal.
    EXPECT_EQ(messages.Shown, std::vector<std::string>{c.Message}) << c.Digits << "/" << c.Size;
    EXPECT_EQ(NamingOptions().Prefix, "c");
    EXPECT_EQ(DefaultCalcFormat().Digits, 2);
    EXPECT_EQ(CFG().FontSize, 10);
    EXPECT_EQ(CFG().FontName, "dejavu sans MONO");
    EXPECT_EQ(CFG().DateFormat, 0);
  }
}

TEST_F(GeneralOptions, AcceptStoresEveryFieldAndNoFontMeansCourierNew) {
  TGeneralOptionsModel m;
  m.Load(fonts);
  m.Digits = "6";
  m.FontSize = "72";
  m.Engineering = true;
  m.Prefix = "p";
  m.UseName = true;
  m.NameText = "row";
  m.FontIndex = -1;
  m.Columns.PickColour(9);
  // Starts as true so that the check below proves Accept writes the flag even when nothing was
  // discarded.
  bool discarded = true;
  ASSERT_TRUE(m.Accept(&w, &discarded));
  EXPECT_TRUE(messages.Shown.empty());
  EXPECT_FALSE(discarded);
  EXPECT_EQ(DefaultCalcFormat().Digits, 6);
  EXPECT_EQ(DefaultCalcFormat().Engineering, 1);
  EXPECT_EQ(DefaultCalcFormat().Columns[0].Colour, PaletteColour(9));
  EXPECT_EQ(NamingOptions().Prefix, "p");
  EXPECT_EQ(NamingOptions().NameText, "row");
  EXPECT_EQ(NamingOptions().UseName, 1);
  EXPECT_EQ(CFG().FontSize, 72);
  EXPECT_EQ(CFG().FontName, "Courier New");
  EXPECT_EQ(CFG().FontCharset, 0);

  // A chosen font and a new date format, which discards compiled code.
  m.Load(fonts);
  m.FontIndex = 2;
  // With 72 above, this covers both ends of the accepted size range.
  m.FontSize = "6";
  m.DateFormat = 1;
  ASSERT_TRUE(m.Accept(&w, &discarded));
  EXPECT_TRUE(discarded);
  EXPECT_EQ(CFG().FontName, "Liberation Mono");
  EXPECT_EQ(CFG().DateFormat, 1);
  EXPECT_EQ(FormatSettings().ShortDateFormat, "mm/dd/yyyy");
  // The short date format is a global derived from this setting, so resetting the setting alone
  // would leave the month-first format in force for later tests.
  CFG().DateFormat = 0;
  ApplyDateFormat();
}

TEST_F(DialogModels, CalculationOptionsReplaceTheRowWithAChangedCopy) {
  AddExpression("Sum", "EXTERN(a, b); a + b", true);
  TCalculation* row = AddRow("s1", "Sum", {"1", "2"});
  AddRow("s2", "Sum", {"3", "4"});
  row->Format.Columns[1].Colour = 0x123456;

  TCalcOptionsModel m(Rows(), *row);
  EXPECT_TRUE(m.NumericTabVisible());
  EXPECT_EQ(m.Name, "s1");
  // The second row already has this name. The refusal must leave the model on the same row object,
  // which the pointer comparisons check.
  m.Name = "s2"; // taken
  EXPECT_FALSE(m.Accept(&w));
  EXPECT_EQ(m.Calculation(), row);
  EXPECT_EQ(Rows().Items(1), row);
  EXPECT_EQ(messages.Shown.size(), 1u);

  m.Name = "first";
  m.Digits = "x";
  EXPECT_FALSE(m.Accept(&w));
  EXPECT_EQ(messages.Shown.back(), "'x' is not a valid integer value");
  EXPECT_EQ(Rows().Items(1), row);

  m.Digits = "4";
  m.Comment = "the first";
  m.ShowOutput = true;
  m.Columns.SelectColumn(2);
  m.Columns.Bold = true;
  ASSERT_TRUE(m.Accept(&w));
  // Accepting put a new object at position 1, so the row is fetched again and the old pointer is
  // not used from here on.
  TCalculation* copy = Rows().Items(1);
  EXPECT_EQ(m.Calculation(), copy);
  EXPECT_EQ(copy->Name, "first");
  EXPECT_EQ(copy->Description, "the first");
  EXPECT_EQ(copy->Format.Digits, 4);
  EXPECT_EQ(copy->Format.OutputToMemo, 1);
  EXPECT_EQ(copy->Format.Columns[1].Colour, 0x123456) << "a colour outside the palette stays";
  // Only the bold bit is tested, as the row's other style bits come from its defaults.
  EXPECT_EQ(copy->Format.Columns[1].FontStyle & 1, 1);
  EXPECT_EQ(copy->ParamText(2), "2");
}

TEST_F(DialogModels, ExpressionEditorListsKeepsDefaultsAndOrderAndStores) {
  TExpressionEditorModel m(w);
  // Expressions count from 1 and 0 asks for a new one, so opening 1 fails while the list is empty.
  EXPECT_FALSE(m.Open(1)) << "nothing to edit";
  ASSERT_TRUE(m.Open(0));
  EXPECT_EQ(m.Caption(), "New Expression");
  m.Name = "Prod";
  EXPECT_FALSE(m.CanSave());
  m.SetText("EXTERN(a,b); a*b");
  EXPECT_TRUE(m.CanSave());
  ASSERT_TRUE(m.ListParameters());
  EXPECT_EQ(m.Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(m.SetDefault(1, "5"));
  // Moves the line at index 1 to index 0 and returns where it ended up; its default moves with it.
  EXPECT_EQ(m.Move(1, 0), 0);
  EXPECT_EQ(m.Lines(), (std::vector<std::string>{"b=5", "a"}));

  // A text edit empties the list; a new listing keeps defaults and order.
  m.SetText("EXTERN(a,b); a*b + 1");
  EXPECT_TRUE(m.Lines().empty());
  EXPECT_FALSE(m.DefaultEnabled());
  // The visible list is empty at this point, so saving has to list the parameters again from the
  // text and then apply the remembered default and order.
  ASSERT_TRUE(m.Save());
  ASSERT_EQ(w.Expressions.Count(), 1);
  TExpression* e = w.Expressions.Items(1);
  EXPECT_EQ(e->Name, "Prod");
  EXPECT_EQ(e->Text, "EXTERN(a,b); a*b + 1");
  ASSERT_EQ(e->ParamTokens->Count(), 2);
  EXPECT_EQ(e->ParamTokens->Item(1).Name, "b");
  EXPECT_EQ(e->ParamTokens->Item(1).Value.GetString(), "5");
  EXPECT_EQ(e->ParamTokens->Item(2).Name, "a");

  // Opened again for editing it shows what was stored, and a replacement
  // keeps it.
  TExpressionEditorModel again(w);
  ASSERT_TRUE(again.Open(1));
  EXPECT_EQ(again.Caption(), "Edit Expression");
  EXPECT_EQ(again.Lines(), (std::vector<std::string>{"b=5", "a"}));
  again.Numeric = true;
  ASSERT_TRUE(again.Save());
  ASSERT_EQ(w.Expressions.Count(), 1);
  e = w.Expressions.Items(1);
  EXPECT_TRUE(e->Numeric);
  EXPECT_EQ(e->ParamTokens->Item(1).Name, "b");
  EXPECT_EQ(e->ParamTokens->Item(1).Value.GetString(), "5");

  // A new expression of a taken name is refused by the list.
  TExpressionEditorModel dup(w);
  dup.Open(0);
  // Differs from the stored "Prod" only in case, which is enough to count as taken.
  dup.Name = "prod";
  dup.SetText("EXTERN(x); x");
  EXPECT_FALSE(dup.Save());
  EXPECT_EQ(w.Expressions.Count(), 1);
  // The parameters were listed before the name was refused, so the editor still shows them.
  EXPECT_EQ(dup.Lines(), (std::vector<std::string>{"x"}));
}

// A default declared in the text is kept as source text: a text default
// must come back into a calculation's row as that text, never as a name.
TEST_F(DialogModels, ExpressionEditorKeepsTextDefaultsOfTheSourceAsLiterals) {
  TExpressionEditorModel m(w);
  ASSERT_TRUE(m.Open(0));
  m.Name = "Greet";
  // Covers both quote styles and a number; the apostrophe inside double quotes must not end the
  // text.
  m.SetText("EXTERN(who = 'x', n = 5, q = \"it's\"); who & n & q");
  ASSERT_TRUE(m.ListParameters()) << m.StatusText;
  EXPECT_EQ(m.Lines(), (std::vector<std::string>{"who='x'", "n=5", "q=\"it's\""}));
  ASSERT_TRUE(m.Save());
  TExpression* e = w.Expressions.Items(1);
  w.Problems.SetCurrent("P");
  auto* row = new TCalculation("g1", e);
  w.Problems.CurrentCalculations()->Add(row);
  EXPECT_EQ(row->ParamText(1), "'x'");
  EXPECT_EQ(row->ParamText(3), "\"it's\"");
  row->Calculate();
  // The row's parameters are evaluated as source, so the quotes go away here: x, 5 and it's are
  // joined. Without the quotes, x would be read as a name.
  EXPECT_EQ(row->GetResultText(), "x5it's");
}

TEST_F(DialogModels, ExpressionEditorRefusesArrayDefaultsAndStopsOnCompileErrors) {
  // An array parameter comes only from a stored parameter list (an
  // expression's text cannot declare one).
  TExpression* stored = AddExpression("E", "EXTERN(a); a");
  TToken array;
  array.Name = AnsiString("b");
  array.Code = tcArray;
  array.SymbolClass = kParameterClass;
  stored->ParamTokens->Add(array);
  TExpressionEditorModel m(w);
  ASSERT_TRUE(m.Open(1));
  ASSERT_EQ(m.Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(m.SetDefault(1, "1"));
  EXPECT_EQ(messages.Shown,
            std::vector<std::string>{"Only normal parameters can have default values"});
  EXPECT_EQ(m.Lines()[1], "b");
  // The refusal concerns that one parameter only; the normal one beside it still takes a default.
  EXPECT_TRUE(m.SetDefault(0, "7"));
  EXPECT_EQ(m.Lines()[0], "a=7");

  m.SetText("EXTERN(a); a := ;");
  EXPECT_FALSE(m.Save());
  EXPECT_FALSE(m.StatusText.empty());
  EXPECT_GE(m.ErrorPosition, 0);
  // The same object is still in the list, so a failed compile neither replaced nor removed the
  // stored expression.
  EXPECT_EQ(w.Expressions.Items(1), stored);
  // The next listing clears the status panel.
  m.SetText("EXTERN(a); a");
  EXPECT_TRUE(m.ListParameters());
  EXPECT_TRUE(m.StatusText.empty());
  // Position 0 is a valid place for an error, so -1 is the value that means there is none.
  EXPECT_EQ(m.ErrorPosition, -1);
}

} // namespace
} // namespace torvan::test
