// The expression editor's parameter defaults and the command selector's
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/codepage.h"
#include "tests/support/messages.h"
#include "tests/workspace/fixture.h"
#include "workspace/completion.h"
#include "workspace/def_values.h"

namespace torvan::test {
namespace {

using DefValuesTest = WorkspaceTest;

std::vector<std::string> Names(const TTokens& tokens) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= tokens.Count(); ++i)
    names.push_back(tokens.Item(i).Name.str());
  return names;
}

// "EXTERN(a,b); a*b" lists a and b; a default on b and the order b, a
// survive a new listing of an edited text and go into its parameters.
TEST_F(DefValuesTest, DefaultsAndOrderSurviveATextEditAndGoIntoTheParameters) {
  std::unique_ptr<TTokens> first(ExpressionParameters("EXTERN(a,b); a*b"));
  TDefValues values;
  EXPECT_EQ(values.Show(*first), (std::vector<std::string>{"a", "b"}));
  values.ApplyEdit(1, "5");
  EXPECT_EQ(values.Line(1), "b=5");
  EXPECT_EQ(values.MoveTo(1, 0), 0); // dragged to the top
  EXPECT_EQ(values.MoveTo(0, 7), 1); // below the last item: the last place
  EXPECT_EQ(values.MoveTo(1, 0), 0);

  // The text changes (a third parameter, another spelling of a); the
  // fresh parameters carry no defaults.
  std::unique_ptr<TTokens> edited(ExpressionParameters("EXTERN(A, b, c); A*b*c"));
  EXPECT_EQ(values.Show(*edited), (std::vector<std::string>{"b=5", "A", "c"}));
  EXPECT_EQ(Names(*edited), (std::vector<std::string>{"b", "A", "c"}));
  values.StoreDefaults(*edited);
  EXPECT_EQ(edited->Item(1).Value.GetString(), "5");
  EXPECT_EQ(edited->Item(2).Value.GetString(), "");

  // A parameter that went loses its entry.
  std::unique_ptr<TTokens> shorter(ExpressionParameters("EXTERN(c, b); b-c"));
  EXPECT_EQ(values.Show(*shorter), (std::vector<std::string>{"b=5", "c"}));
  EXPECT_EQ(Names(*shorter), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(values.IndexOf("B"), 0);
  EXPECT_EQ(values.IndexOf("a"), -1);
}

// Stored defaults are read back when the expression is edited again.
TEST_F(DefValuesTest, StoredDefaultsShowWhenTheEditorOpensAgain) {
  std::unique_ptr<TTokens> tokens(ExpressionParameters("EXTERN(x, y); x + y"));
  tokens->Item(2).Value.SetString("'abc'");
  TDefValues values;
  EXPECT_EQ(values.Show(*tokens), (std::vector<std::string>{"x", "y='abc'"}));
}

TEST_F(DefValuesTest, AnArrayParameterTakesNoDefaultAndLongNamesAreCut) {
  // An array parameter, as a parameter list with an array default gives it.
  std::unique_ptr<TTokens> tokens(ExpressionParameters("EXTERN(y); y"));
  TToken x;
  x.Name = AnsiString("x");
  x.Code = tcArray;
  x.SymbolClass = kParameterClass;
  tokens->Add(x);
  tokens->Exchange(1, 2);
  TDefValues values;
  values.Show(*tokens);
  ASSERT_EQ(values.Count(), 2);
  EXPECT_TRUE(values.Entry(0).NotNormal);
  EXPECT_EQ(MessageOf([&] { values.ApplyEdit(0, "1"); }),
            "Only normal parameters can have default values");
  EXPECT_EQ(values.Entry(0).Default, "");
  values.ApplyEdit(0, "&");
  values.ApplyEdit(0, "");
  values.ApplyEdit(1, "2");
  values.StoreDefaults(*tokens);
  EXPECT_EQ(tokens->Item(2).Value.GetString(), "2");

  TDefValues longName;
  longName.Add(std::string(150, 'n'), "7", false);
  EXPECT_EQ(longName.Line(0), std::string(100, 'n') + "=7");
}

// The command selector: words, functions and constants whose text starts
// with what was typed, letter case aside, sorted by that text.
TEST_F(DefValuesTest, TheCompletionListFiltersAndSortsWordsFunctionsAndConstants) {
  AddFunction("AbsDiff", "extern(a, b); ABS(a - b)");
  AddFunction("Area", "extern(w, h); w * h");
  w.Constants.Compile("abc_rate = 3;\nOther = 4;\nFOLDER 'abfolder'\nEND;");
  std::vector<AnsiString> list;
  FillCompletionList(list, "ab", w);
  std::vector<std::string> texts;
  for (const AnsiString& entry : list)
    texts.push_back(entry.str());
  ASSERT_FALSE(texts.empty());
  // Every entry is marked and matches; sorted by the text after the mark.
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(AnsiSameText(texts[i].substr(1, 2), "ab")) << texts[i];
    if (i > 0) {
      EXPECT_LE(AnsiCompareText(texts[i - 1].substr(1), texts[i].substr(1)), 0);
    }
  }
  auto has = [&](const std::string& entry) {
    return std::find(texts.begin(), texts.end(), entry) != texts.end();
  };
  EXPECT_TRUE(has("&AbsDiff"));
  EXPECT_TRUE(has("+abc_rate"));
  EXPECT_FALSE(has("&Area"));
  EXPECT_FALSE(has("+abfolder")) << "a folder is no constant";
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.substr(1) == "ABS()"; }));

  FillCompletionList(list, "", w);
  EXPECT_GT(list.size(), texts.size());
  FillCompletionList(list, "zzzz", w);
  EXPECT_TRUE(list.empty());
}

} // namespace
} // namespace torvan::test
