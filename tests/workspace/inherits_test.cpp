// Classes that INHERIT library Classes: the base's public variables,
// functions and properties through instances of the derived Class and
// inside its code, base members by the base's name, chains of bases,
// functions defined anew, instances of a derived Class as CLASS arguments
// of the base, and the errors of the INHERITS list.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Case = SourceCase;

class Inherits : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddClass("Animal",
             "extern(name0 = 'x');\n"
             "nm := name0;\n"
             "legs := 4;\n"
             "public(nm, legs);\n"
             "public const Kind = 7;\n"
             "function Speak; public; 'I am ' & nm; end;\n"
             "function AddLegs(k); public; legs := legs + k; legs; end;\n"
             "property Pairs; public; default; getvalue: legs / 2; setvalue: legs := result * 2; "
             "end;\n"
             "0");
    AddClass("Dog",
             "inherits Animal('dog'); end;\n"
             "tail := 1;\n"
             "public(tail);\n"
             "function Bark; public; Speak() & '!'; end;\n"
             "function Total; public; tail + legs + Animal.legs + Animal.Kind; end;\n"
             "function Grow; public; legs := legs + 10; Animal.nm := 'big'; AddLegs(1); end;\n"
             "function Reset; public; Pairs := 1; Animal.Pairs := Pairs + 1; legs & Pairs; end;\n"
             "0");
    // Two levels down: Dog's members, Animal's among them, are Puppy's.
    AddClass("Puppy", "inherits Dog; end; function Small; public; Bark() & ' ' & legs; end; 0");
    // The constructor's arguments reach the base through EXTERN, and a
    // function defined anew still reaches the base's through its name.
    AddClass("Loud", "inherits extern(n); Animal(n); end;\n"
                     "function Speak; public; 'LOUD ' & Animal.Speak(); end;\n"
                     "function Twice; public; Speak() & '/' & Speak(); end;\n"
                     "0");
    // A base's public CLASS variable, and the base Class used for a CLASS
    // variable of its own beside the base instance.
    AddClass("Holder", "set inner := class Dog; public(inner); 0");
    AddClass("Kennel", "inherits Holder; end;\n"
                       "function Get; public; inner.legs + inner.AddLegs(1); end;\n"
                       "function Make; public; set h := class Holder; h.inner.Bark() & '+' & "
                       "Holder.inner.Speak(); end;\n"
                       "0");
    AddClass("Fragile", "z := 0; function destroy; x := 1 / z; end; 0");
    AddClass("Brittle", "inherits Fragile; end; 0");
    AddFunction("Plain", "extern(x); x");
  }
  static TRunOutcome Evaluate(const std::string& text) { return EvaluateInWorkspace(text); }
};

TEST_F(Inherits, BaseMembersThroughTheDerivedInstance) {
  const Case cases[] = {
      {"set d := class Dog; d.nm & d.legs & d.tail", "dog41"},
      {"set d := class Dog; d.Speak()", "I am dog"},
      {"set d := class Dog; d.AddLegs(2); d.legs", "6"},
      {"set d := class Dog; d.legs := 10; d.Speak() & d.AddLegs(1)", "I am dog11"},
      // The base's default property is the derived instance's value.
      {"set d := class Dog; d * 10", "20"},
      {"set d := class Dog; d.Pairs := 3; d.legs", "6"},
      // Each derived instance has its own base instance.
      {"set a := class Dog; set b := class Dog; a.AddLegs(1); a.legs & '/' & b.legs", "5/4"},
      {"function f(k); set d := class Dog; d.AddLegs(k); end; f(1) + f(2)", "11"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Inherits, BaseMembersInsideTheDerivedCode) {
  const Case cases[] = {
      {"set d := class Dog; d.Bark()", "I am dog!"},
      {"set d := class Dog; d.Total()", "16"},
      {"set d := class Dog; d.Grow(); d.nm & d.legs", "big15"},
      // Inherited properties given values, by their own name and the base's.
      {"set d := class Dog; d.Reset()", "42"},
      {"set p := class Puppy; p.Small() & ' ' & p.AddLegs(1) & ' ' & p.tail", "I am dog! 4 5 1"},
      {"set l := class Loud('cat'); l.Speak() & ' ' & l.legs", "LOUD I am cat 4"},
      {"set l := class Loud('cat'); l.Twice()", "LOUD I am cat/LOUD I am cat"},
      {"set k := class Kennel; k.Get() & ' ' & k.inner.legs & ' ' & k.inner.Bark()",
       "9 5 I am dog!"},
      {"set k := class Kennel; k.Make()", "I am dog!+I am dog"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Inherits, DerivedInstancesPassForTheBase) {
  const Case cases[] = {
      {"function f(class Animal a); a.Speak(); end; set d := class Dog; f(d)", "I am dog"},
      {"function f(class Animal a); a.legs := 9; end; set d := class Dog; f(d); d.legs", "9"},
      // Two levels down, and a CLASS parameter passed on.
      {"function f(class Animal a); a.AddLegs(1); end; function g(class Dog x); f(x); end; "
       "set p := class Puppy; g(p); p.legs",
       "5"},
      // The callee sees the base's function, not the one defined anew.
      {"function f(class Animal a); a.Speak(); end; set l := class Loud('ox'); f(l)", "I am ox"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"function f(class Dog x); 1; end; set a := class Animal; f(a)",
       "Parameter has to be of Class Dog or one of its derived Classes. Animal is not either"},
      {"function f(class Loud x); 1; end; set d := class Dog; f(d)",
       "Parameter has to be of Class Loud or one of its derived Classes. Dog is not either"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Inherits, BaseDestroyRunsWithTheDerivedInstance) {
  TRunOutcome outcome = Evaluate("set b := class Brittle; 'done'");
  EXPECT_NE(outcome.ErrorPosition, -1);
  EXPECT_NE(outcome.Text.str().find("Finalization Failed with message \""), std::string::npos)
      << outcome.Text.str();
  EXPECT_EQ(VMStack.Top, 0);
}

TEST_F(Inherits, ListErrorsAreCompileErrors) {
  struct Bad {
    const char* Name;
    const char* Text;
    const char* Message;
  };
  const Bad cases[] = {
      {"Self1", "inherits Self1; end; 0", "Symbol \"Self1\" cannot be used in this code"},
      {"Twice1", "inherits Animal; Animal; end; 0", "CLASS Animal is inherited already"},
      {"NotClass", "inherits Plain; end; 0", "CLASS definition expected"},
      {"Number", "inherits 5; end; 0", "CLASS definition expected"},
      {"Clash", "inherits extern(legs); Animal; end; 0", "Already defined (legs)"},
      {"Unknown", "inherits Animal; end; function f; public; Animal.zz; end; 0",
       "Public constant/method/property/variable not found (zz)"},
      // A function of the base runs in the base's code: it is no callback.
      {"Cb", "inherits Animal; end; v := [2, 1]; sort(v, AddLegs); 0",
       "Local function with the following interface is needed: AnyName(p1,p2)"},
      // Only the first statement of a Class's code may be INHERITS.
      {"Late", "x := 1; inherits Animal; end; 0", "Syntax error"},
      {"Open", "inherits Animal;", "expected ( END )"},
  };
  for (const Bad& c : cases) {
    AddClass(c.Name, c.Text);
    TRunOutcome outcome = Evaluate(std::string("set c := class ") + c.Name + "; 1");
    EXPECT_EQ(outcome.Text.str(),
              std::string("Cannot Compile ") + c.Name + ". Error: \"" + c.Message + "\"")
        << c.Text;
    EXPECT_EQ(VMStack.Top, 0) << c.Text;
  }
  // Outside a Class's code INHERITS is no statement.
  EXPECT_NE(Evaluate("inherits Animal; end; 1").ErrorPosition, -1);
}

} // namespace
