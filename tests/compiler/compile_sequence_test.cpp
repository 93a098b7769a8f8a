// Compiles one after another: the compiler keeps the room of its working
// lists from one compile to the next, so each compile must give the same
// code, results and errors whatever compiled before it (a large program, a
// compile that failed half way with operands still stacked, one that ran
// while another was under way).
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/disassembler.h"

using namespace torvan;

namespace {

struct TCompiled {
  std::string Listing; // empty when the compile failed
  std::string Result;  // the run's text, or the compile's error
  int32_t ErrorPosition = -1;
  bool operator==(const TCompiled&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TCompiled& c) {
  return out << "listing:\n" << c.Listing << "result: " << c.Result << " at " << c.ErrorPosition;
}

TCompiled CompileOnce(const std::string& source) {
  TCompiled out;
  try {
    TCodes* code = CompileCode(source, "sequence", 0, false, false, {}, 0, nullptr, nullptr);
    // Operands that are addresses (a call's result cell) differ from one
    // compile to the next: only their place in the listing is compared.
    static const std::regex kAddress("[0-9]{10,}");
    out.Listing = std::regex_replace(Disassemble(*code, true), kAddress, "<address>");
    TCodes::Dispose(code);
  } catch (const std::exception&) {
  }
  const TRunOutcome run = EvaluateExpressionText(source, nullptr, 0, nullptr);
  out.Result = run.Text.str();
  out.ErrorPosition = run.ErrorPosition;
  return out;
}

// A program with thousands of fix-ups, jumps and temporaries.
std::string LargeProgram() {
  std::string source = "s := 0;\n";
  for (int i = 0; i < 1500; ++i)
    source += "IF (s < " + std::to_string(i) + "); s := s + " + std::to_string(i) +
              " * 2 - (s / 3); END;\n";
  return source + "s";
}

TEST(CompileSequence, EachCompileGivesWhatAFirstCompileGives) {
  const std::vector<std::string> texts = {
      "1 + 2 * 3",
      "x := 4; y := x * x - 1; y / 3",
      "IF (1 < 2); 'yes'; ELSE; 'no'; END",
      "a := [1, 2, 3]; a(2) + a(3)",
      "FUNCTION f(v); EXIT(v * 2); END; f(3) + f(4)",
      "x := 1; WHILE (x < 100); x := x * 3; END; x",
      "1 + ",        // fails with an operand on the stack
      "(1 + (2 * 3", // fails inside parentheses
      "1 + 'a' * 2", // fails when it runs
      "y + 1",       // a variable read before it has a value
  };
  std::vector<TCompiled> first;
  for (const std::string& text : texts)
    first.push_back(CompileOnce(text));
  // After a large program, and after every failure in between, each text
  // compiles as it did the first time.
  const TCompiled large = CompileOnce(LargeProgram());
  EXPECT_FALSE(large.Listing.empty());
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(CompileOnce(texts[i]), first[i]) << texts[i];
      CompileOnce(texts[(i + 6) % texts.size()]);
    }
    EXPECT_EQ(CompileOnce(LargeProgram()), large);
  }
}

} // namespace
