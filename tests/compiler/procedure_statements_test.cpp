// The statements that change arrays and structures in place, NORET and
// RANDOMIZE, the array built-ins PACK, SEARCH, BINSEARCH and ARRBINADD and
// the structure built-ins FIELDEXISTS and FLDV, through the compile and run
// entry points; and the forms still refused, by the opcode they need.
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class ProcedureStatements : public test::SourceRunTest {};

TEST_F(ProcedureStatements, ArraysChangeInPlace) {
  const Case cases[] = {
      {"SET a := [1, 2, 3]; ArrDel(a, 1); Pack(a, ',')", "2,3"},
      {"SET a := [1, 2, 3, 4]; ArrDel(a, 2, 2); Pack(a, ',')", "1,4"},
      {"SET a := [1, 2, 3]; ArrDel(a, -1); Pack(a, ',')", "1,2"},
      {"SET a := [1, 3]; ArrIns(a, 2, 2); Pack(a, ',')", "1,2,3"},
      {"SET a := [1, 3]; ArrIns(a, 0, 1); Pack(a, ',')", "0,1,3"},
      {"SET a := [1, 3]; ArrIns(a, 9); Pack(a, ',')", "9,1,3"},    // no position: the front
      {"SET a := [1, 3]; ArrIns(a, 9, 0); Pack(a, ',')", "1,3,9"}, // position 0 appends
      {"SET a := [1, 4]; ArrIns(a, [2, 3], 2); Pack(a, ',')", "1,2,3,4"},
      {"SET a := [1]; ArrAdd(a, 2); ArrAdd(a, 2); Pack(a, ',')", "1,2,2"},
      {"SET a := ['x']; ArrAdd(a, 'X', 1); ArrAdd(a, 'y', 1); Pack(a, ',')", "x,y"},
      {"SET a := [1]; ArrAdd(a, [2, 3]); Pack(a, ',')", "1,2,3"},
      {"SET a := ['a']; ArrAdd(a, ['A', 'b'], 1); Pack(a, ',')", "a,b"},
      // The value is compiled before the array is changed.
      {"SET a := [1, 2]; ArrAdd(a, a(2) * 10); Pack(a, ',')", "1,2,20"},
      // An element that holds an array is changed in place too.
      {"SET a := [[1], [2]]; ArrAdd(a(2), 3); SIZE(a(2)) & SIZE(a(1))", "21"},
      // The copy on write leaves a shared array's other holder unchanged.
      {"SET a := [3, 1]; SET b := a; Sortn(a); Pack(a, ',') & '/' & Pack(b, ',')", "1,3/3,1"},
      {"SET a := [10, 9, 100]; Sortn(a); Pack(a, ',')", "9,10,100"},
      {"SET a := ['b', 'a']; SET b := Sort(a); Pack(b, ',') & Pack(a, ',')", "a,bb,a"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ProcedureStatements, StructuresAndTheirFields) {
  const Case cases[] = {
      {"s.a := 1; s.b := 2; FieldDel(s, ['a']); FldV(s, 'a', '-') & FldV(s, 'b', '-')", "-2"},
      {"s.a := 1; s.b := 2; FieldDel(s, ['A', 'b']); FieldExists(s, 'a')", "0"},
      {"s.a := 1; (FieldExists(s, 'a') > 0) & FieldExists(s, 'b') & FieldExists(5, 'a')", "100"},
      {"s.a := 'x'; FldV(s, 'a', 'none') & FldV(s, 'zz', 'none') & FldV(7, 'a', 'no')", "xnoneno"},
      {"SET a := []; s.v := 3; ArrAdd(a, s); s.v := 4; ArrAdd(a, s); SetArrField(a, 'v'); "
       "SUM(a)",
       "7"},
      {"SET a := []; s.v := 3; ArrAdd(a, s); SetArrField(a, 'v'); SetArrField(a); "
       "SET c := ArrCol(a, 'v'); c(1)",
       "3"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ProcedureStatements, NoRetAndRandomize) {
  const Case cases[] = {
      {"x := 1; 5; NORET x + 1", "5"},
      {"function f; GLOBAL := GLOBAL + 1; 9; end; GLOBAL := 0; 4; NORET f(); GLOBAL", "1"},
      {"RANDSEED := 0; Randomize; RANDSEED <> 0", "1"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ProcedureStatements, ArrayBuiltins) {
  const Case cases[] = {
      {"Pack([1, 2], ',')", "1,2"},
      {"Pack([1, 2])", "1|2"},
      {"Pack([])", ""},
      {"SET a := ['x', 'y']; Search(a, 'Y')", "2"},
      {"SET a := ['x', 'y']; Search(a, 'z')", "0"},
      {"SET a := ['abc', 'xbz']; Search(a, 'B', 2, 1)", "1"},
      {"x := 0; SET a := ['p', 'q']; x := Search(a, 'q'); x", "2"},
      // As an array, SEARCH gives every position.
      {"SET a := ['x', 'y', 'x']; SET r := Search(a, 'x'); Pack(r, ',')", "1,3"},
      {"SET a := [1, 3, 5]; BinSearch(a, 5, 1)", "3"},
      {"SET a := [1, 3, 5]; BinSearch(a, 4, 1)", "-3"},
      {"SET a := ['a', 'c']; BinSearch(a, 'b')", "-2"},
      {"SET a := [1, 3, 3, 5]; BinSearch(a, 3, 1, 2) & ' ' & BinSearch(a, 3, 1, 3)", "2 3"},
      {"SET a := [1, 5]; ArrBinAdd(a, 3, 1) & ':' & Pack(a, ',')", "2:1,3,5"},
      {"SET a := [1, 5]; ArrBinAdd(a, 5, 1, 1) & ':' & Pack(a, ',')", "3:1,5"},
      {"SET a := ['b', 'd']; ArrBinAdd(a, ['c', 'a']) & ':' & Pack(a, ',')", "1:a,b,c,d"},
      {"SET a := [1, 2]; ArrBinAdd(a, a, 1); Pack(a, ',')", "1,1,2,2"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(ProcedureStatements, MisusedFormsAreRefused) {
  const Case cases[] = {
      {"SET a := [1]; ArrAdd(a, a)", "Copy or insert of an array to itself is not permited"},
      {"SET a := [1]; ArrIns(a, a, 1)", "Copy or insert of an array to itself is not permited"},
      {"ArrAdd(1, 2)", "expected ( ARRAY variable )"},
      {"ArrDel(nosuch, 1)", "Variable used before initialization(nosuch)"},
      {"SET a := [1]; ArrDel(a)", "expected ( , )"},
      {"NORET", "Syntax error"},
      {"x := 1; NORET; x", "Syntax error"},
      // A name not defined yet is a compare function declared forward.
      {"SET a := [1]; x := BinSearch(cmp, a, 1)", "Forward function not implemented (cmp)"},
      {"x := 5; ArrAdd(x, 1)", "(RT) Array used before initialization - Line 1"},
      {"SET a := [1, 2]; ArrDel(a, 5)", "(RT) Invalid array index (5). Valid range (1-2) - Line 1"},
  };
  ErrorTable(std::begin(cases), std::end(cases));
}

} // namespace
