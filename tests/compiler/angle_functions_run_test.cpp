// SIN, COS and TAN through the compile and run entry points, in the
// degrees a run starts with: exact at quarter turns, unchanged elsewhere.
#include <gtest/gtest.h>

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class AngleFunctionsRun : public test::SourceRunTest {};

TEST_F(AngleFunctionsRun, QuarterTurnsAreExactInDegrees) {
  const Case cases[] = {
      {"COS(90)", "0"},
      {"SIN(180)", "0"},
      {"SIN(3600000000)", "0"},
      {"COS(-270)", "0"},
      {"SIN(-90)", "-1"},
      {"SIN(90)", "1"},
      {"COS(180)", "-1"},
      {"TAN(180)", "0"},
      {"x := 3600000090; SIN(x) & ' ' & COS(x)", "1 0"},
      {"x := 90; 1 - SIN(x) * SIN(x) = COS(x) * COS(x)", "1"},
      // Other angles print as before.
      {"TAN(45)", "1"},
      {"SIN(30)", "0.5"},
      {"COS(60)", "0.5"},
      {"SIN(390)", "0.5"},
      {"SIN(-30)", "-0.5"},
      {"SIN(1)", "0.0174524064372835"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(AngleFunctionsRun, TangentOfAnOddQuarterTurnDividesByZero) {
  for (const char* source : {"TAN(90)", "TAN(-270)", "x := 450; TAN(x)"}) {
    TRunOutcome outcome = Evaluate(source);
    EXPECT_EQ(outcome.Text, "(RT) Floating point division by zero - Line 1") << source;
    EXPECT_TRUE(outcome.Failed()) << source;
  }
}

} // namespace
