// Arrays in a program's constant pool stay as compiled whatever a run does
// to the copies it makes of them, and every array and structure a program
// makes is gone once the program is, also when its run failed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

// A value as text, nested arrays in brackets.
std::string Dump(const TVar& value) {
  const TMemArr* array = TMemArr::Of(value);
  if (!array) return value.GetString().str();
  std::string text = "[";
  for (int32_t i = 1; i <= array->Count(); ++i)
    text += (i > 1 ? "," : "") + Dump(array->Element(i));
  return text + "]";
}

// The arrays of the constant pool.
std::string PoolArrays(const TCodes& code) {
  std::string texts;
  for (const TVar& constant : code.Constants)
    if (TMemArr::Of(constant)) texts += Dump(constant) + ";";
  return texts;
}

// Runs the program; its result text or its error.
std::string RunOnce(TCodes& code) {
  std::string text;
  try {
    text = code.RunToText(nullptr, 0, 0).str();
  } catch (const Exception& e) {
    text = e.what();
  }
  VMStack.Reset();
  return text;
}

TEST(ArrayLifetimes, ConstantPoolsStayAsCompiled) {
  const char* programs[] = {
      "SET a := [3, 1, 2]; SORT(a); a(1) := 9; PACK(a, ',')",
      "SET a := [3, 1, 2]; SORTN(a); ARRDEL(a, 1); ARRINS(a, 0); ARRADD(a, [7]); PACK(a, ',')",
      "SET a := [[2, 1], 5]; SET b := a(1); SORT(b); a(1, 2) := 7; PACK(a(1), ',') & PACK(b, ',')",
      "SET a := ['b', 'a']; FUNCTION f(x, y); x < y; END; SORT(a, f); PACK(a, ',')",
      "SET a := [1, 5]; ARRBINADD(a, [4, 2], 1); ARRBINADD(a, 3, 1); PACK(a, ',')",
      "FUNCTION f(a = [2, 1]); SORT(a); a(1) := 0; PACK(a, ','); END; f() & f()",
      "SET a := ['x']; DELETE(a(1), 1); INSERT('y', a(1), 1); a(1) & SIZE(a)",
  };
  for (const char* source : programs) {
    TCodes* code = CompileCode(source, "P", 0, false, false, {}, 0, nullptr);
    const std::string pool = PoolArrays(*code);
    const std::string first = RunOnce(*code);
    EXPECT_EQ(PoolArrays(*code), pool) << source;
    EXPECT_EQ(RunOnce(*code), first) << source;
    EXPECT_EQ(PoolArrays(*code), pool) << source;
    TCodes::Dispose(code);
  }
}

TEST(ArrayLifetimes, EveryArrayAndStructureGoesWithItsProgram) {
  const char* programs[] = {
      "SET a := [3, 1, 2]; SORT(a); PACK(a, ',')",
      "p.a := [1, [2]]; q := p; q.a(2)(1) := 5; SET r := [p, q]; SIZE(r)",
      "SET a := [1, 2]; FUNCTION f(ARR x); x(0) := 3; SIZE(x); END; f(a) + f([1])",
      "CLIPWRITE(['a', 'b']); SET r := CLIPREAD(); SIZE(r)",
      "SET r := REFIND('[a-z]+', 'ab cd'); SIZE(r)",
      "x := TODAY; y := TIME; VCS('a').C",
      "PRINTARR([1, [2]]); 0",
      // Failed runs: the error leaves nothing behind either.
      "SET a := [3, 1, 2]; FUNCTION cmp(x, y); SORT(a, cmp); x < y; END; SORT(a, cmp)",
      "SET a := [1]; p.b := a; x := a(5)",
      "function g(i, j, op); q.x := [i]; 1; end; sort(3, g)",
      "SET a := ['x']; FUNCTION k(i); z := [1, 2]; a(i); END; BINSEARCH(k, 1, 'x', 0, 9)",
      // A value stored inside itself is the value as it was, not a cycle.
      "s.a := 1; s.x := s; s.x.a",
      "s.a := 1; s.y.z := 1; s.y.x := s; s.y.x.y.z",
      "SET a := [1, 2]; a(1) := a; SIZE(a(1))",
      "i := 0; i.x := i; i.x",
      "i := 0; n := 0; WHILE (n < 50); i.('f' & n) := i; n++; END; 1",
  };
  for (const char* source : programs) {
    TakeArrayCount();
    TakeStrucVarCount();
    TCodes* code = nullptr;
    CompileAndRun(source, "P", nullptr, 0, nullptr, true, code);
    TCodes::Dispose(code);
    VMStack.Reset();
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << source;
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << source;
  }
}

// Storing a value inside itself stores a copy of it as it was.
TEST(ArrayLifetimes, AValueStoredInsideItselfIsItsOldValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"s.a := 1; s.x := s; s.x.a & FIELDEXISTS(s.x, 'x')", "10"},
      {"s.a := 1; s.y.z := 2; s.y.x := s; s.y.x.a & s.y.x.y.z & FIELDEXISTS(s.y.x.y, 'x')", "120"},
      {"SET a := [1, 2]; a(1) := a; PACK(a(1), ',') & ';' & a(2)", "1,2;2"},
      {"i := 0; i.x := i; i.x", "0"},
      {"SET a := [[5]]; a(1)(1) := a; SIZE(a(1)(1)) & SIZE(a(1)(1)(1))", "11"},
  };
  for (const auto& [source, expected] : cases) {
    TCodes* code = nullptr;
    std::string text;
    try {
      code = CompileCode(source, "P", 0, false, false, {}, 0, nullptr);
      text = code->RunToText(nullptr, 0, 0).str();
    } catch (const Exception& e) {
      text = e.what();
    }
    VMStack.Reset();
    TCodes::Dispose(code);
    EXPECT_EQ(text, expected) << source;
  }
}

} // namespace
