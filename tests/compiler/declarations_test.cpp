// The program-wide GLOBAL and PARAMS, INTERN, default values of
// parameters, what may be passed by reference and assigned through a
// path, element 0 of an array, and an array sorted again from its own
// sort's callback. Several of these programs once ended
// in a segmentation fault or wrote freed memory: they stay here as
// regression cases, and the suite also runs under the sanitizers.
#include <gtest/gtest.h>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "runtime/codes.h"
#include "tests/support/source_runs.h"

using namespace torvan;
using test::Case;
using test::Evaluate;

namespace {

class Declarations : public test::SourceRunTest {};

TEST_F(Declarations, GlobalAndParamsAreTheProgramWideValues) {
  // The programs below replace the program-wide arguments array; the one
  // the start-up made comes back afterwards, as other tests expect it.
  TVar started;
  started.Assign(ProgramGlobals().Arguments);
  const Case cases[] = {
      {"SET PARAMS := []; PARAMS(0) := 'z'; PARAMS(-1) & SIZE(PARAMS)", "z1"},
      {"SET PARAMS := [4, 5]; SUM(PARAMS) & SIZE(PARAMS)", "92"},
      {"SET PARAMS := ['a', 'b']; s := ''; FOR (PARAMS, el); s := s & el; END; s", "ab"},
      {"GLOBAL := 5; GLOBAL + 1", "6"},
      {"GLOBAL := 3; GLOBAL += 2; GLOBAL", "5"},
      // One value for every function of the program, and for every program.
      {"GLOBAL := 'k'; FUNCTION f; GLOBAL & 'x'; END; f()", "kx"},
      {"GLOBAL", "k"},
      {"FUNCTION f(&r); r := 9; END; f(GLOBAL); GLOBAL", "9"},
      {"FUNCTION f(&r); r := 'n'; END; SET PARAMS := []; f(PARAMS(0)); PARAMS(1)", "n"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"SET PARAMS := []; PARAMS(1)", "(RT) Invalid array index. Array is empty - Line 1"},
      {"GLOBAL := 1; GLOBAL(1)", "(RT) Array used before initialization - Line 1"},
      {"SET GLOBAL := [1]", "Syntax error"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  ProgramGlobals().Arguments.Clear();
  ProgramGlobals().Arguments = started;
  ProgramGlobals().Result.SetString("");
}

TEST_F(Declarations, InternDeclaresTheProgramsOwnVariables) {
  const Case cases[] = {
      {"INTERN(ARR q); SIZE(q)", "0"},
      {"INTERN(ARR q); q(0) := 4; q(0) := 5; SUM(q)", "9"},
      {"INTERN(x, ARR a, ARR b); x & SIZE(a) & SIZE(b)", "00"},
      {"SET a := [1]; INTERN(a, ARR a); SIZE(a)", "1"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"FUNCTION g; INTERN(x); END; 1", "INTERN cannot be used inside local functions"},
      {"x := 1; INTERN(ARR x)", "Variable Already of different kind (x)"},
      {"INTERN(3)", "Syntax error"},
      {"INTERN(ARR PI)", "Syntax error"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Declarations, InternKeepsAVariableOutOfAnExpressionsParameters) {
  // A compound assignment to a new name makes it a parameter, unless
  // INTERN declared the name.
  TCodes* code = CompileCode("y += 0; INTERN(t); t += y; t", "E", cfExternalInterface, false, false,
                             "", 0, nullptr);
  ASSERT_NE(code, nullptr);
  const TTokens& symbols = *code->Tokens;
  EXPECT_EQ(symbols.Item(symbols.IndexOf("y")).SymbolClass, kParameterClass);
  EXPECT_NE(symbols.Item(symbols.IndexOf("t")).SymbolClass, kParameterClass);
  TCodes::Dispose(code);
}

TEST_F(Declarations, ParameterDefaults) {
  const Case cases[] = {
      {"FUNCTION f(a = [1, 2]); SUM(a); END; f() & ',' & f([5, 6, 7]) & ',' & f", "3,18,3"},
      // Each call that leaves it out starts from the default again.
      {"FUNCTION f(a = [1, 2]); a(1) := 9; SUM(a); END; f() & f()", "1111"},
      {"FUNCTION f(a = ['x', -1.5, 2]); a(1) & a(2) & SIZE(a); END; f", "x-1.53"},
      {"FUNCTION f(a = []); SIZE(a); END; f()", "0"},
      // A by-reference parameter with a default writes the caller's
      // variable when given one, a place of its own when left out.
      {"FUNCTION f(&a = 3); a := a + 1; a; END; x := 10; f() & ',' & f(x) & ',' & x", "4,11,11"},
      {"FUNCTION f(a = -2, b = 'x'); a & b; END; f() & f(1) & f(, 'y')", "-2x1x-2y"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"FUNCTION f(a = [1, b]); 1; END; 0",
       "Only an inline array with constant elements is permited as default value"},
      {"FUNCTION f(a = [[1]]); 1; END; 0",
       "Only an inline array with constant elements is permited as default value"},
      {"FUNCTION f(&a = [1]); 1; END; 0",
       "Only an inline array with constant elements is permited as default value"},
      {"FUNCTION f(a = x); 1; END; 0",
       "Only an inline array with constant elements is permited as default value"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Declarations, OnlyVariablesAndElementsPassByReference) {
  const Case errors[] = {
      // The callee could replace the structure and write into freed memory.
      {"p.x := 1; FUNCTION f(&r); p := 5; r := 7; END; f(p.x)",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"SET a := [0]; a(1).x := 1; FUNCTION f(&r); r := 2; END; f(a(1).x)",
       "Cannot be passed as IN/OUT (by reference) parameter"},
      {"s := 'ab'; FUNCTION f(&r); r := 2; END; f(s[1])",
       "Cannot be passed as IN/OUT (by reference) parameter"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Declarations, PathsTakeOnlyPlainAssignment) {
  const Case errors[] = {
      {"SET a := [1, 2]; a(1) += 2", "Syntax error"},
      {"SET a := [1, 2]; a(1)++", "Syntax error"},
      {"SET a := ['x']; a(1) &= 'y'", "Syntax error"},
      {"x.a := 1; x.a += 2", "Syntax error"},
      {"x.a := 1; x.a--", "Syntax error"},
      {"SET a := [0]; a(1).x := 1; a(1).x *= 3", "Syntax error"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  const Case cases[] = {
      {"SET a := [1, 2]; a(1) := a(1) + 2; a(1)", "3"},
      {"SET a := [1, 2]; s := 0; FOR (a, el); el += 10; END; a(1) + a(2)", "23"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Declarations, ArrayParametersTakeArrays) {
  const Case errors[] = {
      {"FUNCTION f(ARR a); SIZE(a); END; f(3)", "Expected array"},
      {"FUNCTION f(ARR a); SIZE(a); END; f('abc')", "Expected array"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  const Case cases[] = {
      {"FUNCTION f(ARR a); SIZE(a); END; f([1, 2, 3])", "3"},
      {"FUNCTION f(ARR a); SIZE(a); END; SET b := [1]; f(b)", "1"},
      {"FUNCTION f(ARR a); SIZE(a); END; b := [1, 2]; c := b; f(@c)", "2"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Declarations, ElementZeroIsAppendedByWritesOnly) {
  const Case errors[] = {
      {"SET a := [1, 2, 3]; a(0)", "(RT) Invalid array index (0). Valid range (1-3) - Line 1"},
      {"SET a := [1, 2, 3]; x := a(0) + 1",
       "(RT) Invalid array index (0). Valid range (1-3) - Line 1"},
      // The same inside an array loop: an access never moves the loop on.
      {"SET a := [1, 2, 3]; c := 0; FOR (a, el); c++; IF (c > 100); BREAK; END; a(0); END; c",
       "(RT) Invalid array index (0). Valid range (1-3) - Line 1"},
      {"SET a(); x := a(0)", "(RT) Invalid array index. Array is empty - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  const Case cases[] = {
      // A read never grows an array that another value shares.
      {"SET a := [1, 2]; SET b := a; b(1) := b(1); SIZE(a) & SIZE(b)", "22"},
      {"SET a := [1, 2, 3]; s := ''; FOR (a, el); s := s & el; END; a(0) := 4; SIZE(a) & s",
       "4123"},
      // In a function: the loop's element reads and writes the array (the
      // program's or a local one), and afterwards the name is a variable of
      // its own again, in a function as in the program.
      {"SET a := [3, 1, 2]; FUNCTION f(); s := ''; FOR (a, el); s := s & el; END; s; END; f()",
       "312"},
      {"SET a := [3, 1, 2]; FUNCTION f(); FOR (a, el); el := el * 3; END; 0; END; f(); "
       "a(1) & a(3)",
       "96"},
      {"FUNCTION f(); SET b := [3, 1, 2]; s := 0; FOR (b, el); s := s + el; END; "
       "FOR (b, el); s := s + el; END; el := 4; s & el & b(1); END; f()",
       "1243"},
      {"SET a := [1, 2]; FOR (a, el); END; el := 5; a(1) & a(2) & el", "125"},
      // Elements appended inside the loop are visited too: the count is
      // read at every step.
      {"SET a := [1, 2]; n := 0; FOR (a, el); n++; IF (n < 3); a(0) := 9; END; END; "
       "n & SIZE(a)",
       "44"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// A write to an element of an array that no other value shares goes
// straight to the element; every other write takes the general way, which
// copies a shared array first, counts from the end, appends at 0 and
// refuses what does not exist.
TEST_F(Declarations, AnElementWrittenByIndexChangesOnlyItsOwnArray) {
  const Case cases[] = {
      {"SET a := [1, 2, 3]; SET b := a; b(2) := 9; a(2) & b(2)", "29"},
      {"SET a := [1, 2, 3]; SET b := a; i := 2; a(i) := 8; a(2) & b(2)", "82"},
      {"SET a := [1, 2, 3]; FOR (i, 1, 3); a(i) := a(i) * 10; END; PACK(a, ',')", "10,20,30"},
      {"SET a := [1, 2, 3]; i := -1; a(i) := 7; PACK(a, ',')", "1,2,7"},
      {"SET a := [1, 2]; i := 0; a(i) := 5; a(i) := 6; PACK(a, ',')", "1,2,5,6"},
      {"SET a := [1, 2]; i := 1.5; a(i) := 5; PACK(a, ',')", "1,5"},
      // A number from a variable, into an element that holds a text, a
      // number and an array.
      {"SET a := ['x', 2, [3]]; x := 7; y := 2.5; a(1) := x; a(2) := y; a(3) := x; "
       "PACK(a, ',')",
       "7,2.5,7"},
      // An array held by a function's local and by an element.
      {"FUNCTION f(n); SET v := [0, 0]; v(n) := 3; PACK(v, ','); END; f(2)", "0,3"},
      {"SET a := [[1, 2], 3]; SET b := a(1); i := 1; a(1, i) := 9; PACK(a(1), ',') & PACK(b, ',')",
       "9,21,2"},
  };
  RunTable(std::begin(cases), std::end(cases));
  const Case errors[] = {
      {"SET a := [1, 2]; i := 3; a(i) := 5",
       "(RT) Invalid array index (3). Valid range (1-2) - Line 1"},
      {"a := 4; i := 1; a(i) := 5", "(RT) Invalid array index. Array is empty - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

// A number sort reads its keys straight from elements that are plain
// texts and numbers; an element that gives no number fails the sort where
// it always did, and one that is no plain value leaves the keys to the
// sort itself.
TEST_F(Declarations, ANumberSortOfElementsThatAreNoNumbersFailsWhereItDid) {
  const Case sorted[] = {
      {"SET a := [3, '2', 1, '-4.5']; SORTN(a); PACK(a, ',')", "-4.5,1,2,3"},
      // An element passed by reference while its array is sorted.
      {"SET a := [3, 1, 2]; FUNCTION f(x); SORTN(a); x := 9; PACK(a, ','); END; "
       "f(a(1)) & ';' & PACK(a, ',')",
       "1,2,3;1,2,3"},
  };
  RunTable(std::begin(sorted), std::end(sorted));
  const Case errors[] = {
      {"SET a := [3, 'x', 1, 2]; SORTN(a); PACK(a, ',')",
       "(RT) Invalid numeric format (x) - Line 1"},
      {"SET a := [[2], 1]; SORTN(a); SIZE(a)",
       "(RT) This variable can be accesses only as an array - Line 1"},
      {"p.v := 2; q.v := 1; SET a := [p, q]; SORTN(a); SIZE(a)",
       "(RT) This variable can be accessed only through fields - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
}

TEST_F(Declarations, AnArrayBeingSortedIsNotSortedOrWrittenFromItsCallback) {
  const Case errors[] = {
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); SORT(a, cmp); x < y; END; SORT(a, cmp)",
       "(RT) Circular sort! - Line 1"},
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); SORT(a); x < y; END; SORT(a, cmp)",
       "(RT) Circular sort! - Line 1"},
      // A copy that shares the array names the same sort.
      {"SET a := [3, 1, 2]; SET b := a; FUNCTION cmp(x, y); SORT(b, cmp); x < y; END; "
       "SORT(a, cmp)",
       "(RT) Circular sort! - Line 1"},
      // Writing the sorted variable would go to a copy and lose the sort.
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); a(1) := 0; x < y; END; SORT(a, cmp)",
       "(RT) Circular sort! - Line 1"},
      // An array loop's element may be written, so even reading it in
      // arithmetic counts as a write.
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); s := 0; FOR (a, el); s := s + el; END; x < y; "
       "END; SORT(a, cmp)",
       "(RT) Circular sort! - Line 1"},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  const Case cases[] = {
      // Reading is fine, and so is writing another value that shared it.
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); n := SIZE(a) + a(1); x < y; END; "
       "SORT(a, cmp); a(1) & a(2) & a(3)",
       "123"},
      {"SET a := [3, 1, 2]; SET b := a; FUNCTION cmp(x, y); b(1) := 7; x < y; END; "
       "SORT(a, cmp); a(1) & a(2) & a(3) & b(1)",
       "1237"},
      // A loop's element read in arithmetic over a shared array, then
      // written: the other holder keeps its values.
      {"SET a := [3, 1, 2]; SET b := a; s := 0; FOR (a, el); s := s + el * 10; el := 0; END; "
       "s & a(1) & b(1) & b(3)",
       "60032"},
      // After the sort the array is free again.
      {"SET a := [3, 1, 2]; FUNCTION cmp(x, y); x < y; END; SORT(a, cmp); SORT(a, cmp); "
       "a(0) := 0; SORT(a); a(1) & SIZE(a)",
       "04"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Declarations, VariablesMadeBySetSayHowWithoutIt) {
  // Without SET these right sides once stopped at a bare "Syntax error".
  const Case errors[] = {
      {"F := FORM(FORMDEF(0, 0, 200, 150, 'T'), 'f')", "Declare it with SET: SET F := FORM(...)"},
      {"f := FORMID(1)", "Declare it with SET: SET f := FORMID(...)"},
      {"o := OBJC('x')", "Declare it with SET: SET o := OBJC(...)"},
      {"o := OBJP('x')", "Declare it with SET: SET o := OBJP(...)"},
      {"o := OBJV('x')", "Declare it with SET: SET o := OBJV(...)"},
      {"g := FILE('a.bin', 0, 1)", "Declare it with SET: SET g := FILE(...)"},
      {"b := BUFFER(8)", "Declare it with SET: SET b := BUFFER(...)"},
      {"a := CLASS Acc", "Declare it with SET: SET a := CLASS ..."},
  };
  ErrorTable(std::begin(errors), std::end(errors));
  // BUFDEF's value is its layout's text, which BUFFER (type) takes.
  const Case cases[] = {
      {"t := BUFDEF(a: atINT); SET b := BUFFER(t); b.a := 3; b.a + SIZE(b)", "7"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

} // namespace

// Growth far past what an array holds takes storage that comes zeroed from
// the system: the elements there keep their values and the new positions
// read as empty texts, also when the array grew from values, shrank and
// grew again.
TEST_F(Declarations, ALargeGrowthKeepsTheElementsAndAddsEmptyOnes) {
  const Case cases[] = {
      {"SET a(300000); a(1) & '|' & a(300000) & '|' & SIZE(a)", "||300000"},
      {"SET a := ['x', 2, [3]]; SET a(400000); a(1) & a(2) & a(3, 1) & '|' & a(4) & a(400000) & "
       "'|' & SIZE(a)",
       "x23||400000"},
      {"SET a(100); a(100) := 'y'; SET a(2); SET a(500000); a(2) & '|' & a(100) & '|' & SIZE(a)",
       "||500000"},
      {"SET a(10); a(7) := 'z'; SET a(600000); a(599999) := 4; a(7) & a(599999) & a(600000)", "z4"},
  };
  RunTable(std::begin(cases), std::end(cases));
}
