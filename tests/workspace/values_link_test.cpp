// A row and its values window: the list's changes, renames and parameter
// failures reach the window; closing, replacing, deleting and cloning
// keep the link sound; a row whose output goes to its memo writes into
// the open window or, without one, into its output text.
#include "fixture.h"

#include <gmock/gmock.h>

#include "runtime/host.h"
#include "workspace/values_link.h"

using namespace torvan;
using namespace torvan::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A window that records what the row tells it and, like a real one,
// lets go of its row when it closes.
class FakeWindow final : public IValuesWindow {
 public:
  explicit FakeWindow(TCalculation* row) : Row(row) {
    if (row) row->ResultWindow = this;
  }
  ~FakeWindow() override {
    if (Row && Row->ResultWindow == this) Row->ResultWindow = nullptr;
  }
  void UpdateCaption() override { Calls.push_back("caption " + Row->GetResultText().str()); }
  void RenameInValues(std::string_view o, std::string_view n) override {
    Calls.push_back("rename " + std::string(o) + " " + std::string(n));
  }
  void ShowParamError(std::string_view message, int32_t parameter, int32_t position) override {
    Calls.push_back("error " + std::to_string(parameter) + " " + std::to_string(position) + " " +
                    std::string(message));
  }
  void CloseWindow() override {
    Calls.push_back("close " + Row->Name.str());
    Row->ResultWindow = nullptr;
    Row = nullptr;
  }
  void CalculationGone() override {
    Calls.push_back("gone");
    Row = nullptr;
  }
  void CalculationReplaced(TCalculation& replacement) override {
    Calls.push_back("replaced by " + replacement.Name.str());
    Row = &replacement;
  }
  AnsiString MemoText() override { return AnsiString(Memo); }
  void MemoAppend(const TOutputPiece& piece) override {
    Memo += piece.Text.str() + (piece.NewLine ? "\n" : "");
  }
  void MemoClear() override { Memo.clear(); }

  TCalculation* Row;
  std::vector<std::string> Calls;
  std::string Memo;
};

class ValuesLink : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddExpression("Add", "extern(a, b); a + b", true);
    AddExpression("Say", "extern(s); print(s); s");
  }
};

TEST_F(ValuesLink, ListChangesRenamesAndParameterFailuresReachTheWindow) {
  TCalculation* x = AddRow("x", "Add", {"1", "2"});
  TCalculation* y = AddRow("y", "Add", {"x + 1", "x*x"});
  FakeWindow window(y);
  Rows().RecalculateFrom(1);
  Rows().Changed();
  EXPECT_THAT(window.Calls, ElementsAre("caption 13"));

  window.Calls.clear();
  Rows().Replace(static_cast<TCalculation*>(x->Clone()), 1); // same name: no rename
  auto* renamed = static_cast<TCalculation*>(Rows().Items(1)->Clone());
  renamed->Name = "x2";
  ASSERT_TRUE(Rows().Replace(renamed, 1));
  EXPECT_EQ(y->ParamText(1), "x2 + 1");
  EXPECT_THAT(window.Calls, ::testing::Contains("rename x x2"));

  // A compile error carries its place in the text; the failing
  // parameter is named.
  window.Calls.clear();
  y->SetParamText(2, "3 +* 4");
  y->Calculate();
  ASSERT_TRUE(y->Failed);
  ASSERT_EQ(window.Calls.size(), 1u);
  EXPECT_THAT(window.Calls[0], ::testing::StartsWith("error 2 "));
  EXPECT_THAT(window.Calls[0], HasSubstr(y->ErrorText.str()));
  const int position = std::stoi(window.Calls[0].substr(8));
  EXPECT_GE(position, 0);
  EXPECT_LE(position, 6);

  // A row without a window is told nothing and fails the same.
  TCalculation* z = AddRow("z", "Add", {"1 +", "1"});
  z->Calculate();
  EXPECT_TRUE(z->Failed);
}

TEST_F(ValuesLink, AReplacementTakesTheWindowOverAndADeletionClosesIt) {
  AddRow("a", "Add", {"1", "2"});
  TCalculation* b = AddRow("b", "Add", {"3", "4"});
  FakeWindow window(b);

  // The options dialog's way: a changed copy replaces the row, which is
  // freed; the window must follow the copy, not keep the freed row.
  auto* copy = static_cast<TCalculation*>(b->Clone());
  EXPECT_EQ(copy->ResultWindow, nullptr) << "a clone starts without a window";
  copy->Format.Digits = 5;
  ASSERT_TRUE(Rows().Replace(copy, 2));
  EXPECT_EQ(window.Row, copy);
  EXPECT_EQ(copy->ResultWindow, &window);
  Rows().RecalculateFrom(1);
  window.Calls.clear();
  Rows().Changed();
  EXPECT_THAT(window.Calls, ElementsAre("caption 7"));

  Rows().Delete(2);
  EXPECT_THAT(window.Calls, ElementsAre("caption 7", "gone"));
  EXPECT_EQ(window.Row, nullptr);
}

TEST_F(ValuesLink, AReplacedProblemHandsItsWindowsToItsCopies) {
  AddRow("a", "Add", {"1", "2"});
  TCalculation* b = AddRow("b", "Add", {"3", "4"});
  FakeWindow window(b);
  const int32_t index = w.Problems.IndexOfCurrent();
  auto* problem = new TProblem(w.Problems.Items(index)->Name.view(), "edited");
  ASSERT_TRUE(w.Problems.Replace(problem, index));
  ASSERT_EQ(problem->Rows.Count(), 2);
  EXPECT_EQ(window.Row, problem->Rows.Items(2));
  EXPECT_EQ(problem->Rows.Items(2)->ResultWindow, &window);
  EXPECT_THAT(window.Calls, ::testing::Contains("replaced by b"));
}

TEST_F(ValuesLink, ExpressionUpdatesAndCloseResultWindowsCloseEveryWindow) {
  TCalculation* a = AddRow("a", "Add", {"1", "2"});
  TCalculation* s = AddRow("s", "Say", {"'x'"});
  FakeWindow wa(a), ws(s);
  TExpression* fresh = AddExpression("Add2", "extern(b, c); b - c", true);
  Rows().UpdateForExpression(fresh, "Add");
  EXPECT_THAT(wa.Calls, ElementsAre("close a"));
  EXPECT_THAT(ws.Calls, ElementsAre("close s")) << "rows of other expressions close too";
  EXPECT_EQ(a->ResultWindow, nullptr);

  FakeWindow again(a);
  Rows().CloseResultWindows();
  EXPECT_THAT(again.Calls, ElementsAre("close a"));
  EXPECT_EQ(a->ResultWindow, nullptr);
}

TEST_F(ValuesLink, OutputGoesToTheOpenMemoOrToTheOutputText) {
  TCalculation* s = AddRow("s", "Say", {"'hello'"});
  TCalculation* plain = AddRow("plain", "Say", {"'pane'"});
  s->Format.OutputToMemo = 1;
  s->OutputText = "old\r\n";
  THost* const host = &CurrentHost();

  // No window: a hidden text target that starts from the output text.
  s->Calculate();
  ASSERT_FALSE(s->Failed) << s->ErrorText.str();
  EXPECT_EQ(s->ResultText, "hello");
  EXPECT_THAT(s->OutputText.str(), ::testing::StartsWith("old\r\nhello"));

  // An open window: its memo is the target, and what it holds becomes
  // the output text.
  {
    FakeWindow window(s);
    window.Memo = "memo:";
    s->Calculate();
    EXPECT_THAT(window.Memo, ::testing::StartsWith("memo:hello"));
    EXPECT_THAT(s->OutputText.str(), ::testing::StartsWith("memo:hello"));
  }

  // Without the option the row keeps its output text.
  plain->OutputText = "kept";
  plain->Calculate();
  EXPECT_EQ(plain->OutputText, "kept");
  EXPECT_EQ(&CurrentHost(), host) << "the memo stands in only for the time of a run";
}

} // namespace
