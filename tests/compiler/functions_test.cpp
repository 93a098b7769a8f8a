// Local functions, properties and callbacks through the compile and run
// entry points: recursion, the ways arguments travel, defaults, function
// references, the compile errors of definitions and the stack limit of
// deep recursion. Every program must leave the value stack balanced, also
// when it fails.
#include <gtest/gtest.h>

#include <string>

#include "compiler/Uexpr.h"
#include "runtime/codes.h"
#include "runtime/disassembler.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class Functions : public test::SourceRunTest {};

TEST_F(Functions, RecursionKeepsEachCallsOwnLocals) {
  const Case cases[] = {
      {"function fact(n); if(n <= 1); exit(1); end; n * fact(n - 1); end; fact(10)", "3628800"},
      // A local assigned before the recursive call still holds its value
      // after it: every call has its own frame.
      {"function f(n); x := n; if(n > 0); f(n - 1); end; x; end; f(5)", "5"},
      // Live temporaries of the caller survive the call, also when the
      // callee is the running function.
      {"function f(n); if(n = 0); exit(1); end; (n + 1) * f(n - 1); end; f(3)", "24"},
      {"function f(n); n * 3; end; a := 5; (a + 1) * (a + f(2))", "66"},
      // Loop state lives in the frame: a loop around a recursive call.
      {"function f(n); t := 0; for(i, 1, n); t += f(i - 1); end; t + 1; end; f(4)", "16"},
      {"function total(n); s := 0; for(i, 1, n); for(j, 1, 2); s += i; end; end; s; end; "
       "total(10) & ',' & total(4)",
       "110,20"},
      // Mutual recursion through a FORWARD declaration.
      {"function isodd(n); forward; "
       "function iseven(n); if(n = 0); exit(1); end; isodd(n - 1); end; "
       "function isodd(n); if(n = 0); exit(0); end; iseven(n - 1); end; "
       "iseven(10) & isodd(7) & iseven(3)",
       "110"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// Every call's locals start empty: the first call, which looks at what
// the locals are, and the later ones, which open the frame without
// looking, whatever a call before left in the same stack entries.
TEST_F(Functions, EveryCallsLocalsStartEmpty) {
  const Case cases[] = {
      {"function f(n); if(n > 0); a := n; b := 'x'; end; '[' & a & b & ']'; end; "
       "f(5) & f(0) & f(7) & f(0)",
       "[5x][][7x][]"},
      // An array local is made anew for each call; a plain one beside it.
      {"function f(n); k := n; v := [n, n * 2]; v(2) + k; end; f(1) & ',' & f(3) & ',' & f(1)",
       "3,9,3"},
      // Locals and loop slots together, called from inside a loop and
      // recursively.
      {"function f(n); s := 0; for(i, 1, n); s := s + i; end; t := s; t; end; "
       "r := ''; for(j, 1, 4); r := r & f(j) & ' '; end; r",
       "1 3 6 10 "},
      {"function f(n); a := n; if(n > 0); b := f(n - 1); end; a & b; end; f(3)", "3210"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, LocalsAndParametersStayInsideTheFunction) {
  const Case cases[] = {
      {"y := 'global'; function g(n); z := n * 2; z; end; g(3) & y", "6global"},
      // A parameter hides a program variable of the same name.
      {"n := 100; function g(n); n + 1; end; g(1) & '/' & n", "2/100"},
      // A name first met inside a function is its own: the program's
      // variable of that name, declared later, is another one.
      {"function g(); k := 5; k; end; g(); k := 1; k + g()", "6"},
      // Program variables declared before the function are shared.
      {"total := 0; function add(n); total := total + n; end; add(2); add(5); total", "7"},
      {"function f(); exit('early'); 'late'; end; f()", "early"},
      {"function f; 7; end; f + f()", "14"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, ArgumentsByReferenceAndDefaults) {
  const Case cases[] = {
      {"function swap(&a, &b); t := a; a := b; b := t; end; x := 1; y := 2; swap(x, y); x & y",
       "21"},
      // A by-reference argument may be a variable not assigned yet.
      {"function setit(&r); r := 42; end; setit(v); v", "42"},
      {"function inc(&r); r := r + 1; end; function twice(&r); inc(r); inc(r); end; "
       "c := 5; twice(c); c",
       "7"},
      {"function f(a, b = 10, c = 'x'); a & '-' & b & '-' & c; end; "
       "f(1) & '|' & f(1, 2) & '|' & f(1, , 'y') & '|' & f(1, 2, 'z')",
       "1-10-x|1-2-x|1-10-y|1-2-z"},
      // Every kind of default takes its parameter's slot: nothing shifts.
      {"function f(a = $10, b = -1, c = 2.5, d = 'd'); a & ',' & b & ',' & c & ',' & d; end; "
       "f() & ';' & f(, , , 'x') & ';' & f(1)",
       "16,-1,2.5,d;16,-1,2.5,x;1,-1,2.5,d"},
      // All parameters optional: the list may be left out entirely.
      {"function f(a = 1, b = 2); a + b; end; f & f() & f(5)", "337"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, CallbackParameters) {
  const Case cases[] = {
      {"function twice(x); x * 2; end; function apply(f(v), a); f(a) + 1; end; apply(twice, 5)",
       "11"},
      // A callback passed on from one function to the next.
      {"function sq(x); x * x; end; function inner(g(v), a); g(a); end; "
       "function outer(g(v), a); inner(g, a) + 1; end; outer(sq, 4)",
       "17"},
      // A function named before its definition is declared forward with
      // the interface the callback needs.
      {"function apply(f(v), a); f(a); end; r := apply(later, 3); "
       "function later(x); x + 100; end; r",
       "103"},
      // Live temporaries are saved around a callback call too: here the
      // callback runs the very function that holds them.
      {"function ap(f(v), a); if(a = 0); exit(1); end; (a + 1) * f(a - 1); end; "
       "function rec(x); ap(rec, x); end; ap(rec, 3)",
       "24"},
      {"function by(&r); r := r * 10; end; function each(f(&v), a); f(a); a; end; each(by, 4)",
       "40"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, ArraysTravelSharedAndByReference) {
  const Case cases[] = {
      // By value the array is shared until the callee writes: then the
      // callee writes into a copy of its own.
      {"x := [1, 2, 3]; function f(arr a); a(2) := 7; a(2) + a(3); end; f(x) & ',' & x(2)", "10,2"},
      {"x := [5, 6]; function f(arr &a); a(1) := 0; end; f(x); x(1) & x(2)", "06"},
      // Every call has an array of its own.
      {"function f(n); a := [n, n]; if(n > 0); f(n - 1); end; a(1) + a(2); end; f(3)", "6"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, PropertiesGetAndSet) {
  const Case cases[] = {
      {"v := 0; property p; getvalue: v * 10; setvalue: v := result; end; p := 4; p", "40"},
      {"v := 0; property q(k); getvalue: k * v; setvalue: v := result + k; end; "
       "q(2) := 5; q(3)",
       "21"},
      // An assignment gives no result: the program's result stays its own.
      {"v := 1; property p; getvalue: v; setvalue: v := result * 2; end; 'r'; p := 3; v", "6"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, ConstantsDeclaredBySymbol) {
  const Case cases[] = {
      {"const k = 5; k * 2", "10"},
      {"const k = -2; const s = 'ab'; s & k", "ab-2"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, DefinitionErrors) {
  const Case cases[] = {
      {"function f(n); forward; 1", "Forward function not implemented (f)"},
      {"function f(n); forward; function f(a, b); a; end; 1",
       "Interface different than in forward declaration"},
      {"function f(n); forward; function f(&n); n; end; 1",
       "Interface different than in forward declaration"},
      {"x := 1; function x; 1; end; 2", "Already defined (x)"},
      {"function f; 1; end; function f; 2; end; 3", "Already defined (f)"},
      {"function f(a, a); a; end; 1", "Already defined (a)"},
      {"function f; function g; 1; end; end; 1", "Nested local functions\\properties not allowed"},
      {"function f; property p; getvalue: 1; setvalue: 2; end; end; 1",
       "Nested local functions\\properties not allowed"},
      {"function 5; 1; end", "Expected Local Function's Name"},
      {"property p; getvalue: 1; end; 1", "Property without SETVALUE section"},
      {"property p; 1; end; 1", "Property without GETVALUE section"},
      {"function f; const c = 1; end; 1",
       "Definition of symbolic constants inside Local Functions not allowed"},
      {"function f; extern(a); end; 1", "EXTERN cannot be used inside local functions"},
      {"function f; public(a); end; 1", "PUBLIC cannot be used inside local functions"},
      {"function f(x); public; x; end; 1", "Only function in a Class can be Public"},
      {"public const c = 1; c", "PUBLIC constants/variables can be declared only in Classes"},
      {"const k = 1; const k = 2; k", "Already defined (k)"},
      {"function f(n = x); n; end; 1",
       "Only an inline array with constant elements is permited as default value"},
      {"function s(&a); a := 1; end; s(1 + 2)",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"function s(&a); a := 1; end; x := 1; s(x + 2)",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"function two(a, b); a; end; function ap(f(v)); f(1); end; ap(two)",
       "Local function with the following interface is needed: AnyName(v)"},
      {"function ap(f(arr a, &b)); 1; end; ap(5)",
       "Local function with the following interface is needed: AnyName(arr a,&b)"},
      {"function ap(f(v)); f(1); end; ap(later); function later(a, b); a; end",
       "Interface different than in forward declaration"},
      {"function f(a); a; end; f", "expected ( ( )"},
      {"function f(a, b); a; end; f(1)", "expected ( , )"},
  };
  ErrorTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, DeepRecursionEndsInStackOverflow) {
  const char* sources[] = {
      "function f(n); f(n + 1); end; f(1)",
      "function g(n); x := n; y := x; g(y + 1); end; g(1)",
      "function ap(f(v), a); f(a); end; function r(x); ap(r, x + 1); end; r(1)",
      // The first call's value goes onto the stack (opCALLPUSH).
      "function h(n); h(n + 1) + h(n); end; h(1)",
  };
  for (const char* source : sources) {
    TRunOutcome outcome = Evaluate(source);
    EXPECT_EQ(outcome.Text, "(RT) Stack overflow (PUSH) - Line 1") << source;
    EXPECT_EQ(VMStack.Top, 0) << source;
    EXPECT_EQ(VMStack.FrameBase, 0) << source;
    EXPECT_EQ(
        Evaluate("function fact(n); if(n <= 1); exit(1); end; n * fact(n - 1); end; fact(6)").Text,
        "720")
        << source;
  }
}

// `f(a) + f(b)`: the first call's value goes straight onto the stack
// when it returns (opCALLPUSH), in place of being saved from its temporary
// before the second call's arguments. It takes the entry of its first
// argument, whatever that held.
TEST_F(Functions, AFirstCallsValueGoesOntoTheStack) {
  TCodes* code = CompileCode("function fib(n); if(n < 2); exit(n); end; "
                             "fib(n - 1) + fib(n - 2); end; function z(); 7; end; z() + z()",
                             "", 0, false, false, {}, 0, nullptr);
  const std::string listing = Disassemble(*code);
  EXPECT_NE(listing.find("opCALLPUSH @2, 0, 1\n"), std::string::npos) << listing;
  // Without an argument there is no entry to take: the value is saved.
  EXPECT_NE(listing.find("opSAVE T"), std::string::npos) << listing;
  TCodes::Dispose(code);

  const Case cases[] = {
      {"function fib(n); if(n < 2); exit(n); end; fib(n - 1) + fib(n - 2); end; fib(15)", "610"},
      {"function z(); 7; end; z() + z()", "14"},
      // Texts as arguments and as values.
      {"function d(s); s & s; end; d('ab') & d('c') & '-' & d(d('x') & 'y')", "ababcc-xxyxxy"},
      {"function n(s); len(s); end; n('abcd') + n('ef') * n('g')", "6"},
      // Arrays as values and as arguments, shared and by reference.
      {"function tot(arr a); a(1) + a(2); end; x := [1, 2]; tot(x) + tot([5, 6]) & ',' & x(2)",
       "14,2"},
      {"x := [5, 6]; function w(arr &a); a(1) := a(1) + 1; a(1); end; w(x) + w(x) & ',' & x(1)",
       "13,7"},
      {"function inc(&r); r := r + 1; r; end; x := 1; inc(x) + inc(x) & ',' & x", "5,3"},
      // Defaults take the first argument's entry too.
      {"function f(a = 2, b = 3); a * b; end; f() + f(4) + f(, 5)", "28"},
      // Calls nested in calls, and one after another.
      {"function f(n); n * 10; end; f(f(1) + f(2)) + f(3)", "330"},
      {"function f(n); n; end; f(1) + f(2) * f(3) - f(4) & f(5) + f(6)", "41"},
      {"function f(n, s); s & n; end; f(1, 'a') & f(2, 'b') & f(3, 'c')", "a1b2c3"},
      // The second callee runs a FINALLY block on its way out.
      {"function g(n); try exit(n * 2); finally x := 1; end; end; "
       "function f(n); n + 1; end; f(1) + g(3)",
       "8"},
      // Inside a loop and a recursion.
      {"function f(n); n * n; end; t := 0; for(i, 1, 100); t := t + f(i) - f(i - 1); end; t",
       "10000"},
      {"function c(n); if(n < 1); exit(''); end; c(n - 1) & n & c(n - 1); end; c(3)", "1213121"},
  };
  RunTable(std::begin(cases), std::end(cases));

  const Case errors[] = {
      {"function f(n); n; end; function g(n); error('no ' & n); end; f(1) + g(2)",
       "(RT) no 2 - Line 1"},
      {"function f(n); 10 / n; end; f(1) + f(0)", "(RT) Floating point division by zero - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

// A function's value computed by arithmetic is written into its result
// slot by the arithmetic itself, whatever the slot held before.
TEST_F(Functions, ArithmeticWritesTheFunctionsValueItself) {
  TCodes* code = CompileCode("function f(a, b); if(a > b); exit(a - b); end; a * b + 1; end; 1", "",
                             0, false, false, {}, 0, nullptr);
  const std::string listing = Disassemble(*code);
  EXPECT_EQ(listing.find("opRESULT"), listing.rfind("opRESULT")) << "only the program's";
  TCodes::Dispose(code);

  const Case cases[] = {
      {"function f(a, b); if(a > b); exit(a - b); end; a * b + 1; end; f(5, 2) & ',' & f(2, 5)",
       "3,11"},
      // The slot held a text, an array, a number of another step.
      {"function f(n); 'abc'; n * 2; end; f(3)", "6"},
      {"function f(n); [1, 2]; n + 1; end; f(1) + f(2)", "5"},
      {"function f(n); x := [n, n]; x; x(1) * 3; end; f(2)", "6"},
      {"function f(n); n + 1; 'after'; end; f(1)", "after"},
      {"function f(n); n + 1; n * 5; end; f(2)", "10"},
      // Two ways into one value: the value keeps its own step.
      {"function f(n); qif(n > 1, n + 1, n - 1); end; f(5) & f(0)", "6-1"},
      // Over lines, in a property's sections and in a recursion.
      {"function f(n);\n  n *\n  3;\nend;\nf(4)", "12"},
      {"v := 3; property p; getvalue: v * 10; setvalue: v := result + 1; end; p := 4; p", "50"},
      {"function f(n); if(n < 1); exit(0); end; f(n - 1) + n; end; f(100)", "5050"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// The frame a function's entry sets up: a number when it has locals (the
// run-time finds their kinds through it), else only the loop slots.
TEST_F(Functions, EntryOperandAndSavedRegisters) {
  TCodes* code = CompileCode("function f(a, b); a + b; end; "
                             "function g(a); x := a; for(i, 1, 2); x += i; end; x; end; f(1, 2)",
                             "", 0, false, false, {}, 0, nullptr);
  std::string listing = Disassemble(*code);
  EXPECT_NE(listing.find("opENTER 0\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("opENTER 2\n"), std::string::npos) << listing;
  // The frame's close and the return: arguments + 1, locals, and the
  // arguments the return drops.
  EXPECT_NE(listing.find("opLEAVERET 3, 2, 1, 2\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("opLEAVERET 2, 4, 5, 1\n"), std::string::npos) << listing;
  TCodes::Dispose(code);

  // Three live temporaries around a callback call: saved before its
  // arguments, restored after it in reverse order.
  code = CompileCode("function ap(f(v), a); (a + 1) * ((a + 2) * ((a + 3) * f(a))); end; 1", "", 0,
                     false, false, {}, 0, nullptr);
  listing = Disassemble(*code);
  const size_t call = listing.find("opCALLFUNC");
  ASSERT_NE(call, std::string::npos) << listing;
  const std::string before = listing.substr(0, call), after = listing.substr(call);
  EXPECT_NE(before.find("opSAVE T0\n"), std::string::npos) << listing;
  EXPECT_NE(before.find("opSAVE T1\n"), std::string::npos) << listing;
  EXPECT_NE(before.find("opSAVE T2\n"), std::string::npos) << listing;
  const size_t r2 = after.find("opRESTORE T2"), r1 = after.find("opRESTORE T1"),
               r0 = after.find("opRESTORE T0");
  EXPECT_TRUE(r2 < r1 && r1 < r0 && r0 != std::string::npos) << listing;
  EXPECT_LT(before.rfind("opSAVE"), before.find("opPUSH")) << listing;
  TCodes::Dispose(code);
}

} // namespace

namespace {

// Compiles Class code; the message of its compile error, or "" and the
// code's own symbol of `name`.
std::string CompileClass(const char* source, const char* name, bool* isPublic = nullptr) {
  try {
    TCodes* code = CompileCode(source, "Counter", 15, false, true, "Counter", 0, nullptr);
    const int32_t index = code->Tokens->IndexOf(name);
    if (isPublic && index > 0) *isPublic = (code->Tokens->Item(index).Words[0] & smPublic) != 0;
    TCodes::Dispose(code);
    return "";
  } catch (const TError& e) {
    return e.Message();
  }
}

} // namespace

TEST_F(Functions, ClassMembersArePublicOrDefaultByDeclaration) {
  bool isPublic = false;
  EXPECT_EQ(CompileClass("n := 0; function up(k); public; n := n + k; end; n", "UP", &isPublic),
            "");
  EXPECT_TRUE(isPublic);
  EXPECT_EQ(CompileClass("n := 0; function hidden(k); n := k; end; n", "HIDDEN", &isPublic), "");
  EXPECT_FALSE(isPublic);
  EXPECT_EQ(CompileClass("public const limit = 10; limit", "LIMIT", &isPublic), "");
  EXPECT_TRUE(isPublic);
  EXPECT_EQ(CompileClass("v := 0; property p; public; default; getvalue: v; setvalue: v := result; "
                         "end; v",
                         "P"),
            "");
  EXPECT_EQ(CompileClass("function f; public; default; 1; end; 1", "F"),
            "Only properties can be Default");
  EXPECT_EQ(
      CompileClass("v := 0; property p; public; default; getvalue: v; setvalue: v := result; "
                   "end; property q; public; default; getvalue: v; setvalue: v := result; end; v",
                   "Q"),
      "Only one property can be Default");
}

namespace {

TEST_F(Functions, ByReferenceReachesElementsAndMembers) {
  const Case cases[] = {
      {"function inc(&v); v := v + 1; end; a := [1, 2, 3]; inc(a(2)); inc(a(-1)); "
       "a(1) & a(2) & a(3)",
       "134"},
      // An element of an array that a member holds is still an element.
      {"function put(&v); v := 7; end; s.list := [1, 2]; put(s.list(2)); s.list(2)", "7"},
      // A shared copy is left alone: the element written is the callee's
      // argument's own.
      {"function put(&v); v := 9; end; a := [1, 2]; b := a; put(a(1)); a(1) & b(1)", "91"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"function f(&v); 1; end; t := 'abc'; f(t[1])",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"function f(&v); 1; end; f(1 + 2)", "Cannot be passed as IN/OUT (by reference) parameter"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Functions, SortStatementTakesAComparisonCallback) {
  const Case cases[] = {
      {"function after(a, b); a > b; end; v := [3, 1, 2, 3]; sort(v, after); "
       "v(1) & v(2) & v(3) & v(4)",
       "3321"},
      // The callback may be defined after the statement that names it.
      {"v := ['b', 'c', 'a']; sort(v, first); function first(a, b); a < b; end; "
       "v(1) & v(2) & v(3)",
       "abc"},
      {"v := ['pear', 'apple', 'fig']; sort(v); v(1) & v(2) & v(3)", "applefigpear"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"function f(a); 1; end; v := [1]; sort(v, f)",
       "Local function with the following interface is needed: AnyName(p1,p2)"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

} // namespace

TEST_F(Functions, AnElementPassedByReferenceStaysWhereItIsUntilTheCallReturns) {
  // Growing the array in the callee would move the element away from the
  // reference: refused with the line, and the stack is left balanced.
  TRunOutcome grown = EvaluateExpressionText(
      "set a := [1];\rfunction f(&x); for(i, 1, 1000); a(0) := i; end; x := 5; end;\rf(a(1))",
      nullptr, 0);
  EXPECT_EQ(grown.Text,
            "(RT) Array cannot grow while one of its elements is passed by reference - Line 2");
  // Its room is one growth step past the count when it last grew, also
  // for an array built element by element: 1,200 elements in steps of 500
  // leave room for 303 more.
  const char* built = "set a := []; for(i, 1, 1200); a(0) := i; end;\r"
                      "function f(&x, n); for(i, 1, n); a(0) := i; end; x := 5; end;\r";
  EXPECT_EQ(EvaluateExpressionText(std::string(built) + "f(a(1), 304)", nullptr, 0).Text,
            "(RT) Array cannot grow while one of its elements is passed by reference - Line 2");
  const std::string fits =
      std::string(built) + "f(a(1), 303); size(a) & ' ' & a(1) & ' ' & a(1503)";
  // Within its room, and after the call, the array grows as usual.
  const Case cases[] = {
      {fits.c_str(), "1503 5 303"},
      {"set a := [1]; function f(&x); x := 5; end; f(a(1)); a(0) := 3; a(1) & a(2) & size(a)",
       "532"},
      {"set a := [1, 2]; function f(&x); set a := [9]; x := 'z'; 'done'; end; f(a(2)) & a(1)",
       "done9"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Functions, AnElementReadBeforeARecursiveCallKeepsItsElement) {
  // The access rebinds its descriptor when the function runs again: the
  // left operand is read before the right side calls.
  const Case cases[] = {
      {"set a := [1, 2, 3, 4]; function f(n); if(n < 1); exit(''); end; a(n) & f(n - 1); end; f(4)",
       "4321"},
      {"set a := [1, 2, 3, 4]; function f(n); if(n < 1); exit(0); end; a(n) * 10 + f(n - 1); end; "
       "f(4)",
       "100"},
      {"set a := [1, 2, 3, 4]; function f(n); if(n < 1); exit(1); end; (a(n) < f(n - 1)) + 1; end; "
       "f(2)",
       "1"},
      {"set a := [1, 2, 3, 4]; function f(n); if(n < 1); exit(''); end; f(n - 1) & a(n); end; f(4)",
       "1234"},
  };
  RunTable(std::begin(cases), std::end(cases));
}
