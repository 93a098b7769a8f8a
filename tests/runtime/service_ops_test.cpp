// Instructions no source form emits directly, on hand-built programs: the
// size word of an object (a FILE's byte size, 0 for anything else), and the
// loop head's own number, which names the loop head and is never emitted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/codes.h"
#include "runtime/handler_table.h"
#include "runtime/memfile.h"
#include "runtime/opcodes.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// OBJSIZE of register 0 into the result.
std::string ObjSizeOf(TAssembler& a) {
  a.Emit(opOBJSIZE, {a.Reg(0), a.Reg(1)});
  a.Emit(opRESULT, {a.Reg(1)});
  a.Emit(opEND);
  return a.RunToTextOrError();
}

TEST(ServiceOps, ObjSizeIsTheByteSizeOfAFileAndZeroForAnythingElse) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("objsize-" + std::to_string(getpid()) + ".bin"))
          .string();
  {
    TAssembler a;
    a.code.Registers.resize(2);
    TMemFile::Create(a.code.Registers[0])->Open(AnsiString(path), false, 12);
    EXPECT_EQ(ObjSizeOf(a), "12");
    a.code.Registers[0].Clear();
  }
  {
    TAssembler a;
    a.code.Registers.resize(2);
    TMemFile::Create(a.code.Registers[0]);
    EXPECT_EQ(ObjSizeOf(a), "0") << "a FILE bound to no file";
    a.code.Registers[0].Clear();
  }
  {
    TAssembler a;
    a.code.Registers.resize(2);
    a.code.Registers[0] = TVar::FromString("twelve bytes");
    EXPECT_EQ(ObjSizeOf(a), "0");
  }
  std::filesystem::remove(path);
}

TEST(ServiceOps, TheLoopHeadsNumberIsTheLoopHeadAndNeverAnInstruction) {
  TAssembler a;
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, 0); // the table is filled by then
  EXPECT_NE(HandlerTable()[opLOOP], 0);
  EXPECT_NE(HandlerTable()[opLOOP], HandlerTable()[opNOP]);
  EXPECT_FALSE(OpcodeHasHandler(opLOOP)) << "the compiler must never emit it";
  EXPECT_EQ(MessageOf([&] { a.code.EmitInstruction(opLOOP, {}); }),
            "Internal error: opcode 243 cannot be emitted");
  for (int empty : {114, 172, 173, 244})
    EXPECT_FALSE(OpcodeHasHandler(empty)) << empty;
  VMStack.Reset();
}

} // namespace
