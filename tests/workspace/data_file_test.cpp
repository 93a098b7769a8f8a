// The workspace in its data file: what the lists save comes back, in the
// file's section order, and a file that is not a workspace is refused.
#include "fixture.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace torvan;
using namespace torvan::test;

namespace {

class DataFile : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/torvan-ws-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = TWorkspace::DataFilePath(folder_);
  }
  void TearDown() override {
    // rmdir only removes an empty directory, so the data file has to go first.
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
    WorkspaceTest::TearDown();
  }
  std::string folder_, path_;
};

TEST_F(DataFile, TheListsComeBackAsSaved) {
  AddExpression("Add", "extern(a, b); a + b", true);
  AddFunction("Twice", "extern(x); x * 2");
  AddFunction("Alpha", "extern(x); x");
  AddRow("x1", "Add", {"Twice(3)", "1"});
  AddRow("x2", "Add", {"x1 * 1", "REL(1)"});
  Rows().RecalculateFrom(1);
  // Set after the calculation, so the result text that gets saved is still the decimal one.
  Rows().Items(2)->DisplayMode = 1;
  Rows().Items(2)->Format.Columns[2].Colour = 0xFF;
  w.Version = 7;
  w.SaveToFile(path_);

  TWorkspace loaded;
  loaded.LoadFromFile(path_);
  EXPECT_EQ(loaded.Version, 7);
  ASSERT_EQ(loaded.Expressions.Count(), 1);
  EXPECT_TRUE(loaded.Expressions.Items(1)->Numeric);
  ASSERT_EQ(loaded.Functions.Count(), 2);
  // Alpha was added after Twice and is still second, so the order of adding survives the file; the
  // lookup ignores letter case.
  EXPECT_EQ(loaded.Functions.IndexOfName("alpha"), 2);
  loaded.Problems.SetCurrent(w.Problems.CurrentName.view());
  TCalculations& rows = *loaded.Problems.CurrentCalculations();
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(rows.Items(2)->ParamText(1), "x1 * 1");
  EXPECT_EQ(rows.Items(2)->DisplayMode, 1);
  EXPECT_EQ(rows.Items(2)->Format.Columns[2].Colour, 0xFF);
  // x1 is Twice(3) + 1 = 7 and x2 adds x1 * 1 and REL(1), 7 + 7. The text is compared before any
  // recalculation here, so it comes from the file.
  EXPECT_EQ(rows.Items(2)->ResultText, "14");
  // The loaded workspace calculates by itself.
  rows.Items(1)->SetParamText(2, "2");
  rows.RecalculateFrom(1);
  EXPECT_EQ(rows.Items(1)->GetResultText(), "8") << rows.Items(1)->ErrorText.str();
  // x1 is now 6 + 2 = 8, so x2 is 8 + 8 = 16, which display mode 1 shows as $10.
  EXPECT_EQ(rows.Items(2)->GetResultText(), "$10") << rows.Items(2)->ErrorText.str();
}

TEST_F(DataFile, AFileThatIsNoWorkspaceIsRefusedAndAMissingOneIsEmpty) {
  TWorkspace empty;
  empty.LoadFromFile(path_);
  EXPECT_EQ(empty.Expressions.Count(), 0);
  {
    // The inner block ends the writer's life before the same path is loaded.
    TCOMFile file(TCOMFileMode::WriteFile, path_);
    // Differs from the accepted signature only in letter case.
    file.WriteStr("torvan");
    file.WriteInt(0);
  }
  TWorkspace other;
  EXPECT_EQ(MessageOf([&] { other.LoadFromFile(path_); }), "The torvan.cdt file is not valid");
  {
    TCOMFile file(TCOMFileMode::WriteFile, path_);
    file.WriteStr("TORVAN");
    // A good signature and version take the load as far as the count.
    file.WriteInt(0);
    file.WriteInt(0x7FFFFFFF); // a count the file cannot hold
  }
  EXPECT_EQ(MessageOf([&] { other.LoadFromFile(path_); }), "Input past end");
  EXPECT_EQ(other.Expressions.Count(), 0);
}

TEST_F(DataFile, AFreshWorkspaceWritesVersionZero) {
  w.SaveToFile(path_);
  TCOMFile file(TCOMFileMode::ReadFile, path_);
  EXPECT_EQ(file.ReadStr(), "TORVAN");
  // Reads follow the order of writing: signature, then version.
  EXPECT_EQ(file.ReadInt(), 0);
}

} // namespace
