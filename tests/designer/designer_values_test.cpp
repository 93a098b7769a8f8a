// Value texts, pick lists, property lists and the property grid's edits.
#include <algorithm>

#include "compiler/compile.h"
#include "designer_fixture.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace torvan::test {
namespace {

using Values = DesignerTest;

// Checks the order in which PropertyValueText chooses a text: the name the property has for the
// value, then for a colour without a name its RGB parts, and otherwise the plain decimal number.
// The same number can thus give different texts under different codes, such as 2 for prBORDER and
// prCHARTTYPE.
TEST_F(Values, ValueTextsByCode) {
  struct TCase {
    int32_t Code;
    int32_t Value;
    const char* Text;
  };
  // RGB texts take red from the lowest byte: 0x030201 holds 01, 02, 03 from the low end and gives
  // RGB(1,2,3), while 0x00FF80 gives 128, 255, 0. The value 255 could be written the same way, but
  // its name clRed wins. Negative colours never take the RGB form here.
  const TCase cases[] = {
      {prVisible, 1, "TRUE"},
      {prVisible, 0, "FALSE"},
      {prASKFORDEL, 1, "TRUE"},
      {prCHART3D, 0, "FALSE"},
      {prEnabled, 2, "2"}, // a Boolean field holding another number
      {prColor, 255, "clRed"},
      {prFONTColor, -16777208, "clWindowText"},
      {prFixColor, -16777201, "clBtnFace"},
      {prColor, 536870911, "clNone"},
      {prColor, 0x030201, "RGB(1,2,3)"},
      {prColor, 0x00FF80, "RGB(128,255,0)"},
      {prColor, -16777100, "-16777100"}, // a system colour without a name
      {prSCROLLBARS, 3, "ssBOTH"},
      {prALLIGN, 5, "alCLIENT"},
      {prALLIGN, 6, "6"},
      {prALLIGNMENT, 2, "taCENTER"},
      {prBEVELINNER, 1, "bvLOWERED"},
      {prBEVELOUTER, 3, "bvSPACE"},
      {prBORDER, 2, "bsSIZEABLE"},
      {prBORDER, 4, "4"}, // a border of 4 has no name
      {prLABELPOSITION, 3, "lpRIGHT"},
      {prORIENTATION, 1, "orVERTICAL"},
      {prMARKS, 0, "mrRIGHTBOTTOM"},
      {prCHARTTYPE, 2, "crPIE"},
      {prROWINSERTS, 1, "roATENDONLY"},
      {prROWINSERTS, -1, "-1"},
      {prFONTSize, 12, "12"},
      {prTop, -5, "-5"},
  };
  // All rows share one check, so the code and value are printed to tell which row failed.
  for (const TCase& c : cases)
    EXPECT_EQ(PropertyValueText(c.Code, c.Value), c.Text) << c.Code << " " << c.Value;
}

// Round trip: the text made from a number is evaluated as a script expression and must give that
// number again. Property grid edits rely on this, because they evaluate the text in the cell.
TEST_F(Values, EveryValueTextCompilesBackToItsNumber) {
  std::vector<std::pair<int32_t, int32_t>> samples;
  // The range -1 to 6 runs past both ends of the named values, so the plain number fallback is
  // covered too: a border of 4 is written as 4 and must evaluate to 4.
  for (int32_t code : {prSCROLLBARS, prALLIGN, prALLIGNMENT, prBEVELINNER, prBORDER,
                       prLABELPOSITION, prORIENTATION, prMARKS, prCHARTTYPE, prROWINSERTS})
    for (int32_t v = -1; v <= 6; ++v)
      samples.emplace_back(code, v);
  // TRUE and FALSE must evaluate to 1 and 0; 7 has no Boolean name and travels as a number.
  for (int32_t v : {0, 1, 7})
    samples.emplace_back(prVisible, v);
  for (int32_t v : {0x123456, 0xFFFFFF, -16777201, -16777186, 536870912})
    samples.emplace_back(prColor, v);
  // Each colour's number comes from evaluating its name, so the test holds no second table of
  // colours to keep in step.
  for (const AnsiString& name : ColorIdentifiers()) {
    const TRunOutcome outcome = EvaluateExpressionText(name.view(), nullptr, 0);
    // Must stop here on failure: the outcome's text is then a message, and stoi below would throw
    // on it.
    ASSERT_FALSE(outcome.Failed()) << name.str();
    samples.emplace_back(prColor, std::stoi(outcome.Text.str()));
  }
  for (const auto& [code, value] : samples) {
    const AnsiString text = PropertyValueText(code, value);
    const TRunOutcome outcome = EvaluateExpressionText(text.view(), nullptr, 0);
    ASSERT_FALSE(outcome.Failed()) << text.str() << ": " << outcome.Text.str();
    // Numbers are compared, not names, so two names for one colour would still pass.
    EXPECT_EQ(outcome.Text, std::to_string(value)) << text.str();
  }
}

TEST_F(Values, ColourIdentifiersAreTheScriptConstantsSorted) {
  const std::vector<AnsiString>& names = ColorIdentifiers();
  ASSERT_GT(names.size(), 40u);
  for (const char* expected :
       {"clRed", "clBtnFace", "clWindowText", "clMoneyGreen", "clNone", "clDEFAULT"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  EXPECT_TRUE(
      std::is_sorted(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        // The comparison ignores case, so clDEFAULT belongs among its lower-case neighbours. Equal
        // neighbours would pass, as is_sorted only rejects a pair in the wrong order.
        return AnsiCompareText(a.view(), b.view()) < 0;
      }));
  for (const AnsiString& name : names)
    EXPECT_EQ(name.view().substr(0, 2), "cl");
}

TEST_F(Values, PropertyListsPerKind) {
  // Searches the kind's list for a code. The lists hold codes as uint8_t, so a property code has
  // to fit in one byte.
  auto has = [](int32_t kind, int32_t code) {
    const std::vector<uint8_t>& list = DesignPropertyCodes(kind);
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  EXPECT_FALSE(has(dkForm, prNAME));
  EXPECT_FALSE(has(dkForm, prALLIGN));
  EXPECT_TRUE(has(dkForm, prACTIVECONTROL));
  EXPECT_FALSE(has(dkLabel, prWidth));
  EXPECT_FALSE(has(dkLabel, prHeight));
  EXPECT_TRUE(has(dkCodeEdit, prVisible));
  EXPECT_FALSE(has(dkSplitter, prEnabled));
  // Compares the whole lists, order included.
  EXPECT_EQ(DesignPropertyCodes(dkListBox), DesignPropertyCodes(dkCheckListBox));
  // Each equality works both ways: the named kinds must have the property and all others must lack
  // it. A new kind that gets one of these properties fails here until its condition is extended.
  for (int32_t kind = 0; kind < kDesignKinds; ++kind) {
    EXPECT_EQ(has(kind, prPOSITION), kind == dkTrackBar) << kind;
    EXPECT_EQ(has(kind, prBEVELINNER), kind == dkPanel || kind == dkChart) << kind;
    EXPECT_EQ(has(kind, prTABINDEX), kind == dkTabPage || kind == dkTab) << kind;
    EXPECT_EQ(has(kind, prFONTName), kind != dkPage && kind != dkSplitter && kind != dkCodeEdit &&
                                         kind != dkTrackBar && kind != dkTab)
        << kind;
    EXPECT_TRUE(has(kind, prTop) && has(kind, prLeft) && has(kind, prVisible) && has(kind, prHINT))
        << kind;
  }
  // Name order, as the property grid lists them.
  const std::vector<uint8_t>& edit = DesignPropertyCodes(dkEdit);
  // The strict comparison also rules out a property listed twice. Starting at 1 keeps i - 1 in
  // range.
  for (size_t i = 1; i < edit.size(); ++i)
    EXPECT_LT(AnsiCompareText(PropertyName(edit[i - 1]).view(), PropertyName(edit[i]).view()), 0);
}

TEST_F(Values, PickLists) {
  TDesignNode& pages = Add(dkTabPage, "Pages");
  Add(pages, dkPage, "One");
  TDesignNode& two = Add(pages, dkPage, "Two");
  Add(dkSplitter, "Split");
  Add(dkEdit, "Zed");
  Add(dkButton, "alpha");
  // Puts Two before One, so that page order differs from both creation order and name order, and
  // the lists below show which one they follow.
  pages.MovePage(&two, 0);
  const std::vector<AnsiString> fonts = {"Mono", "Sans"};
  // Joins a pick list into one string; a property without a list gives an empty string.
  auto list = [&](int32_t code, const IDesignNode& control) {
    return CommaText(PickList(code, *form_, control, fonts)).str();
  };
  EXPECT_EQ(list(prVisible, pages), "TRUE,FALSE");
  // The border choices depend on the control as well as the code: the form offers four, a control
  // on it two.
  EXPECT_EQ(list(prBORDER, *form_), "bsNONE,bsSINGLE,bsDIALOG,bsSIZEABLE");
  EXPECT_EQ(list(prBORDER, pages), "bsNONE,bsSINGLE");
  EXPECT_EQ(list(prACTIVEPAGE, pages), "Two,One");
  // Active control names are sorted without regard to case (alpha before One) and include nested
  // pages, but leave out the splitter. The active page list above keeps page order instead.
  EXPECT_EQ(list(prACTIVECONTROL, *form_), "alpha,One,Pages,Two,Zed");
  EXPECT_EQ(list(prALLIGN, pages), "alBOTTOM,alCLIENT,alLEFT,alNONE,alRIGHT,alTOP");
  EXPECT_EQ(list(prFONTName, pages), "Mono,Sans");
  EXPECT_EQ(PickList(prColor, *form_, pages, fonts), ColorIdentifiers());
  EXPECT_EQ(list(prTop, pages), "");
  EXPECT_EQ(list(prText, pages), "");
}

TEST_F(Values, PickListsOfEveryEnumeration) {
  TDesignNode& panel = Add(dkPanel, "Panel");
  // A position in a list is not the value: alCLIENT stands second among the alignments but has the
  // value 5. A picked text therefore has to be evaluated, not turned into a number by its index.
  const struct {
    int32_t Code;
    const char* List;
  } cases[] = {
      {prSCROLLBARS, "ssNONE,ssHORIZONTAL,ssVERTICAL,ssBOTH"},
      {prALLIGN, "alBOTTOM,alCLIENT,alLEFT,alNONE,alRIGHT,alTOP"},
      {prALLIGNMENT, "taLEFTJUSTIFY,taRIGHTJUSTIFY,taCENTER"},
      {prBEVELINNER, "bvLOWERED,bvNONE,bvRAISED,bvSPACE"},
      {prBEVELOUTER, "bvLOWERED,bvNONE,bvRAISED,bvSPACE"},
      {prBORDER, "bsNONE,bsSINGLE"},
      {prLABELPOSITION, "lpABOVE,lpBELOW,lpLEFT,lpRIGHT"},
      {prORIENTATION, "orHORIZONTAL,orVERTICAL"},
      {prMARKS, "mrBOTH,mrLEFTTOP,mrRIGHTBOTTOM"},
      {prCHARTTYPE, "crBAR,crLINE,crPIE"},
      {prROWINSERTS, "roNOINSERTS,roATENDONLY,roALLPOS"},
      {prCHART3D, "TRUE,FALSE"},
      {prASKFORDEL, "TRUE,FALSE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommaText(PickList(c.Code, *form_, panel, {})).str(), c.List) << c.Code;
  EXPECT_EQ(PickList(prFixColor, *form_, panel, {}), ColorIdentifiers());
  EXPECT_EQ(PropertyValueText(prFixColor, 0), "clBlack");
}

TEST_F(Values, PropertyGridRowsOfAFreshEdit) {
  // The position is given as left, then top, so LEFT reads 8 and TOP 16 below.
  TDesignNode& edit = Add(dkEdit, "ID1", 8, 16);
  std::map<std::string, std::string> rows;
  for (const TPropertyGridRow& row : PropertyGridRows(edit))
    rows[row.Name.str()] = row.Value.str();
  EXPECT_EQ(rows["TOP"], "16");
  EXPECT_EQ(rows["LEFT"], "8");
  EXPECT_EQ(rows["WIDTH"], "121");
  EXPECT_EQ(rows["NAME"], "ID1");
  EXPECT_EQ(rows["ALIGN"], "alNONE");
  EXPECT_EQ(rows["COLOR"], "clWindow");
  EXPECT_EQ(rows["FONTNAME"], "Sans Test");
  EXPECT_EQ(rows["NUMERIC"], "FALSE");
  // The map merges rows of equal name, so matching sizes mean that no two properties share a row
  // name.
  EXPECT_EQ(rows.size(), DesignPropertyCodes(dkEdit).size());
}

TEST_F(Values, PropertyGridEditsEvaluateAndReadBack) {
  TDesignNode& memo = Add(dkMemo, "Notes", 5, 5);
  // The returned text is the evaluated value, 5, not the name that was typed.
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prALLIGN, "alCLIENT"), "5");
  EXPECT_EQ(memo.Ordinal(prALLIGN), 5);
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prTop, "2*8+1"), "17");
  EXPECT_EQ(memo.Bounds().Top, 17);
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prWORDWRAP, "FALSE"), "0");
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prColor, "clRed"), "255");
  // Caption and name are stored as typed, without evaluation; as an expression this text would
  // have an unclosed quote.
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prText, "a'b"), "a'b");
  EXPECT_EQ(ApplyPropertyGridValue(*form_, memo, prNAME, "Remarks"), "Remarks");

  // Failures keep the value and carry the evaluator's or the conversion's message.
  struct TCase {
    int32_t Code;
    const char* Text;
    const char* Message; // nullptr: any message
  };
  // The first two fail in the evaluator. 2.5 evaluates well and fails only in the conversion to an
  // integer, hence its exact message.
  const TCase bad[] = {
      {prTop, "(1+", nullptr},
      {prTop, "NoSuchName", nullptr},
      {prTop, "2.5", "'2.5' is not a valid integer value"},
      {prTop, "", nullptr},
  };
  for (const TCase& c : bad) {
    try {
      ApplyPropertyGridValue(*form_, memo, c.Code, c.Text);
      // Reached only when the call did not throw.
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty());
      if (c.Message) {
        EXPECT_EQ(e.Message(), c.Message);
      }
    }
    // 17 is what the edit of TOP above left, so a failed edit must not have written anything.
    EXPECT_EQ(memo.Bounds().Top, 17) << c.Text;
  }
  Add(dkEdit, "Other");
  try {
    // Differs from the existing Other only in case: names clash regardless of case, and the
    // message repeats the spelling typed.
    ApplyPropertyGridValue(*form_, memo, prNAME, "OTHER");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "OTHER already exists in another control");
  }
  EXPECT_THROW(ApplyPropertyGridValue(*form_, memo, prNAME, ""), Exception);
  EXPECT_EQ(memo.Name(), "Remarks");
}

TEST_F(Values, PickListAndCaptionRowsApplyAtOnce) {
  // A Boolean row applies as it is typed; TOP only when the cell is left.
  EXPECT_TRUE(AppliesAtOnce(prVisible));
  EXPECT_TRUE(AppliesAtOnce(prText));
  EXPECT_TRUE(AppliesAtOnce(prALLIGN));
  EXPECT_FALSE(AppliesAtOnce(prTop));
  EXPECT_FALSE(AppliesAtOnce(prHINT));
  // Applied at each key, typing ID10 would pass through ID1, which another control may already
  // have.
  EXPECT_FALSE(AppliesAtOnce(prNAME));
}

} // namespace
} // namespace torvan::test
