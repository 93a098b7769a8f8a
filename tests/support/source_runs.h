// Source text through the compile and run entry points, as table tests: a
// case is a program and the result text it must give. Every program must
// leave the value stack balanced, also when it fails.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "compiler/compile.h"
#include "runtime/vmstack.h"

namespace torvan::test {

struct Case {
  const char* Source;
  const char* Result;
};

inline TRunOutcome Evaluate(std::string_view source) {
  return EvaluateExpressionText(source, nullptr, 0);
}

class SourceRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0);
    EXPECT_EQ(VMStack.FrameBase, 0);
    VMStack.Reset();
  }
  // Every case runs to its result without an error.
  void RunTable(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      TRunOutcome outcome = Evaluate(c->Source);
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_EQ(outcome.ErrorPosition, -1) << c->Source << ": " << outcome.Text.str();
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
    }
  }
  // Every case fails with its message (the result column) at a known
  // place in the source, and leaves the stack balanced.
  void ErrorTable(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      TRunOutcome outcome = Evaluate(c->Source);
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_GE(outcome.ErrorPosition, 0) << c->Source;
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
      VMStack.Reset();
    }
  }
};

} // namespace torvan::test
