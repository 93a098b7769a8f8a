// The settings opcode on hand-built programs: the run's text variable is
// the caller's, selector 203 writes one character of it, unknown selectors
// do nothing, the current directory is read and set; and the executor tells
// which opcodes it has handlers for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/codes.h"
#include "runtime/handler_table.h"
#include "runtime/opcodes.h"
#include "runtime/ops_math.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

class SystemOps : public ::testing::Test {
 protected:
  void SetUp() override { VMStack.Reset(); }
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0) << "the stack is balanced after every run";
    EXPECT_EQ(RunState().Nesting, 0);
    VMStack.Reset();
  }

  // Pushes `value` (when given) and the selector, then runs opSYSTEM.
  static void Setting(TAssembler& a, int32_t selector, TVar* value = nullptr) {
    if (value) a.Emit(opPUSH, {value});
    a.Emit(opPUSH, {a.Int(selector)});
    a.Emit(opSYSTEM);
  }
  // Reads setting `selector` into the result.
  static void ReadIntoResult(TAssembler& a, int32_t selector) {
    Setting(a, selector);
    a.Emit(opRESTORE, {a.Reg(0)});
    a.Emit(opRESULT, {a.Reg(0)});
  }
};

TEST_F(SystemOps, TheRunsTextVariableIsTheCallersText) {
  TAssembler a;
  ReadIntoResult(a, 3);
  Setting(a, 103, a.Str("written"));
  a.Emit(opEND);
  AnsiString text = "given";
  EXPECT_EQ(a.Link().RunToText(nullptr, reinterpret_cast<intptr_t>(&text), 0), "given");
  EXPECT_EQ(text, "written");
}

TEST_F(SystemOps, ARunWithoutATextVariableReadsAnEmptyTextAndChangesNothing) {
  TAssembler a;
  Setting(a, 103, a.Str("lost"));
  ReadIntoResult(a, 3);
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "");
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "") << "nothing is kept for the next run either";

  TAssembler b;
  b.Emit(opPUSH, {b.Str("X")});
  b.Emit(opPUSH, {b.Int(1)});
  Setting(b, 203);
  b.Emit(opEND);
  TCodes& one = b.Link();
  EXPECT_EQ(MessageOf([&] { one.RunToText(nullptr, 0, 0); }), "(RT) invalid character index");
  VMStack.Reset();
}

TEST_F(SystemOps, Selector203SetsOneCharacterOfTheText) {
  struct Case {
    const char* text;
    const char* character;
    int32_t position;
    const char* expected; // the text afterwards, or the error
  };
  const Case cases[] = {
      {"abc", "X", 2, "aXc"},
      {"abc", "XY", 3, "abX"}, // the first character of the text given
      {"abc", "X", 1, "Xbc"},
      {"abc", "", 1, "(RT) invalid character index"},
      {"abc", "X", 0, "(RT) invalid character index"},
      {"abc", "X", 4, "(RT) invalid character index"},
      {"abc", "X", -1, "(RT) invalid character index"}, // no counting from the end
      {"", "X", 1, "(RT) invalid character index"},
  };
  for (const Case& c : cases) {
    TAssembler a;
    a.Emit(opPUSH, {a.Str(c.character)});
    a.Emit(opPUSH, {a.Int(c.position)});
    a.Emit(opPUSH, {a.Int(203)});
    a.Emit(opSYSTEM);
    a.Emit(opEND);
    TCodes& code = a.Link();
    AnsiString text = c.text;
    const std::string error =
        MessageOf([&] { code.RunToText(nullptr, reinterpret_cast<intptr_t>(&text), 0); });
    if (error == "(nothing raised)")
      EXPECT_EQ(text, c.expected) << c.text << " " << c.position;
    else
      EXPECT_EQ(error, c.expected) << c.text << " " << c.position;
    VMStack.Reset();
  }
}

TEST_F(SystemOps, OtherSelectorsDoNothing) {
  for (int32_t selector : {0, 4, 7, 99, 100, 104, 107, 200, 204, -1}) {
    TAssembler a;
    a.Emit(opPUSH, {a.Str("untouched")});
    Setting(a, selector);
    a.Emit(opRESTORE, {a.Reg(0)});
    a.Emit(opRESULT, {a.Reg(0)});
    a.Emit(opEND);
    AnsiString text = "same";
    EXPECT_EQ(a.Link().RunToText(nullptr, reinterpret_cast<intptr_t>(&text), 0), "untouched")
        << selector;
    EXPECT_EQ(text, "same");
  }
}

TEST_F(SystemOps, SettingsAreTheCodesOwnAndTheGenerators) {
  TAssembler a;
  Setting(a, 101, a.Str(";x"));
  Setting(a, 105, a.Int(3));
  Setting(a, 106, a.Int(-2));
  a.Emit(opEND);
  TCodes& code = a.Link();
  const uint32_t savedSeed = ScriptRandom().Seed;
  // Read back while the run is still going: the run puts the code's
  // settings back when it ends.
  code.Running.IP = code.CodeStart();
  TCodes::Execute(code, false);
  EXPECT_EQ(code.GetSeparator(), ';');
  EXPECT_EQ(code.GetAngleMode(), 3);
  EXPECT_EQ(ScriptRandom().Seed, 0xFFFFFFFEu);
  ScriptRandom().Seed = savedSeed;
}

TEST_F(SystemOps, TheCurrentDirectoryIsReadWithoutATrailingSlashAndSet) {
  char pattern[] = "/tmp/torvan-curdir-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char* real = realpath(pattern, nullptr);
  const std::string folder = real;
  std::free(real);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);

  TAssembler a;
  Setting(a, 102, a.Str((folder + "/").c_str()));
  ReadIntoResult(a, 2);
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), folder);

  // A folder that cannot be made current leaves the current one as it is.
  TAssembler b;
  Setting(b, 102, b.Str((folder + "/missing").c_str()));
  b.Emit(opEND);
  TCodes& failing = b.Link();
  EXPECT_EQ(MessageOf([&] { failing.RunToText(nullptr, 0, 0); }),
            "(RT) Directory cannot be set as default (" + folder + "/missing)");
  VMStack.Reset();
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), folder);

  ASSERT_EQ(chdir(saved), 0);
  rmdir(folder.c_str());
}

// Every opcode the executor says it lacks is one whose instruction fails
// when it runs; the ones it has include the settings opcode and the host
// numbers, which share one handler.
TEST_F(SystemOps, OpcodesWithoutAHandlerAreTheOnesTheExecutorRefuses) {
  int refused = 0;
  for (int op = 1; op <= kOpcodeCount; ++op) {
    // The loop head's number is never an instruction of its own.
    if (OpcodeHasHandler(op) || *OpcodeInfo(op).Name == '\0' || op == opLOOP) continue;
    ++refused;
    TAssembler a;
    a.code.EmitInstruction(op, std::vector<intptr_t>(static_cast<size_t>(OperandCount(op)), 0));
    a.Emit(opEND);
    TCodes& code = a.Link();
    EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
              "(RT) Invalid opcode (" + std::to_string(op) + ")")
        << OpcodeInfo(op).Name;
    VMStack.Reset();
  }
  // Every opcode of the set has its handler now; none is left to refuse.
  EXPECT_EQ(refused, 0);
  for (TOpcode op :
       {opPUSH, opEND, opBREAK, opSYSTEM, opHOST, opHOST190, opHOST194, opSIN, opJOIN, opLEN})
    EXPECT_TRUE(OpcodeHasHandler(op)) << OpcodeInfo(op).Name;
  for (int op : {0, 114, 244, kOpcodeCount + 1, -5})
    EXPECT_FALSE(OpcodeHasHandler(op)) << op;
}

} // namespace
