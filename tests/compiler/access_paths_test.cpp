// Access paths, assignments, SET declarations and array expressions through
// the compile and run entry points. Every program must leave the value
// stack balanced, also when it fails.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/disassembler.h"
#include "runtime/live_counters.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

// Pairs a program with the complete error text it must give. The exact position is not part of the
// case; RunErrors only checks that there is one.
struct ErrorCase {
  const char* Source;
  const char* Message;
};

// An application: no external interface, so nothing becomes a parameter.
TRunOutcome RunApplication(std::string_view source) {
  // Starts as null so that the test below can tell whether a program was handed back. If one was,
  // this function owns it and disposes it; only the outcome leaves.
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun(source, "App", nullptr, 0, nullptr, true, code);
  if (code) TCodes::Dispose(code);
  return outcome;
}

class AccessPaths : public test::SourceRunTest {
 protected:
  // Runs each program as an expression or, when application is true, through RunApplication. The
  // choice matters for names that are read before they are written: an expression takes them as
  // parameters, so only the application form reports them as uninitialized.
  void RunErrors(const ErrorCase* begin, const ErrorCase* end, bool application = false) {
    for (const ErrorCase* c = begin; c != end; ++c) {
      TRunOutcome outcome = application ? RunApplication(c->Source) : Evaluate(c->Source);
      EXPECT_EQ(outcome.Text, c->Message) << c->Source;
      // An outcome without an error has position -1, so this tells a real failure from a program
      // whose result merely reads like the message.
      EXPECT_NE(outcome.ErrorPosition, -1) << c->Source;
      // Checked after each program, so values left on the stack are reported against the source
      // that left them.
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
    }
  }
};

TEST_F(AccessPaths, ArrayElements) {
  // Negative indexes count from the end: of [10, 20, 30], a(-1) is 30 and a(-3) is 10. Writing to
  // a() or a(0) appends, so [1] grows to [1, 2, 3] and the sum is 2 + 3 * 10 + 3 * 100 = 332. In
  // the sharing cases the first array must keep its 1 while the copy shows the value written to
  // it.
  const Case cases[] = {
      {"SET a := [10, 20, 30]; a(2)", "20"},
      {"SET a := [10, 20, 30]; a(-1) & a(-3)", "3010"},
      {"SET a(3); a(3) := 'x'; a(3) & '/' & SIZE(a)", "x/3"},
      {"SET a := [1]; a() := 2; a(0) := 3; a(2) + a(3) * 10 + SIZE(a) * 100", "332"},
      {"SET a := [1, 2, 3]; i := 2; a(i + 1) := a(i) + a(i - 1); a(3)", "3"},
      // Nested arrays: "a(i, j)" is "a(i)(j)"; writing makes the inner array.
      {"SET m := [[1, 2], [3, 4]]; m(2, 1) & m(1)(2)", "32"},
      {"SET m := [0, 0]; m(2, 0) := 'in'; m(2)(1)", "in"},
      // A simple variable becomes an array when an element is written.
      {"x(0) := 5; x(0) := 6; x(1) + x(2)", "11"},
      // Arrays are shared until written.
      {"SET a := [1, 2]; SET b := a; b(1) := 9; a(1) & b(1)", "19"},
      {"SET a := [1, 2]; b := a; b(1) := 9; a(1) & b(1)", "19"},
      {"SET a := [[1]]; SET b := a; b(1, 1) := 7; a(1, 1) & b(1, 1)", "17"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(AccessPaths, StructureMembers) {
  // FIELDS gives names in upper case and in the order of first assignment: b is written before a,
  // hence "BA" and not "AB". Writing s.list(0) twice first makes the member an array and then
  // appends to it.
  const Case cases[] = {
      {"p.x := 1; p.y := 2; p.x + p.y", "3"},
      {"p.x := 1; p.X := p.x + 10; p.x", "11"}, // names in any letter case
      {"n := 'size'; p.(n) := 5; p.SIZE", "5"},
      {"q.a.b := 3; q.a.c := 4; q.a.b & q.a.c", "34"},
      {"SET a := [0]; a(1).name := 'n'; a(1).name", "n"},
      {"s.list(0) := 'a'; s.list(0) := 'b'; s.list(2) & SIZE(s.list)", "b2"},
      {"p.x := 1; q := p; q.x := 2; p.x & q.x", "12"},
      {"p.b := 1; p.a := 2; SET f := FIELDS(p); f(1) & f(2)", "BA"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// Characters and delimited parts of a text are set through their own
// instructions and take ":=" only.
TEST_F(AccessPaths, CharactersAndPartsOfTexts) {
  // Selectors can be chained: in 'a|bcd|e', s#(2)[-1] is the last character of the second part, so
  // only the d changes. Without a second argument the parts are divided by '|'.
  const Case cases[] = {
      {"s := 'abc'; s[2] := 'X'; s", "aXc"},
      {"s := 'abc'; s[-1] := 'Z'; s", "abZ"},
      {"s := 'a|b|c'; s#(2) := 'XY'; s", "a|XY|c"},
      {"s := 'a,b'; s#(1, ',') := 'q'; s", "q,b"},
      {"s := 'a|bcd|e'; s#(2)[-1] := 'Z'; s", "a|bcZ|e"},
      {"SET a := ['abc']; a(1)[1] := 'x'; a(1)", "xbc"},
      {"p.t := 'x|y'; p.t#(2) := 'z'; p.t#(2) & p.t[1]", "zx"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // The first two are refused by the compiler; the "(RT)" ones compile and fail while running.
  // Index 3 is just past the end of 'ab', and a character write does not extend the text. An empty
  // text cannot replace a character either.
  const ErrorCase errors[] = {
      {"s := 'ab'; s[1] += 'x'", "Syntax error"},
      {"s := 'a|b'; s#(1) &= 'x'", "Syntax error"},
      {"s := 'ab'; s[3] := 'x'", "(RT) invalid character index - Line 1"},
      {"s := 'ab'; s[1] := ''", "(RT) invalid character index - Line 1"},
  };
  RunErrors(std::begin(errors), std::end(errors));
}

TEST_F(AccessPaths, SetDeclarations) {
  // Declaring an array again with a size keeps the elements that fit: [1, 2] cut to one element
  // still has a(1) = 1. FOR takes the element name before the index name, so [3, 1, 2] gives the
  // pairs 13, 21, 32. Writing to the element variable changes the array itself: 1 + 4 + 9 = 14.
  // With no names given, the element is called ace.
  const Case cases[] = {
      {"SET a(4); SIZE(a)", "4"},
      {"SET a(); SIZE(a)", "0"},
      {"SET a := [1, 2]; SET a(1); SIZE(a) & a(1)", "11"},
      {"SET a &= [1, 2]; SET a &= ['x']; a(3) & SIZE(a)", "x3"},
      {"SET a = [5]; a(1)", "5"},
      {"a := [1, 2, 3]; SIZE(a)", "3"}, // a new name given an array is an ARRAY
      {"@a := [7]; a(1)", "7"},
      {"SET a := [1]; a := [2, 3]; a(1) + SIZE(a)", "4"},
      {"SET a := [3, 1, 2]; s := ''; FOR (a, e1, i); s &= i & e1; END; s", "132132"},
      {"SET a := ARR(3); FOR (a, el, i); el := i * i; END; a(1) + a(2) + a(3)", "14"},
      {"SET a := [1, 2]; FOR (a); ace := ace * 10; END; a(1) + a(2)", "30"},
  };
  RunTable(std::begin(cases), std::end(cases));
  // A name keeps the kind it first got: a simple variable cannot be declared again as an array,
  // and an array does not accept a text.
  const ErrorCase errors[] = {
      {"SET a := 5", "Expected array"},
      {"x := 1; SET x := [1]", "Syntax error"},
      {"SET a := [1]; a := 'text'", "Expected array"},
      {"@a 5", "Expected := or &="},
      {"SET a := [1]; SET a &= a", "Copy or insert of an array to itself is not permited"},
  };
  RunErrors(std::begin(errors), std::end(errors));
}

TEST_F(AccessPaths, ArrayExpressions) {
  // SORT ignores letter case, while SORTN compares as numbers and so puts 9 before 10 and 100. A
  // MID count of -1 runs to the end, a start past the end gives an empty array, and RIGHT stops at
  // the array's size. UNION drops duplicates regardless of case, whereas + keeps them: [1, 2] +
  // [2] has three elements.
  const Case cases[] = {
      {"SET a := SORT(['b', 'C', 'a']); a(1) & a(2) & a(3)", "abC"},
      {"SET a := SORTN([10, 9, 100]); a(1) & ',' & a(3)", "9,100"},
      {"SET a := UNIQUE(['b', 'a', 'B']); SIZE(a) & a(1)", "2a"},
      {"SET a := REVERSE([1, 2, 3]); a(1) & a(3)", "31"},
      {"SET a := MERGE([1, 3], [1, 2], 1); a(1) & a(2) & a(3) & a(4)", "1123"},
      {"SET a := UNPACK('x,y,z', ','); a(3) & SIZE(a)", "z3"},
      {"SET a := MID([1, 2, 3, 4], 2, 2); a(1) & a(2) & SIZE(a)", "232"},
      {"SET a := MID([1, 2, 3, 4], 9); SIZE(a)", "0"},
      {"SET a := MID([1, 2, 3, 4], 3, -1); SIZE(a)", "2"},
      {"SET a := LEFT([1, 2, 3], 0); SIZE(a)", "0"},
      {"SET a := RIGHT([1, 2, 3], 10); SIZE(a)", "3"},
      {"SET a := ['a', 'b'] UNION ['B', 'c']; SIZE(a) & a(3)", "3c"},
      {"SET a := [1, 2] + [2]; SIZE(a)", "3"},
      {"SET a := [1, 2, 3] * [3, 2]; SIZE(a)", "2"},
      {"SET a := [1, 2, 3] - [2]; a(2)", "3"},
      {"SET a := SEARCH(['x', 'y', 'X'], 'x'); a(1) & a(2)", "13"},
      {"x := 1; SET a := [x, x + 1, 'c']; a(2) & a(3)", "2c"},
      {"SET a := ARR(3); SIZE(a)", "3"},
      {"2 IN [1, 2, 3]", "1"},
      {"SUM([1, 2, 3]) + AVRG([2, 4])", "9"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// A literal of constants only is one constant array: no instruction builds
// it.
TEST_F(AccessPaths, AConstantLiteralEmitsNoInstruction) {
  TCodes* code = nullptr;
  TRunOutcome outcome =
      CompileAndRun("SET a := [1, 2, [3]]; SIZE(a)", "App", nullptr, 0, nullptr, true, code);
  EXPECT_EQ(outcome.Text, "3");
  // Stops the test here if there is no program, because the listing below dereferences it.
  ASSERT_NE(code, nullptr);
  const std::string listing = Disassemble(*code);
  // The nested [3] must be folded into the constant too; building it at run time would bring these
  // instructions back.
  EXPECT_EQ(listing.find("opNEWARRAY"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("opADDVAL"), std::string::npos) << listing;
  TCodes::Dispose(code);
}

TEST_F(AccessPaths, ReadingBeforeWriting) {
  // In an expression a compound assignment to a new variable makes it a
  // parameter; in an application it is an error.
  for (const char* source : {"x += 1; x", "x++; x"}) {
    // Only compiled, not run: the class given to x is settled during compilation.
    TCodes* code = CompileCode(source, "E", 1, false, false, "", 0, nullptr);
    ASSERT_NE(code, nullptr);
    // The view covers just the first character of the source, which is the variable name x.
    const int32_t i = code->Tokens->IndexOf(std::string_view(source, 1));
    ASSERT_GT(i, 0) << source;
    EXPECT_EQ(code->Tokens->Item(i).SymbolClass, kParameterClass) << source;
    TCodes::Dispose(code);
  }
  // A compound assignment, a member access and a write to one character all count as reading the
  // variable, since each needs a value that is already there.
  const ErrorCase application[] = {
      {"x += 1", "Variable used before initialization(x)"},
      {"y := z", "Variable used before initialization(z)"},
      {"y := p.a", "Variable used before initialization(p)"},
      {"s[1] := 'a'", "Variable used before initialization(s)"},
  };
  RunErrors(std::begin(application), std::end(application), true);
  // These compile because each variable has been set or declared; the failure depends on what it
  // holds at that moment. The valid range in the message follows the array's size, here 1-1 for a
  // single element.
  const ErrorCase runtime[] = {
      {"SET a := [1]; a(2)", "(RT) Invalid array index (2). Valid range (1-1) - Line 1"},
      {"SET a(); a(1) := 1", "(RT) Invalid array index. Array is empty - Line 1"},
      {"x := 7; x.f", "(RT) Variable contains only a single value - Line 1"},
      {"p.a := 1; p.b",
       "(RT) Attempt to read uninitialised field (B). Assign a value first. - Line 1"},
      {"x := 1; x(1)", "(RT) Array used before initialization - Line 1"},
  };
  RunErrors(std::begin(runtime), std::end(runtime));
}

// Temporaries and shared arrays are released: no array outlives its run.
TEST_F(AccessPaths, NoArrayOutlivesItsRun) {
  // The checks at the end expect exactly zero, so counts left by earlier tests are taken out
  // first.
  LiveCounters().Take(lkArray);
  LiveCounters().Take(lkStruc);
  // The programs cover temporaries passed between functions, structures sharing an array, an array
  // given a slice of itself as an element, and a run that ends in an index error.
  const char* sources[] = {
      "SET a := SORT(REVERSE([3, 1, 2])); SET b := a; b(1) := [a(2)]; SIZE(b)",
      "p.l := [1, 2]; q := p; q.l(1) := 5; SUM(q.l)",
      "SET a := [1] + [2] UNION [3]; a(1) := MID(a, 1, 2); 0",
      "SET a := [1]; a(5)",
  };
  // The outcomes are ignored on purpose, as the last program is meant to fail; only the live
  // counts matter.
  for (const char* source : sources)
    Evaluate(source);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0);
  EXPECT_EQ(LiveCounters().Peek(lkStruc), 0);
}

} // namespace
