// FILE members of library Classes: every instance gets a file object of its
// own, and its records are reached through the member.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

class ClassFiles : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/torvan-classfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    AddClass("Store", "extern(path);\n"
                      "SET f := FILE(path, 0, 8);\n"
                      "function Put(k, v); public; f(k, atINT) := v; end;\n"
                      "function Get(k); public; f(k, atINT); end;\n"
                      "function Bytes; public; SIZE(f); end;\n"
                      "0");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    WorkspaceTest::TearDown();
  }
  std::string folder_;
};

TEST_F(ClassFiles, EachInstanceHasItsOwnFile) {
  const std::string a = folder_ + "/a.bin", b = folder_ + "/b.bin";
  TRunOutcome outcome =
      EvaluateInWorkspace("set a := class Store('" + a + "'); set b := class Store('" + b +
                          "'); a.Put(1, 5); b.Put(1, 7); a.Get(1) & b.Get(1) & "
                          "a.Bytes");
  // The text is three results joined: 5 from the first file, 7 from the second, and a size of 8
  // bytes. Had the instances shared a file, the second Put at key 1 would have replaced the 5.
  EXPECT_EQ(outcome.Text, "578");
  EXPECT_EQ(outcome.ErrorPosition, -1);
  EXPECT_EQ(std::filesystem::file_size(a), 8u);
  // This second run builds a new instance on the same path, so the 5 can only come from the disk.
  outcome = EvaluateInWorkspace("set a := class Store('" + a + "'); a.Get(1)");
  EXPECT_EQ(outcome.Text, "5") << "the record reached the file";
}

} // namespace
