// Run-time errors, stop requests, the value stack and live counters.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/live_counters.h"
#include "runtime/memory_blocks.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// A code of three statements (lines 3, 12 and 12 again) of two cells each,
// made the running code with its instruction pointer in a statement.
struct RunningCode {
  TCodes code;
  TCodes* saved;
  // The previous code is noted before the body replaces it, so the destructor can put it back even
  // when a test leaves early.
  RunningCode() : saved(RunState().CurrentCode) {
    code.DebugInfo->Source = "a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl;m\r";
    for (auto [line, pos] : {std::pair{3, 4}, {12, 22}, {12, 24}}) {
      // The line entry goes in before its two cells; that order is what ties the cells to the
      // statement.
      code.DebugInfo->AddLine(line, pos, 1);
      code.AddEmpty();
      code.AddEmpty();
    }
    // The index is built once all lines are in and before a test asks for the line of a cell.
    code.DebugInfo->BuildLineIndex();
    RunState().CurrentCode = &code;
  }
  ~RunningCode() { RunState().CurrentCode = saved; }
  void At(int32_t cell) { code.Running.IP = code.CodeAt(cell); }
};

// Hands back the error by value so that a test can look at both text and number. When nothing is
// thrown, the placeholder text makes the comparison fail visibly.
TError Raised(bool raw, const char* message) {
  try {
    RaiseRuntimeError(message, raw);
  } catch (const TError& e) {
    return e;
  }
  return TError("(nothing raised)", 0);
}

// No code is current here, so the text gets neither the "(RT)" mark nor a line, and the number is
// 0 instead of a source position.
TEST(RuntimeErrors, OutsideARunTheMessageStandsAlone) {
  TError e = Raised(false, "Division by zero");
  EXPECT_STREQ(e.what(), "Division by zero");
  EXPECT_EQ(e.Number, 0);
}

TEST(RuntimeErrors, InsideARunTheyCarryLineAndPosition) {
  RunningCode run;
  run.At(3); // the second cell of the statement on line 12 at position 22
  TError e = Raised(false, "Division by zero");
  EXPECT_STREQ(e.what(), "(RT) Division by zero - Line 12");
  EXPECT_EQ(e.Number, 22);
  // Besides being thrown, the error is recorded in the running code; the raw raise and the
  // re-raise below both rely on that record.
  EXPECT_TRUE(run.code.Running.ErrorRecorded);
  EXPECT_EQ(run.code.Running.ErrorNumber, 22);
  EXPECT_EQ(run.code.Running.ErrorText, "(RT) Division by zero - Line 12");

  // Raw: an error passing up keeps its text and the recorded position.
  run.At(0);
  TError passed = Raised(true, "(RT) inner - Line 40");
  EXPECT_STREQ(passed.what(), "(RT) inner - Line 40");
  EXPECT_EQ(passed.Number, 22);

  try {
    // Takes no arguments: text and number come from the record, which by now holds the raw text
    // with the older position.
    ReraiseRuntimeError();
  } catch (const TError& again) {
    EXPECT_STREQ(again.what(), "(RT) inner - Line 40");
    EXPECT_EQ(again.Number, 22);
  }
}

TEST(RuntimeErrors, WithoutAKnownStatementThereIsNoLine) {
  RunningCode run;
  // A code is current but no statement can be found for a null pointer, so the "(RT)" mark stays
  // while the line part is dropped.
  run.code.Running.IP = nullptr;
  TError e = Raised(false, "Oops");
  EXPECT_STREQ(e.what(), "(RT) Oops");
  EXPECT_EQ(e.Number, kUnknownPosition);
  EXPECT_EQ(e.Number, -2) << "an unknown position is -2, as for errors that are not TErrors";
}

TEST(RuntimeErrors, CheckIndexTexts) {
  // Both bounds belong to the range, and an accepted index is returned unchanged, so the call can
  // stand inside an expression.
  EXPECT_EQ(CheckIndex(3, 1, 5, "Item"), 3);
  EXPECT_EQ(MessageOf([] { CheckIndex(7, 1, 5, "Item"); }),
            "Invalid Item index 7 (valid range 1-5)");
  EXPECT_EQ(MessageOf([] { CheckIndex(0, 1, 5, ""); }), "Invalid index 0 (valid range 1-5)");
  RunningCode run;
  run.At(0);
  EXPECT_EQ(MessageOf([] { CheckIndex(9, 0, 2, "Column"); }),
            "(RT) Invalid Column index 9 (valid range 0-2) - Line 3");
}

TEST(RuntimeErrors, APendingRunErrorIsRaisedOnceAtTheEnd) {
  // A nesting above 0 stands for a run in progress, which makes PostRunError keep the message
  // instead of reporting it.
  RunState().Nesting = 1;
  PostRunError("first");
  PostRunError("second"); // the first one stays
  RunState().Nesting = 0;
  // Raising also clears the pending error, which is why the second call finds nothing.
  EXPECT_EQ(MessageOf([] { RaisePendingRunError(); }), "first");
  EXPECT_EQ(MessageOf([] { RaisePendingRunError(); }), "(nothing raised)");

  std::string reported;
  // The hook's lambda captures nothing and reaches the local string through this static pointer.
  // The hook is therefore removed before the string goes out of scope.
  static std::string* sink;
  sink = &reported;
  HostHooks().ReportError = [](const std::string& m) { *sink = m; };
  PostRunError("no run"); // nobody would raise it: reported at once
  HostHooks().ReportError = nullptr;
  EXPECT_EQ(reported, "no run");
  EXPECT_FALSE(RunState().HasPendingError);
}

// A class instance whose DESTROY fails is released in the middle of a run
// (here from the message pump, as a user form's event would): the failure
// waits and is raised once, when the run ends; a run starts without what an
// earlier one left.
class PendingRunErrors : public ::testing::Test {
 protected:
  // Static, so that the message pump's lambda, which captures nothing, can release it in the
  // middle of a run.
  static inline TVar instance;
  bool (*savedDestroy)(TClassVar&) = nullptr;
  void SetUp() override {
    VMStack.Reset();
    StopRequest.Reset();
    ClearPendingRunError();
    savedDestroy = TClassVar::RunDestroy;
    // Stands in for running a DESTROY method and fails each time it is called; the real entry is
    // put back in TearDown.
    TClassVar::RunDestroy = [](TClassVar&) -> bool { throw TError("(RT) Bad state - Line 3", 9); };
    // Taking the count sets it to zero, so the check in TearDown sees just the instances of this
    // test.
    LiveCounters().Take(lkClass);
  }
  void TearDown() override {
    instance.Clear();
    TClassVar::RunDestroy = savedDestroy;
    HostHooks().PumpMessages = nullptr;
    StopRequest.Reset();
    ClearPendingRunError();
    EXPECT_EQ(RunState().Nesting, 0);
    EXPECT_EQ(VMStack.Top, 0);
    EXPECT_EQ(LiveCounters().Peek(lkClass), 0);
  }
};

TEST_F(PendingRunErrors, RaisedWhenTheRunEndsAndClearedWhenOneStarts) {
  TAssembler a;
  a.Line(1, 0);
  a.Emit(opNOP);
  a.Emit(opEND);
  TCodes& code = a.Link("x");
  code.DebugInfo->Title = "Class1";

  // Planted by hand as if an earlier run had left it. The run must drop it at the start, or it
  // would be raised at the end of a program that did nothing wrong.
  RunState().HasPendingError = true;
  RunState().PendingError = "left by an earlier run";
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "");
  EXPECT_FALSE(RunState().HasPendingError);

  // The variable holds the instance; the returned pointer is used only to fill in what the failure
  // message names: the variable "obj" and, through the code's title, Class1.
  TClassVar* c = TClassVar::Create(instance);
  c->Name = "obj";
  c->ClassCode = &code;
  c->Constructed = true;
  HostHooks().PumpMessages = [] { instance.Clear(); };
  StopRequest.Post(smPumpMessages);
  EXPECT_EQ(MessageOf([&] { code.RunToText(nullptr, 0, 0); }),
            "Finalization Failed with message \"Bad state - Line 3\". Variable \"obj\" of Class1");
  EXPECT_FALSE(RunState().HasPendingError);
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "") << "raised once only";
}

// ---- stop requests -------------------------------------------------------------

class StopRequests : public ::testing::Test {
 protected:
  static inline int pumped = 0;
  void SetUp() override {
    StopRequest.Reset();
    pumped = 0;
    HostHooks().PumpMessages = [] { ++pumped; };
  }
  void TearDown() override {
    StopRequest.Reset();
    HostHooks().PumpMessages = nullptr;
  }
};

TEST_F(StopRequests, ATerminateFromAnotherThreadEndsTheRun) {
  std::thread watcher([] { StopRequest.Post(smTerminate); });
  // Joining first makes sure the request has been posted before it is looked at.
  watcher.join();
  ASSERT_TRUE(StopRequest.Pending());
  EXPECT_EQ(MessageOf([] { CheckStopRequest(); }), "Terminated by user");
  // Raising the error uses up the request, so the next run is not stopped by it.
  EXPECT_FALSE(StopRequest.Pending());
  StopRequest.Post(smDebuggerTerminate);
  EXPECT_EQ(MessageOf([] { CheckStopRequest(); }), "Terminated by user");
}

TEST_F(StopRequests, PumpingProcessesMessagesAndGoesOn) {
  StopRequest.Post(smPumpMessages);
  CheckStopRequest();
  EXPECT_EQ(pumped, 1);
  EXPECT_FALSE(StopRequest.Pending());
}

TEST_F(StopRequests, ATerminateIsNotReplacedByAPumpRequest) {
  StopRequest.Post(smTerminate);
  StopRequest.Post(smPumpMessages);
  EXPECT_EQ(StopRequest.Mode(), static_cast<uint32_t>(smTerminate));
  EXPECT_EQ(MessageOf([] { CheckStopRequest(); }), "Terminated by user");
  // The pump request was dropped, not queued behind the terminate: nothing has been pumped even
  // after the terminate was taken.
  EXPECT_EQ(pumped, 0);
  // Once taken, the next pump request is served again.
  StopRequest.Post(smPumpMessages);
  CheckStopRequest();
  EXPECT_EQ(pumped, 1);
}

TEST_F(StopRequests, ASingleStepRequestIsLeftStanding) {
  StopRequest.Post(smSingleStep);
  // Neither raises nor clears: a single-step request passes through this check untouched.
  CheckStopRequest();
  EXPECT_TRUE(StopRequest.Pending());
  EXPECT_EQ(StopRequest.Mode(), static_cast<uint32_t>(smSingleStep));
}

TEST_F(StopRequests, ManyRequestsFromAnotherThreadLoseNoTerminate) {
  std::thread watcher([] {
    for (int i = 0; i < 10000; ++i)
      StopRequest.Post(smPumpMessages);
  });
  // Races with the pump requests on purpose. Whether it lands before, between or after them, it
  // must replace a waiting pump request and not be replaced by a later one.
  StopRequest.Post(smTerminate);
  watcher.join();
  bool terminated = false;
  // One check after the join should be enough; the loop allows up to three and stops at the first
  // that terminates.
  for (int i = 0; i < 3 && !terminated; ++i)
    terminated = MessageOf([] { CheckStopRequest(); }) == "Terminated by user";
  EXPECT_TRUE(terminated);
}

// ---- value stack -------------------------------------------------------------

class ValueStack : public ::testing::Test {
 protected:
  // The stack is one global object, so entries left by other tests are dropped before and after
  // each test here.
  void SetUp() override { VMStack.Reset(); }
  void TearDown() override { VMStack.Reset(); }
};

TEST_F(ValueStack, HoldsFiveThousandEntries) {
  for (int i = 1; i <= kStackSize; ++i)
    VMStack.PushInt(i);
  EXPECT_EQ(VMStack.Top, kStackSize);
  EXPECT_EQ(MessageOf([] { VMStack.PushInt(0); }), "Stack overflow (PUSH)");
  EXPECT_EQ(MessageOf([] { VMStack.PushString("x"); }), "Stack overflow (PUSH)");
  EXPECT_EQ(MessageOf([] { VMStack.PushSlot(); }), "Stack overflow (PUSH)");
  // A refused push leaves the top where it was, so the last good entry can still be popped.
  EXPECT_EQ(VMStack.Top, kStackSize);
  EXPECT_EQ(VMStack.PopInt(), kStackSize);
  VMStack.Reset();
  // Popping from an empty stack uses the "Stack overflow" wording too, with POP in brackets, and
  // the top does not fall below 0.
  EXPECT_EQ(MessageOf([] { VMStack.PopInt(); }), "Stack overflow (POP)");
  EXPECT_EQ(MessageOf([] { VMStack.PopValue(); }), "Stack overflow (POP)");
  EXPECT_EQ(VMStack.Top, 0);
}

TEST_F(ValueStack, PushesAndPops) {
  VMStack.PushString("12");
  VMStack.PushFloat(2.5L);
  VMStack.PushValue(TVar::FromInt64(7));
  TVar v = VMStack.PopValue();
  EXPECT_EQ(v.Kind, vkInt64);
  EXPECT_EQ(v.Int64Value(), 7);
  EXPECT_EQ(VMStack.PopFloat(), 2.5L);
  // The entry was pushed as the text "12"; popping it as an integer converts it.
  EXPECT_EQ(VMStack.PopInt(), 12);
  VMStack.PushString("abc");
  EXPECT_EQ(VMStack.PopString(), "abc");
  EXPECT_TRUE(VMStack.Entries[1].Text.empty()) << "a popped text is let go";
}

TEST_F(ValueStack, AFrameThatDoesNotFitChangesNothing) {
  for (int i = 0; i < 4990; ++i)
    VMStack.PushInt(i);
  EXPECT_EQ(MessageOf([] { VMStack.Reserve(11); }), "Stack overflow (PUSH)");
  // A frame that would end at the last entry is refused as well.
  EXPECT_EQ(MessageOf([] { VMStack.Reserve(10); }), "Stack overflow (PUSH)");
  // Adding this count to the 4990 entries in use would exceed the 32-bit range, so the refusal
  // must not depend on a sum that has wrapped round.
  EXPECT_EQ(MessageOf([] { VMStack.Reserve(INT32_MAX); }), "Stack overflow (PUSH)");
  EXPECT_EQ(VMStack.Top, 4990);
  TVar* first = VMStack.Reserve(9);
  EXPECT_EQ(VMStack.Top, kStackSize - 1);
  // Entries count from 1: with 4990 in use, the frame's first slot is entry 4991 and its ninth is
  // 4999.
  EXPECT_EQ(first, &VMStack.Entries[4991]);
  VMStack.PushInt(0); // a push may still take the last entry
  EXPECT_EQ(VMStack.Top, kStackSize);
  // Even an empty frame is refused on a full stack, as its end would be the last entry.
  EXPECT_EQ(MessageOf([] { VMStack.Reserve(0); }), "Stack overflow (PUSH)");
}

TEST_F(ValueStack, ReservedSlotsStartEmpty) {
  // What a finished frame left behind (an object pointer already released)
  // must never be released again by the next frame.
  VMStack.PushValue(TVar::FromString("old"));
  VMStack.Entries[1].Kind = vkArray;
  // No real object is at this address. Lowering the top by hand leaves the entry as it is, and
  // Reserve has to overwrite it without trying to release it.
  VMStack.Entries[1].V1 = 0x1234;
  VMStack.Top = 0;
  TVar* slot = VMStack.Reserve(1);
  EXPECT_EQ(slot->Kind, vkInt);
  EXPECT_EQ(slot->V1, 0);
  EXPECT_TRUE(slot->Text.empty());
}

TEST_F(ValueStack, FrameSlotsFollowByReferenceParameters) {
  TVar target = TVar::FromInt(5);
  VMStack.PushInt(1);
  // The frame begins above entry 1, so its slot 1 is entry 2, the reference, and slot 2 is entry
  // 3. GetFrameSlot gives the referenced variable itself for the first and the entry for the
  // second.
  VMStack.FrameBase = 1;
  VMStack.FramePtr = &VMStack.Entries[1];
  VMStack.PushSlot()->SetRef(&target);
  VMStack.PushInt(9);
  EXPECT_EQ(VMStack.GetFrameSlot(1), &target);
  EXPECT_EQ(VMStack.GetFrameSlot(2)->GetInt(), 9);
  // Three entries are still on the stack, which counts as unbalanced; after the reset it is empty
  // and balanced.
  EXPECT_FALSE(CheckStackBalance());
  VMStack.Reset();
  EXPECT_TRUE(CheckStackBalance());
}

// ---- live counters ----------------------------------------------------------------

TEST(LiveCounters, ReportWhatIsLeftAndNeverGoNegative) {
  // Drops whatever earlier tests left in the count. Of the three objects made next two are
  // deleted, so 1 is reported.
  LiveCounters().Take(lkArray);
  auto* a = new TLiveCounted<lkArray>;
  auto* b = new TLiveCounted<lkArray>;
  auto* c = new TLiveCounted<lkArray>;
  delete a;
  delete b;
  EXPECT_EQ(TakeArrayCount(), 1);
  EXPECT_EQ(TakeArrayCount(), 0);
  delete c; // released after it was reported
  EXPECT_EQ(TakeArrayCount(), 0);
  // Had the late delete taken the count to -1, this new object would bring it back to 0 and go
  // unreported.
  auto* d = new TLiveCounted<lkArray>;
  EXPECT_EQ(TakeArrayCount(), 1);
  delete d;
}

// ---- script memory ---------------------------------------------------------------

TEST(ScriptMemory, RunTimeBlocksAreBoundsChecked) {
  char block[16] = {};
  MemoryBlocks().Register(block, 16, false, "Attempt to access beyond buffer limits");
  // Bytes 12 to 15: the reference ends exactly at the block's end and is allowed. The one at 14
  // would need bytes up to 17 and is refused.
  TVar inside = TVar::MemRef(block + 12, 4, atInt32);
  inside.StoreToMemory(TVar::FromInt(-1));
  EXPECT_EQ(inside.GetInt(), -1);
  TVar across = TVar::MemRef(block + 14, 4, atInt32);
  EXPECT_EQ(MessageOf([&] { across.GetInt(); }), "Attempt to access beyond buffer limits");
  // The block's first byte is zero, so the text itself would be empty; the read is refused because
  // the declared length of 100 exceeds the 16 bytes.
  TVar text = TVar::MemRef(block, 100, atZString);
  EXPECT_EQ(MessageOf([&] { text.GetString(); }), "Attempt to access beyond buffer limits");
  // The block is a local array, so its registration must be gone before the array is.
  MemoryBlocks().Unregister(block);
  EXPECT_EQ(MemoryBlocks().Find(block), nullptr);
}

TEST(ScriptMemory, ReadOnlyViewsRefuseWrites) {
  char view[8] = "abcdefg";
  MemoryBlocks().Register(view, 8, true, "Attempt to access beyond file limits");
  TVar ref = TVar::MemRef(view, 1, atUInt8);
  EXPECT_EQ(ref.GetInt(), 'a');
  // The refusal has a message of its own, different from the limits message given at registration,
  // and comes before the byte is changed.
  EXPECT_EQ(MessageOf([&] { ref.StoreToMemory(TVar::FromInt(1)); }), "Read only File variable");
  EXPECT_EQ(view[0], 'a');
  MemoryBlocks().Unregister(view);
}

TEST(ScriptMemory, AnUnmappedRawAddressIsARunTimeError) {
  // The address lies in no registered block, so no bounds message applies; the failed read itself
  // becomes an error that names the address in hexadecimal.
  TVar wild = TVar::MemRef(reinterpret_cast<void*>(uintptr_t{0xDEAD0000}), 8, atInt64);
  EXPECT_EQ(MessageOf([&] { wild.GetInt64(); }), "Access violation reading address $DEAD0000");
}

} // namespace
