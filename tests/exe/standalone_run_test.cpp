// The stand-alone run of a packed blob, as the companion library does it
// for a console runner: output, the result line, PARAMS and the errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exe/code_blob.h"
#include "exe/standalone_run.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// One table row. Output is compared byte for byte, closing newline included, and Status is the
// value RunStandAloneConsole returns: 0 for a finished run, 1 for a run-time error.
struct RunCase {
  const char* Source;
  std::vector<std::string> Arguments;
  const char* Output;
  int Status;
};

class StandAloneRunTest : public WorkspaceTest {
 protected:
  // The base set-up comes first because the lines after it fill the workspace w. Twice multiplies
  // by the constant Ac and Quad calls Twice, so quad(5) is 5 * 7 * 7 = 245.
  void SetUp() override {
    WorkspaceTest::SetUp();
    InitDefaultValues();
    w.Constants.Compile("Ac = 7;");
    AddFunction("Twice", "extern(x); x * Ac");
    AddFunction("Quad", "extern(x); twice(twice(x))");
  }
  // Packs while the compiled state is still in w and resets it afterwards, so the order matters. A
  // source that fails to compile is reported, but packing still goes on.
  std::vector<uint8_t> Pack(const std::string& source) {
    EXPECT_TRUE(TestCompile(w, source)) << source;
    auto blob = PackCodeBlob(w, source, DefaultExecutableSettings("app"), CFG());
    w.ResetCompiledCode(true);
    return blob;
  }
  // Captures the console output through a temporary file, which must be rewound before reading.
  // The int c keeps a 0xFF byte distinct from EOF.
  static std::string Run(const std::vector<uint8_t>& blob, const std::vector<std::string>& args,
                         int& status) {
    std::FILE* out = std::tmpfile();
    status = RunStandAloneConsole(blob, args, out);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
      text += static_cast<char>(c);
    std::fclose(out);
    return text;
  }
};

TEST_F(StandAloneRunTest, RunsThePackedProgramAsTheApplicationFrameShowsIt) {
  const RunCase cases[] = {
      {"6*7", {}, "= 42\n", 0},
      {"quad(5)", {}, "= 245\n", 0},
      {"x := 1", {}, "", 0}, // no result: no result line
      {"params(1) & '|' & params(2)", {"a b", "c"}, "= a b|c\n", 0},
      // byte for byte: no splitting, no trimming, no recoding
      {"len(params(1))", {" \t\xe9 "}, "= 4\n", 0},
      {"params(2)", {"one"}, "(RT) Invalid array index (2). Valid range (1-1) - Line 1\n", 1},
      {"params(1)", {}, "(RT) Invalid array index. Array is empty - Line 1\n", 1},
      {"a := 0; 1/a", {}, "(RT) Floating point division by zero - Line 1\n", 1},
  };
  for (const RunCase& c : cases) {
    int status = -1;
    const std::string output = Run(Pack(c.Source), c.Arguments, status);
    EXPECT_EQ(output, c.Output) << c.Source;
    EXPECT_EQ(status, c.Status) << c.Source << ": " << output;
  }
}

TEST_F(StandAloneRunTest, AnUnreadableBlobIsAnErrorLoadingTheCode) {
  std::vector<uint8_t> blob = Pack("quad(2)");
  // Nothing at all, a short beginning, and everything but the last byte: each must give the same
  // message and status 1.
  for (size_t keep : {size_t{0}, size_t{7}, blob.size() - 1}) {
    std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(keep));
    int status = -1;
    EXPECT_EQ(Run(cut, {}, status), "Error loading Torvan code\n") << keep;
    EXPECT_EQ(status, 1);
  }
}

} // namespace
} // namespace torvan::test
