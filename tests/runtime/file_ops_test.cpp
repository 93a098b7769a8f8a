// The file opcodes on hand-built programs, for what a script cannot reach
// or see: selectors no keyword pushes, array results left as 0 when their
// operation fails, and temporary operands released on every way out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "runtime/memfile.h"
#include "runtime/opcodes.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// Each test runs on an empty VM stack with its working directory inside a fresh temporary folder,
// so bare names such as "source.txt" resolve there. TearDown runs after the test body has
// returned, so the assemblers and variables local to the test are already destroyed when the live
// counts are compared with 0.
class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    VMStack.Reset();
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkFile);
    // mkdtemp writes the final name over the X characters, so this must be a writable array, and
    // folder_ can take the name only after the call.
    char pattern[] = "/tmp/torvan-fileops-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    // Checked before Reset, which would hide an imbalance. Tests that expect a run to fail with
    // values still pushed reset the stack themselves.
    EXPECT_EQ(VMStack.Top, 0) << "the stack is balanced after every run";
    VMStack.Reset();
    // Leaves the folder before deleting it; otherwise the process would stand in a removed
    // directory and the next SetUp's getcwd would fail.
    EXPECT_EQ(chdir(saved_), 0);
    std::filesystem::remove_all(folder_);
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "an array leaked or was freed twice";
    EXPECT_EQ(LiveCounters().Peek(lkFile), 0) << "a file leaked or was freed twice";
  }

  std::string folder_;
  char saved_[4096];
};

TEST_F(FileOps, SelectorsOfSixOrMorePopASourceAndUnknownOnesDoNothingElse) {
  for (int32_t selector : {0, 8, 9, 100, -1}) {
    TAssembler a;
    // Only selectors from 6 up take a source besides the target: 8 finds three entries on the
    // stack, -1 only two. Top must be 0 in both cases, so popping one too many or too few shows.
    if (selector >= 6) a.Emit(opPUSH, {a.Str("source.txt")});
    a.Emit(opPUSH, {a.Str("target/")});
    a.Emit(opPUSH, {a.Int(selector)});
    a.Emit(opFILEOP);
    a.Emit(opEND);
    EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "") << selector;
    EXPECT_EQ(VMStack.Top, 0) << selector;
    EXPECT_TRUE(std::filesystem::is_empty(folder_)) << selector;
  }
}

TEST_F(FileOps, AFailedLoadLeavesTheIntegerZeroInItsResult) {
  for (intptr_t xml : {0, 1}) {
    TAssembler a;
    // A value of another kind goes in first, so that finding vkInt afterwards proves the failing
    // load itself wrote the register.
    a.Reg(0)->SetString("stale");
    a.Emit(opLOADARRAY, {a.Reg(0), a.Str("missing.txt"), xml});
    a.Emit(opEND);
    TCodes& code = a.Link();
    EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
              "(RT) failure to read file (missing.txt)");
    EXPECT_EQ(code.Registers[0].Kind, vkInt);
    EXPECT_EQ(code.Registers[0].IntValue(), 0);
    VMStack.Reset();
  }
}

TEST_F(FileOps, TemporaryArgumentsGoAlsoWhenAProgramCannotStart) {
  TAssembler a;
  // The second argument, true, makes this a temporary array, which the opcode has to release,
  // unlike an array a variable owns.
  TMemArr::Create(*a.Reg(1), true)->AddString("argument");
  a.Emit(opRUNAPP, {a.Str("./no-such-program"), a.Int(1), a.Reg(1)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
            "(RT) Application \"./no-such-program\" cannot be executed");
  // Counted while the assembler and its registers still exist, so a count of 0 comes from the
  // failed opcode and not from a destructor.
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0);
  VMStack.Reset();
}

TEST_F(FileOps, AVariableWithoutAFileIsNotInitialized) {
  // Both opcodes get the same two integers and a register that no file was ever opened on, so both
  // must stop with the same message.
  for (int opcode : {opFILETYPE, opFILEEXTEND}) {
    TAssembler a;
    a.Emit(opPUSH, {a.Int(1)});
    a.Emit(opPUSH, {a.Int(1)});
    a.Emit(opcode, {a.Reg(0)});
    a.Emit(opEND);
    TCodes& code = a.Link();
    EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
              "(RT) File variable is not initialized")
        << OpcodeInfo(opcode).Name;
    VMStack.Reset();
  }
  // Opening one makes the file object first.
  TAssembler b;
  // Pushes name, mode and creation size in that order. FILESIZE then reads back 3 through the same
  // variable, which held no file object before FILEOPEN.
  b.Emit(opPUSH, {b.Str("made.bin")});
  b.Emit(opPUSH, {b.Int(0)});
  b.Emit(opPUSH, {b.Int(3)});
  b.Emit(opFILEOPEN, {b.Reg(0)});
  b.Emit(opFILESIZE, {b.Reg(0), b.Reg(1)});
  b.Emit(opRESULT, {b.Reg(1)});
  b.Emit(opEND);
  TCodes& code = b.Link();
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "3");
  ASSERT_NE(TMemFile::Of(code.Registers[0]), nullptr);
  EXPECT_EQ(code.Registers[0].V3, 3) << "the creation size is kept with the variable";
}

TEST_F(FileOps, FileSearchFindsEveryPlaceWhereverItsReadingOfTheViewStops) {
  // The view is searched a piece at a time, the pieces growing while
  // nothing is found: places at random distances (so that many straddle
  // the end of a piece), and runs of places, for patterns of one byte up
  // to longer than the first piece, over the whole file and parts of it.
  const std::string patterns[] = {"T", "TO", "TORVAN-PATTERN", std::string(4999, 'p') + "q"};
  // The fixed seed repeats the same number sequence on every run, so a failure can be reproduced.
  std::mt19937 random(17);
  for (const std::string& pattern : patterns) {
    std::string data;
    while (data.size() < 400000) {
      // No pattern contains an 'x', so the filler can neither match nor complete a match. A gap of
      // 0 puts two places directly side by side.
      data.append(std::uniform_int_distribution<size_t>(0, 20000)(random), 'x');
      const int run = random() % 8 == 0 ? 50 : 1;
      for (int i = 0; i < run; ++i)
        data += pattern;
    }
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before Open sees it.
    std::ofstream("search.bin", std::ios::binary | std::ios::trunc) << data;
    TVar holder, found;
    TMemFile::Create(holder)->Open(AnsiString("search.bin"), true, 0);
    struct Range {
      int64_t start, length; // a negative length: to the end
    };
    for (const Range& range : {Range{0, -1}, Range{1, -1}, Range{4082, 150000}, Range{99999, -1}}) {
      const size_t end =
          range.length < 0 ? data.size() : static_cast<size_t>(range.start + range.length);
      std::vector<int32_t> expected;
      // Matches do not overlap, as the search resumes behind the last one, and a match must lie
      // wholly inside the range. For start 4082 and length 150000 the end is 154082, so a 14-byte
      // pattern counts up to offset 154068. Offsets are from the start of the file, not of the
      // range.
      for (size_t at = data.find(pattern, static_cast<size_t>(range.start));
           at != std::string::npos && at + pattern.size() <= end;
           at = data.find(pattern, at + pattern.size()))
        expected.push_back(static_cast<int32_t>(at));
      TMemArr* result = TMemArr::Create(found, false);
      TMemFile::Of(holder)->FindBytes(*result, TVar::FromString(pattern), range.length,
                                      range.start);
      std::vector<int32_t> places;
      for (int32_t i = 1; i <= result->Count(); ++i)
        places.push_back(result->Element(i).GetInt());
      EXPECT_EQ(places, expected) << pattern.size() << "-byte pattern from " << range.start;
      found.Clear();
    }
    // Gives up the file object before the next pattern truncates and rewrites search.bin.
    holder.Clear();
  }
}

} // namespace
