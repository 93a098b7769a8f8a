// WAIT and WAITQUIT with a real form: the program waits while the form's
// timer ticks, and its handler ends the wait.
#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "forms/qt_form_factory.h"
#include "runtime/form_window.h"
#include "runtime/host.h"
#include "runtime/vmstack.h"
#include "tests/forms/script_forms_fixture.h"

namespace torvan::testing {
namespace {

// A host whose waits let Qt deliver its events (timers among them).
class TEventHost : public TWindowlessHost {
 public:
  int Waits = 0;
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  void WaitForEvent() override {
    ++Waits;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
};

class FormWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  ScopedQtForms forms_;
  TEventHost host;
};

TEST_F(FormWait, ATimerHandlerEndsTheWait) {
  TScopedHost scope(host);
  TRunOutcome outcome =
      EvaluateExpressionText("SET F = FORM; n := 0;"
                             " function EVENTPROC(id, ctl, code, &arg);"
                             "  if (code = 5); n += 1; if (n = 3); WaitQuit; end; end;"
                             " end;"
                             " SET F = FORM(FORMDEF(0, 0, 99, 99, ''), 'f');"
                             " SETTIMER(F, 10); Wait; SETTIMER(F, 0); 'ticks ' & n",
                             nullptr, 0);
  EXPECT_EQ(outcome.Text, "ticks 3");
  EXPECT_EQ(outcome.ErrorPosition, -1);
  EXPECT_GT(host.Waits, 0);
}

TEST_F(FormWait, WithTheFormGoneTheWaitEndsAtOnce) {
  TScopedHost scope(host);
  TRunOutcome outcome = EvaluateExpressionText(
      "SET F = FORM(FORMDEF(0, 0, 99, 99, ''), 'f'); SET F = FORM; Wait; 'done'", nullptr, 0);
  EXPECT_EQ(outcome.Text, "done");
  EXPECT_EQ(host.Waits, 0);
}

} // namespace
} // namespace torvan::testing
