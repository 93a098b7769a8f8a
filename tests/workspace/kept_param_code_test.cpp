// Rows keep their parameters' compiled code from one recalculation to the
// next, from the second calculation of the same text on. Each case
// calculates a sheet twice, changes something a parameter's
// compile depends on (its text, the expression, a constant, a library
// function, the names and order of the rows), calculates again, and
// compares every row with a fresh workspace that calculates the changed
// sheet from scratch: results, error texts and descriptions must be the
// same. The codes' identities show which parameters were compiled again.
#include "fixture.h"

#include <functional>
#include <map>
#include <ostream>

using namespace torvan;
using namespace torvan::test;

namespace {

struct TRowSpec {
  std::string Name, Expression;
  std::vector<std::string> Texts;
};

// Everything a sheet is made of, for building it in any workspace.
struct TSheet {
  std::string Constants;
  std::vector<std::pair<std::string, std::string>> Functions;
  std::vector<std::pair<std::string, std::string>> Expressions; // numeric when the name is "Add"
  std::vector<TRowSpec> Rows;
};

struct TRowOutcome {
  std::string Name, Shown, Result, Error, Description;
  bool Failed = false;
  bool operator==(const TRowOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRowOutcome& o) {
  return out << o.Name << ": shown '" << o.Shown << "', result '" << o.Result << "', error '"
             << o.Error << "', description '" << o.Description << "'"
             << (o.Failed ? " (failed)" : "");
}

TCalculation* MakeRow(TWorkspace& ws, const TRowSpec& spec) {
  auto* row = new TCalculation(spec.Name,
                               ws.Expressions.Items(ws.Expressions.IndexOfName(spec.Expression)));
  for (size_t i = 0; i < spec.Texts.size(); ++i)
    row->SetParamText(static_cast<int32_t>(i + 1), spec.Texts[i]);
  return row;
}

void Build(TWorkspace& ws, const TSheet& sheet) {
  if (!sheet.Constants.empty()) ws.Constants.Compile(sheet.Constants);
  for (const auto& [name, text] : sheet.Functions)
    ASSERT_TRUE(ws.Functions.Add(new TFunction(name, false, nullptr, text)));
  for (const auto& [name, text] : sheet.Expressions)
    ASSERT_TRUE(
        ws.Expressions.Add(new TExpression(name, name == "Add", ExpressionParameters(text), text)));
  ws.Problems.SetCurrent("P");
  for (const TRowSpec& spec : sheet.Rows)
    ASSERT_TRUE(ws.Problems.CurrentCalculations()->Add(MakeRow(ws, spec)));
}

std::vector<TRowOutcome> Calculate(TWorkspace& ws) {
  TCalculations& rows = *ws.Problems.CurrentCalculations();
  rows.RecalculateFrom(1);
  std::vector<TRowOutcome> outcomes;
  for (int32_t r = 1; r <= rows.Count(); ++r) {
    const TCalculation& row = *rows.Items(r);
    // A row that fails keeps the result of its last good calculation,
    // which a fresh workspace never had.
    outcomes.push_back({row.Name.str(), row.GetResultText().str(),
                        row.Failed ? std::string() : row.ResultText.str(), row.ErrorText.str(),
                        row.Description.str(), row.Failed});
  }
  return outcomes;
}

// What a fresh workspace holding `sheet` calculates.
std::vector<TRowOutcome> FromScratch(const TSheet& sheet) {
  TWorkspace fresh;
  Build(fresh, sheet);
  return Calculate(fresh);
}

// The identity of every kept code, by row name and parameter; 0 for none.
std::map<std::string, int32_t> KeptCodes(TWorkspace& ws) {
  std::map<std::string, int32_t> kept;
  TCalculations& rows = *ws.Problems.CurrentCalculations();
  for (int32_t r = 1; r <= rows.Count(); ++r) {
    const TCalculation& row = *rows.Items(r);
    for (int32_t i = 1; i <= row.ParamTokens->Count(); ++i) {
      const TCodes* code = row.KeptParamCodeOf(i);
      kept[row.Name.str() + "." + std::to_string(i)] = code ? code->Identity : 0;
    }
  }
  return kept;
}

class KeptParamCode : public WorkspaceTest {
 protected:
  // Calculates `before` in the test's workspace, applies `change`, which
  // must turn it into `after`, and calculates again. Returns the
  // parameters whose code is the one of the first calculation.
  std::vector<std::string> Check(const TSheet& before, const std::function<void()>& change,
                                 const TSheet& after) {
    // Made first: a new workspace changes what the library is.
    const std::vector<TRowOutcome> expectedFirst = FromScratch(before);
    Build(w, before);
    if (HasFatalFailure()) return {};
    const std::vector<TRowOutcome> first = Calculate(w);
    EXPECT_EQ(first, expectedFirst) << "the first calculation";
    // A first calculation keeps nothing; the second keeps its codes.
    for (const auto& [parameter, identity] : KeptCodes(w))
      EXPECT_EQ(identity, 0) << parameter;
    EXPECT_EQ(Calculate(w), first) << "the second calculation";
    const std::map<std::string, int32_t> kept = KeptCodes(w);
    // Calculating the unchanged sheet again runs every kept code.
    EXPECT_EQ(Calculate(w), first);
    EXPECT_EQ(KeptCodes(w), kept) << "nothing is compiled again";
    change();
    const std::vector<TRowOutcome> again = Calculate(w);
    const std::vector<TRowOutcome> expected = FromScratch(after);
    EXPECT_EQ(again.size(), expected.size());
    for (size_t r = 0; r < again.size() && r < expected.size(); ++r)
      EXPECT_EQ(again[r], expected[r]) << "row " << r + 1;
    std::vector<std::string> reused;
    for (const auto& [parameter, identity] : KeptCodes(w)) {
      const auto found = kept.find(parameter);
      if (identity != 0 && found != kept.end() && found->second == identity)
        reused.push_back(parameter);
    }
    return reused;
  }
  TCalculation* Row(const std::string& name) { return Rows().Items(Rows().IndexOfName(name)); }
};

const std::vector<std::pair<std::string, std::string>> kExpressions = {
    {"Add", "extern(a, b); a + b"}, {"Show", "extern(s); s"}};

using Names = std::vector<std::string>;

TEST_F(KeptParamCode, AChangedTextIsCompiledAgainAndTheOthersRunFromTheirFirstState) {
  // c leaves its variable unset when b is small: a run of the kept code
  // must not see the value an earlier run stored.
  TSheet before{{},
                {},
                kExpressions,
                {{"a", "Add", {"1", "2"}},
                 {"b", "Add", {"a * 2", "REL(1)"}},
                 {"c", "Show", {"if(b > 5); v := b * 1; end; v"}},
                 {"d", "Add", {"nosuch", "1"}}}};
  TSheet after = before;
  after.Rows[0].Texts[0] = "-10";
  const Names reused = Check(
      before, [&] { Row("a")->SetParamText(1, "-10"); }, after);
  EXPECT_EQ(reused, (Names{"a.2", "b.1", "b.2", "c.1"})) << "d fails to compile and keeps nothing";
  EXPECT_EQ(Result("c"), "");
  EXPECT_EQ(Row("d")->ErrorText, "Variable used before initialization(nosuch)");
}

// A text is kept from its second calculation with the same text: an edit
// after a single calculation starts the count again, for that parameter
// alone, and whatever the count says, every calculation gives what a
// fresh workspace gives.
TEST_F(KeptParamCode, ATextEditedAfterOneCalculationIsKeptFromItsSecondCalculation) {
  TSheet sheet{
      {}, {}, kExpressions, {{"a", "Add", {"1", "2"}}, {"b", "Add", {"a * 2", "REL(1) - a + 1"}}}};
  Build(w, sheet);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Calculate(w), FromScratch(sheet));
  Row("b")->SetParamText(2, "REL(1) + a");
  sheet.Rows[1].Texts[1] = "REL(1) + a";
  const std::vector<TRowOutcome> expected = FromScratch(sheet);
  EXPECT_EQ(Calculate(w), expected);
  std::map<std::string, int32_t> kept = KeptCodes(w);
  EXPECT_NE(kept["a.1"], 0);
  EXPECT_NE(kept["b.1"], 0);
  EXPECT_EQ(kept["b.2"], 0) << "its text was calculated once";
  EXPECT_EQ(Calculate(w), expected);
  EXPECT_NE(KeptCodes(w)["b.2"], 0);
  // Forgetting the kept codes forgets the count too.
  for (int32_t r = 1; r <= Rows().Count(); ++r)
    Rows().Items(r)->ForgetParamCode();
  EXPECT_EQ(Calculate(w), expected);
  for (const auto& [parameter, identity] : KeptCodes(w))
    EXPECT_EQ(identity, 0) << parameter;
}

TEST_F(KeptParamCode, AReplacedExpressionRebindsWithFreshCode) {
  TSheet before{{}, {}, kExpressions, {{"x", "Add", {"3", "4"}}, {"y", "Add", {"x * 1", "2"}}}};
  TSheet after = before;
  after.Expressions[0].second = "extern(a, b); a * b";
  const Names reused = Check(
      before,
      [&] {
        const std::string text = "extern(a, b); a * b";
        ASSERT_TRUE(
            w.Expressions.Replace(new TExpression("Add", true, ExpressionParameters(text), text),
                                  w.Expressions.IndexOfName("Add")));
      },
      after);
  EXPECT_EQ(reused, Names{});
  EXPECT_EQ(Result("y"), "24");
}

TEST_F(KeptParamCode, ACompiledConstantReachesTheParameters) {
  TSheet before{"K = 2;", {}, kExpressions, {{"x", "Add", {"K", "1"}}, {"y", "Show", {"'k'"}}}};
  TSheet after = before;
  after.Constants = "K = 7;";
  const Names reused = Check(
      before, [&] { w.Constants.Compile("K = 7;"); }, after);
  EXPECT_EQ(reused, Names{}) << "a library change compiles every parameter again";
  EXPECT_EQ(Result("x"), "8");
}

TEST_F(KeptParamCode, AReplacedLibraryFunctionReachesTheParameters) {
  TSheet before{{}, {{"F", "extern(x); x * 2"}}, kExpressions, {{"x", "Add", {"F(3)", "0"}}}};
  // With two parameters F(3) no longer compiles, the row fails at its
  // first parameter and never reaches the second (whose stale code stays
  // until it is asked for).
  const struct {
    const char* Text;
    Names Reused;
    const char* Shown;
  } cases[] = {{"extern(x); x * 10", {}, "30"}, {"extern(x, y); x * 10", {"x.2"}, "Error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    w.Problems.Clear();
    w.Functions.Clear();
    w.Expressions.Clear();
    TSheet after = before;
    after.Functions[0].second = c.Text;
    const Names reused = Check(
        before,
        [&] {
          ASSERT_TRUE(w.Functions.Replace(new TFunction("F", false, nullptr, c.Text),
                                          w.Functions.IndexOfName("F")));
        },
        after);
    EXPECT_EQ(reused, c.Reused);
    EXPECT_EQ(Result("x"), c.Shown);
  }
}

// Kept codes, and the rows' tables of bound parameters (kept from a row's
// second calculation on), follow a library function that is deleted,
// renamed, added or changed between two calculations.
TEST_F(KeptParamCode, TheRowsFollowTheLibraryFunctionsTheyCall) {
  const std::vector<std::pair<std::string, std::string>>& expressions = kExpressions;
  const std::vector<TRowSpec> rows = {
      {"x", "Add", {"G(3)", "4"}}, {"y", "Add", {"x * 1", "REL(1)"}}, {"z", "Show", {"'plain'"}}};
  using TFunctions = std::vector<std::pair<std::string, std::string>>;
  const TFunctions twice = {{"G", "extern(v); v * 2"}};
  const struct {
    const char* What;
    TFunctions Before, After;
    std::function<void(TWorkspace&)> Change;
  } cases[] = {
      {"deleted",
       twice,
       {},
       [](TWorkspace& ws) { ws.Functions.Delete(ws.Functions.IndexOfName("G")); }},
      {"renamed",
       twice,
       {{"H", "extern(v); v * 2"}},
       [](TWorkspace& ws) {
         ASSERT_TRUE(ws.Functions.Replace(new TFunction("H", false, nullptr, "extern(v); v * 2"),
                                          ws.Functions.IndexOfName("G")));
       }},
      {"added",
       {},
       twice,
       [](TWorkspace& ws) {
         ASSERT_TRUE(ws.Functions.Add(new TFunction("G", false, nullptr, "extern(v); v * 2")));
       }},
      {"changed",
       twice,
       {{"G", "extern(v); v * 5"}},
       [](TWorkspace& ws) {
         ASSERT_TRUE(ws.Functions.Replace(new TFunction("G", false, nullptr, "extern(v); v * 5"),
                                          ws.Functions.IndexOfName("G")));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    w.Problems.Clear();
    w.Functions.Clear();
    w.Expressions.Clear();
    Check(
        TSheet{{}, c.Before, expressions, rows}, [&] { c.Change(w); },
        TSheet{{}, c.After, expressions, rows});
    // And once more, now that the rows hold their tables again.
    EXPECT_EQ(Calculate(w), FromScratch(TSheet{{}, c.After, expressions, rows}));
  }
}

TEST_F(KeptParamCode, ADiscardOfAllCompiledCodeCompilesTheParametersAgain) {
  TSheet before{{}, {}, kExpressions, {{"x", "Add", {"1", "2"}}}};
  const Names reused = Check(
      before, [&] { w.ResetCompiledCode(true); }, before);
  EXPECT_EQ(reused, Names{});
}

TEST_F(KeptParamCode, ARowNameThatAppearsBeforeAParameterIsFound) {
  TSheet before{{},
                {},
                kExpressions,
                {{"x", "Show", {"y"}}, {"v", "Show", {"y := 5; y & '!'"}}, {"z", "Show", {"'z'"}}}};
  TSheet after = before;
  after.Rows.insert(after.Rows.begin(), {"y", "Show", {"'why'"}});
  const Names reused = Check(
      before, [&] { ASSERT_TRUE(Rows().Add(MakeRow(w, after.Rows[0]), 1)); }, after);
  EXPECT_EQ(reused, Names{"z.1"});
  EXPECT_EQ(Result("x"), "why");
}

TEST_F(KeptParamCode, ARowNameThatGoesAwayIsNotFoundAnyMore) {
  TSheet before{{}, {}, kExpressions, {{"y", "Show", {"'why'"}}, {"x", "Show", {"y & '!'"}}}};
  TSheet after = before;
  after.Rows.erase(after.Rows.begin());
  const Names reused = Check(
      before, [&] { Rows().Delete(1); }, after);
  EXPECT_EQ(reused, Names{});
  EXPECT_EQ(Row("x")->ErrorText, "Variable used before initialization(y)");
}

TEST_F(KeptParamCode, ARowMovedBelowItsReaderIsNotFoundAnyMore) {
  TSheet before{{}, {}, kExpressions, {{"y", "Show", {"'why'"}}, {"x", "Show", {"y"}}}};
  TSheet after{{}, {}, kExpressions, {{"x", "Show", {"y"}}, {"y", "Show", {"'why'"}}}};
  const Names reused = Check(
      before,
      [&] {
        TCalculation* moved = static_cast<TCalculation*>(Row("y")->Clone());
        Rows().Delete(1);
        ASSERT_TRUE(Rows().Add(moved));
      },
      after);
  EXPECT_EQ(reused, Names{}) << "x compiles again; the moved row is a new one";
  EXPECT_TRUE(Row("x")->Failed);
}

TEST_F(KeptParamCode, ARenamedRowIsFoundUnderItsNewName) {
  // Renaming a into zz rewrites no text (none names a), yet b's zz now
  // names an earlier row.
  TSheet before{{}, {}, kExpressions, {{"a", "Show", {"'A'"}}, {"b", "Show", {"zz"}}}};
  TSheet after{{}, {}, kExpressions, {{"zz", "Show", {"'A'"}}, {"b", "Show", {"zz"}}}};
  const Names reused = Check(
      before,
      [&] {
        auto* renamed = static_cast<TCalculation*>(Row("a")->Clone());
        renamed->Name = "zz";
        ASSERT_TRUE(Rows().Replace(renamed, 1));
      },
      after);
  EXPECT_EQ(reused, Names{});
  EXPECT_EQ(Result("b"), "A");
}

TEST_F(KeptParamCode, ARowCalculatedAtAnotherPositionAsksAboutItsNamesAgain) {
  // The same kept code serves while the answers about names stay the same.
  TSheet before{{},
                {},
                kExpressions,
                {{"a", "Show", {"'A'"}}, {"b", "Show", {"a & 'b'"}}, {"c", "Show", {"'c'"}}}};
  TSheet after{{},
               {},
               kExpressions,
               {{"a", "Show", {"'A'"}}, {"c", "Show", {"'c'"}}, {"b", "Show", {"a & 'b'"}}}};
  const Names reused = Check(
      before,
      [&] {
        TCalculation* c = Row("c");
        // A list that takes c out and puts it back at position 2, as a
        // drag in the sheet does, without freeing it.
        Rows().PutItem(3, Row("b"));
        Rows().PutItem(2, c);
        Rows().Changed();
      },
      after);
  EXPECT_EQ(reused, (Names{"a.1", "b.1", "c.1"}));
  EXPECT_EQ(Result("b"), "Ab");
}

TEST_F(KeptParamCode, ARowThatIsLoadedAgainKeepsNothing) {
  TSheet sheet{{}, {}, kExpressions, {{"a", "Add", {"1", "2"}}}};
  Build(w, sheet);
  Calculate(w);
  Calculate(w);
  TCalculation* row = Row("a");
  ASSERT_NE(row->KeptParamCodeOf(1), nullptr);
  TCOMFile out;
  row->SaveLoad(out, false);
  TCOMFile in(out.Buffer(), out.Position());
  row->SaveLoad(in, true);
  EXPECT_EQ(row->KeptParamCodeOf(1), nullptr);
  EXPECT_EQ(Calculate(w), FromScratch(sheet));
}

} // namespace
