// Problems recalculate: rows bind expressions to parameter texts that may
// name earlier rows and use the sheet's commands and aggregates; a failing
// row shows "Error" and the rows after it still calculate.
#include "fixture.h"

#include <gmock/gmock.h>

using namespace torvan;
using namespace torvan::test;
using ::testing::HasSubstr;

namespace {

// Each test starts with two expressions: Add, whose results are treated as numbers, and Show,
// which returns its text. Add comes first, and the test that replaces expression 1 depends on that
// order.
class Problems : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddExpression("Add", "extern(a, b); a + b", true);
    AddExpression("Show", "extern(s); s");
  }
  // The row must exist: an unknown name gives index 0, which is no valid position.
  std::string ErrorOf(const std::string& row) {
    return Rows().Items(Rows().IndexOfName(row))->ErrorText.str();
  }
};

TEST_F(Problems, RowsReferToEarlierRowsAndTheSheetCommands) {
  AddRow("x1", "Add", {"1", "2"});
  AddRow("x2", "Add", {"x1 * 1", "10"});
  // REL(1) is the result one row up, 13, and CALC(2, 1) is column 2 of row 1, 3, which gives 16.
  AddRow("c", "Add", {"REL(1)", "CALC(2, 1)"});
  AddRow("n", "Show", {"NAME & '#' & CALCNO"});
  // CALC takes the column first, then the row. Column 1 holds the name, 2 the result and 3 the
  // expression's name, so this reads x2 and Add.
  AddRow("names", "Show", {"CALC(1, 2) & '|' & CALC(3, 1)"});
  // The upper-case masks still match x1 and x2: 3 + 13 is 16, plus a count of 2 makes 18.
  AddRow("sum", "Add", {"SUM('X*')", "COUNT('X?')"});
  // Over 3 and 13 the average is 8. REF's second argument picks the second match, 13; without it,
  // as in the next row, the first match is taken.
  AddRow("agg", "Show", {"MIN('x*') & ' ' & MAX('x*') & ' ' & AVRG('x*') & ' ' & REF('x*', 2)"});
  AddRow("first", "Show", {"REF('x*')"});
  Rows().RecalculateFrom(1);
  const std::pair<const char*, const char*> expected[] = {
      {"x1", "3"},         {"x2", "13"},  {"c", "16"},          {"n", "n#4"},
      {"names", "x2|Add"}, {"sum", "18"}, {"agg", "3 13 8 13"}, {"first", "3"},
  };
  for (const auto& [row, result] : expected)
    EXPECT_EQ(Result(row), result) << row << ": " << ErrorOf(row);
  EXPECT_EQ(Rows().CurrentRow, 0) << "no row is being calculated afterwards";
}

TEST_F(Problems, AFailingRowShowsErrorAndLaterRowsStillCalculate) {
  AddRow("a", "Add", {"1", "1"});
  AddRow("bad", "Add", {"nosuch", "1"});
  // The first parameter calculates, but the second names the failed row, so the failure carries
  // over. The row after it depends only on a and gives 2 + 5.
  AddRow("after", "Add", {"a * 1", "bad"});
  AddRow("last", "Add", {"a * 1", "5"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("bad"), "Error");
  EXPECT_THAT(ErrorOf("bad"), HasSubstr("Variable used before initialization(nosuch)"));
  EXPECT_EQ(Result("after"), "Error");
  EXPECT_THAT(ErrorOf("after"), HasSubstr("Cannot calculate bad"));
  EXPECT_EQ(Result("last"), "7");
}

TEST_F(Problems, RowNamesReachOnlyEarlierRows) {
  // The name belongs to a row further down, so it is unknown here even though that row calculates
  // well. A row's own name is just as unknown to it.
  AddRow("early", "Show", {"later"});
  AddRow("later", "Show", {"'x'"});
  AddRow("self", "Show", {"self"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("early"), "Error");
  EXPECT_EQ(Result("later"), "x");
  EXPECT_EQ(Result("self"), "Error");
}

// Row names are found in any letter case (the code page's, accented
// letters included), long names as well as short ones, among many rows,
// and again under a new name after a rename.
TEST_F(Problems, RowNamesAreFoundInAnyLetterCaseAmongManyRows) {
  const std::string longName = "row_" + std::string(80, 'q');
  AddRow("Caf\xe9", "Add", {"2", "3"});
  AddRow(longName, "Add", {"caf\xc9 * 1", "1"});
  // The long row is 5 + 1 = 6. Row n1 is 1 + 6, and each later row adds 6 to the one before, so
  // n300 is 1 + 6 * 300 = 1801. The names alternate between N and n, so each lookup has to ignore
  // case.
  for (int i = 1; i <= 300; ++i)
    AddRow("n" + std::to_string(i), "Add",
           {i == 1 ? "1" : (i % 2 ? "N" : "n") + std::to_string(i - 1) + " * 1",
            "ROW_" + std::string(80, 'Q')});
  AddRow("last", "Add", {"n300 * 1", "CAF\xc9"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("Caf\xe9"), "5");
  EXPECT_EQ(Result(longName), "6") << ErrorOf(longName);
  EXPECT_EQ(Result("n300"), "1,801") << ErrorOf("n300");
  EXPECT_EQ(Result("last"), "1,806") << ErrorOf("last");
  // A rename reaches the texts and the names found from then on.
  const int32_t n151 = Rows().IndexOfName("n151");
  // The new name is set on a clone and goes in through Replace, because that is where the list
  // learns of it and rewrites the texts of other rows.
  auto* renamed = static_cast<TCalculation*>(Rows().Items(n151)->Clone());
  renamed->Name = "Middle";
  ASSERT_TRUE(Rows().Replace(renamed, n151));
  // The row after n151 is n152, whose text was "n151 * 1".
  EXPECT_EQ(Rows().Items(n151 + 1)->ParamText(1), "Middle * 1");
  Rows().RecalculateFrom(1);
  // The renamed row is still the 151st in the chain: 1 + 6 * 151 = 907.
  EXPECT_EQ(Result("Middle"), "907") << ErrorOf("Middle");
  EXPECT_EQ(Result("last"), "1,806") << ErrorOf("last");
}

TEST_F(Problems, CommandArgumentsAreChecked) {
  AddRow("one", "Add", {"1", "0"});
  AddRow("two", "Add", {"2", "0"});
  // The probe is row 3, after two rows. REL(3) would therefore reach row 0, and REF('*', 3) finds
  // only two matches because the probe itself does not count.
  const std::pair<const char*, const char*> cases[] = {
      {"CALC(2, 0)", "Calculation not found"}, // rows count from 1
      {"CALC(2, 9)", "Calculation not found"},
      {"CALC(4, 1)", "Accepted values between 1 and 3"},
      {"REL(0)", "Wrong relative index"},
      {"REL(3)", "Wrong relative index"},
      {"REL(-1)", "Wrong relative index"}, // past the last row
      {"AVRG('none*')", "Calculation not found"},
      {"MIN('none*')", "Calculation not found"},
      {"REF('*', 3)", "Calculation not found"},
      {"COLOR(4, 1)", "Accepted values between 1 and 3"},
      {"COLOR(1, 17)", "accepted values between 1 and 16"},
      {"BOLD(1, 2)", "Accepted values 0 (FALSE) or 1 (TRUE)"},
      {"ITALIC(0, 1)", "Accepted values between 1 and 3"},
  };
  for (const auto& [text, message] : cases) {
    TCalculation* probe = AddRow("probe", "Show", {text});
    // Starting at the probe is enough, as it is the last row. Its texts are read before the
    // delete, which frees the place and the name for the next case.
    Rows().RecalculateFrom(3);
    EXPECT_EQ(probe->GetResultText(), "Error") << text;
    EXPECT_THAT(probe->ErrorText.str(), HasSubstr(message)) << text;
    Rows().Delete(3);
  }
  // The average is (1 + 2) / 2. COUNT and SUM give 0 when nothing matches, while AVRG and MIN
  // raised an error above.
  AddRow("probe", "Show", {"AVRG('*') & ' ' & COUNT('none') & ' ' & SUM('none')"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("probe"), "1.5 0 0") << "the row being calculated is not among its aggregates";
}

TEST_F(Problems, StylesChangeThroughTheirCommands) {
  TCalculation* row =
      AddRow("s", "Show", {"COLOR(3, 10) & BOLD(2, 0) & BOLD(2, 1) & ITALIC(1, 1)"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("s"), "1100") << row->ErrorText.str();
  // Columns count from 1 in the commands but from 0 in the array, so COLOR(3, ...) lands in
  // Columns[2].
  EXPECT_EQ(row->Format.Columns[2].Colour, PaletteColour(10));
  EXPECT_EQ(PaletteNumber(row->Format.Columns[2].Colour), 10);
  // BOLD(2, 0) and BOLD(2, 1) act on the same column from left to right, so the later one stands.
  EXPECT_EQ(row->Format.Columns[1].FontStyle, 1);
  EXPECT_EQ(row->Format.Columns[0].FontStyle, 2);
}

TEST_F(Problems, SheetCommandsNeedARowBeingCalculated) {
  AddRow("one", "Add", {"1", "0"});
  Rows().RecalculateFrom(1);
  // Evaluates a text with the sheet's names and values but outside a recalculation, so there is no
  // current row to refer to.
  const auto value = [](const char* text) {
    return EvaluateExpressionText(text, GetCalculationValue, 0, &CalculationValueNames())
        .Text.str();
  };
  EXPECT_EQ(value("NAME"), "(RT) Command not applicable here (NAME) - Line 1");
  EXPECT_EQ(value("CALCNO"), "(RT) Command not applicable here (CALCNO) - Line 1");
  // This names its row outright and needs no current one: row 1 holds 1 + 0.
  EXPECT_EQ(value("CALC(2, 1)"), "1");
  EXPECT_EQ(value("one"), "Variable used before initialization(one)") << "no row lies before none";
}

TEST_F(Problems, CommandsAreKnownByTheirWholeUpperCaseName) {
  const struct {
    const char* Name;
    int32_t Command;
  } cases[] = {
      {"REL", ccREL},     {"NAME", ccNAME}, {"CALCNO", ccCALCNO},
      {"COLOR", ccCOLOR}, {"BOLD", ccBOLD}, {"ITALIC", ccITALIC},
      {"CALC", ccCALC},   {"rel", 0},       {"RE", 0},
      {"RELX", 0},        {"CALCN", 0},     {"CALCNOS", 0},
      {"ITALICS", 0},     {"", 0},          {"R1", 0},
      {"NAMES", 0},
  };
  // Zero means no command, which is the answer for a prefix, a longer word, lower case and the
  // empty text alike.
  for (const auto& c : cases)
    EXPECT_EQ(FindCalcCommand(c.Name), c.Command) << c.Name;
}

TEST_F(Problems, MasksMatch) {
  // The match itself minds letter case, so the aggregates, whose 'X*' finds x1, have to even out
  // the case first. In "A*C" against "ACBC" the star stops at the first C, and the rest, "BC", is
  // left over.
  const struct {
    const char* Mask;
    const char* Name;
    bool Match;
  } cases[] = {
      {"X*", "X1", true},     {"X*", "X", true},      {"X*", "Y1", false}, {"*", "", true},
      {"X?", "X1", true},     {"X?", "X12", false},   {"?", "", false},    {"A*C", "ABC", true},
      {"A*C", "ABCD", false}, {"A*C", "ACBC", false}, // no backtracking
      {"ABC", "abc", false},  {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchNameMask(c.Mask, c.Name), c.Match) << c.Mask << " " << c.Name;
}

TEST_F(Problems, ANumericResultThatIsNoNumberShowsError) {
  TCalculation* row = AddRow("r", "Add", {"1", "2"});
  // The stored text is set directly because the shown text is derived from it at each call: empty
  // reads as 0, and display mode 1 turns 255 into $FF.
  row->ResultText = "abc";
  EXPECT_EQ(row->GetResultText(), "Error");
  row->ResultText = "";
  EXPECT_EQ(row->GetResultText(), "0");
  row->ResultText = "255";
  row->DisplayMode = 1;
  EXPECT_EQ(row->GetResultText(), "$FF");
}

TEST_F(Problems, RenamingARowRewritesTheTextsThatNameIt) {
  AddRow("x1", "Add", {"1", "2"});
  // x10 begins with the old name but is another name, so only the whole name x1 may be rewritten.
  AddRow("x2", "Add", {"x1 * 2", "x10"});
  auto* renamed = static_cast<TCalculation*>(Rows().Items(1)->Clone());
  renamed->Name = "total";
  ASSERT_TRUE(Rows().Replace(renamed, 1));
  TCalculation* x2 = Rows().Items(2);
  EXPECT_EQ(x2->ParamText(1), "total * 2");
  EXPECT_EQ(x2->ParamText(2), "x10");
}

TEST_F(Problems, ReplacingAnExpressionRebindsItsRows) {
  TCalculation* row = AddRow("r", "Add", {"1", "2"});
  TCodes* code =
      CompileCode("extern(b, c); b * c", "", cfExternalInterface, false, false, {}, 0, nullptr);
  auto* parameters = new TTokens;
  // The compiled tokens supply the parameter list, b and c. They are gathered before the code is
  // disposed of, since they are read from it.
  for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
    if (code->Tokens->Item(i).SymbolClass == kParameterClass)
      parameters->Add(code->Tokens->Item(i));
  TCodes::Dispose(code);
  ASSERT_TRUE(
      w.Expressions.Replace(new TExpression("Mul", true, parameters, "extern(b, c); b * c"), 1));
  EXPECT_EQ(row->ExpressionName, "Mul");
  // Texts are carried over by parameter name, not by position: b was second and is now first. The
  // text of a is dropped and c starts empty, so the row needs a 5 before it can give 2 * 5.
  EXPECT_EQ(row->ParamText(1), "2") << "b keeps its text";
  EXPECT_EQ(row->ParamText(2), "");
  row->SetParamText(2, "5");
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("r"), "10");
}

TEST_F(Problems, AnEmptyWorkspaceGetsTheProblemVAR) {
  w.Problems.SetCurrent("anything");
  ASSERT_EQ(w.Problems.Count(), 1);
  EXPECT_EQ(w.Problems.CurrentName, "VAR");
  EXPECT_EQ(w.Problems.GetCurrent()->Description, "Various Calculations");
  w.Problems.Add(new TProblem("Other", ""));
  w.Problems.SetCurrent("other");
  EXPECT_EQ(w.Problems.IndexOfCurrent(), 0) << "compared with its letter case";
  // A name that no problem has falls back to VAR, so there is a current problem again.
  w.Problems.SetCurrent("missing");
  EXPECT_EQ(w.Problems.CurrentName, "VAR");
}

} // namespace
