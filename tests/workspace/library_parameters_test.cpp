// The parameters of library functions as their EXTERN lists declare them:
// arrays, buffers and callbacks, by-reference parameters that write the
// caller's variable, defaults; a Class named where a function is called;
// and an expression record that claims to be a Class.
#include "fixture.h"

#include "platform/comfile.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Case = SourceCase;

// The functions here cover the ways an EXTERN list can declare a parameter, and the tests call
// them by name.
class LibraryParameters : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    AddFunction("Total", "extern(ARR a); SUM(a)");
    // Bump and Swap return 0, so their effect can be seen only in the caller's variables
    // afterwards.
    AddFunction("Bump", "extern(&x); x := x + 1; 0");
    // The p in f(p) tells how many parameters the callback must take; a local function with two is
    // refused.
    AddFunction("Apply", "extern(f(p), v); f(v)");
    AddFunction("Twice", "extern(f(p), v); f(f(v))");
    AddFunction("Pick", "extern(a = [7, 8, 9], i = 1); a(i)");
    AddFunction("Label", "extern(s = 'none'); '<' & s & '>'");
    AddFunction("Swap", "extern(&a, &b); t := a; a := b; b := t; 0");
    AddClass("Counter", "extern(start = 0); n := start; public(n); 0");
  }
};

TEST_F(LibraryParameters, ItemsOfEveryKind) {
  // Results are joined as text, so a case can check several values at once: Total(b) & SIZE(b)
  // gives 6 and 3, hence 63. Twice(inc, 5) goes 5, 6, 7. The three Pick calls give item 1 of the
  // default array, its item 3 and item 2 of the caller's array: 7, 9, 2.
  const Case cases[] = {
      {"Total([4, 5])", "9"},
      {"SET b := [1, 2, 3]; Total(b) & SIZE(b)", "63"},
      {"v := 1; Bump(v); Bump(v); v", "3"},
      {"SET a := [1, 2]; Bump(a(2)); a(2)", "3"},
      {"x := 'l'; y := 'r'; Swap(x, y); x & y", "rl"},
      {"function sq(p); p * p; end; Apply(sq, 7)", "49"},
      {"function inc(p); p + 1; end; Twice(inc, 5)", "7"},
      {"Pick() & Pick(, 3) & Pick([1, 2], 2)", "792"},
      {"Label & Label() & Label('x')", "<none><none><x>"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// Three stages can refuse a parameter, each with its own table: compiling an expression, compiling
// a library function, and compiling or running a call to one.
TEST_F(LibraryParameters, ItemsRefusedWhereTheyCannotArrive) {
  // Only a library function's caller (or a parameter run) hands over
  // arrays, buffers, files and automation objects.
  const Case expressionErrors[] = {
      {"extern(ARR a); SIZE(a)", "External parameters of this type not permited"},
      {"extern(BUF b); 0", "External parameters of this type not permited"},
      {"extern(x = [1]); 0", "External parameters of this type not permited"},
      {"SET a := [1]; extern(a); 0", "External array parameters not permited"},
  };
  for (const Case& c : expressionErrors) {
    try {
      // The compile has to throw, so Dispose runs only when a text is wrongly accepted, and frees
      // the code before the failure is recorded.
      TCodes::Dispose(CompileCode(c.Source, "E", cfExternalInterface, false, false, {}, 0,
                                  ResolveCalcSheetName, &CalcSheetNames()));
      ADD_FAILURE() << c.Source << " compiled";
    } catch (const TError& e) {
      EXPECT_EQ(std::string(e.what()), c.Result) << c.Source;
    }
  }
  const Case compileErrors[] = {
      {"extern(CLASS Counter c); 0", "Class Type parameters not permited"},
      {"x := 1; extern(ARR x); 0", "Variable Already of different kind (x)"},
      {"function g; extern(y); end; 0", "EXTERN cannot be used inside local functions"},
      {"extern(3); 0", "Syntax error"},
  };
  // TError is caught inside the loop, so the Delete below is reached whether the compile throws it
  // or not, and the next text can take the name Bad again.
  for (const Case& c : compileErrors) {
    TFunction* f = AddFunction("Bad", c.Source);
    try {
      f->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded);
      ADD_FAILURE() << c.Source << " compiled";
    } catch (const TError& e) {
      EXPECT_EQ(std::string(e.what()), c.Result) << c.Source;
    }
    w.Functions.Delete(w.Functions.IndexOfName("Bad"));
  }
  // A by-reference argument has to be a variable or an array item, as a(2) above; the literal 1
  // and the record field p.x are both refused.
  const Case callErrors[] = {
      {"Total(3)", "Expected array"},
      {"Bump(1)", "Cannot be passed as IN/OUT (by reference) parameter"},
      {"p.x := 1; Bump(p.x)", "Cannot be passed as IN/OUT (by reference) parameter"},
      {"function two(a, b); a; end; Apply(two, 1)",
       "Local function with the following interface is needed: AnyName(p)"},
  };
  ErrorTable(std::begin(callErrors), std::end(callErrors));
}

TEST_F(LibraryParameters, AClassIsNoFunction) {
  // The message is the same with an argument list and without one.
  const Case errors[] = {
      {"Counter(1)", "Class Counter cannot be called as a function. Use SET v := CLASS Counter"},
      {"x := Counter + 1",
       "Class Counter cannot be called as a function. Use SET v := CLASS Counter"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  const Case cases[] = {{"set c := class Counter(4); c.n", "4"}};
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(LibraryParameters, AnExpressionRecordIsNeverClassCode) {
  // An expression written with the Class flag set, as a damaged or
  // hand-made file may carry it.
  TExpression* e = AddExpression("Half", "extern(x); x / 2");
  // The flag is set directly on the record, since the expression's own text gives no reason for
  // it.
  e->IsClass = true;
  TCOMFile out;
  e->SaveLoad(out, false);
  TExpression loaded;
  TCOMFile in(out.Buffer(), out.Position());
  loaded.SaveLoad(in, true);
  // Only the state after the round trip is checked, so the flag may be dropped on saving or on
  // loading.
  EXPECT_FALSE(loaded.IsClass);
  // The workspace still holds e, so its flag goes back to what an expression has.
  e->IsClass = false;

  // A function's flag survives the same trip.
  TFunction* f = AddClass("Shape", "0");
  TCOMFile fout;
  f->SaveLoad(fout, false);
  TFunction back;
  TCOMFile fin(fout.Buffer(), fout.Position());
  back.SaveLoad(fin, true);
  EXPECT_TRUE(back.IsClass);
}

} // namespace
