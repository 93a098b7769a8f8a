// Library Classes used through CLASS variables: construction with the
// Class's code as constructor, member variables, member functions and
// properties through the instance, the default property, CLASS parameters,
// public constants through the Class's name, DESTROY when the instance is
// released, and the compile errors of each form.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Case = SourceCase;

class Classes : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddClass("Counter", kCounterClass);
    AddClass("Other", "v := 1; public(v); 0");
    AddClass("Fragile", "z := 0; function destroy; x := 1 / z; end; 0");
    AddFunction("Twice", "extern(x); x * 2");
  }
  static TRunOutcome Evaluate(const std::string& text) { return EvaluateInWorkspace(text); }
};

TEST_F(Classes, InstancesKeepTheirOwnMembers) {
  const Case cases[] = {
      {"set c := class Counter(5); c.Add(2); c.Add(3)", "10"},
      {"set c := class Counter; c.n := 7; c.n + 1", "8"},
      {"set c := class Counter(); c.Add(1)", "1"},
      // Two instances of one Class share its code, not its members.
      {"set a := class Counter(1); set b := class Counter(10); a.Add(1); b.Add(5); "
       "a.n & '/' & b.n",
       "2/15"},
      // A member function's by-reference parameter writes the caller's variable.
      {"set c := class Counter(4); t := 0; c.Take(t); t", "4"},
      // Live temporaries of the caller survive a member call.
      {"set c := class Counter(3); 100 + c.Add(1) * 2", "108"},
      // Construction arguments are expressions of the caller.
      {"k := 20; set c := class Counter(Twice(k) + 1); c.n", "41"},
      // A CLASS variable local to a function is made anew on every call.
      {"function g(k); set c := class Counter(k); c.Add(1); end; g(1) + g(10)", "13"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Classes, DefaultPropertyStandsForTheInstance) {
  const Case cases[] = {
      {"set c := class Counter(6); c * 2", "12"},
      {"set c := class Counter(1); c := 9; c.n", "9"},
      {"set c := class Counter(1); c.Value := 4; c.Value + c", "8"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Classes, ClassParametersTakeInstancesOfTheirClass) {
  const Case cases[] = {
      {"function f(class Counter c); c.Add(100); end; set x := class Counter(1); f(x); x.n", "101"},
      {"function f(a, class Counter c); c.Add(a); end; set x := class Counter; f(2, x) + f(3, x)",
       "7"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"function f(class Counter c); 1; end; x := 1; f(x)", "CLASS variable expected"},
      {"function f(class Counter c); 1; end; set o := class Other; f(o)",
       "Parameter has to be of Class Counter or one of its derived Classes. Other is not either"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Classes, PublicConstantsThroughTheClassName) {
  EXPECT_EQ(Evaluate("Counter.Limit + 1").Text, "100");
  const Case errors[] = {
      {"Counter.zz", "Public constant not found (zz)"},
      {"Counter.n", "This syntax is valid only at Class code"},
      {"set c := class Counter; c.Limit",
       "Public Constants are accessed only through Class Definition name"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Classes, DeclarationAndMemberErrors) {
  const Case errors[] = {
      {"set c := class Counter; c.nothing",
       "Public function/property/variable/constant not found (nothing)"},
      // Members without PUBLIC stay inside the Class.
      {"set c := class Counter; c.Hidden",
       "Public function/property/variable/constant not found (Hidden)"},
      {"set c := class Other; c + 1", "No Default property for the Other"},
      {"set c := class Counter; set c := class Counter; 1", "CLASS variables cannot redefined"},
      {"for(i, 1, 2); set c := class Counter; end; 1",
       "Declaration of Class variables in loops is not permited"},
      {"set c := class Twice; 1", "CLASS definition expected"},
      {"set c := class Nowhere; 1", "CLASS definition expected"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  TRunOutcome outcome = Evaluate("x := [1]; set x := class Counter; 1");
  EXPECT_EQ(outcome.Text.str().rfind("Already defined as ", 0), 0u) << outcome.Text.str();
}

TEST_F(Classes, DestroyRunsWhenTheInstanceIsReleased) {
  // The failure of DESTROY does not stop the release: it is the run's
  // error once the run ends, naming the variable and the Class.
  for (const char* source : {"set f := class Fragile; 'done'",
                             "function g; set f := class Fragile; 1; end; g(); 'done'"}) {
    TRunOutcome outcome = Evaluate(source);
    EXPECT_NE(outcome.ErrorPosition, -1) << source;
    EXPECT_NE(outcome.Text.str().find("Finalization Failed with message \""), std::string::npos)
        << outcome.Text.str();
    EXPECT_NE(outcome.Text.str().find("\". Variable \"f\" of Class Fragile"), std::string::npos)
        << outcome.Text.str();
    EXPECT_EQ(VMStack.Top, 0) << source;
  }
  // A Class without DESTROY, and the next run after a failed one, run clean.
  EXPECT_EQ(Evaluate("set c := class Counter(2); c.n").Text, "2");
}

// Arithmetic and comparisons on the running instance's members read them
// where they lie: on every pair of a table of values (whole, fractional,
// huge, tiny and negative zero floats, an integer, numeric and other texts)
// a member function must give what the general routines give on a
// structure's fields, errors included, and a result stored into a member
// must be the value stored into a field.
TEST_F(Classes, MemberArithmeticAgreesWithTheGeneralRoutines) {
  AddClass("Pair", "extern(x = 0, y = 0); a := x; b := y;\n"
                   "function Add; public; a + b; end;\n"
                   "function Sub; public; a - b; end;\n"
                   "function Mul; public; a * b; end;\n"
                   "function Div; public; a / b; end;\n"
                   "function Mod; public; a % b; end;\n"
                   "function Less; public; if(a < b); exit(1); end; 0; end;\n"
                   "function Same; public; a = b; end;\n"
                   "function Acc; public; a := a * b; a; end;\n"
                   "function Step; public; a := a + 1; a; end;\n"
                   "function Inc; public; a++; a; end;\n"
                   "function AddTo; public; a += b; a; end;\n"
                   "function Scale; public; a *= 3; a; end;\n"
                   "0");
  struct TForm {
    const char* Method;
    const char* Fields;
  };
  const TForm forms[] = {
      {"Add", "s.a + s.b"},
      {"Sub", "s.a - s.b"},
      {"Mul", "s.a * s.b"},
      {"Div", "s.a / s.b"},
      {"Mod", "s.a % s.b"},
      {"Less", "r := 0; if(s.a < s.b); r := 1; end; r"},
      {"Same", "s.a = s.b"},
      {"Acc", "s.a := s.a * s.b; s.a"},
      {"Step", "s.a := s.a + 1; s.a"},
      // A compound assignment's general path: a parameter's frame slot.
      {"Inc", "function f(u, v); u++; u; end; f(s.a, s.b)"},
      {"AddTo", "function f(u, v); u += v; u; end; f(s.a, s.b)"},
      {"Scale", "function f(u, v); u *= 3; u; end; f(s.a, s.b)"},
  };
  const char* values[] = {"7",       "-2.5",    "1 / 3", "-0",    "0",  "2 ^ 64",    "1e4000",
                          "1e-4900", "(1 < 2)", "'12'",  "'abc'", "''", "4294967295"};
  for (const TForm& form : forms) {
    for (const char* x : values) {
      for (const char* y : values) {
        const std::string init = std::string("(") + x + ", " + y + ")";
        const TRunOutcome member =
            Evaluate("set p := class Pair" + init + "; p." + form.Method + "()");
        const TRunOutcome fields =
            Evaluate(std::string("s.a := ") + x + "; s.b := " + y + "; " + form.Fields);
        // An error names the member function's own line in the Class.
        const std::string line = " - Line " + std::to_string(&form - forms + 2);
        std::string expected = fields.Text.str();
        if (fields.ErrorPosition != -1)
          expected = expected.substr(0, expected.rfind(" - Line ")) + line;
        EXPECT_EQ(member.Text, expected) << form.Method << init;
        EXPECT_EQ(member.ErrorPosition == -1, fields.ErrorPosition == -1) << form.Method << init;
        EXPECT_EQ(VMStack.Top, 0);
      }
    }
  }
}

} // namespace
