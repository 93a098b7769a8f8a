// Library functions: compiled on first use, called from expressions and
// from each other by value with defaults, recursion refused at compile
// time, compiled again after the compiled code is discarded.
#include "fixture.h"

#include "runtime/debuginfo.h"
#include "runtime/struc.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Library = WorkspaceTest;

// Compile and run errors come back in the outcome: the message in Text, and an ErrorPosition other
// than -1. The tests therefore compare Text for good and failing sources alike.
TRunOutcome Evaluate(const std::string& text) {
  return EvaluateExpressionText(text, ResolveCalcSheetName, 0, &CalcSheetNames());
}

TEST_F(Library, FunctionsCompileOnFirstUseAndCallEachOther) {
  TFunction* twice = AddFunction("Twice", "extern(x); x * 2");
  TFunction* quad = AddFunction("Quad", "extern(x); twice(twice(x))");
  AddFunction("Greet", "extern(who, greeting = 'Hello'); greeting & ' ' & who");
  // Adding a function does not compile it; the calls in the table do, and the checks after the
  // loop find the code in place.
  EXPECT_EQ(twice->Code, nullptr);
  const struct {
    const char* Source;
    const char* Result;
  } cases[] = {
      {"Twice(4)", "8"},
      {"quad(3) + 1", "13"},
      {"Greet('Ann')", "Hello Ann"},
      {"Greet('Bob', 'Hi')", "Hi Bob"},
      {"x := 5; Twice(x) & '/' & x", "10/5"},
      {"Twice(Twice(1) + Twice(2))", "12"},
  };
  // Twice(x) & '/' & x shows that x arrives by value: the result is 10 and the caller's x is still
  // 5. Calling twice and quad in small letters shows that case does not matter in names.
  for (const auto& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, -1) << c.Source;
  }
  EXPECT_NE(twice->Code, nullptr);
  EXPECT_NE(quad->Code, nullptr);
  EXPECT_EQ(twice->GetColumnText(1), "Twice(x)");
  // x has no default, so an empty list is refused, and so is a second argument.
  EXPECT_EQ(Evaluate("Twice()").Text, "Syntax error");
  EXPECT_NE(Evaluate("Twice(1, 2)").ErrorPosition, -1);
}

// A program's debug information holds its own functions at their numbers
// (they are called and found by them: a sort's comparison, a line's
// function), and nothing for a library function it calls.
TEST_F(Library, AProgramsDebugTableHoldsItsOwnFunctionsAndNoLibraryOnes) {
  AddFunction("Twice", "extern(x);\nx * 2");
  const char* source = "function before(a, b);\n"
                       "  Twice(a) < Twice(b);\n"
                       "end;\n"
                       "SET v(3);\n"
                       "v(1) := 3; v(2) := 1; v(3) := 2;\n"
                       "SORT(v, before);\n"
                       "v(1) & v(2) & v(3) & Twice(5)";
  TCodes* code =
      CompileCode(source, "P", 0, false, false, {}, 0, ResolveCalcSheetName, &CalcSheetNames());
  const TTokens& own = *code->Tokens;
  const TTokens& debug = code->DebugInfo->Functions;
  // Both tables must have the same length, because an index found in one is used in the other
  // below.
  ASSERT_EQ(own.Count(), debug.Count());
  const int32_t before = own.IndexOf("before"), twice = own.IndexOf("Twice");
  ASSERT_GT(before, 0);
  ASSERT_GT(twice, 0);
  EXPECT_EQ(debug.Item(before).Name, "before");
  ASSERT_NE(code->FunctionDescriptor(before), nullptr);
  EXPECT_EQ(code->FunctionDescriptor(twice), nullptr);
  EXPECT_TRUE(debug.Item(twice).Name.empty());
  // The function's number comes back for a line inside before, and 0 for a line of the main
  // program.
  EXPECT_EQ(code->DebugInfo->FunctionAt(2), before);
  EXPECT_EQ(code->DebugInfo->FunctionAt(1 + 5), 0);
  // The sort calls before, which calls the library's Twice, so both kinds of call run here: the
  // sorted 1, 2, 3 are followed by Twice(5), 10.
  EXPECT_EQ(code->RunToText(nullptr, 0, 0), "12310");
  // This code belongs to no library entry, so the test frees it itself.
  TCodes::Dispose(code);
}

TEST_F(Library, AllOptionalParametersMayBeLeftOutWithTheirList) {
  AddFunction("Pair", "extern(a = 1, b = 2); a * 10 + b");
  const struct {
    const char* Source;
    const char* Result;
  } cases[] = {
      {"Pair", "12"},      {"Pair()", "12"},     {"Pair(5)", "52"},
      {"Pair(, 7)", "17"}, {"Pair(3, 4)", "34"},
  };
  // A skipped argument takes its default while the later one keeps its place: Pair(, 7) is 1 * 10
  // + 7.
  for (const auto& c : cases)
    EXPECT_EQ(Evaluate(c.Source).Text, c.Result) << c.Source;
}

TEST_F(Library, MutualRecursionIsACompileError) {
  AddFunction("A", "extern(x); B(x)");
  AddFunction("B", "extern(x); A(x)");
  // Compiled as the function editor does: A itself is not being compiled
  // on behalf of another compile.
  TFunction* a = w.Functions.Items(w.Functions.IndexOfName("A"));
  try {
    // This compile of A needs B, B needs A, and that inner compile of A meets B still being
    // compiled. The error therefore names A as failing and B as the recursive reference; the call
    // A(1) below gives the two names the other way round.
    a->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded);
    FAIL() << "compiled";
  } catch (const TError& e) {
    EXPECT_EQ(e.Message(), "Cannot Compile A. Error: \"Recursive reference to B detected\"");
  }
  EXPECT_EQ(Evaluate("A(1)").Text,
            "Cannot Compile B. Error: \"Recursive reference to A detected\"");
  // A mark left behind by the failed compile would make the next use look like recursion.
  EXPECT_FALSE(w.Functions.Items(1)->Compiling);
  EXPECT_FALSE(w.Functions.Items(2)->Compiling);
  AddFunction("Self", "extern(n); Self(n - 1)");
  EXPECT_EQ(Evaluate("Self(3)").Text,
            "Cannot Compile Self. Error: \"Recursive reference to Self detected\"");
}

TEST_F(Library, ACompileErrorIsNamedOnceAndCompilesAgainLater) {
  TFunction* bad = AddFunction("Bad", "extern(x); x +");
  AddFunction("Outer", "extern(x); Bad(x)");
  // The message names Bad, where the error is, and is not wrapped in a second one for Outer.
  EXPECT_EQ(Evaluate("Outer(1)").Text, "Cannot Compile Bad. Error: \"Syntax error\"");
  EXPECT_EQ(bad->Code, nullptr);
  // Neither function has usable code after the failure, so the next call compiles the corrected
  // text.
  bad->Text = "extern(x); x + 1";
  EXPECT_EQ(Evaluate("Outer(1)").Text, "2");
}

TEST_F(Library, FunctionsCompileAgainAfterTheCompiledCodeIsDiscarded) {
  TFunction* f = AddFunction("F", "extern(x); x + 1");
  TExpression* e = AddExpression("E", "extern(a); F(a)");
  AddRow("r", "E", {"1"});
  // Calculating the row compiles E and, through it, F.
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("r"), "2");
  ASSERT_NE(f->Code, nullptr);
  ASSERT_NE(e->Code, nullptr);
  w.ResetCompiledCode(true);
  EXPECT_EQ(f->Code, nullptr);
  EXPECT_EQ(e->Code, nullptr);
  // The result 101 can come only from the new text; code kept from before would give 2 again.
  f->Text = "extern(x); x + 100";
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("r"), "101");
}

TEST_F(Library, TheCallHookTakesOnlyTheArgumentsThatWerePushed) {
  TFunction* f = AddFunction("Two", "extern(a, b = 'none'); a & '/' & b");
  // The hook is called directly, with no caller's compile to bring in Two's code, so it is fetched
  // first.
  w.Functions.GetCode("Two");
  // An entry of the caller's own lies right above the one argument.
  VMStack.PushValue(TVar::FromString("arg"));
  VMStack.PushValue(TVar::FromString("caller's"));
  TVar result;
  // The pointer is to the entry below the top, and only one argument is announced although Two
  // declares two. Taking the entry above as b would give arg/caller's instead of the default.
  TFunctions::CallFunctionHook(1, 0, &VMStack.Entries[VMStack.Top - 1], 1, &result, 0);
  EXPECT_EQ(result.GetString(), "arg/none");
  EXPECT_EQ(VMStack.Entries[VMStack.Top].GetString(), "caller's");
  EXPECT_EQ(VMStack.Entries[VMStack.Top].Kind, vkString);
  result.Clear();
  // The two entries pushed by hand are removed, leaving the shared stack empty.
  VMStack.DropTo(0);
  (void)f;
}

TEST_F(Library, FieldNamesOutliveTheDiscardedCode) {
  AddFunction("MakeName", "extern(x); 'Field' & x");
  EXPECT_EQ(Evaluate("MakeName(1)").Text, "Field1");
  TVar record;
  TStruc* s = TStruc::Create(record, false);
  s->SetFieldInt("Width", 7);
  // The address is kept to check that the discard leaves this very entry in the table, not an
  // equal one made anew. The record made before the discard must still find its value by that
  // name.
  const TVarField* name = VarFields().Find("WIDTH");
  w.ResetCompiledCode(true);
  EXPECT_EQ(VarFields().Find("width"), name);
  EXPECT_EQ(s->GetFieldInt("WIDTH"), 7);
  record.Clear();
}

} // namespace
