/*
 * Exercises the tear-down of a class instance held in a variable: the destroy hook, the release of
 * members, the freeing of callback slots, and what becomes of an error raised on the way. The
 * hooks are process-wide function pointers, so each test installs its own and the fixture puts the
 * saved ones back. What happens is written to the shared events list, and tests compare that list
 * or the pending error text. RunState().Nesting decides whether a failure is kept pending or
 * reported at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/UExprTp.h"
#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/live_counters.h"
#include "runtime/run_state.h"

using namespace torvan;

namespace {

// Kept outside the fixture because it is written by captureless lambdas and by a destructor,
// neither of which has a fixture object at hand.
std::vector<std::string> events;

// A member object that notes when it is released.
struct Recorder : TCalcType {
  // Nothing here deletes the object: after AttachTo its life hangs on the owner variable, and
  // clearing that variable is what produces the "member N" event.
  static void Make(TVar& owner, int id) {
    auto* r = new Recorder;
    r->id = id;
    r->AttachTo(owner, vkFile);
  }
  ~Recorder() override { events.push_back("member " + std::to_string(id)); }
  int id = 0;
};

class TClassVarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LiveCounters().Take(lkClass);
    events.clear();
    savedDestroy = TClassVar::RunDestroy;
    savedFreeSlot = TClassVar::FreeCallbackSlot;
    savedReport = HostHooks().ReportError;
    savedNesting = RunState().Nesting;
    ClearPendingRunError();
    reported.clear();
    HostHooks().ReportError = [](const std::string& message) { reported.push_back(message); };
    code.DebugInfo->Title = "Class1";
  }
  void TearDown() override {
    // Clears before the hooks are restored, so an instance a test left behind still meets that
    // test's hooks, and before the count is compared with 0.
    value.Clear();
    TClassVar::RunDestroy = savedDestroy;
    TClassVar::FreeCallbackSlot = savedFreeSlot;
    HostHooks().ReportError = savedReport;
    RunState().Nesting = savedNesting;
    ClearPendingRunError();
    EXPECT_EQ(LiveCounters().Peek(lkClass), 0) << "a class instance leaked or was freed twice";
  }

  // The instance belongs to value, so the returned pointer must not be deleted. Name and the
  // code's title supply the 'Variable "obj" of Class1' part of error texts, and Constructed must
  // be true for the destroy hook to run.
  TClassVar* NewInstance(const char* name) {
    TClassVar* c = TClassVar::Create(value);
    c->Name = name;
    c->ClassCode = &code;
    c->Constructed = true;
    return c;
  }

  static inline std::vector<std::string> reported;
  static inline int destroyCalls = 0;
  // Declared before value because members are destroyed in reverse order: an instance still held
  // goes before the code its ClassCode points to.
  TCodes code;
  TVar value;
  bool (*savedDestroy)(TClassVar&) = nullptr;
  void (*savedFreeSlot)(int32_t) = nullptr;
  void (*savedReport)(const std::string&) = nullptr;
  int32_t savedNesting = 0;
};

TEST_F(TClassVarTest, ClearRunsDestroyOnceThenReleasesMembersLastToFirst) {
  TClassVar* c = NewInstance("obj");
  EXPECT_EQ(value.Kind, vkClass);
  EXPECT_EQ(c->Separator, '|');
  EXPECT_EQ(c->NumericSetting, 2);
  c->Members.resize(4);
  for (int i = 0; i < 3; ++i)
    Recorder::Make(c->Members[i], i + 1);
  // A plain string logs nothing when released, which is why the hook counts 4 members while 3
  // member events follow.
  c->Members[3] = TVar::FromString("plain");
  c->CallbackSlots = {4, 9};
  TClassVar::RunDestroy = [](TClassVar& self) {
    // The routine still sees every member, and cannot start itself again.
    events.push_back("destroy with " + std::to_string(self.Members.size()) + " members" +
                     (self.Constructed ? ", constructed" : ""));
    return true;
  };
  TClassVar::FreeCallbackSlot = [](int32_t slot) {
    events.push_back("slot " + std::to_string(slot));
  };

  // Clears the instance itself, not the variable, so c can still be inspected afterwards.
  c->Clear();
  EXPECT_EQ(events, (std::vector<std::string>{"destroy with 4 members", "member 3", "member 2",
                                              "member 1", "slot 4", "slot 9"}));
  EXPECT_TRUE(c->Members.empty());
  EXPECT_TRUE(c->CallbackSlots.empty());
  EXPECT_FALSE(c->Constructed);

  events.clear();
  value.Clear(); // destroyed once: no second DESTROY
  EXPECT_TRUE(events.empty());
}

TEST_F(TClassVarTest, AnUnconstructedInstanceRunsNoDestroy) {
  TClassVar* c = NewInstance("obj");
  c->Constructed = false;
  c->CallbackSlots = {1};
  TClassVar::RunDestroy = [](TClassVar&) {
    events.push_back("destroy");
    return true;
  };
  TClassVar::FreeCallbackSlot = nullptr; // no callback table installed
  value.Clear();
  EXPECT_TRUE(events.empty());
}

TEST_F(TClassVarTest, AFailingDestroyBecomesTheRunsPendingErrorOnce) {
  struct Case {
    const char* raised;
    const char* shown;
  };
  const Case cases[] = {
      {"(RT) Division by zero - Line 4", "Division by zero - Line 4"},
      {"(RT)Stack overflow (POP)", "Stack overflow (POP)"},
      {"Plain failure", "Plain failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised);
    // Static so that the captureless hook can read it; the assignment below renews it for each
    // case.
    static const char* toRaise;
    toRaise = c.raised;
    destroyCalls = 0;
    RunState().Nesting = 1;
    // A pending error from the previous case would be kept in place of the new one.
    ClearPendingRunError();
    TClassVar::RunDestroy = [](TClassVar&) -> bool {
      ++destroyCalls;
      throw TError(toRaise, 17);
    };
    TClassVar* instance = NewInstance("obj");
    Recorder::Make(instance->Members.emplace_back(), 1);

    EXPECT_NO_THROW(value.EmptyObject()); // a routine's locals released
    EXPECT_NO_THROW(value.Clear());       // then the value itself
    EXPECT_EQ(destroyCalls, 1);
    EXPECT_EQ(events.back(), "member 1") << "clean-up goes on after the failure";
    ASSERT_TRUE(RunState().HasPendingError);
    EXPECT_EQ(RunState().PendingError, std::string("Finalization Failed with message \"") +
                                           c.shown + "\". Variable \"obj\" of Class1");
    EXPECT_TRUE(reported.empty());
  }

  // When the outermost run ends the error is raised, once.
  RunState().Nesting = 0;
  std::string raised;
  try {
    RaisePendingRunError();
  } catch (const TError& e) {
    raised = e.what();
  }
  EXPECT_EQ(raised,
            "Finalization Failed with message \"Plain failure\". Variable \"obj\" of Class1");
  // The first raise used up the pending error, so a second call finds none.
  EXPECT_NO_THROW(RaisePendingRunError());
}

TEST_F(TClassVarTest, TheFirstPendingErrorIsKept) {
  RunState().Nesting = 1;
  TClassVar::RunDestroy = [](TClassVar& self) -> bool {
    throw std::runtime_error("failed in " + self.Name.str());
  };
  TVar second;
  NewInstance("first");
  TClassVar* other = TClassVar::Create(second);
  other->Name = "second";
  other->ClassCode = &code;
  other->Constructed = true;
  // The order of these two calls decides the outcome: "first" fails first, and its message must
  // survive the failure of "second".
  value.Clear();
  second.Clear();
  EXPECT_EQ(RunState().PendingError,
            "Finalization Failed with message \"failed in first\". Variable \"first\" of Class1");
}

TEST_F(TClassVarTest, WithNoRunActiveTheFailureIsReportedAtOnce) {
  // At nesting 0 no run is there to raise a pending error later, so the message goes to
  // ReportError.
  RunState().Nesting = 0;
  TClassVar::RunDestroy = [](TClassVar&) -> bool { throw TError("(RT) Bad value - Line 2", 5); };
  NewInstance("counter");
  EXPECT_NO_THROW(value.Clear());
  EXPECT_FALSE(RunState().HasPendingError);
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "Finalization Failed with message \"Bad value - Line 2\". Variable "
                          "\"counter\" of Class1"}));
}

} // namespace
