// The statements and functions that reach the windows through the host,
// compiled and run: the main window shown and hidden (and put back when the
// run ends), waiting for a form's handler, printing the output pane, the
// beep, message and confirmation boxes, and EXECCODE running another source
// text with its result, its failures, the variables it is given, a stop
// request, recursion and a huge text.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "runtime/errors.h"
#include "runtime/stop.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

class ServiceStatements : public test::SourceRunTest {
 protected:
  test::TRecordingHost host;
  void TearDown() override {
    StopRequest.Reset();
    test::SourceRunTest::TearDown();
  }
};

TEST_F(ServiceStatements, ShowAndHideTheMainWindowWhichTheRunPutsBack) {
  TScopedHost scope(host);
  host.MainVisible = true;
  EXPECT_EQ(test::Evaluate("Hide; x := 1; Show; Hide; 'ran'").Text, "ran");
  // The script's three changes, then the visibility from before the run.
  EXPECT_EQ(host.MainWindowChanges, (std::vector<bool>{false, true, false, true}));

  host.MainWindowChanges.clear();
  host.MainVisible = false;
  EXPECT_EQ(test::Evaluate("Show; 1").Text, "1");
  EXPECT_EQ(host.MainWindowChanges, (std::vector<bool>{true, false}));

  host.MainWindowChanges.clear();
  EXPECT_EQ(test::Evaluate("x := 2; x").Text, "2");
  EXPECT_TRUE(host.MainWindowChanges.empty()) << "a run that never touched it leaves it alone";
}

TEST_F(ServiceStatements, ARunThatFailsAfterHidingStillPutsTheMainWindowBack) {
  TScopedHost scope(host);
  host.MainVisible = true;
  TRunOutcome outcome = test::Evaluate("Hide;\nError('stop')");
  EXPECT_EQ(outcome.Text, "(RT) stop - Line 2");
  EXPECT_TRUE(host.MainVisible);
  // A library-style nested run (here: EXECCODE's) does not put it back
  // early: only the outermost run's end does.
  host.MainWindowChanges.clear();
  EXPECT_EQ(test::Evaluate("x := ExecCode('Hide; 5', r); x & r").Text, "15");
  EXPECT_EQ(host.MainWindowChanges, (std::vector<bool>{false, true}));
}

TEST_F(ServiceStatements, BeepMessagesAndConfirmationGoThroughTheHost) {
  TScopedHost scope(host);
  EXPECT_EQ(test::Evaluate("BEEP; BEEP; ShowMessage('a', 1, 'b'); ShowMessage(2.5); 'ok'").Text,
            "ok");
  EXPECT_EQ(host.Beeps, 2);
  ASSERT_EQ(host.Messages.size(), 2u);
  EXPECT_EQ(host.Messages[0].first, "a1b") << "the values are joined into one text";
  EXPECT_EQ(host.Messages[0].second, mkPlain);
  EXPECT_EQ(host.Messages[1].first, "2.5");

  host.ConfirmAnswer = true;
  EXPECT_EQ(test::Evaluate("x := Confirm('Go ' & 1 & '?'); x").Text, "1");
  host.ConfirmAnswer = false;
  EXPECT_EQ(test::Evaluate("if(Confirm('Again?')); 'yes'; else 'no'; end").Text, "no");
  EXPECT_EQ(host.Confirmations, (std::vector<std::string>{"Go 1?", "Again?"}));
}

TEST_F(ServiceStatements, ToPrinterPrintsTheOutputTargetOnlyWhileItLives) {
  TScopedHost scope(host);
  constexpr intptr_t pane = 77;
  host.AliveTargets.insert(pane);
  TRunOutcome outcome = EvaluateExpressionText("Print('x'); ToPrinter; 1", nullptr, pane);
  EXPECT_EQ(outcome.Text, "1");
  ASSERT_EQ(host.Printed.size(), 1u);
  EXPECT_EQ(host.Printed[0].first, pane);
  EXPECT_EQ(host.Printed[0].second, "Torvan");

  host.AliveTargets.erase(pane);
  EXPECT_EQ(EvaluateExpressionText("ToPrinter; 2", nullptr, pane).Text, "2");
  EXPECT_EQ(test::Evaluate("ToPrinter; 3").Text, "3") << "no target: nothing to print";
  EXPECT_EQ(host.Printed.size(), 1u);
}

TEST_F(ServiceStatements, WaitWithNoFormAliveEndsAtOnceAndWaitQuitAloneDoesNothing) {
  TScopedHost scope(host);
  EXPECT_EQ(test::Evaluate("Wait; WaitQuit; Wait; 'done'").Text, "done");
  EXPECT_EQ(host.WaitForEventCalls, 0) << "nothing could end the wait: it never starts";
  EXPECT_EQ(host.CursorBegins, 0);
}

TEST_F(ServiceStatements, WaitLastsUntilAHandlerOfTheCodeRunsWaitQuit) {
  TScopedHost scope(host);
  TCodes* code = CompileCode("function quit(); WaitQuit; end;\nWait; 'after the wait'", "P", 0,
                             false, false, {}, 0, nullptr);
  // A live form of the code is what can deliver events to its handlers.
  TVar form;
  code->Running.FormInstances.push_back({AnsiString("F"), &form});
  int events = 0;
  host.OnEvent = [&] {
    if (++events == 3) code->CallFunctionArgs(1, {});
  };
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "after the wait");
  EXPECT_EQ(events, 3);
  EXPECT_EQ(host.CursorBegins, 1) << "the default cursor while waiting";
  EXPECT_EQ(host.CursorDepth, 0) << "and the previous one back afterwards";

  // A stop request ends the wait, and the run with it.
  events = 0;
  host.OnEvent = [&] {
    if (++events == 2) StopRequest.Post(smTerminate);
  };
  EXPECT_THROW(code->RunToText(nullptr, 0, 0), TError);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(host.CursorDepth, 0);
  code->Running.FormInstances.clear();
  TCodes::Dispose(code);
  VMStack.Reset();
}

// EXECCODE's value says whether the other code ran without an error; the
// result variable gets its result text, or the error's message.
TEST_F(ServiceStatements, ExecCodeRunsAnotherSourceText) {
  const test::Case cases[] = {
      {"x := ExecCode('6 * 7', r); x & '/' & r", "1/42"},
      {"q := chr(39); x := ExecCode(q & 'a' & q & ' & ' & q & 'b' & q, r); r", "ab"},
      // The further variables are the other code's EXTERN parameters, by
      // reference: what it assigns, the caller sees.
      {"a := 2; b := 3; x := ExecCode('a := a * 10; a + b', r, a, b); x & '/' & a & '/' & r",
       "1/20/23"},
      {"SET v := [1, 2]; x := ExecCode('ArrAdd(v, 3); SIZE(v)', r, v); x & r & SIZE(v)", "133"},
      {"SET v := [1, 2]; x := ExecCode('SET v := [7]; 0', r, v); SIZE(v) & v(1)", "17"},
      {"SET b := BUFDEF(a: atINT) = [5]; x := ExecCode('b.a := b.a + 1; 0', r, b); b.a", "6"},
      {"function f(); n := 0; x := ExecCode('n := 5; 1', t, n); n + x; end; f()", "6"},
      // The other code runs on its own: the caller's names are not its own.
      {"q := 1; x := ExecCode('q', r); x & '|' & r", "0|Variable used before initialization(q)"},
      // An empty text runs nothing and succeeds.
      {"x := ExecCode('', r); x & '[' & r & ']'", "1[]"},
      // Up to ten variables: ExecCode builds the EXTERN list of them all.
      {"a := 1; x := ExecCode('a + a + a + a + a + a + a + a + a + a', r, a, a, a, a, a, a, a, a, "
       "a, "
       "a); x & '/' & r",
       "1/10"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ServiceStatements, ExecCodeFailuresComeBackAsItsResultAndTheRunGoesOn) {
  const test::Case cases[] = {
      {"x := ExecCode('1 +', r); x & '|' & r", "0|Syntax error"},
      {"x := ExecCode(chr(39) & 'a' & chr(10) & '1', r); x & '|' & r",
       "0|Literal string not closed by single quot character"},
      {"x := ExecCode('x := 1;' & chr(10) & 'Error(1, 2)', r); x & '|' & r", "0|(RT) 12 - Line 2"},
      {"x := ExecCode('SET a := [1]; a(5)', r); x & '|' & r",
       "0|(RT) Invalid array index (5). Valid range (1-1) - Line 1"},
      {"x := ExecCode('SET a := [1]; a', r); x & '|' & r",
       "0|(RT) Only a single value can be returned by this code - Line 1"},
      {"x := ExecCode('EXTERN(a); a', r); x & '|' & r", "1|"},
      {"x := ExecCode(5, r); x & '|' & r", "1|5"},
      {"r := 'old'; x := ExecCode(')', r); x & '|' & r", "0|Syntax error"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ServiceStatements, ExecCodeThatCallsItselfEndsWithAnErrorNotACrash) {
  // Each level passes its own text on to the next, without end: the
  // deepest one fails, and every level above it goes on.
  TRunOutcome outcome =
      test::Evaluate("q := chr(39);\ns := 'x := ExecCode(s, r, s); ' & q & ':' & q & ' & x & r';\n"
                     "x := ExecCode(s, r, s); x & r");
  ASSERT_EQ(outcome.ErrorPosition, -1) << outcome.Text.str();
  const std::string text = outcome.Text.str();
  EXPECT_EQ(text.substr(0, 4), "1:1:");
  EXPECT_NE(text.find("0(RT) Stack overflow (PUSH) - Line 1"), std::string::npos)
      << text.substr(text.size() > 200 ? text.size() - 200 : 0);
}

TEST_F(ServiceStatements, ExecCodeOfAHugeTextRunsItOrFailsCleanly) {
  std::string text = "s := 0";
  for (int i = 0; i < 20000; ++i)
    text += "; s := s + 1";
  text += "; s";
  EXPECT_EQ(test::Evaluate("t := '" + text + "'; x := ExecCode(t, r); x & '/' & r").Text,
            "1/20000");
  EXPECT_EQ(
      test::Evaluate("x := ExecCode('" + std::string(100000, '(') + "', r); x & '/' & r").Text,
      "0/Nesting too deep");
}

TEST_F(ServiceStatements, AStopRequestInsideExecCodeEndsTheWholeRun) {
  TScopedHost scope(host);
  constexpr intptr_t pane = 78;
  host.AliveTargets.insert(pane);
  int events = 0;
  host.OnEvent = [&] {
    if (++events == 5) StopRequest.Post(smTerminate);
  };
  TRunOutcome outcome = EvaluateExpressionText(
      "x := ExecCode('while(1); Print(1); end', r);\nPrint('after'); 'after'", nullptr, pane);
  EXPECT_EQ(outcome.Text, "(RT) Terminated by user - Line 1");
  EXPECT_EQ(host.TextOf(pane).find("after"), std::string::npos);
  VMStack.Reset();
}

} // namespace
