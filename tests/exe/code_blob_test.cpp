// The "CODE" blob: its exact bytes, what used-only packing takes, the
// packed lists' own sort order and reading a damaged blob.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe/code_blob.h"
#include "platform/codepage.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

// Writes two digits a byte, high half first, so 0x0a becomes "0a" and the 143 bytes of the layout
// test become 286 digits.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The lists count from 1. Names come out in list order, so comparing the result checks the order
// of the items as well as which were packed.
std::vector<std::string> Names(const TCalcList& list) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= list.Count(); ++i)
    out.push_back(list.Items(i)->Name.str());
  return out;
}

class CodeBlobTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    InitDefaultValues();
  }
  // Compiles, packs, then drops the compiled code, in that order: packing works on the compiled
  // program, and the reset lets the next build in the same test start afresh. With both flags
  // false only what the program reaches is packed.
  std::vector<uint8_t> Build(const std::string& source, bool allFunc = false,
                             bool allConst = false) {
    TCXFInfo exe = DefaultExecutableSettings("app");
    exe.AllFunc = allFunc;
    exe.AllConst = allConst;
    // EXPECT and not ASSERT, since gtest's ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(TestCompile(w, source)) << source;
    auto blob = PackCodeBlob(w, source, exe, CFG());
    w.ResetCompiledCode(true);
    return blob;
  }
  // A library with a call chain, an unused function and constants used
  // by the program, by a function, and by nobody.
  void MakeLibrary() {
    w.Constants.Compile("Zc = 5; Ac = 7; Unused = 9;");
    AddFunction("Twice", "extern(x); x * Ac");
    AddFunction("Quad", "extern(x); twice(twice(x))");
    AddFunction("Idle", "extern(x); x");
  }
};

TEST_F(CodeBlobTest, SixTimesSevenWithDefaultSettingsIsTheLayoutsBytes) {
  // The bytes depend on the layout and on the default settings alike, so a change to either one
  // shows up here.
  const std::string expected = "0000000001006400000000006500010000000366000100000003670001000000"
                               "0368000100000003020000000000010065000300000063a27366000100000003"
                               "670001000000036800030000004323036900030000003353036f000100000013"
                               "700001000000136c001200000045f6276716e602140707c69636164796f6e66d"
                               "0001000000036e0001000000030200";
  const auto first = Build("6*7");
  EXPECT_EQ(first.size(), 143u);
  EXPECT_EQ(Hex(first), expected);
  EXPECT_EQ(Build("6*7"), first) << "a second build gives the same blob";
}

// The program names Quad and Zc; Quad calls Twice, and Twice uses Ac, so all four are packed. Idle
// and Unused are reached by nothing and come in only through their own flag. The two flags are
// independent: AllFunc adds Idle but not Unused.
TEST_F(CodeBlobTest, UsedOnlyPackingTakesWhatTheProgramReaches) {
  MakeLibrary();
  struct Case {
    bool AllFunc, AllConst;
    std::vector<std::string> Functions, Constants;
  } cases[] = {
      {false, false, {"Twice", "Quad"}, {"Zc", "Ac"}},
      {true, false, {"Twice", "Quad", "Idle"}, {"Zc", "Ac"}},
      {false, true, {"Twice", "Quad"}, {"Zc", "Ac", "Unused"}},
      {true, true, {"Twice", "Quad", "Idle"}, {"Zc", "Ac", "Unused"}},
  };
  for (const Case& c : cases) {
    const auto blob = Build("quad(Zc)", c.AllFunc, c.AllConst);
    TConstants constants;
    TFunctions functions;
    TRunRecord run;
    ReadCodeBlob(blob, constants, functions, run);
    // Twice comes before Quad although the program reaches Quad first: the packed list keeps the
    // order of the library.
    EXPECT_EQ(Names(functions), c.Functions) << c.AllFunc;
    EXPECT_EQ(Names(constants), c.Constants) << c.AllConst;
    EXPECT_EQ(run.Source, "quad(Zc)");
    // The read lists find their names: each carries a sound order.
    for (const std::string& name : c.Functions)
      EXPECT_NE(functions.FindSorted(AnsiUpperCase(AnsiString(name)).view()), 0) << name;
  }
  // Nothing stays compiled or marked after the build.
  for (int32_t i = 1; i <= w.Functions.Count(); ++i)
    EXPECT_EQ(w.Functions.Items(i)->Code, nullptr);
}

// Leaving out Unused changes the sort order's numbers. The library's constants sort as Ac, Unused,
// Zc, but a packed list of two needs just 1 and 2, so it must get an order of its own without
// touching the workspace's.
TEST_F(CodeBlobTest, PackedListsWriteTheirOwnOrderAndLeaveTheWorkspaces) {
  MakeLibrary();
  std::vector<int32_t> before;
  for (int32_t i = 1; i <= w.Constants.Count(); ++i)
    before.push_back(w.Constants.Items(i)->SortIndex);
  const auto blob = Build("Zc + Ac");
  // List items count from 1 and the vector from 0, hence i - 1.
  for (int32_t i = 1; i <= w.Constants.Count(); ++i)
    EXPECT_EQ(w.Constants.Items(i)->SortIndex, before[static_cast<size_t>(i - 1)]);
  TConstants constants;
  TFunctions functions;
  TRunRecord run;
  ReadCodeBlob(blob, constants, functions, run);
  ASSERT_EQ(Names(constants), (std::vector<std::string>{"Zc", "Ac"}));
  // "Ac" sorts first and lies at position 2.
  EXPECT_EQ(constants.Items(1)->SortIndex, 2);
  // Zc lies at position 1 and sorts second.
  EXPECT_EQ(constants.Items(2)->SortIndex, 1);
  EXPECT_EQ(functions.Count(), 0);
  // The next build starts from no constant in use.
  ReadCodeBlob(Build("1"), constants, functions, run);
  // The same list object held two constants from the read before, so a count of 0 also shows that
  // reading replaces the old contents.
  EXPECT_EQ(constants.Count(), 0);
}

TEST_F(CodeBlobTest, TheRunRecordCarriesTheSettings) {
  // Build always takes the default settings, so this test compiles and packs by itself. The
  // negative Left checks that the sign survives the trip.
  TCXFInfo exe = DefaultExecutableSettings("app");
  exe.Top = 5, exe.Left = -6, exe.Width = 700, exe.Height = 80;
  exe.DefVisible = 0, exe.Trm = 0;
  exe.Title = "My Tool";
  exe.Charset = -1; // the editor font's
  TCFG settings = CFG();
  settings.FontCharset = 204;
  settings.DateFormat = 1;
  ASSERT_TRUE(TestCompile(w, "1"));
  const auto blob = PackCodeBlob(w, "1", exe, settings);
  TConstants constants;
  TFunctions functions;
  TRunRecord run;
  ReadCodeBlob(blob, constants, functions, run);
  EXPECT_EQ(run.Top, 5);
  EXPECT_EQ(run.Left, -6);
  EXPECT_EQ(run.Width, 700);
  EXPECT_EQ(run.Height, 80);
  EXPECT_EQ(run.DefVisible, 0);
  EXPECT_EQ(run.Trm, 0);
  EXPECT_EQ(run.Title, "My Tool");
  // The Charset of -1 is resolved while packing: the record holds the settings' FontCharset, not
  // -1.
  EXPECT_EQ(run.Charset, 204);
  EXPECT_EQ(run.DateFormat, 1);
}

TEST_F(CodeBlobTest, TheTestCompileResolvesAsTheRunnerDoes) {
  // The sheet's commands compile against the sheet host, never in a
  // runner: the build must refuse them rather than make a dead program.
  const char* program = "bold(1, 1); 2";
  // The control case: the same text compiles once the sheet's names can be resolved, so the
  // refusal by TestCompile below comes from name lookup and not from a syntax error.
  TCodes* sheet = CompileCode(program, "Sheet", 0, false, false, {}, 0, ResolveCalcSheetName,
                              &CalcSheetNames());
  EXPECT_NE(sheet, nullptr);
  // The caller owns the code that CompileCode returns.
  TCodes::Dispose(sheet);
  EXPECT_FALSE(TestCompile(w, program));
  EXPECT_FALSE(TestCompile(w, "1 +"));
  // Without the sheet's names bold is an ordinary identifier, so a program may use it as its own
  // variable.
  EXPECT_TRUE(TestCompile(w, "bold := 3; bold * 2"));
}

TEST_F(CodeBlobTest, ADamagedBlobIsAnErrorNotAReadPastItsEnd) {
  MakeLibrary();
  const auto blob = Build("quad(Zc)");
  // The cuts cover an empty blob, one that ends inside the leading four-byte constants count, one
  // broken off halfway and one that lacks just its last byte.
  for (size_t cut : {size_t{0}, size_t{3}, blob.size() / 2, blob.size() - 1}) {
    std::vector<uint8_t> part(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(cut));
    TConstants constants;
    TFunctions functions;
    TRunRecord run;
    EXPECT_ANY_THROW(ReadCodeBlob(part, constants, functions, run)) << cut;
  }
  {
    std::vector<uint8_t> longer = blob;
    longer.push_back(0);
    TConstants constants;
    TFunctions functions;
    TRunRecord run;
    EXPECT_ANY_THROW(ReadCodeBlob(longer, constants, functions, run))
        << "a byte past the run record";
  }
  std::vector<uint8_t> negative = blob;
  // Byte 3 is the count's highest byte, so 0x80 sets the sign bit and makes the count negative.
  negative[3] = 0x80; // the constants count
  TConstants constants;
  TFunctions functions;
  TRunRecord run;
  try {
    ReadCodeBlob(negative, constants, functions, run);
    // Reached only when the read does not throw, which would otherwise let the test pass without
    // checking the message.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid or corrupted file");
  }
}

} // namespace
} // namespace torvan::test
