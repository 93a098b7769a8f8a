// Automation objects end to end: programs that create, bind and drive the
// objects of the in-process test server "Torvan.Test".
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "platform/automation.h"
#include "runtime/automation.h"
#include "runtime/live_counters.h"
#include "runtime/vmstack.h"
#include "tests/support/source_runs.h"

using namespace torvan;
using torvan::test::Case;

namespace {

class AutomationTest : public test::SourceRunTest {
 protected:
  void SetUp() override {
    RegisterAutomationTestServer();
    TakeAutomationObjectCount();
    liveBefore_ = TDispatch::LiveCount();
  }
  void TearDown() override {
    // Every automation value and every server object of a program goes
    // with it.
    EXPECT_EQ(TakeAutomationObjectCount(), 0);
    EXPECT_EQ(TDispatch::LiveCount(), liveBefore_);
    test::SourceRunTest::TearDown();
  }
  int32_t liveBefore_ = 0;
};

TEST_F(AutomationTest, MembersAreReadWrittenAndCalled) {
  const Case cases[] = {
      {"SET o := OBJC('Torvan.Test'); o.Name", ""},
      {"SET o := OBJC('Torvan.Test'); o.Name := 'abc'; o.Name & '!'", "abc!"},
      {"SET o := OBJC('Torvan.Test'); o.Add(2, 0.5) * 2", "5"},
      {"SET o := OBJC('Torvan.Test'); o.Add(o.Add(1, 2), o.Add(3, 4))", "10"},
      // Two chains with arguments in one expression each take their own.
      {"SET o := OBJC('Torvan.Test'); o.Add(1, 2) - o.Add(10, 20)", "-27"},
      {"SET o := OBJC('Torvan.Test'); o.Name := 5; o.Name + 1", "6"},
      {"SET o := OBJC('torvan.test'); '[' & o.Nothing & ']'", "[]"},
      // A member of a member: the write takes the one named argument.
      {"SET o := OBJC('Torvan.Test'); o.Item(2).Value := 5; o.Log", "Item[3];Value[4,-3];"},
      {"SET o := OBJC('Torvan.Test'); o.Item(2).Value := 5; o.Item(2).Value & o.Item(1).Value",
       "50"},
      // OBJV binds the object a chain gives; the server object is shared.
      {"SET o := OBJC('Torvan.Test'); SET p := OBJV(o.Item(3)); p.Value := 7; o.Item(3).Value",
       "7"},
      {"SET o := OBJC('Torvan.Test'); SET p := OBJC('Torvan.Test'); p := o; p.Name := 'x'; o.Name",
       "x"},
      {"SET o := OBJC('Torvan.Test'); SET p := OBJC('Torvan.Test'); p := o.Item(1); p.Value := 3; "
       "o.Item(1).Value",
       "3"},
      {"SET o := OBJC(''); 1", "1"},
      // Automation parameters of functions: by value (a new holder of the
      // same object) and by reference.
      {"SET o := OBJC('Torvan.Test'); function f(obj a); a.Name := 'in f'; end; f(o); o.Name",
       "in f"},
      {"SET o := OBJC('Torvan.Test'); function g(obj& a); a.Add(1, 1); end; g(o)", "2"},
      {"SET o := OBJC('Torvan.Test'); function h(obj a); SET b := OBJV(a.Item(1)); b.Value; end; "
       "h(o)",
       "0"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(AutomationTest, ByReferenceParametersUpdateTheVariablesOnTheFirstCall) {
  const Case cases[] = {
      // A number passed comes back as text.
      {"SET o := OBJC('Torvan.Test'); a := 1; b := 'x'; o.Swap(a, b); a & '|' & b & '|' & "
       "(b + 1)",
       "x|1|2"},
      // An expression passes its value: nothing to write back.
      {"SET o := OBJC('Torvan.Test'); a := 1; o.Swap(a, 'y'); a", "y"},
      {"SET o := OBJC('Torvan.Test'); a := 1; b := 2; o.Swap(a + 0, b); a & b", "11"},
      // A member passed by reference is read and written through the server.
      {"SET o := OBJC('Torvan.Test'); o.Name := 'a'; function f(&v); v := v & 'b'; end; "
       "f(o.Name); o.Name",
       "ab"},
      // A variable passed to a by-value parameter gives its value.
      {"SET o := OBJC('Torvan.Test'); a := 4; o.Add(a, a) & a", "84"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(AutomationTest, FailuresAreRunTimeErrors) {
  const Case cases[] = {
      {"SET o := OBJC('Torvan.Test'); o.Fail()", "(RT) boom - Line 1"},
      {"SET o := OBJC('Torvan.Test'); o.Missing", "(RT) Unknown name (Missing) - Line 1"},
      {"SET o := OBJC('Torvan.Test'); o.Name.Value", "(RT) Error. Is not an object - Line 1"},
      {"SET o := OBJC('Torvan.Test'); o.Item(9)", "(RT) Index out of range - Line 1"},
      {"SET o := OBJC('No.Such.Class')",
       "(RT) Object cannot created or initialized (No.Such.Class) - Line 1"},
      {"SET o := OBJC('Torvan.Test'); o := 5", "(RT) Automation object value is needed - Line 1"},
      {"SET o := OBJC('Torvan.Test'); SET p := OBJV(o.Name)",
       "(RT) Automation object value is needed or cannot convert - Line 1"},
      {"SET o := OBJC('Torvan.Test'); o.Name := 'abc'; o.Name * 2",
       "(RT) Automation object value is needed or cannot convert - Line 1"},
      {"SET o := OBJC('Torvan.Test'); SET a := [1]; o.Add(a, 1)",
       "(RT) Type not expected here - Line 1"},
      {"SET o := OBJP(12345)", "(RT) Automation object value is needed - Line 1"},
      {"SET o := OBJC('Torvan.Test'); function f(&v); v := 1; end; f(o.Item(1))",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"SET o := OBJC('Torvan.Test'); x := o", "(RT) Operation not supported - Line 1"},
      // An object that was never bound.
      {"function f(obj a); a.Name; end; SET o := OBJC(''); f(o)",
       "(RT) Error. Is not an object - Line 1"},
  };
  ErrorTable(std::begin(cases), std::end(cases));
}

TEST_F(AutomationTest, AFailedWriteLeavesTheChainAsItWas) {
  // One program run twice: its write fails in the server the first time;
  // the second time the same chain writes and then reads as it should.
  const char* source =
      "EXTERN(i); SET o := OBJC('Torvan.Test'); o.Item(i).Value := 6; o.Item(i).Value & o.Log";
  TCodes* code = nullptr;
  TVar nine = TVar::FromInt(9);
  TRunOutcome failed = RunCodeWithParams(source, code, 1, &nine, 0, nullptr);
  EXPECT_EQ(failed.Text, "(RT) Index out of range - Line 1");
  VMStack.Reset();
  TVar two = TVar::FromInt(2);
  TRunOutcome second = RunCodeWithParams(source, code, 1, &two, 0, nullptr);
  EXPECT_EQ(second.Text, "6Item[3];Value[4,-3];Item[3];Value[3];");
  TCodes::Dispose(code);
}

TEST_F(AutomationTest, OnlyObjectsOfTheLayerAreTakenByAddress) {
  TDispatchRef object = CreateAutomationObject("Torvan.Test");
  ASSERT_TRUE(object);
  const std::string address = std::to_string(reinterpret_cast<uintptr_t>(object.get()));
  TRunOutcome outcome =
      test::Evaluate("SET p := OBJP(" + address + "); p.Name := 'by address'; p.Name");
  EXPECT_EQ(outcome.Text, "by address");
  std::vector<TVariant> none;
  EXPECT_EQ(VariantToText(object->Invoke(object->IdOfName("name"), kInvokeGet, none, 0)),
            "by address");
  // A running object of the class is attached rather than a new one made.
  RegisterActiveObject("Torvan.Test", object);
  EXPECT_EQ(test::Evaluate("SET o := OBJC('Torvan.Test'); o.Name").Text, "by address");
  RevokeActiveObject("Torvan.Test");
  EXPECT_EQ(test::Evaluate("SET o := OBJC('Torvan.Test'); o.Name").Text, "");
  object.reset();
}

TEST(AutomationValues, BoolsReadAsMinusOneAndAsTrueOrFalse) {
  TVar holder;
  TAutoObj* object = TAutoObj::Create(holder, false);
  object->Value = TVariant::FromBool(true);
  EXPECT_EQ(holder.GetInt(), -1);
  EXPECT_EQ(holder.GetString(), "True");
  object->Value = TVariant::FromBool(false);
  EXPECT_EQ(holder.GetFloat(), 0);
  EXPECT_EQ(holder.GetString(), "False");
  object->Value = TVariant::FromInt64((int64_t{1} << 62) + 1);
  EXPECT_EQ(holder.GetInt64(), (int64_t{1} << 62) + 1);
  EXPECT_EQ(ToVariant(TVar::FromInt64(-(int64_t{1} << 40))).Int, -(int64_t{1} << 40));
  object->Value = TVariant::Null();
  EXPECT_EQ(holder.GetString(), "");
  EXPECT_EQ(holder.GetInt(), 0);
  holder.ReleaseTempAutomation();
  EXPECT_EQ(holder.Kind, vkInt);
}

} // namespace
