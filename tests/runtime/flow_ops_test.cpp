// Hand-assembled programs for the control-flow opcodes that the compiler
// cannot reach yet: array loops, property dispatch, by-reference and shared
// arguments, descriptors built at run time, CLASS construction and EXTERN
// calls through the code's host procedure.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/arrays.h"
#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/run_state.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// Frame positions in operands and descriptors are byte offsets, so slot n is written as n * kSlot:
// 2 * kSlot for a loop state, -2 * kSlot for an argument below the frame.
constexpr intptr_t kSlot = static_cast<intptr_t>(sizeof(TVar));

// Starts each test with an empty stack and with the array and class counts taken, so that earlier
// objects do not disturb a later count. TearDown checks that a run restored the stack top, the
// frame base and the current code; array and class counts are left to the tests that need them.
class FlowOps : public ::testing::Test {
 protected:
  void SetUp() override {
    VMStack.Reset();
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkClass);
  }
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0) << "the stack is balanced after every run";
    EXPECT_EQ(VMStack.FrameBase, 0);
    EXPECT_EQ(RunState().CurrentCode, nullptr);
    VMStack.Reset();
  }
};

// A descriptor register of `kind` on the value `target`.
void Descriptor(TVar* reg, uint32_t kind, TVar* target, intptr_t word2, intptr_t word3) {
  *reg = TVar();
  // The words are stored raw. V1 holds the bare address of the target, so the target has to stay
  // in place for as long as the descriptor is used.
  reg->Kind = kind;
  reg->V1 = reinterpret_cast<intptr_t>(target);
  reg->V2 = word2;
  reg->V3 = word3;
}

struct ArrayLoopCase {
  std::vector<const char*> Elements;
  int Direction;
  const char* Visited; // element and index of every pass, then "|" and the final index
};

// FOR (r0, element, r2, direction); r3 &= element & r2; END: the element
// register is a descriptor of the element at the loop state's index.
AnsiString RunArrayLoop(const ArrayLoopCase& c) {
  TAssembler a;
  // Gives the top level frame slots 0 to 2, so that the loop state at 2 * kSlot lies inside the
  // frame.
  a.code.TopFrameSize = 3;
  const intptr_t state = 2 * kSlot;
  TMemArr* items = TMemArr::Create(*a.Reg(0), false);
  for (const char* e : c.Elements)
    items->AddString(e);
  Descriptor(a.Reg(1), 16, a.Reg(0), state, 1);
  int body = a.NewLabel(), done = a.NewLabel();
  a.Emit(opCOPY, {a.Reg(3), a.Str(""), 1});
  // A marker no loop over these cases produces: if -7 survives to the end, the loop never wrote
  // the index register.
  a.Emit(opLOADINT, {a.Reg(2), -7});
  // Jumps to done at once when the array is empty. Otherwise FORARRNEXTX moves the state on and
  // jumps back to body while elements remain. Forward over a, b, c the passes append "a1", "b2"
  // and "c3", and the index ends one past the last element, giving "a1b2c3|4"; backward it ends at
  // 0.
  a.Emit(opFORARRINITX, {a.Reg(0), a.Int(c.Direction), a.To(done), state, a.Reg(2)});
  a.Bind(body);
  a.Emit(opAPPENDSTR, {a.Reg(3), a.Reg(1)});
  a.Emit(opAPPENDSTR, {a.Reg(3), a.Reg(2)});
  a.Emit(opFORARRNEXTX, {a.Reg(0), a.To(body), state, a.Reg(2)});
  a.Bind(done);
  a.Emit(opAPPENDSTR, {a.Reg(3), a.Str("|")});
  a.Emit(opAPPENDSTR, {a.Reg(3), a.Reg(2)});
  a.Emit(opRESULT, {a.Reg(3)});
  a.Emit(opEND);
  return a.Link().RunToText(nullptr, 0, 0);
}

TEST_F(FlowOps, ArrayLoopsVisitEveryElementInTheirDirection) {
  const ArrayLoopCase cases[] = {
      {{"a", "b", "c"}, 1, "a1b2c3|4"},
      {{"a", "b", "c"}, -1, "c3b2a1|0"},
      {{"a", "b", "c"}, 0, "c3b2a1|0"}, // any direction but 1 is backward
      {{"x"}, 1, "x1|2"},
      {{}, 1, "|-7"}, // an empty array skips the body and leaves the index alone
      {{}, -1, "|-7"},
  };
  for (const ArrayLoopCase& c : cases)
    EXPECT_EQ(RunArrayLoop(c), c.Visited) << c.Elements.size() << " " << c.Direction;
  // Each RunArrayLoop call destroys its assembler on return, so no array of the six cases may be
  // left here.
  EXPECT_EQ(LiveCounters().Take(lkArray), 0);
}

TEST_F(FlowOps, ElementsAddedInsideAForwardArrayLoopAreVisited) {
  // FOR (r0, element); IF (element < 3); r0[0] := element + 1; END; r3 &= element; END
  TAssembler a;
  a.code.TopFrameSize = 3;
  const intptr_t state = 2 * kSlot;
  TMemArr::Create(*a.Reg(0), false)->AddString("1");
  Descriptor(a.Reg(1), 16, a.Reg(0), state, 1);
  Descriptor(a.Reg(4), 17, a.Reg(0), 0, 0); // index 0 appends
  int body = a.NewLabel(), skip = a.NewLabel(), done = a.NewLabel();
  a.Emit(opCOPY, {a.Reg(3), a.Str(""), 1});
  a.Emit(opFORARRINIT, {a.Reg(0), a.Int(1), a.To(done), state});
  a.Bind(body);
  // Starting from "1", the first pass appends 2 and the second appends 3; the third finds 3 < 3
  // false and skips to the end of the body. The result "123" needs FORARRNEXT to compare with the
  // current element count, not with the count at loop entry.
  a.Emit(opLT, {a.Reg(1), a.Int(3), a.Reg(6)});
  a.Emit(opJUMPF, {a.To(skip), a.Reg(6)});
  a.Emit(opADD, {a.Reg(1), a.Int(1), a.Reg(7)});
  // An ordinary COPY, but its target is the descriptor in r4, so the value goes into the array r0
  // and r4 itself stays a descriptor.
  a.Emit(opCOPY, {a.Reg(4), a.Reg(7), 1});
  a.Bind(skip);
  a.Emit(opAPPENDSTR, {a.Reg(3), a.Reg(1)});
  a.Emit(opFORARRNEXT, {a.Reg(0), a.To(body), state});
  a.Bind(done);
  a.Emit(opRESULT, {a.Reg(3)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "123");
}

// A property: its code dispatches on the call mode. An assignment (mode 1)
// enters with the assigned value in the result slot and runs the SETVALUE
// section; a read runs the GETVALUE section and delivers its result.
TEST_F(FlowOps, APropertyDispatchesOnTheCallMode) {
  TAssembler a;
  int property = a.NewLabel(), setter = a.NewLabel(), leave = a.NewLabel(), start = a.NewLabel();
  // The property's code stands first in the program, so the main part has to jump over it.
  a.Emit(opJUMP, {a.To(start)});
  a.Bind(property);
  a.Emit(opENTER, {0});
  // Goes to the setter for mode 1 and falls through to the getter for mode 0. Both sections meet
  // at leave, so ENTER is matched by LEAVE on either path.
  a.Emit(opJUMPMODE, {a.To(setter)});
  a.Emit(opRESULT, {a.Str("got")});
  a.Emit(opJUMP, {a.To(leave)});
  a.Bind(setter);
  // Must come before the next RESULT, which overwrites the slot the assigned value arrived in.
  a.Emit(opGETRESULT, {a.Reg(7)}); // what was assigned
  a.Emit(opRESULT, {a.Str("ignored")});
  a.Bind(leave);
  a.Emit(opLEAVE, {1, 2, 1});
  a.Emit(opRET, {0});
  a.Bind(start);
  a.Emit(opCOPY, {a.Reg(5), a.Str("untouched"), 1});
  a.Emit(opCOPY, {a.Reg(6), a.Str("set"), 1});
  // Mode 1 passes r6 as the value to assign, so r7 becomes "set". Appending r5 then shows that the
  // setter's "ignored" went nowhere, and the read in mode 0 replaces r5 by "got": "set" +
  // "untouched" + "got".
  a.Emit(opCALL, {a.To(property), 1, a.Reg(6)});
  a.Emit(opAPPENDSTR, {a.Reg(7), a.Reg(5)}); // a property assignment delivers nothing
  a.Emit(opCALL, {a.To(property), 0, a.Reg(5)});
  a.Emit(opAPPENDSTR, {a.Reg(7), a.Reg(5)});
  a.Emit(opRESULT, {a.Reg(7)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "setuntouchedgot");
}

TEST_F(FlowOps, AnArgumentByReferenceIsWrittenThrough) {
  // f(&r0): the argument slot (frame slot -2) refers to the caller's value.
  TAssembler a;
  TVar* argument = a.Reg(9);
  Descriptor(argument, 20, nullptr, 0, 0);
  // For this kind the first word is a frame offset instead of an address, so it replaces the null
  // pointer Descriptor stored.
  argument->V1 = -2 * kSlot;
  int fn = a.NewLabel(), start = a.NewLabel();
  a.Emit(opJUMP, {a.To(start)});
  a.Bind(fn);
  a.Emit(opENTER, {0});
  a.Emit(opCOPY, {argument, a.Str("changed"), 1});
  a.Emit(opLEAVE, {2, 2, 1});
  a.Emit(opRET, {1});
  a.Bind(start);
  a.Emit(opCOPY, {a.Reg(0), a.Str("original"), 1});
  // Pushes a reference to r0, not its value. The COPY in the function follows two steps, from r9
  // to slot -2 and from there to r0. RET's operand 1 matches this one pushed argument.
  a.Emit(opPUSHREF, {a.Reg(0)});
  a.Emit(opCALL, {a.To(fn), 0, a.Reg(8)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "changed");
}

TEST_F(FlowOps, SharedAndNewArgumentsHoldTheRightArrays) {
  TAssembler a;
  TMemArr* shared = TMemArr::Create(*a.Reg(1), false);
  // Supplies the stack entry that ARGSHARE fills; ARGSHARE pushes nothing itself, as the single
  // RESTORE after it leaves the stack balanced.
  a.Emit(opPUSH, {a.Str("")});
  a.Emit(opARGSHARE, {a.Reg(1)});
  a.Emit(opRESTORE, {a.Reg(2)});
  a.Emit(opPUSHARRAY);
  a.Emit(opRESTORE, {a.Reg(3)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  // Execute is called directly here, so the test has to set the instruction pointer itself.
  code.Running.IP = code.CodeStart();
  TCodes::Execute(code, false);
  // The same address proves that the array is shared and not copied.
  EXPECT_EQ(TMemArr::Of(*a.Reg(2)), shared);
  ASSERT_NE(TMemArr::Of(*a.Reg(3)), nullptr);
  EXPECT_NE(TMemArr::Of(*a.Reg(3)), shared);
  EXPECT_EQ(VMStack.Top, 0);
  // The assembler still holds its registers, so they are cleared by hand before the count. The
  // shared array can go only when both r1 and r2 have let go of it.
  for (int r : {1, 2, 3})
    a.Reg(r)->Clear();
  EXPECT_EQ(LiveCounters().Take(lkArray), 0);
}

TEST_F(FlowOps, DescriptorsBuiltAtRunTime) {
  TAssembler a;
  TMemArr* items = TMemArr::Create(*a.Reg(0), false);
  for (const char* s : {"a", "b", "c"})
    items->AddString(s);
  Descriptor(a.Reg(1), 17, a.Reg(0), 1, 1);
  Descriptor(a.Reg(2), 17, nullptr, 0, 0);
  Descriptor(a.Reg(3), 22, nullptr, 0, 0);
  // The index arrives as text and replaces the 1 set above; -1 counts from the end, so r1 then
  // reads "c".
  a.Emit(opSETREFINDEX, {a.Reg(1), a.Str("-1")}); // the last element
  a.Emit(opSETREF2, {a.Reg(2), a.Int(7), a.Int(9)});
  a.Emit(opSETREFNAME, {a.Reg(2), a.Str("Edit1")});
  a.Emit(opSETREFFIELD, {a.Reg(3), a.Str("width")});
  a.Emit(opRESULT, {a.Reg(1)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  code.Running.IP = code.CodeStart();
  // Makes room for the program's result, which is read from entry 1 below and dropped again to
  // keep the stack balanced.
  VMStack.Reserve(1);
  TCodes::Execute(code, false);
  EXPECT_EQ(VMStack.Entries[1].GetString(), "c");
  VMStack.DropTo(0);
  EXPECT_EQ(a.Reg(2)->V2, 9) << "word 2 takes operand 3";
  EXPECT_EQ(a.Reg(2)->V3, 7) << "word 3 takes operand 2";
  EXPECT_EQ(a.Reg(2)->Text, "Edit1");
  // The program names the field "width", so this also shows that the lookup ignores case.
  EXPECT_EQ(a.Reg(3)->V2, FindOrAddVarField("WIDTH")->Number);
  a.Reg(0)->Clear();
}

TEST_F(FlowOps, CopyThroughATemporaryWhenTheSourceLivesInTheTarget) {
  TAssembler a;
  TMemArr* items = TMemArr::Create(*a.Reg(0), false);
  items->AddString("first");
  items->AddString("second");
  Descriptor(a.Reg(1), 17, a.Reg(0), 2, 1);
  // The source is an element of the array that r0 itself owns. Releasing r0 before reading the
  // element would destroy "second" first, so the value has to be taken out before the target is
  // overwritten.
  a.Emit(opCOPY, {a.Reg(0), a.Reg(1), 0}); // r0 := r0[2]
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "second");
  // Counted while r0 is still alive and holds the string, so it was the copy that released the old
  // array.
  EXPECT_EQ(LiveCounters().Take(lkArray), 0);
}

// ---- EXTERN through the host procedure ----------------------------------------------

struct THostLog {
  std::vector<std::string> Names;
  // Starts at a count no call reports, so that a 0 found later must come from the host having run.
  int32_t Count = -1;
  TVar* Arguments = nullptr;
  std::vector<TClassVar*> Instances; // the class code's current instance at each probe
  TCodes* ClassCode = nullptr;
};
// Global because the host procedure is a plain function with no way to carry test state. Each test
// that uses it assigns a fresh log first.
THostLog hostLog;

// Logs every name, but keeps count and arguments of the latest call only. It answers false for
// "UNKNOWN" alone, which the run turns into an error; the comparison works because names arrive in
// upper case.
bool RecordingHost(const AnsiString& name, TVar* arguments, int32_t count, intptr_t, intptr_t,
                   intptr_t, int32_t) {
  hostLog.Names.push_back(name.str());
  hostLog.Count = count;
  hostLog.Arguments = arguments;
  // Probes are recorded only in tests that set ClassCode; elsewhere it stays null and is skipped.
  if (hostLog.ClassCode) hostLog.Instances.push_back(hostLog.ClassCode->Running.CurrentInstance);
  return name != "UNKNOWN";
}

TEST_F(FlowOps, ExternCallsTheHostAndReleasesTheArgumentsItDrops) {
  hostLog = THostLog();
  TAssembler a;
  a.code.Host = RecordingHost;
  a.Emit(opPUSH, {a.Str("x")});
  a.Emit(opPUSHARRAY);
  // The 2 is the argument count and covers the string and the new array pushed above. The call to
  // "none" follows without arguments, so the log ends with count 0 and a null block.
  a.Emit(opEXTERN, {a.Str("GetIt"), 2, 0});
  a.Emit(opEXTERN, {a.Str("none"), 0, 0});
  a.Emit(opEND);
  TCodes& code = a.Link();
  code.RunToText(nullptr, 0, 0);
  EXPECT_EQ(hostLog.Names, (std::vector<std::string>{"GETIT", "NONE"}));
  EXPECT_EQ(hostLog.Count, 0);
  EXPECT_EQ(hostLog.Arguments, nullptr) << "no argument block without arguments";
  EXPECT_EQ(LiveCounters().Take(lkArray), 0) << "the dropped array argument is released";

  TAssembler b;
  b.code.Host = RecordingHost;
  b.Emit(opPUSH, {b.Str("x")});
  // No Reset follows this failing run, so TearDown's balance check also requires the refused call
  // to have dropped its argument.
  b.Emit(opEXTERN, {b.Str("unknown"), 1, 0});
  b.Emit(opEND);
  EXPECT_EQ(MessageOf([&] { b.Link().RunToText(nullptr, 0, 0); }), "(RT) Unknown extern call");
}

// ---- CLASS instances ----------------------------------------------------------------

// A class code whose member 1 (register 1) is an ARRAY.
struct TClassCode {
  TCodes code;
  TClassCode() {
    code.IsClassCode = 1;
    // Two registers, 0 and 1, which is also the number of members an instance gets. The token ties
    // ITEMS to number 1, so only Members[1] starts as an array.
    code.Registers.resize(2);
    TToken member;
    member.Name = "ITEMS";
    member.Code = tcArray;
    member.Register = 1;
    code.Tokens->Add(member);
  }
};

TEST_F(FlowOps, NestedConstructionsRestoreTheirOwnContext) {
  hostLog = THostLog();
  TClassCode cls;
  TVar outerMembers[2];
  // A recognizable value from before any construction; it must be back once both constructions are
  // done.
  cls.code.Running.CurrentMembers = outerMembers;
  hostLog.ClassCode = &cls.code;
  TAssembler a;
  a.code.Host = RecordingHost;
  // CLASSNEW takes the class code as a raw address in its operand, so cls has to outlive every run
  // that uses it.
  const intptr_t classWord = reinterpret_cast<intptr_t>(&cls.code);
  // The second construction begins while the first is still open. The probes therefore see first,
  // then second, then first again after the inner CLASSDONE, and null after the outer one.
  a.Emit(opCLASSNEW, {a.Reg(0), classWord, a.Str("first")});
  a.Emit(opEXTERN, {a.Str("probe"), 0, 0});
  a.Emit(opCLASSNEW, {a.Reg(1), classWord, a.Str("second")});
  a.Emit(opEXTERN, {a.Str("probe"), 0, 0});
  a.Emit(opCLASSDONE, {a.Reg(1), a.Reg(5)});
  a.Emit(opEXTERN, {a.Str("probe"), 0, 0});
  a.Emit(opCLASSDONE, {a.Reg(0), a.Reg(5)});
  a.Emit(opEXTERN, {a.Str("probe"), 0, 0});
  a.Emit(opEND);
  TCodes& code = a.Link();
  code.Running.IP = code.CodeStart();
  TCodes::Execute(code, false);
  auto* first = static_cast<TClassVar*>(a.Reg(0)->Object());
  auto* second = static_cast<TClassVar*>(a.Reg(1)->Object());
  EXPECT_EQ(hostLog.Instances, (std::vector<TClassVar*>{first, second, first, nullptr}));
  EXPECT_EQ(cls.code.Running.CurrentMembers, outerMembers);
  EXPECT_TRUE(code.Running.ClassContexts.empty());
  EXPECT_EQ(first->Name, "first");
  EXPECT_TRUE(first->Constructed);
  EXPECT_EQ(first->ClassCode, &cls.code);
  ASSERT_EQ(first->Members.size(), 2u);
  EXPECT_EQ(first->Members[1].Kind, vkArray) << "an ARRAY member starts as an array";
  EXPECT_EQ(first->Members[0].Kind, vkString) << "other members are plain values";

  // A second construction of the same variable is refused.
  TAssembler again;
  // A separate program, but its operand is the first program's r0, which still holds the
  // constructed instance.
  again.Emit(opCLASSNEW, {a.Reg(0), classWord, again.Str("first")});
  again.Emit(opEND);
  EXPECT_EQ(MessageOf([&] { again.Link().RunToText(nullptr, 0, 0); }),
            "(RT) Class variables cannot be redefined");
  cls.code.Running.ClassContexts.clear();
  // Clearing the instances has to release their ARRAY members too, hence both the array and the
  // class count are checked.
  a.Reg(0)->Clear();
  a.Reg(1)->Clear();
  EXPECT_EQ(LiveCounters().Take(lkArray), 0);
  EXPECT_EQ(LiveCounters().Take(lkClass), 0);
}

TEST_F(FlowOps, AMemberCallOnAnUnconstructedInstanceIsRefused) {
  TAssembler a;
  // Creates the instance without running CLASSNEW, so it never counts as constructed. The name is
  // set because the error message quotes it.
  TClassVar::Create(*a.Reg(0))->Name = "obj";
  a.Emit(opCLASSCALL, {1, 0, a.Reg(0), a.Reg(1), 0});
  a.Emit(opEND);
  EXPECT_EQ(MessageOf([&] { a.Link().RunToText(nullptr, 0, 0); }),
            "(RT) Class Variable not Initialized(obj)");
  a.Reg(0)->Clear();
  EXPECT_EQ(LiveCounters().Take(lkClass), 0);
}

} // namespace
