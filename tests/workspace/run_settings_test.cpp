// The run's settings where the workspace meets them: a calculation row's
// description is the text its runs read as DESCR and write with MSG, also
// from the library functions they call; a Class instance keeps its own
// delimiter and angle unit.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

class RunSettings : public WorkspaceTest {
 protected:
  std::string DescriptionOf(const std::string& row) {
    return Rows().Items(Rows().IndexOfName(row))->Description.str();
  }
};

TEST_F(RunSettings, MsgWritesTheRowsDescription) {
  AddExpression("Tagged", "extern(a); MSG('total ', a); a", true);
  AddFunction("Note", "extern(x); MSG('noted ', x); x + 1");
  AddExpression("ViaNote", "extern(a); Note(a)", true);
  AddExpression("Show", "extern(s); s");
  AddRow("t", "Tagged", {"5"});
  AddRow("n", "ViaNote", {"2"});
  // A parameter's run reads the row's description as it stands.
  AddRow("d", "Show", {"DESCR & '!'"});
  AddRow("quiet", "Show", {"1"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("t"), "5");
  EXPECT_EQ(DescriptionOf("t"), "total 5");
  EXPECT_EQ(Result("n"), "3");
  EXPECT_EQ(DescriptionOf("n"), "noted 2");
  EXPECT_EQ(Result("d"), "Show!");
  EXPECT_EQ(DescriptionOf("d"), "Show");
  // A run that writes nothing leaves the description as it was.
  EXPECT_EQ(DescriptionOf("quiet"), "Show");
}

TEST_F(RunSettings, AClassInstanceKeepsItsOwnSettings) {
  AddClass("Radians", "function Sine(x); public; ANGLESUNIT := 1; SIN(x); end;\n"
                      "function Unit; public; ANGLESUNIT; end;\n"
                      "function Parts(t); public; DELIMITER := ';'; t#(2); end;\n"
                      "0");
  const SourceCase cases[] = {
      {"set r := class Radians; r.Unit() & ' ' & r.Sine(1) & ' ' & ANGLESUNIT & ' ' & r.Unit()",
       "2 0.841470984807897 2 1"},
      {"set r := class Radians; set q := class Radians; r.Sine(1); q.Unit()", "2"},
      {"set r := class Radians; r.Parts('a;b') & 'x;y|z'#(2)", "bz"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

} // namespace
