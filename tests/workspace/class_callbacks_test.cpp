// Native callbacks registered by Class code: each instance registers its
// own when its code runs, the callback runs with that instance's members,
// and the instance's slot is free again once the instance is gone.
#include "fixture.h"
#include "runtime/dll_calls.h"

using namespace torvan;
using namespace torvan::test;

namespace {

class ClassCallbacks : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddClass("Scaled", "extern(k = 1);\n"
                       "m := k;\n"
                       "function times(buf p); p.i * m; end;\n"
                       "entry := CALLBACK(times, BUFDEF(i: atINT));\n"
                       "public(m, entry);\n"
                       "0");
  }
};

TEST_F(ClassCallbacks, EachInstanceCallsBackWithItsOwnMembers) {
  const SourceCase cases[] = {
      {"set a := class Scaled(3); set b := class Scaled(10);\n"
       "SET f := BUFDEF(x: atINT) CALLAT(a.entry); SET g := BUFDEF(x: atINT) CALLAT(b.entry);\n"
       "f.x := 5; g.x := 5; (APICALL f) & ',' & (APICALL g) & ',' & (a.entry <> b.entry)",
       "15,50,1"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // The instances went with the program, and their slots with them.
  EXPECT_EQ(CallbackSlotsInUse(), 0);
}

} // namespace
