// Programs that push the engine to its limits: values nested far deeper than
// the native stack, paths and programs past the compiler's bounds, runaway
// growth of values, and sizes that must stay linear. Each one once crashed,
// hung or took minutes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ansistring.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "tests/support/source_runs.h"

namespace torvan::test {
namespace {

class HostileProgramsTest : public SourceRunTest {
 protected:
  void TearDown() override {
    SetValueMemoryBudget(0);
    SourceRunTest::TearDown();
  }
};

std::string Repeated(std::string_view piece, int times) {
  std::string s;
  s.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i)
    s += piece;
  return s;
}

TEST_F(HostileProgramsTest, ValuesNestedFarDeeperThanTheStackAreReleased) {
  const Case cases[] = {
      {"SET a := [1]; FOR (i, 1, 300000); SET a := [a]; END; 1", "1"},
      {"SET a := [1]; FOR (i, 1, 300000); s := 0; s.x := a; SET a := s; END; 1", "1"},
      // Alternating, and released by an assignment rather than at the end.
      {"SET a := [1]; FOR (i, 1, 300000); s := 0; s.x := [a]; SET a := s; END; SET a := [5]; a(1)",
       "5"},
      // The nesting itself is intact before it goes.
      {"SET a := [7]; FOR (i, 1, 3); SET a := [a]; END; a(1)(1)(1)(1)", "7"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(HostileProgramsTest, LongMemberPathsAreRefusedAsTooDeep) {
  const std::string deep = "p.m := 1; p" + Repeated(".m", 100000) + " := 1; 1";
  TRunOutcome outcome = Evaluate(deep);
  EXPECT_EQ(outcome.Text, "Nesting too deep");
  EXPECT_GE(outcome.ErrorPosition, 0);
  EXPECT_LE(outcome.ErrorPosition, static_cast<int32_t>(deep.size()));
  VMStack.Reset();
  // Mixed steps count alike; a path within the bound still works.
  const std::string indexes = "SET p := [1]; p" + Repeated("(1)", 100000) + " := 1; 1";
  EXPECT_EQ(Evaluate(indexes).Text, "Nesting too deep");
  VMStack.Reset();
  const Case fine[] = {{"p.m := 1; p.m.n.o := 4; p.m.n.o", "4"}};
  RunTable(std::begin(fine), std::end(fine));
  std::string within = "q" + Repeated(".m", 200) + " := 3; q" + Repeated(".m", 200);
  EXPECT_EQ(Evaluate(within).Text, "3");
}

TEST_F(HostileProgramsTest, RunawayGrowthEndsInOutOfMemory) {
  SetValueMemoryBudget(16u << 20);
  const Case cases[] = {
      {"SET a := [1]; WHILE (1); a &= [1, 2, 3, 4, 5, 6, 7, 8]; END",
       "(RT) Out of memory - Line 1"},
      {"SET a := [1]; i := 0; WHILE (1); i := i + 1; a &= [STR(i) & 'some text to keep']; END",
       "(RT) Out of memory - Line 1"},
      {"i := 0; WHILE (1); i := i + 1; s.('f' & i) := i; END", "(RT) Out of memory - Line 1"},
      {"s := 'x'; WHILE (1); s := s & s; END", "(RT) Out of memory - Line 1"},
  };
  ErrorTable(std::begin(cases), std::end(cases));
  // Wherever the budget runs out, the run ends with the stack balanced.
  // (Field names stay for the life of the process, so the budgets count
  // from what is in use now.)
  const uint64_t inUse = ValueMemoryInUse();
  for (uint64_t budget = 1u << 20; budget < (3u << 20); budget += 160000) {
    SetValueMemoryBudget(inUse + budget);
    TRunOutcome outcome = Evaluate("i := 0; WHILE (1); i := i + 1; s.('' & i) := i; END");
    // (A budget spent before the run starts stops the compiler instead.)
    EXPECT_TRUE(outcome.Text == "(RT) Out of memory - Line 1" || outcome.Text == "Out of memory")
        << budget << ": " << outcome.Text.str();
    EXPECT_EQ(VMStack.Top, 0) << budget;
    VMStack.Reset();
  }
  SetValueMemoryBudget(16u << 20);
  // What the failed runs held is given back: the next run has the budget.
  const Case after[] = {{"SET a := [1]; FOR (i, 1, 1000); a &= [i]; END; SIZE(a)", "1001"}};
  RunTable(std::begin(after), std::end(after));
}

// The pool of constants and the field names are indexed; these programs
// were quadratic before (seconds). Their speed is the benchmarks' to show:
// here they give the right results through the indexes.
TEST_F(HostileProgramsTest, ManyConstantsAndFieldsThroughTheirIndexes) {
  std::string program;
  for (int i = 0; i < 40000; ++i)
    program += "x := " + std::to_string(i) + ".5; ";
  program += "y := 17.5; z := 17.5; x + y + z";
  EXPECT_EQ(Evaluate(program).Text, "40034.5");

  const Case fields[] = {
      {"FOR (i, 1, 200000); s.('f' & i) := i; END; s.f777 + s.f200000 + SIZE(FIELDS(s))", "400777"},
      // Removing and adding keep order and lookups right past the index.
      {"FOR (i, 1, 40); s.('f' & i) := i; END; FieldDel(s, ['f3', 'f40', 'f1']); s.f3 := 99;"
       " SET r := FIELDS(s); SIZE(r) & r(1) & r(37) & s.f2 & s.f3",
       "38F2F39299"},
  };
  RunTable(std::begin(fields), std::end(fields));
}

TEST_F(HostileProgramsTest, EqualConstantsShareOnePlaceAndZerosMeet) {
  const Case cases[] = {
      {"a := 'x'; b := 'x'; c := 2; d := 2.0; a & b & c & d", "xx22"},
      {"a := 0.0; b := -0.0; a = b", "1"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(HostileProgramsTest, MoreValuesThanRegistersIsRefused) {
  std::string program;
  for (int i = 0; i < 70000; ++i)
    program += "s.f" + std::to_string(i) + " := 1; ";
  program += "1";
  TRunOutcome outcome = Evaluate(program);
  EXPECT_EQ(outcome.Text, "Program too big");
  EXPECT_GE(outcome.ErrorPosition, 0);
  VMStack.Reset();
}

TEST_F(HostileProgramsTest, ConstantArraysOutliveNoCompileError) {
  // Found by fuzzing the compiler: an index, member name or argument that
  // is a constant array, followed by an error before it reaches the pool.
  const char* programs[] = {
      "SET a := [0]; a(1). a([0]; a(1)",
      "SET m := [0, 8]; m(2, [3, 1, 2]; 1",
      "SET a := [0]; a([1], [2] x",
      "p.x := 1; p.([1, 2] + 1",
      "SET a := [1, 3]; ArrIns(a, 2, [1, 3]; 1",
      "x := SIZE([1, [2, 3]] 4",
  };
  for (const char* source : programs) {
    const int64_t before = LiveCounters().Peek(lkArray);
    TCodes* code = nullptr;
    TRunOutcome outcome = CompileAndRun(source, "P", nullptr, 0, nullptr, false, code);
    EXPECT_TRUE(outcome.Failed()) << source;
    if (code) TCodes::Dispose(code);
    VMStack.Reset();
    EXPECT_EQ(LiveCounters().Peek(lkArray), before) << source;
  }
}

TEST_F(HostileProgramsTest, FoldingFaultsAreCompileErrorsWithAPosition) {
  // Found by fuzzing the compiler: RGB folded a text that is no number
  // into an error without a place in the source.
  const Case cases[] = {
      {"RGB( 0, 1,'LN(0')", "Invalid numeric format (LN(0)"},
      {"RGB([1], 2, 3)", "This variable can be accesses only as an array"},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_GE(outcome.ErrorPosition, 0) << c.Source;
    EXPECT_LE(outcome.ErrorPosition, static_cast<int32_t>(std::strlen(c.Source))) << c.Source;
    VMStack.Reset();
  }
  // A statement that starts with a short-circuit jump on a constant has
  // its line too.
  const Case jumps[] = {
      {"FIND('abc' OR 'x', 0)", "(RT) Invalid numeric format (abc) - Line 1"},
      {"y := 0 OR 'abc'", "(RT) Invalid numeric format (abc) - Line 1"},
      {"x := 1;\ny := 1 AND 'abc'", "(RT) Invalid numeric format (abc) - Line 2"},
  };
  ErrorTable(std::begin(jumps), std::end(jumps));
  const Case fine[] = {{"RGB(1, 2, '3')", "197121"}, {"y := 1 OR 'abc'; 0 OR 2", "1"}};
  RunTable(std::begin(fine), std::end(fine));
}

} // namespace
} // namespace torvan::test
