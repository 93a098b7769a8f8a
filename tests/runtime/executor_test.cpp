/*
 * Runs small hand-assembled programs through the executor and checks results, error texts and the
 * state left behind. A test emits instructions with TAssembler, links them, then runs the code
 * with RunToText or steps it with Execute. The value stack, stop request, run state and host hooks
 * are shared by all runs in the process, so the fixture resets them and demands a balanced stack
 * after each test. Later parts cover loops, stop requests from another thread, breakpoints and
 * nested runs, calls of script functions, constant pooling, reference descriptors and the
 * disassembler's listing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/disassembler.h"
#include "runtime/errors.h"
#include "runtime/handler_table.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

class Executor : public ::testing::Test {
 protected:
  void SetUp() override {
    VMStack.Reset();
    StopRequest.Reset();
    LiveCounters().Take(lkStruc);
  }
  // The checks come before the resets, which would otherwise wipe out the evidence. The hooks and
  // the debug pointer are cleared because they may refer to locals or statics of the finished
  // test.
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0) << "the stack is balanced after every run";
    EXPECT_EQ(VMStack.FrameBase, 0);
    EXPECT_EQ(RunState().Nesting, 0);
    EXPECT_EQ(RunState().CurrentCode, nullptr);
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "no structure is left alive";
    StopRequest.Reset();
    HostHooks().PumpMessages = nullptr;
    HostHooks().EnterBreak = nullptr;
    RunState().Debug = nullptr;
    VMStack.Reset();
  }

  // Hands the error back by value so a test can look at both its text and its number. A run that
  // raises nothing yields a text no test expects, and so fails the comparison.
  TError RunError(TCodes& code) {
    try {
      code.RunToText(nullptr, 0, 0);
    } catch (const TError& e) {
      return e;
    }
    return TError("(nothing raised)", 0);
  }
};

TEST_F(Executor, ACodeOfOnlyEndGivesAnEmptyResult) {
  TAssembler a;
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "");
}

// Two values travel through the program. The 40 goes from r0 to r1 and r4, into the result slot
// and back out to r6, where it drives the jump. The text "pushed" goes over the stack into r2, is
// saved back to the stack, and reaches r3 and r5. The final result is the text, so a loss on
// either path shows.
TEST_F(Executor, RunsToEndAndReturnsTheResultSlot) {
  TAssembler a;
  a.Emit(opLOADINT, {a.Reg(0), 40});
  a.Emit(opCOPYRAW, {a.Reg(1), a.Reg(0)});
  a.Emit(opPUSH, {a.Str("pushed")});
  a.Emit(opRESTORE, {a.Reg(2)});
  a.Emit(opSAVE, {a.Reg(2)});
  a.Emit(opRESTORE, {a.Reg(3)});
  a.Emit(opCOPY, {a.Reg(4), a.Reg(1), 1});
  a.Emit(opASSIGNNEW, {a.Reg(5), a.Reg(3)});
  a.Emit(opRESULT, {a.Reg(4)});
  a.Emit(opGETRESULT, {a.Reg(6)});
  a.Emit(opEVAL, {a.Reg(6)});
  a.Emit(opNOP);
  int good = a.NewLabel();
  a.Emit(opJUMPT, {a.To(good), a.Reg(6)}); // r6 = 40 from the result slot
  // Reached only if r6 came back as 0, which would mean the result slot had lost the 40.
  a.Emit(opRESULT, {a.Str("GETRESULT lost the result")});
  a.Emit(opEND);
  a.Bind(good);
  a.Emit(opRESULT, {a.Reg(5)}); // the text pushed, saved and restored
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "pushed");
  EXPECT_EQ(a.Reg(2)->Kind, vkInt) << "a saved register no longer owns its value";
  EXPECT_EQ(code.Running.Completed, 1);
}

TEST_F(Executor, JumpsOnIntegerValues) {
  // r0 := 0; if r0 then skip; result := "taken"; jumpt over "wrong"
  TAssembler a;
  int skip = a.NewLabel(), done = a.NewLabel();
  a.Emit(opLOADINT, {a.Reg(0), 0});
  // r0 is 0, so this jump falls through and the JUMPF after it, on the same value, is the one that
  // skips "wrong".
  a.Emit(opJUMPT, {a.To(skip), a.Reg(0)});
  a.Emit(opJUMPF, {a.To(skip), a.Reg(0)});
  a.Emit(opRESULT, {a.Str("wrong")});
  a.Bind(skip);
  a.Emit(opRESULT, {a.Str("taken")});
  a.Emit(opJUMPT, {a.To(done), a.Int(1)});
  a.Emit(opRESULT, {a.Str("wrong again")});
  a.Bind(done);
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "taken");
}

TEST_F(Executor, RunTimeErrorsCarryTheLineAndPositionOfTheirStatement) {
  TAssembler a;
  a.Line(1, 0);
  a.Emit(opLOADINT, {a.Reg(0), 1});
  a.Line(3, 12);
  a.Emit(opPUSH, {a.Str("boom")});
  a.Emit(opRAISE);
  a.Emit(opEND);
  TCodes& code = a.Link("x\r\rraise");
  TError e = RunError(code);
  EXPECT_STREQ(e.what(), "(RT) boom - Line 3");
  EXPECT_EQ(e.Number, 12);

  // A value that is not a number where a number is needed.
  TAssembler b;
  // The label is bound right behind the jump, so both outcomes lead to END and the conversion of
  // "abc" is the one thing that can fail.
  int after = b.NewLabel();
  b.Line(2, 5);
  b.Emit(opJUMPF, {b.To(after), b.Str("abc")});
  b.Bind(after);
  b.Emit(opEND);
  TError conversion = RunError(b.Link("\rline"));
  EXPECT_STREQ(conversion.what(), "(RT) Invalid numeric format (abc) - Line 2");
  EXPECT_EQ(conversion.Number, 5);
}

TEST_F(Executor, ArrayOrStructureResultsAreRefused) {
  TAssembler a;
  TVar fresh;
  TStruc::Create(fresh, false);
  a.Emit(opRESULT, {a.Const(fresh)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
            "Only a single value can be returned by this code");
  EXPECT_EQ(LiveCounters().Peek(lkStruc), 1) << "only the constant's structure is alive";
  a.code.Constants.back().Clear();
}

TEST_F(Executor, AnArrayResultIsRefusedAndLeavesNoArrayAlive) {
  LiveCounters().Take(lkArray);
  {
    // The inner block destroys the assembler, with its registers and constants, before the array
    // count is read below.
    TAssembler a;
    a.Emit(opASSIGNNEW, {a.Reg(0), a.Reg(1)}); // r1 is made an array below
    a.Emit(opRESULT, {a.Reg(0)});
    a.Emit(opEND);
    TCodes& code = a.Link();
    // The register is made an array directly, after linking and before the run, so the program
    // itself needs no instruction that builds one.
    TMemArr::Create(*a.Reg(1), false)->AddString("x");
    EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
              "Only a single value can be returned by this code");
    EXPECT_EQ(TMemArr::Of(*a.Reg(1))->Count(), 0) << "registers are emptied after a run";
  }
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "the result was released, the code's own freed";
}

// A class code keeps its registers between runs (they stand for the
// instance's members), but what a run abandoned by an error left on the
// value stack and in the temporaries is released like any other code's.
TEST_F(Executor, AClassCodeAbandonedByAnErrorReleasesWhatItsRunLeft) {
  LiveCounters().Take(lkArray);
  {
    TAssembler a;
    a.code.IsClassCode = 1;
    a.code.Temporaries.resize(1);
    TVar array;
    TMemArr::Create(array, false)->AddString("x");
    TVar* shared = a.Const(array); // the pool owns it
    // A raw pointer into the vector: Temporaries must have its final size before this line, since
    // a later resize could move the element.
    TVar* temporary = &a.code.Temporaries[0];
    int fail = a.NewLabel();
    a.Line(1, 0);
    // r1 chooses the path, so one linked code serves both runs: 0 falls through to END, 1 jumps to
    // the part that raises.
    a.Emit(opJUMPT, {a.To(fail), a.Reg(1)});
    a.Emit(opEND);
    a.Bind(fail);
    a.Emit(opPUSH, {shared});                 // a stack entry shares the array
    a.Emit(opASSIGNNEW, {temporary, shared}); // so does a temporary
    a.Emit(opPUSH, {a.Str("boom")});
    a.Emit(opRAISE);
    a.Emit(opEND);
    TCodes& code = a.Link("x");
    TMemArr::Create(*a.Reg(0), false)->AddString("member");

    // Completed: the registers stay as they are.
    a.Reg(1)->SetInt(0);
    EXPECT_EQ(code.RunToText(nullptr, 0, 0), "");
    ASSERT_EQ(a.Reg(0)->Kind, vkArray);
    EXPECT_EQ(TMemArr::Of(*a.Reg(0))->Count(), 1) << "a class code's registers outlive its run";

    // Abandoned by an error: the stack entry and the temporary let go.
    a.Reg(1)->SetInt(1);
    EXPECT_STREQ(RunError(code).what(), "(RT) boom - Line 1");
    EXPECT_EQ(code.Running.Completed, 0);
    EXPECT_NE(temporary->Kind, vkArray) << "the temporaries are cleared";
    // Counts arrays, not references to them, so a stack entry that still shared the constant's
    // array would not show here.
    EXPECT_EQ(LiveCounters().Peek(lkArray), 2) << "the constant's and the register's arrays only";
  }
  // By now the other holders of the shared array are gone, so an entry left on the stack would
  // keep the count at 1.
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "no stack entry still holds the array";
}

TEST_F(Executor, ArrayElementDescriptors) {
  TCodes code;
  TVar array;
  TMemArr* items = TMemArr::Create(array, false);
  for (const char* s : {"a", "b", "c", "d", "e"})
    items->AddString(s);
  // Element 0 describes the reference: V1 is the address of the array variable, V2 the 1-based
  // index, and V3 is 1 to read an existing element or 0 when the element may be created.
  TVar byIndex[2];
  byIndex[0].Kind = 17;
  byIndex[0].V1 = reinterpret_cast<intptr_t>(&array);
  // A negative index counts from the end: with five items, -1 becomes 5.
  byIndex[0].V2 = -1;
  byIndex[0].V3 = 1;
  EXPECT_EQ(code.ResolveRef(byIndex)->GetString(), "e");
  EXPECT_EQ(byIndex[0].V2, 5) << "the normalised index is written back";
  byIndex[0].V2 = 6;
  EXPECT_EQ(MessageOf([&] { code.ResolveRef(byIndex); }),
            "Invalid array index (6). Valid range (1-5)");
  byIndex[0].V2 = 0; // appends
  byIndex[0].V3 = 0;
  code.ResolveRef(byIndex)->SetString("f");
  EXPECT_EQ(items->Count(), 6);
  // Unlike a negative index, the 0 of an append is not replaced by the new position, so the
  // descriptor goes on meaning "append".
  EXPECT_EQ(byIndex[0].V2, 0);

  // By a 0-based index kept in a frame slot (an array loop's state).
  VMStack.PushInt(0);
  // The frame is set up by hand, as no run is active. Entry 1 then plays the slot that holds the
  // loop's index.
  VMStack.FramePtr = &VMStack.Entries[0];
  VMStack.Entries[1].V1 = 0;
  TVar bySlot[2];
  bySlot[0].Kind = 16;
  bySlot[0].V1 = reinterpret_cast<intptr_t>(&array);
  // A byte offset from the frame pointer, not a slot number: one TVar further on is entry 1.
  bySlot[0].V2 = static_cast<intptr_t>(sizeof(TVar));
  bySlot[0].V3 = 1;
  EXPECT_EQ(code.ResolveRef(bySlot)->GetString(), "a");
  // The slot counts from 0 and the message from 1, so 6 is reported as 7. The array has six items
  // by now because of the append above.
  VMStack.Entries[1].V1 = 6;
  EXPECT_EQ(MessageOf([&] { code.ResolveRef(bySlot); }),
            "Invalid array index (7). Valid range (1-6)");
  VMStack.Reset();

  // The variable itself made an array.
  TVar plain = TVar::FromInt(3);
  TVar itself[2];
  itself[0].Kind = 23;
  itself[0].V1 = reinterpret_cast<intptr_t>(&plain);
  // The reference resolves to the variable's own address, and the integer 3 in it gives way to an
  // array.
  EXPECT_EQ(code.ResolveRef(itself), &plain);
  EXPECT_EQ(plain.Kind, vkArray);
  plain.Clear();
  array.Clear();
}

// The numbering is shared with the compiler's emitter and with code that
// is already compiled: a shifted name or operand count breaks both.
TEST(OpcodeTable, NumbersEveryInstructionWithItsOperands) {
  TCodes code; // fills the handler table
  int named = 0;
  for (int op = 1; op <= kOpcodeCount; ++op) {
    // Four numbers carry no name, yet they must still have a handler, so that a cell holding one
    // ends in an error instead of a jump to nowhere.
    const bool empty = op == 114 || op == 172 || op == 173 || op == 244;
    EXPECT_EQ(*OpcodeInfo(op).Name == 0, empty) << op;
    EXPECT_NE(HandlerTable()[op], 0) << "every cell a code can hold leads somewhere: " << op;
    if (!empty) ++named;
  }
  EXPECT_EQ(named, 292) << "the 274 instructions of the language and 18 of the executor's own";
  struct Case {
    int opcode;
    const char* name;
    const char* operands;
  };
  // The operand text has one letter for each operand, so its length is the operand count: "vvL"
  // means three cells after the handler word.
  const Case cases[] = {
      {1, "opPUSH", "v"},
      {2, "opEND", ""},
      {4, "opCOPY", "dvn"},
      {16, "opJUMPF", "Lv"},
      {17, "opJUMP", "L"},
      {23, "opCLASSCALL", "nnvwn"},
      {30, "opJUMPT", "Lv"},
      {48, "opBREAK", ""},
      {80, "opCOPYRAW", "rr"},
      {81, "opRESTORE", "r"},
      {111, "opFILECOMPARE", "rvwvvv"},
      {124, "opLOADINT", "rn"},
      {125, "opASSIGNNEW", "rv"},
      {177, "opRESULT", "v"},
      {188, "opGETRESULT", "r"},
      {189, "opHOST", ""},
      {194, "opHOST", ""},
      {223, "opRAISE", ""},
      {227, "opSAVE", "r"},
      {235, "opEVAL", "v"},
      {243, "opLOOP", ""},
      {278, "opWEEKDAY", "vr"},
      {279, "opIFEQ", "vvL"},
      {284, "opIFNE", "vvL"},
      {285, "opAPPENDTO", "dvw"},
      {286, "opJUMPEQ", "vvL"},
      {291, "opJUMPNE", "vvL"},
      {292, "opADDPUSH", "vvr"},
      {293, "opSUBPUSH", "vvr"},
      {294, "opLEAVERET", "nnnn"},
      {295, "opCALC", "nn"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(OpcodeInfo(c.opcode).Name, c.name) << c.opcode;
    EXPECT_STREQ(OpcodeInfo(c.opcode).Operands, c.operands) << c.opcode;
    EXPECT_EQ(OperandCount(c.opcode), static_cast<int>(std::strlen(c.operands))) << c.opcode;
  }
  for (int op = 190; op <= 194; ++op)
    EXPECT_EQ(HandlerTable()[op], HandlerTable()[opHOST]) << "the host numbers share one handler";
}

TEST_F(Executor, EmptyOpcodeNumbersCannotBeEmittedNorRun) {
  TAssembler a;
  // 243 has a name in the table but is refused like the empty numbers. Searching backwards from
  // position 0 with rfind tests whether the message starts with the given words.
  for (int op : {114, 172, 173, 244, 243})
    EXPECT_EQ(MessageOf([&] { a.Emit(op); }).rfind("Internal error", 0), 0u) << op;
  // Calls the code's own emitter, which checks the number of operands against the opcode table.
  EXPECT_EQ(MessageOf([&] { a.code.EmitInstruction(opCOPY, std::vector<intptr_t>{1}); }),
            "Internal error: opCOPY takes 3 operands, not 1");
  // A cell holding the handler of an unused number (as a corrupted code
  // store would) is refused at run time.
  a.Emit(opNOP);
  *a.code.CodeAt(0) = HandlerTable()[244];
  a.Emit(opEND);
  EXPECT_EQ(MessageOf([&] { a.Link().RunToText(nullptr, 0, 0); }), "(RT) Invalid opcode (244)");
}

// ---- loops ---------------------------------------------------------------------

// for (r0 := start; r0 <= limit; r0 += step) with a body that moves the
// counter through the stack and the result slot; the result is where the
// counter ends. The loop state lives in two top-level frame slots.
AnsiString CountingLoop(long double start, long double limit, long double step) {
  TAssembler a;
  a.code.TopFrameSize = 3;
  // Operands that name frame slots hold byte offsets, hence the multiplication by the size of a
  // TVar.
  const intptr_t state = 2 * static_cast<intptr_t>(sizeof(TVar)); // frame slots 2 and 3
  int test = a.NewLabel(), done = a.NewLabel();
  a.Emit(opCOPY, {a.Reg(1), a.Str(""), 1});
  a.Emit(opLOADINT, {a.Reg(2), 0});
  a.Emit(opFORINIT, {a.Reg(0), state, a.Float(start), a.Float(limit), a.Float(step)});
  a.Bind(test);
  a.Emit(opFORTEST, {a.Reg(0), a.To(done), state});
  a.Emit(opPUSH, {a.Reg(0)});
  a.Emit(opRESTORE, {a.Reg(3)});
  a.Emit(opRESULT, {a.Reg(3)});
  a.Emit(opGETRESULT, {a.Reg(4)});
  // Jumps back to the test, not to the body, so the limit is checked before each pass. The operand
  // is the offset of the second state slot, while FORTEST was given the first.
  a.Emit(opFORNEXT, {a.Reg(0), a.To(test), state + static_cast<intptr_t>(sizeof(TVar))});
  a.Bind(done);
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  return a.Link().RunToText(nullptr, 0, 0);
}

TEST_F(Executor, CounterLoopsCountUpAndDown) {
  // The result is the first value past the limit: 6 after counting 1 to 5, 0 after counting down
  // from 5 to 1, and 2.5 after 1, 1.5 and 2.
  EXPECT_EQ(CountingLoop(1, 5, 1), "6");
  EXPECT_EQ(CountingLoop(5, 1, -1), "0");
  // Counting down from 1 to 5 is finished before the first pass, so the counter stays 1. Taken as
  // ascending, a step of 0 would never reach the limit.
  EXPECT_EQ(CountingLoop(1, 5, 0), "1") << "a step of 0 counts as descending";
  EXPECT_EQ(CountingLoop(1, 2, 0.5L), "2.5");
}

// r0 counts from 1 to n in a step-1 loop; r1 counts the passes.
TAssembler& StepOneLoop(TAssembler& a, int n) {
  a.code.TopFrameSize = 3;
  const intptr_t state = 2 * static_cast<intptr_t>(sizeof(TVar));
  int test = a.NewLabel(), done = a.NewLabel();
  a.Line(1, 0);
  a.Emit(opFORINIT1, {a.Reg(0), state, a.Int(1), a.Int(n)});
  a.Bind(test);
  a.Emit(opFORTEST1, {a.Reg(0), a.To(done), state});
  // The loop body is a line of its own, reached once in each pass. The debugger tests set their
  // breakpoints here and count the stops.
  a.Line(2, 10);
  a.Emit(opNOP);
  a.Emit(opFORNEXT1, {a.Reg(0), a.To(test)});
  a.Bind(done);
  a.Line(3, 20);
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  // Already linked on return, so callers can set breakpoints at once. The source text has three
  // lines to match the three records.
  a.Link("for\r  nop\rresult");
  return a;
}

TEST_F(Executor, StepOneLoopsRunTheirPasses) {
  TAssembler a;
  EXPECT_EQ(StepOneLoop(a, 1000).code.RunToText(nullptr, 0, 0), "1001");
}

// ---- stop requests -----------------------------------------------------------------

// while true do nothing: an endless loop on line 2.
TCodes& EndlessLoop(TAssembler& a) {
  int head = a.NewLabel();
  a.Line(1, 0);
  // r0 stays 1 for the whole run, so the loop can end only through a stop request.
  a.Emit(opLOADINT, {a.Reg(0), 1});
  a.Bind(head);
  // The tests expect this line and position in the error that ends the loop.
  a.Line(2, 7);
  a.Emit(opNOP);
  a.Emit(opJUMPT, {a.To(head), a.Reg(0)});
  a.Emit(opEND);
  return a.Link("start\rloop");
}

TEST_F(Executor, ATerminateRequestFromAnotherThreadEndsABusyLoop) {
  TAssembler a;
  TCodes& code = EndlessLoop(a);
  // The delay gives the loop time to get going, so the request normally arrives in the middle of a
  // run.
  std::thread watcher([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StopRequest.Post(smTerminate);
  });
  TError e = RunError(code);
  // Reached even though the run fails, because RunError catches the error. Destroying a thread
  // that was not joined would end the whole program.
  watcher.join();
  EXPECT_STREQ(e.what(), "(RT) Terminated by user - Line 2");
  EXPECT_EQ(e.Number, 7);
  EXPECT_EQ(code.Running.RunDepth, 0);
}

TEST_F(Executor, APumpRequestProcessesMessagesAndTheLoopGoesOn) {
  // Static because the hook is a captureless lambda, and set to 0 explicitly because a static
  // keeps its value if the test is repeated.
  static std::atomic<int> pumped;
  pumped = 0;
  HostHooks().PumpMessages = [] {
    // The third pump ends the run as the user's stop would.
    if (++pumped == 3) StopRequest.Post(smTerminate);
  };
  TAssembler a;
  TCodes& code = EndlessLoop(a);
  std::thread watcher([] {
    for (int i = 0; i < 3; ++i) {
      // Waits until the previous request has been taken; otherwise two posts could merge and fewer
      // than three pumps would follow. After its third post the watcher is done, so it cannot
      // replace the terminate request made by the third pump.
      while (StopRequest.Pending())
        std::this_thread::yield();
      StopRequest.Post(smPumpMessages);
    }
  });
  TError e = RunError(code);
  watcher.join();
  EXPECT_EQ(pumped, 3);
  EXPECT_STREQ(e.what(), "(RT) Terminated by user - Line 2");
}

// ---- the debugger --------------------------------------------------------------------

class Debugging : public Executor {
 protected:
  // Static like the list of lines below, because the hooks that fill them have no access to the
  // fixture object.
  static inline int breaks = 0;
  static inline std::vector<int32_t> lines;
  TDBGState state;
  // The base resets come first. Its TearDown clears RunState().Debug again before state is
  // destroyed.
  void SetUp() override {
    Executor::SetUp();
    breaks = 0;
    lines.clear();
    RunState().Debug = &state;
  }
  // Has the signature of the EnterBreak hook, so it can be installed as it is or called from
  // another hook.
  static void RecordLine(TCodes& code) {
    ++breaks;
    int32_t line = 0, position = 0;
    code.GetSourcePos(line, position);
    lines.push_back(line);
  }
};

TEST_F(Debugging, ABreakpointStopsEveryTimeItsLineIsReached) {
  TAssembler a;
  TCodes& code = StepOneLoop(a, 3).code;
  code.DebugInfo->SetBreakpoint(2, false, true);
  HostHooks().EnterBreak = RecordLine;
  // The result is the same as without a breakpoint, which shows that the instruction under it
  // still runs after each stop.
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "4");
  EXPECT_EQ(breaks, 3);
  EXPECT_EQ(lines, (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(Debugging, ClearingTheBreakpointAtTheFirstStopLetsTheLineRunOn) {
  TAssembler a;
  TCodes& code = StepOneLoop(a, 3).code;
  code.DebugInfo->SetBreakpoint(2, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    RecordLine(c);
    // Puts the line's own handler back while the run is stopped on that very cell; the run must
    // then carry on with it and finish the remaining passes.
    c.DebugInfo->SetBreakpoint(2, false, false);
  };
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "4");
  EXPECT_EQ(breaks, 1);
}

TEST_F(Debugging, StopInTheDebuggerEndsTheRun) {
  TAssembler a;
  TCodes& code = StepOneLoop(a, 3).code;
  code.DebugInfo->SetBreakpoint(2, false, true);
  // The request is posted while the code is stopped, and must end the run at the line of the
  // breakpoint before the loop goes on.
  HostHooks().EnterBreak = [](TCodes&) { StopRequest.Post(smDebuggerTerminate); };
  EXPECT_STREQ(RunError(code).what(), "(RT) Terminated by user - Line 2");
  code.DebugInfo->RemoveBreakpoints();
}

TEST_F(Debugging, ABreakWithoutADebugRunIsAnError) {
  TAssembler a;
  TCodes& code = StepOneLoop(a, 3).code;
  code.DebugInfo->SetBreakpoint(2, false, true);
  // The breakpoint stays armed while the debug state is taken away, so the run meets the break
  // handler with no debugger to enter.
  RunState().Debug = nullptr;
  EXPECT_STREQ(RunError(code).what(), "(RT) xxDBG at normal execution - Line 2");
}

// A run started while another one is stopped (an event handler, an
// evaluation in the debugger) shares the value stack: whether it ends well
// or by an error, the outer run gets its frame and running code back.
TEST_F(Debugging, ANestedRunLeavesTheOuterRunAsItWas) {
  static TCodes* inner;
  static TCodes* failing;
  static std::vector<std::string> seen;
  seen.clear();
  TAssembler good, bad, outer;
  // A frame of its own size makes the nested run move the shared stack, so a frame that is not
  // restored would be noticed.
  good.code.TopFrameSize = 4;
  good.Emit(opRESULT, {good.Str("inner")});
  good.Emit(opEND);
  inner = &good.Link();
  bad.Line(1, 0);
  bad.Emit(opPUSH, {bad.Str("inner failure")});
  bad.Emit(opRAISE);
  bad.Emit(opEND);
  failing = &bad.Link("x");
  TCodes& code = StepOneLoop(outer, 2).code;
  code.DebugInfo->SetBreakpoint(2, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    // Taken before either nested run and compared after both, so the successful and the failing
    // one must each undo what they did to the stack.
    const int32_t base = VMStack.FrameBase, top = VMStack.Top;
    TVar* const frame = VMStack.FramePtr;
    seen.push_back(inner->RunToText(nullptr, 0, 0).str());
    try {
      failing->RunToText(nullptr, 0, 0);
    } catch (const TError& e) {
      seen.push_back(e.what());
    }
    EXPECT_EQ(VMStack.FrameBase, base);
    EXPECT_EQ(VMStack.Top, top);
    EXPECT_EQ(VMStack.FramePtr, frame);
    EXPECT_EQ(RunState().CurrentCode, &c);
    EXPECT_EQ(RunState().Nesting, 1);
  };
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "3");
  // The outer loop makes two passes and stops in each, and each stop adds one result and one
  // error: four entries.
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "(RT) inner failure - Line 1", "inner",
                                            "(RT) inner failure - Line 1"}));
  code.DebugInfo->RemoveBreakpoints();
}

TEST_F(Debugging, SteppingRunsExactlyOneInstruction) {
  TAssembler a;
  int target = a.NewLabel();
  a.Emit(opJUMP, {a.To(target)});
  a.Emit(opLOADINT, {a.Reg(0), 1});
  a.Bind(target);
  a.Emit(opLOADINT, {a.Reg(0), 2});
  a.Emit(opLOADINT, {a.Reg(0), 3});
  a.Emit(opEND);
  // Placed behind END, where no normal run gets to; the test points IP at it to make a step fail.
  int32_t failing = a.Emit(opRAISE); // with nothing on the stack to raise
  TCodes& code = a.Link();
  // Execute is called directly here, without RunToText, so the test sets the instruction pointer
  // itself.
  code.Running.IP = code.CodeStart();
  TCodes::Execute(code, true); // the jump
  // JUMP takes cells 0 and 1 and the skipped LOADINT cells 2 to 4, so the target is cell 5. The
  // next LOADINT is at 8 and END at 11.
  EXPECT_EQ(code.Running.IP, code.CodeAt(5));
  EXPECT_FALSE(StopRequest.Pending());
  TCodes::Execute(code, true);
  EXPECT_EQ(a.Reg(0)->GetInt(), 2);
  EXPECT_EQ(code.Running.IP, code.CodeAt(8));
  EXPECT_FALSE(StopRequest.Pending());
  // A step that ends the code, or fails, leaves no request behind either.
  code.Running.IP = code.CodeAt(11);
  TCodes::Execute(code, true);
  EXPECT_FALSE(StopRequest.Pending()) << "a step over END";
  code.Running.IP = code.CodeAt(failing);
  EXPECT_EQ(MessageOf([&] { TCodes::Execute(code, true); }), "(RT) Stack overflow (POP)");
  EXPECT_FALSE(StopRequest.Pending()) << "a step that failed";
}

// ---- calls ------------------------------------------------------------------------------

// A local function f(x) = its argument twice through the result slot, called
// from the top level and from native code.
struct FunctionProgram {
  TAssembler a;
  int fn;
  FunctionProgram() {
    // The function's body lies between the main part and END, so the main part has to jump over it
    // once the call has returned.
    int skip = a.NewLabel();
    fn = a.NewLabel();
    a.Emit(opPUSH, {a.Str("arg")});
    a.Emit(opCALL, {a.To(fn), 0, a.Reg(5)});
    a.Emit(opRESULT, {a.Reg(5)});
    a.Emit(opJUMP, {a.To(skip)});
    // Noted just before the label is bound, so it is the cell number of the function's first
    // instruction, ENTER.
    entry = a.code.CodeSize();
    a.Bind(fn);
    a.Emit(opENTER, {0});                // no locals: frame slot 1 is the result
    a.Emit(opRESULT, {a.Str("called")}); // result := "called"
    a.Emit(opLEAVE, {2, 2, 1});          // 1 parameter
    a.Emit(opRET, {1});
    a.Bind(skip);
    a.Emit(opEND);
    a.Link();
    TToken f;
    f.Name = "f";
    f.Code = tcLocalFunction;
    TLFunction descriptor;
    descriptor.ParamCount = 1;
    f.Function = &descriptor;
    a.code.DebugInfo->Functions.Add(f);
    f.Function = nullptr;
    // Done after linking, when all cells have been emitted, because the descriptor holds a real
    // address and not a cell number. The table counts its functions from 1.
    a.code.DebugInfo->Functions.Item(1).Function->CodeStart =
        reinterpret_cast<intptr_t>(a.code.CodeAt(entry));
  }
  // The initializer runs before the constructor's body, so it does not overwrite the value
  // assigned there.
  int32_t entry = 0;
};

TEST_F(Executor, LocalFunctionsDeliverTheirResultIntoTheCallersTarget) {
  FunctionProgram p;
  EXPECT_EQ(p.a.code.RunToText(nullptr, 0, 0), "called");
}

TEST_F(Executor, NativeCodeCallsAScriptFunction) {
  FunctionProgram p;
  TVar argument = TVar::FromString("x"), result;
  // Starts the function without running the main part, with the argument taken from the span and
  // the result delivered into the caller's variable.
  p.a.code.CallFunction(1, result, std::span<TVar>(&argument, 1));
  EXPECT_EQ(result.GetString(), "called");
  EXPECT_EQ(p.a.code.CallFunctionArgs(1, std::vector<AnsiString>{"y"}), "called");
  // One function is registered, so 2 is the first number out of range.
  EXPECT_EQ(MessageOf([&] { p.a.code.CallFunction(2, result, {}); }), "Invalid function (2)");
}

TEST_F(Executor, ANestedRunThatDoesNotFitIsRefused) {
  TAssembler a;
  a.code.TopFrameSize = 10;
  a.Emit(opEND);
  TCodes& code = a.Link();
  // Leaves five free entries, too few for the frame of ten that the code asks for.
  for (int i = 0; i < kStackSize - 5; ++i)
    VMStack.PushInt(i);
  EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }), "Stack overflow (PUSH)");
  // The refusal comes before the run has taken anything from the stack, so the top is where the
  // loop left it.
  EXPECT_EQ(VMStack.Top, kStackSize - 5);
  VMStack.Reset();
}

TEST_F(Executor, NativeRecursionEndsWithAStackOverflowNotACrash) {
  // The debugger hook runs the same code again: every run recurses natively.
  TDBGState state;
  RunState().Debug = &state;
  TAssembler a;
  a.Line(1, 0);
  a.Emit(opNOP);
  a.Emit(opEND);
  static TCodes* code;
  code = &a.Link("x");
  code->DebugInfo->SetBreakpoint(1, false, true);
  // Each run stops at the breakpoint and starts the next one, so the depth is bounded only by the
  // check that refuses a run for lack of stack.
  HostHooks().EnterBreak = [](TCodes&) { code->RunToText(nullptr, 0, 0); };
  EXPECT_EQ(MessageOf([&] { code->RunToText(nullptr, 0, 0); }).find("Stack overflow (PUSH)") !=
                std::string::npos,
            true);
  code->DebugInfo->RemoveBreakpoints();
}

TEST_F(Executor, ACodeDisposedWhileItRunsIsFreedWhenTheRunEnds) {
  static TAssembler* a;
  auto* owner = new TAssembler;
  a = owner;
  // The code is going to be disposed of by the hook, so the assembler must not free it as well.
  a->owned = false;
  a->code.Registers[0].SetInt(0);
  TDBGState state;
  RunState().Debug = &state;
  a->Line(1, 0);
  a->Emit(opNOP);
  a->Emit(opEND);
  a->Link("x");
  a->code.DebugInfo->SetBreakpoint(1, false, true);
  HostHooks().EnterBreak = [](TCodes& c) {
    c.DebugInfo->SetBreakpoint(1, false, false);
    // Dispose must put off the deletion here, because the executor still needs the code to finish
    // this run.
    TCodes::Dispose(&c); // the user recompiles while the run is stopped
  };
  TCodes& code = a->code;
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "");
  delete owner; // the code itself is gone; ASan would report a use after free
}

// ---- constants and descriptors --------------------------------------------------------------

TEST_F(Executor, EqualConstantsArePooled) {
  TCodes code;
  TVar abc = TVar::FromString("abc"), again = TVar::FromString("abc");
  TVar one = TVar::FromFloat(1), oneInt = TVar::FromInt(1);
  int32_t first = code.AddConstant(abc);
  EXPECT_EQ(code.AddConstant(again), first);
  // Equal numbers of different kinds stay apart, so the pool ends with three entries: the text,
  // the float 1 and the integer 1.
  EXPECT_NE(code.AddConstant(one), code.AddConstant(oneInt));
  EXPECT_EQ(code.Constants.size(), 3u);
}

TEST_F(Executor, StructureFieldDescriptors) {
  TCodes code;
  TVar value = TVar::FromInt(7);
  // V1 is the address of the variable, V2 the number of the field and V3 the kind of access.
  TVar descriptor[2];
  descriptor[0].Kind = 22;
  descriptor[0].V1 = reinterpret_cast<intptr_t>(&value);
  descriptor[0].V2 = FindOrAddVarField("B")->Number;
  descriptor[0].V3 = 1; // read
  EXPECT_EQ(MessageOf([&] { code.ResolveRef(descriptor); }),
            "Variable contains only a single value");
  descriptor[0].V3 = 0; // write: the variable becomes a structure
  // The integer 7 is given up when the variable turns into a structure; reading field B afterwards
  // finds the 2 stored here.
  code.ResolveRef(descriptor)->SetInt(2);
  ASSERT_EQ(value.Kind, vkStruct);
  descriptor[0].V3 = 1;
  EXPECT_EQ(code.ResolveRef(descriptor)->GetInt(), 2);
  // Releases the structure made by the write, as TearDown expects none to be alive.
  value.Clear();
}

} // namespace

namespace {

TEST(Disassembler, ListsInstructionsWithTheirOperands) {
  TAssembler a;
  int end = a.NewLabel();
  a.Emit(opLOADINT, {a.Reg(3), 7});
  a.Emit(opJUMPF, {a.To(end), a.Str("0")});
  a.Bind(end);
  a.Emit(opEND);
  a.Link();
  // Each line starts with a cell number. LOADINT and JUMPF take three cells each, so they stand at
  // 0 and 3 and the label comes to 6. R3 is register 3 and C0 the first constant, the text "0".
  EXPECT_EQ(Disassemble(a.code), "0000 opLOADINT R3, 7\n0003 opJUMPF @6, C0\n0006 opEND\n");
}

} // namespace
