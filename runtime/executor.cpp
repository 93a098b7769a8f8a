// The executor: runs the direct-threaded code of one TCodes. Every cell that
// starts an instruction holds the address of its handler, a label inside
// Execute; a handler does its work, moves the instruction pointer on and
// jumps straight to the next handler. Hot handlers live here; cold ones are
// functions (ops.h) reached through a small stub each.
//
// Every handler ends in a computed goto of its own, which gives the branch
// predictor a history per handler. GCC merges the gotos early and copies
// the dispatch back into every block that ends in it only while the
// dispatch is short (at most eight instructions, its default limit): keep
// DISPATCH as it is, a store, a test of the stop flag and the jump.
#include <atomic>
#include <cstring>
#include <exception>
#include <new>

#include <pthread.h>

#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/handler_table.h"
#include "runtime/loop_state.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/ops_math.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// Nested executions recurse natively (library functions, class members,
// callbacks, events): past this depth the run ends with the value stack's
// own message instead of overflowing the native stack.
constexpr int kMaxExecuteDepth = 1000;
int executeDepth = 0;

// The depth alone does not bound the native stack: an execution's frame
// differs between builds (a sanitizer build's is many times larger), and
// the first run may start deep inside the host's own calls. So every
// nested execution also checks how much of this thread's stack is left
// and refuses to start with less than this margin.
constexpr size_t kStackMargin = 512 * 1024;

// The lowest usable address of this thread's stack (the stack grows down);
// 0 when the system does not tell.
uintptr_t StackLimit() {
  thread_local uintptr_t limit = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    uintptr_t result = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) result = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
    return result;
  }();
  return limit;
}

bool NativeStackLow() {
  const uintptr_t limit = StackLimit();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return limit != 0 && here < limit + kStackMargin;
}

} // namespace

// The executor's part of opcodes.def. An inline opcode's handler is its
// label in Execute; a cold one's is a stub there that calls its function;
// an unused number's is a stub of its own that reports the number as
// invalid; an alias takes the label of the opcode it stands for; the loop
// head's number leads to the loop head.
#define TORVAN_OPCODE_HAS_inline(number) case number:
#define TORVAN_OPCODE_HAS_cold(number) case number:
#define TORVAN_OPCODE_HAS_alias(number) case number:
#define TORVAN_OPCODE_HAS_head(number)
#define TORVAN_OPCODE_HAS_unused(number)
#define TORVAN_OPCODE_LABEL_inline(number, handler) labels[number] = &&handler;
#define TORVAN_OPCODE_LABEL_cold(number, handler) labels[number] = &&cold_##number;
#define TORVAN_OPCODE_LABEL_alias(number, handler) labels[number] = labels[op##handler];
#define TORVAN_OPCODE_LABEL_head(number, handler) labels[number] = &&handler;
#define TORVAN_OPCODE_LABEL_unused(number, handler) labels[number] = &&cold_##number;
#define TORVAN_OPCODE_STUB_inline(number, handler)
#define TORVAN_OPCODE_STUB_cold(number, handler)                                                   \
  cold_##number : ip = handler(code, ip);                                                          \
  DISPATCH();
#define TORVAN_OPCODE_STUB_alias(number, handler)
#define TORVAN_OPCODE_STUB_head(number, handler)
#define TORVAN_OPCODE_STUB_unused(number, handler) TORVAN_OPCODE_STUB_cold(number, handler)

bool OpcodeHasHandler(int opcode) noexcept {
  switch (opcode) {
#define TORVAN_OPCODE(number, name, operands, kind, handler) TORVAN_OPCODE_HAS_##kind(number)
#include "runtime/opcodes.def"
    return true;
  default: return false;
  }
}

namespace {

// Sets the running code for the time of one execution and puts the previous
// one back on every way out.
struct TExecutionScope {
  TCodes* previous;
  explicit TExecutionScope(TCodes& code) : previous(RunState().CurrentCode) {
    // The outermost execution uses no native stack of its own making; only
    // nested ones are measured (finding the stack reads the process's
    // memory map, once, which a short run would otherwise pay at start).
    if (executeDepth >= kMaxExecuteDepth || (executeDepth > 0 && NativeStackLow()))
      throw Exception("Stack overflow (PUSH)");
    ++executeDepth;
    RunState().CurrentCode = &code;
  }
  ~TExecutionScope() {
    --executeDepth;
    RunState().CurrentCode = previous;
  }
};

// A step ends after its one instruction also when that instruction is END
// or fails: its request must not outlive it, or every later instruction
// would take the slow way through the loop head. Any other request posted
// meanwhile stays.
struct TStepEnd {
  bool active;
  ~TStepEnd() {
    if (!active || !StopRequest.Pending()) return;
    uint32_t mode = StopRequest.Take();
    if (mode != smSingleStep && mode != smNone) StopRequest.Post(mode);
  }
};

// Whether a stop request is pending, tested on the flag in memory with one
// instruction: the atomic load would load it into a register first.
[[gnu::always_inline]] inline bool StopPending(const std::atomic<uint8_t>& flag) noexcept {
  bool pending;
  asm volatile("cmpb $0, %1" : "=@ccne"(pending) : "m"(flag));
  return pending;
}

inline long double LoadFloat(const TVar* v) noexcept {
  return v->FloatValue();
}

// A plain text or number into a plain target needs none of the conversions
// and releases of the general assignment.
inline void CopyPlainValue(TVar* target, const TVar& source) {
  if (__builtin_expect(target->Kind <= vkInt, 1)) {
    target->Text = source.Text;
    target->Kind = source.Kind;
    target->V1 = source.V1;
    target->V2 = source.V2;
    target->V3 = source.V3;
  } else {
    target->Assign(const_cast<TVar&>(source));
  }
}

// Closing a frame (opLEAVE's operands): the arguments and locals are let
// go, the result goes to the caller's target (a number without further
// ado).
[[gnu::always_inline]] inline void LeaveFrame(const TCodeCell* ip) {
  const int32_t base = VMStack.FrameBase;
  TVar* entries = VMStack.Entries;
  // A text or a number (the kinds up to vkInt) holds nothing to let go.
  for (int32_t i = base - static_cast<int32_t>(ip[1]); i <= base - 2; ++i)
    if (i >= 1 && entries[i].Kind > vkInt &&
        (entries[i].Kind == vkRef || TVar::IsObjectKind(entries[i].Kind)))
      entries[i].Clear();
  for (int32_t i = base + static_cast<int32_t>(ip[3]); i >= base + static_cast<int32_t>(ip[2]); --i)
    if (i >= 1 && i <= kStackSize && entries[i].Kind > vkInt && TVar::IsObjectKind(entries[i].Kind))
      entries[i].Clear();
  TVar& result = entries[base + 1];
  const TVar& record = entries[base - 1];
  if ((record.V2 == 0 || record.V2 == kCallPushes) && record.V3) {
    auto* target = reinterpret_cast<TVar*>(record.V3);
    if ((result.Kind == vkFloat || result.Kind == vkInt) && result.Text.empty() &&
        (target->Kind == vkFloat || target->Kind == vkInt || target->Kind == vkString) &&
        target->Text.empty()) {
      target->Kind = result.Kind;
      target->V1 = result.V1;
      target->V2 = result.V2;
      target->V3 = result.V3;
    } else {
      target->Move(result);
    }
  } else {
    result.Clear();
  }
  VMStack.Top = base - 1;
  VMStack.FrameBase = static_cast<int32_t>(entries[base].V1);
  VMStack.FramePtr = &entries[VMStack.FrameBase];
}

// The end of a function (opLEAVERET's operands): the frame closes and the
// call returns; the place to go on from.
[[gnu::always_inline]] inline TCodeCell* LeaveAndReturn(const TCodeCell* ip) {
  LeaveFrame(ip);
  TVar* record = VMStack.PopSlot();
  // The arguments go; a value pushed by the call stays in the first one's
  // entry.
  VMStack.Top -= static_cast<int32_t>(ip[4]) - (record->V2 == kCallPushes);
  return reinterpret_cast<TCodeCell*>(record->V1);
}

// Above the call record at entry `top`: the link to the caller's frame and
// the empty result slot; the new frame starts at the link.
[[gnu::always_inline]] inline void OpenFrame(int32_t top) {
  TVar* link = &VMStack.Entries[top + 1];
  link->Kind = vkInt;
  link->V1 = VMStack.FrameBase;
  TVar* result = link + 1;
  if (__builtin_expect(!result->Text.empty(), 0)) result->Text.clear();
  result->Kind = vkString;
  result->V1 = 0;
  VMStack.Top = top + 2;
  VMStack.FrameBase = top + 1;
  VMStack.FramePtr = link;
}

// Where a call goes on, its record pushed: a function without locals or
// loops starts with its ENTER 0, and its frame is opened here and that
// dispatch saved (not when a breakpoint holds the cell, nor for a property
// assignment or a full stack).
[[gnu::always_inline]] inline TCodeCell* EnterCallee(TCodeCell* entry, bool plainCall,
                                                     void* enterHandler) {
  const int32_t top = VMStack.Top;
  if (__builtin_expect(entry[0] == reinterpret_cast<intptr_t>(enterHandler) && entry[1] == 0 &&
                           plainCall && top + 2 <= kStackSize,
                       1)) {
    OpenFrame(top);
    return entry + 2;
  }
  return entry;
}

// Opens the frame of a function whose locals all start as empty texts, as
// the cold handler would (once it has seen the function's locals); false,
// with nothing changed, for any other frame, a property assignment and a
// frame that does not fit.
[[gnu::always_inline]] inline bool EnterPlainFrame(TCodes& code, const TCodeCell* ip) {
  const int32_t top = VMStack.Top;
  const auto function = static_cast<int32_t>(ip[1]);
  if (function <= 0 || !code.DebugInfo || function > code.DebugInfo->Functions.Count() ||
      VMStack.Entries[top].V2 == 1)
    return false;
  const TLFunction* f = code.DebugInfo->Functions.Item(function).Function;
  if (!f || !f->CodeStart || !f->PlainLocals) return false;
  const int32_t size = f->FrameSize;
  if (size < 0 || top + 2 >= kStackSize - size) return false;
  OpenFrame(top);
  // The reserved slots as Reserve leaves them, then the locals as empty
  // texts.
  const int32_t base = top + 2;
  for (int32_t i = 1; i <= size; ++i) {
    TVar& e = VMStack.Entries[base + i];
    e.Text.clear();
    e.Kind = vkInt;
    e.V1 = e.V2 = e.V3 = 0;
  }
  VMStack.Top = base + size;
  const int32_t first = base + f->FirstLocalOffset + 1;
  for (int32_t slot = first; slot < first + f->LocalCount && slot <= base + size; ++slot)
    if (slot >= 1) VMStack.Entries[slot].Kind = vkString;
  return true;
}

// Pushes v: its words as they stand when `plain` (a number without a
// text) and the entry holds no text either, else by assignment.
[[gnu::always_inline]] inline void PushWords(TVar* v, bool plain) {
  TVar* entry = VMStack.PushSlot();
  if (__builtin_expect(plain && entry->Text.empty(), 1)) {
    entry->Kind = v->Kind;
    entry->V1 = v->V1;
    entry->V2 = v->V2;
    entry->V3 = v->V3;
  } else {
    entry->Assign(*v);
  }
}

// A value pushed onto the stack (an argument, mostly): a number is copied
// as it stands.
[[gnu::always_inline]] inline void PushCopy(TVar* v) {
  PushWords(v, (v->Kind == vkFloat || v->Kind == vkInt) && v->Text.empty());
}

// The value an arithmetic instruction just wrote into a plain cell (a
// number, its text dropped) pushed: only the entry's old text is checked.
[[gnu::always_inline]] inline void PushComputed(TVar* v) {
  PushWords(v, true);
}

// An operand that reaches into a value (an element, a member, a record or
// a field) rather than naming a variable, a local or an instance member.
inline bool ReachesInside(const TVar* operand) noexcept {
  return IsOperandKind(operand->Kind) && operand->Kind != okFrameSlot &&
         operand->Kind != okInstanceMember;
}

// A loop counter as a float, converted in place the first time.
inline long double CounterValue(TVar* counter) {
  if (__builtin_expect(counter->Kind == vkFloat, 1)) return counter->FloatValue();
  return *static_cast<long double*>(counter->ConvertTo(vkFloat));
}

} // namespace

void TCodes::Execute(TCodes& code, bool stepMode) {
  static void* labels[kOpcodeCount + 1];
  THandlerTable& handlers = HandlerTable();
  if (!handlers.Filled) {
    // The first call only fills the handler table.
#define TORVAN_OPCODE(number, name, operands, kind, handler)                                       \
  TORVAN_OPCODE_LABEL_##kind(number, handler)
#include "runtime/opcodes.def"
    for (int op = 1; op <= kOpcodeCount; ++op)
      handlers.Entries[op] = reinterpret_cast<intptr_t>(labels[op]);
    handlers.Filled = true;
    return;
  }

  TExecutionScope scope(code);
  const std::atomic<uint8_t>& stop = StopRequest.FlagWord();
  TCodeCell* ip = code.Running.IP;
  TStepEnd stepEnd{stepMode};
  if (stepMode) StopRequest.Post(smSingleStep);

#define CELL(n) reinterpret_cast<TVar*>(ip[n])
#define VALUE(n) code.Resolved(CELL(n))
#define TARGET(n) reinterpret_cast<TCodeCell*>(ip[n])
#define DISPATCH()                                                                                 \
  do {                                                                                             \
    code.Running.IP = ip;                                                                          \
    if (__builtin_expect(StopPending(stop), 0)) goto loop_head;                                    \
    goto* reinterpret_cast<void*>(*ip);                                                            \
  } while (0)

  try {
    goto* reinterpret_cast<void*>(*ip);

  loop_head:
    if (stepMode) {
      // One instruction has run. A terminate that came meanwhile still ends
      // the run.
      uint32_t mode = StopRequest.Take();
      if (mode == smTerminate || mode == smDebuggerTerminate)
        RaiseRuntimeError("Terminated by user");
      return;
    }
    CheckStopRequest();
    goto* reinterpret_cast<void*>(*ip);

  op_end:
    return;

  op_nop:
    ip += 1;
    DISPATCH();

  op_jump:
    ip = TARGET(1);
    DISPATCH();

  op_jumpf : {
    // A comparison leaves an integer: the condition reads it directly.
    const TVar* condition = CELL(2);
    const int32_t holds = condition->Kind == vkInt ? condition->IntValue() : VALUE(2)->GetInt();
    ip = holds == 0 ? TARGET(1) : ip + 3;
    DISPATCH();
  }

  op_jumpt:
    ip = VALUE(2)->GetInt() != 0 ? TARGET(1) : ip + 3;
    DISPATCH();

  op_push:
    PushCopy(VALUE(1));
    ip += 2;
    DISPATCH();

  // Arithmetic and the push of its result, fused by the compiler.
  op_addpush:
    if (TVar* result = MathBinary<opADD>(code, ip))
      PushComputed(result);
    else
      PushCopy(VALUE(3));
    ip += 4;
    DISPATCH();

  op_subpush:
    if (TVar* result = MathBinary<opSUB>(code, ip))
      PushComputed(result);
    else
      PushCopy(VALUE(3));
    ip += 4;
    DISPATCH();

  op_copy : {
    // The source is resolved first, then the target. A plain text or number
    // into a plain variable needs none of the conversions and releases of
    // the general assignment. Into an element or a member the value is
    // taken before the target's path is resolved: resolving may move the
    // array that holds the source, makes the path's arrays and structures
    // unique and may turn the variable itself into a structure, so
    // `i := 0; i.x := i`, `s.x := s` and `a(1) := a` store the value as it
    // was, never a value that holds itself (a cycle no count would free).
    TVar* source = VALUE(2);
    if (__builtin_expect(source->Kind <= vkInt, 1)) {
      if (!ReachesInside(CELL(1))) {
        CopyPlainValue(VALUE(1),
                       *source); // resolving a variable, a local or a member moves nothing
      } else if (source->Kind != vkString && source->Text.empty()) {
        // A number without a text: its words, taken before the path is
        // resolved, are all there is to copy.
        const uint32_t kind = source->Kind;
        const intptr_t v1 = source->V1, v2 = source->V2, v3 = source->V3;
        TVar* target = ExistingElement(CELL(1));
        if (!target) target = VALUE(1);
        if (__builtin_expect(target->Kind <= vkInt, 1)) {
          DropText(target);
          target->Kind = kind;
          target->V1 = v1;
          target->V2 = v2;
          target->V3 = v3;
        } else {
          TVar value;
          value.Kind = kind;
          value.V1 = v1;
          value.V2 = v2;
          value.V3 = v3;
          target->Assign(value);
        }
      } else {
        const TVar value(*source);
        CopyPlainValue(VALUE(1), value);
      }
    } else if (ip[3] == 1 && !source->IsRefCounted()) {
      // A variable holding an object of its own kind (automation, file,
      // buffer) is assigned by that kind's rules.
      VALUE(1)->Assign(*source);
    } else {
      // Through a temporary that holds its own reference: the source may
      // live inside the target, or resolving the target may move it.
      TVar temp;
      temp.Assign(*source);
      try {
        VALUE(1)->Assign(temp);
      } catch (...) {
        temp.Clear();
        throw;
      }
      temp.Clear();
    }
    ip += 4;
    DISPATCH();
  }

  // An element's index, set at run time: mostly a small whole number (a
  // loop's counter), read from its bits; GetInt rounds anything else.
  op_setrefindex : {
    const TVar* index = VALUE(2);
    int64_t whole;
    CELL(1)->V2 = SmallWhole(index, whole) && whole == static_cast<int32_t>(whole)
                      ? static_cast<int32_t>(whole)
                      : index->GetInt();
    ip += 3;
    DISPATCH();
  }

  op_copyraw:
    *CELL(1) = *CELL(2);
    ip += 3;
    DISPATCH();

  // The frame of a function without locals or loops is opened here, and
  // that of one whose locals are all plain; any other frame, a property
  // assignment and a full stack take the cold handler.
  op_enter : {
    const int32_t top = VMStack.Top;
    if (__builtin_expect(ip[1] == 0 && top + 2 <= kStackSize && VMStack.Entries[top].V2 != 1, 1)) {
      OpenFrame(top);
      ip += 2;
    } else if (!EnterPlainFrame(code, ip)) {
      ip = OpEnter(code, ip);
    } else {
      ip += 2;
    }
    DISPATCH();
  }

  // Closing a frame (LeaveFrame).
  op_leave:
    LeaveFrame(ip);
    ip += 4;
    DISPATCH();

  // The end of a function: the frame closes and the call returns.
  op_leaveret:
    ip = LeaveAndReturn(ip);
    DISPATCH();

  op_save : {
    // A whole-record copy; without texts on either side only the words move.
    TVar* r = CELL(1);
    const int32_t top = VMStack.Top;
    if (__builtin_expect(
            top < kStackSize && r->Text.empty() && VMStack.Entries[top + 1].Text.empty(), 1)) {
      TVar& entry = VMStack.Entries[top + 1];
      entry.Kind = r->Kind;
      entry.V1 = r->V1;
      entry.V2 = r->V2;
      entry.V3 = r->V3;
      VMStack.Top = top + 1;
    } else {
      VMStack.PushValue(*r);
    }
    r->Kind = vkInt;
    ip += 2;
    DISPATCH();
  }

  op_restore : {
    TVar* entry = VMStack.PopSlot();
    TVar* r = CELL(1);
    if (__builtin_expect(r->Text.empty() && entry->Text.empty(), 1)) {
      r->Kind = entry->Kind;
      r->V1 = entry->V1;
      r->V2 = entry->V2;
      r->V3 = entry->V3;
    } else {
      *r = *entry;
      entry->Text.clear();
    }
    entry->Kind = vkInt;
    ip += 2;
    DISPATCH();
  }

  op_loadint:
    CELL(1)->SetInt(static_cast<int32_t>(ip[2]));
    ip += 3;
    DISPATCH();

  op_assignnew:
    CELL(1)->AssignNew(*VALUE(2));
    ip += 3;
    DISPATCH();

  op_result : {
    TVar* v = VALUE(1);
    TVar& slot = VMStack.Entries[VMStack.FrameBase + 1];
    if (__builtin_expect(
            (v->Kind == vkFloat || v->Kind == vkInt) && v->Text.empty() &&
                (slot.Kind == vkFloat || slot.Kind == vkInt || slot.Kind == vkString) &&
                slot.Text.empty(),
            1)) {
      slot.Kind = v->Kind;
      slot.V1 = v->V1;
      slot.V2 = v->V2;
      slot.V3 = v->V3;
    } else {
      slot.Assign(*v);
    }
    ip += 2;
    // A function's value is mostly its last step: the function's end, or a
    // jump to it, follows, and runs here without a dispatch of its own
    // (not when a breakpoint holds its cell).
    if (ip[0] == reinterpret_cast<intptr_t>(&&op_jump) &&
        TARGET(1)[0] == reinterpret_cast<intptr_t>(&&op_leaveret))
      ip = TARGET(1);
    if (ip[0] == reinterpret_cast<intptr_t>(&&op_leaveret)) {
      code.Running.IP = ip;
      ip = LeaveAndReturn(ip);
    }
    DISPATCH();
  }

  op_getresult:
    CELL(1)->AssignNew(VMStack.Entries[VMStack.FrameBase + 1]);
    ip += 2;
    DISPATCH();

  op_call : {
    TVar* record = VMStack.PushSlot();
    const intptr_t mode = static_cast<int32_t>(ip[2]);
    record->V1 = reinterpret_cast<intptr_t>(ip + 4);
    record->V2 = mode;
    // A property assignment passes the assigned value; any other call the
    // register that receives the result.
    record->V3 = mode == 1 ? reinterpret_cast<intptr_t>(VALUE(3)) : ip[3];
    ip = EnterCallee(TARGET(1), mode != 1, &&op_enter);
    DISPATCH();
  }

  // A call whose value goes onto the stack when it returns, into the entry
  // of its first argument (see kCallPushes).
  op_callpush : {
    const int32_t first = VMStack.Top + 1 - static_cast<int32_t>(ip[3]);
    TVar* record = VMStack.PushSlot();
    record->V1 = reinterpret_cast<intptr_t>(ip + 4);
    record->V2 = kCallPushes;
    record->V3 = reinterpret_cast<intptr_t>(&VMStack.Entries[first]);
    ip = EnterCallee(TARGET(1), true, &&op_enter);
    DISPATCH();
  }

  // A FINALLY block runs as a subroutine: its closing RET 0 pops the
  // return entry pushed here or by PUSHADDR.
  op_gosub : {
    TVar* entry = VMStack.PushSlot();
    entry->V1 = reinterpret_cast<intptr_t>(ip + 2);
    ip = TARGET(1);
    DISPATCH();
  }

  op_pushaddr : {
    TVar* entry = VMStack.PushSlot();
    entry->V1 = ip[1];
    ip += 2;
    DISPATCH();
  }

  // A property entered by an assignment (call mode 1) runs its SETVALUE
  // section.
  op_jumpmode:
    ip = VMStack.Entries[VMStack.FrameBase - 1].V2 == 1 ? TARGET(1) : ip + 2;
    DISPATCH();

  op_ret : {
    TVar* record = VMStack.PopSlot();
    VMStack.Top -= static_cast<int32_t>(ip[1]);
    ip = reinterpret_cast<TCodeCell*>(record->V1);
    DISPATCH();
  }

  op_fortest : {
    long double x = CounterValue(VALUE(1));
    const TVar* state =
        reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + ip[3]);
    long double limit = LoadFloat(state);
    bool done = state->Kind == 0 ? x > limit : x < limit;
    ip = done ? TARGET(2) : ip + 4;
    DISPATCH();
  }

  op_fornext : {
    // Operand 3 is the offset of the step entry, the second of the pair.
    TVar* counter = VALUE(1);
    const TVar* step =
        reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + ip[3]);
    TCodeCell* head = TARGET(2);
    // A small whole counter and step add with integer instructions, exactly
    // as the x87 would (see SmallWhole), and the counter's bits are written
    // with integer stores: its next reader need not wait for an x87 store.
    // A zero sum (+0, see WholeArithmetic) is rare for a counter and takes
    // the general way, which keeps the zero test off this path.
    if (int64_t c, s; counter->Kind == vkFloat && SmallWhole(counter, c) &&
                      SmallWholeBits(step->Area, s) && c + s != 0) {
      const int64_t next = c + s;
      DropText(counter);
      PutSmallWhole(counter, next);
      if (__builtin_expect(head[0] == reinterpret_cast<intptr_t>(&&op_fortest) &&
                               head[1] == ip[1] &&
                               (CELL(1) == counter || CELL(1)->Kind == okFrameSlot),
                           1)) {
        const TVar* state = LoopState(head[3]);
        int64_t limit;
        const bool done =
            WholeInt64At(state->Area, limit)
                ? (state->Kind == 0 ? next > limit : next < limit)
                : (state->Kind == 0 ? static_cast<long double>(next) > LoadFloat(state)
                                    : static_cast<long double>(next) < LoadFloat(state));
        ip = done ? reinterpret_cast<TCodeCell*>(head[2]) : head + 4;
        DISPATCH();
      }
      ip = head;
      DISPATCH();
    }
    long double x = counter->GetFloat() + LoadFloat(step);
    code.StoreFloat(counter, x);
    // As in op_fornext1: when the loop's head is its own test of this
    // counter (no breakpoint holds its cell) and the counter is a float
    // that resolving gives again without further ado (a variable or a
    // local), the test is made here and the head's dispatch saved.
    if (__builtin_expect(
            counter->Kind == vkFloat && head[0] == reinterpret_cast<intptr_t>(&&op_fortest) &&
                head[1] == ip[1] && (CELL(1) == counter || CELL(1)->Kind == okFrameSlot),
            1)) {
      const TVar* state =
          reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + head[3]);
      const long double limit = LoadFloat(state);
      const bool done = state->Kind == 0 ? x > limit : x < limit;
      ip = done ? reinterpret_cast<TCodeCell*>(head[2]) : head + 4;
      DISPATCH();
    }
    ip = head;
    DISPATCH();
  }

  op_fortest1 : {
    long double x = CounterValue(VALUE(1));
    const TVar* state =
        reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + ip[3]);
    ip = x > LoadFloat(state) ? TARGET(2) : ip + 4;
    DISPATCH();
  }

  op_fornext1 : {
    TVar* counter = VALUE(1);
    // The loop's own test at its head keeps, in the second slot of its
    // state, the counter's next value and the whole limit while both are
    // small whole numbers, as the step below records them. While the
    // counter still holds that value, stepping and testing take only the
    // kept integers: the counter's own bits are compared but not decoded,
    // so the next pass need not wait for them.
    if (TCodeCell* head = TARGET(2); __builtin_expect(
            head[0] == reinterpret_cast<intptr_t>(&&op_fortest1) && head[1] == ip[1], 1)) {
      TVar* kept = LoopState(head[3]) + 1;
      if (kept->Kind == vkInt64 && kept->V3 == reinterpret_cast<intptr_t>(ip)) {
        // Mostly only the mantissa changes; else the whole float is written.
        const int64_t next = kept->V1 + 1;
        bool stepped = StepPositiveWhole(counter, kept->V1);
        if (!stepped && next != 0 && HoldsSmallWhole(counter, kept->V1)) {
          PutSmallWhole(counter, next);
          stepped = true;
        }
        if (__builtin_expect(stepped, 1)) {
          kept->V1 = next;
          ip = next > kept->V2 ? reinterpret_cast<TCodeCell*>(head[2]) : head + 4;
          DISPATCH();
        }
      }
    }
    // A small whole counter steps with integer instructions (exact, as the
    // x87's sum would be; see SmallWhole): its next reader, mostly an
    // opCALC or a comparison that reads it the same way, then finds it
    // without waiting for an x87 store.
    if (int64_t whole; counter->Kind == vkFloat && SmallWhole(counter, whole) && whole != -1 &&
                       whole + 1 < (int64_t{1} << 53)) {
      PutSmallWhole(counter, whole + 1);
      TCodeCell* head = TARGET(2);
      if (__builtin_expect(head[0] == reinterpret_cast<intptr_t>(&&op_fortest1) && head[1] == ip[1],
                           1)) {
        const TVar* state = reinterpret_cast<const TVar*>(
            reinterpret_cast<const char*>(VMStack.FramePtr) + head[3]);
        int64_t limit;
        const bool wholeLimit = WholeInt64At(state->Area, limit);
        const bool done =
            wholeLimit ? whole + 1 > limit : static_cast<long double>(whole + 1) > LoadFloat(state);
        // Kept for the steps above: a limit below 2^52 in size keeps every
        // value the loop steps to below 2^53.
        if (wholeLimit && limit < (int64_t{1} << 52) && limit > -(int64_t{1} << 52)) {
          TVar* kept = const_cast<TVar*>(state) + 1;
          kept->Kind = vkInt64;
          kept->V1 = whole + 1;
          kept->V2 = limit;
          kept->V3 = reinterpret_cast<intptr_t>(ip);
        }
        ip = done ? reinterpret_cast<TCodeCell*>(head[2]) : head + 4;
        DISPATCH();
      }
      ip = head;
      DISPATCH();
    }
    if (__builtin_expect(counter->Kind == vkFloat, 1)) {
      const long double x = counter->FloatValue() + 1;
      counter->PutFloatValue(x);
      // The loop's head tests the counter next: when it is its own test
      // of this counter (no breakpoint holds its cell), the test is made
      // here and the head's dispatch saved.
      TCodeCell* head = TARGET(2);
      if (__builtin_expect(head[0] == reinterpret_cast<intptr_t>(&&op_fortest1) && head[1] == ip[1],
                           1)) {
        const TVar* state = reinterpret_cast<const TVar*>(
            reinterpret_cast<const char*>(VMStack.FramePtr) + head[3]);
        ip = x > LoadFloat(state) ? reinterpret_cast<TCodeCell*>(head[2]) : head + 4;
        DISPATCH();
      }
    } else {
      code.StoreFloat(counter, counter->GetFloat() + 1);
    }
    ip = TARGET(2);
    DISPATCH();
  }

  op_forarrnext : {
    TVar* state = LoopState(ip[3]);
    ip = StepArrayLoop(state, ArrayLoopCount(VALUE(1))) ? TARGET(2) : ip + 4;
    DISPATCH();
  }

  op_forarrnextx : {
    TVar* state = LoopState(ip[3]);
    const bool more = StepArrayLoop(state, ArrayLoopCount(VALUE(1)));
    code.StoreInt(VALUE(4), static_cast<int32_t>(state[0].V1) + 1);
    ip = more ? TARGET(2) : ip + 5;
    DISPATCH();
  }

  // Arithmetic and comparisons: floats and integers inline, anything else
  // and every fault out of line (ops_math.h).
  op_add:
    MathBinary<opADD>(code, ip);
    ip += 4;
    DISPATCH();

  op_sub:
    MathBinary<opSUB>(code, ip);
    ip += 4;
    DISPATCH();

  op_mul:
    MathBinary<opMUL>(code, ip);
    ip += 4;
    DISPATCH();

  op_div:
    MathBinary<opDIV>(code, ip);
    ip += 4;
    DISPATCH();

  op_mod:
    MathBinary<opMOD>(code, ip);
    ip += 4;
    DISPATCH();

  // A whole arithmetic expression with its intermediates in registers; the
  // expression's own instructions follow and run instead when it cannot.
  op_calc : {
    TCodeCell* past = EvaluateCalc(ip);
    ip = __builtin_expect(past != nullptr, 1) ? past : ip + 3;
    DISPATCH();
  }

  // A comparison and the conditional jump on it, fused by the compiler.
#define TORVAN_COMPARE_AND_JUMP(label, relation)                                                   \
  label:                                                                                           \
  ip = CompareHolds<relation>(code, ip) ? ip + 4 : TARGET(3);                                      \
  DISPATCH();
    TORVAN_COMPARE_AND_JUMP(op_ifeq, opEQ)
    TORVAN_COMPARE_AND_JUMP(op_iflt, opLT)
    TORVAN_COMPARE_AND_JUMP(op_ifgt, opGT)
    TORVAN_COMPARE_AND_JUMP(op_ifle, opLE)
    TORVAN_COMPARE_AND_JUMP(op_ifge, opGE)
    TORVAN_COMPARE_AND_JUMP(op_ifne, opNE)
#undef TORVAN_COMPARE_AND_JUMP
#define TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(label, relation)                                        \
  label:                                                                                           \
  ip = CompareHolds<relation>(code, ip) ? TARGET(3) : ip + 4;                                      \
  DISPATCH();
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumpeq, opEQ)
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumplt, opLT)
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumpgt, opGT)
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumple, opLE)
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumpge, opGE)
    TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS(op_jumpne, opNE)
#undef TORVAN_COMPARE_AND_JUMP_WHEN_HOLDS

  op_eq:
    MathCompare<opEQ>(code, ip);
    ip += 4;
    DISPATCH();

  op_lt:
    MathCompare<opLT>(code, ip);
    ip += 4;
    DISPATCH();

  op_gt:
    MathCompare<opGT>(code, ip);
    ip += 4;
    DISPATCH();

  op_le:
    MathCompare<opLE>(code, ip);
    ip += 4;
    DISPATCH();

  op_ge:
    MathCompare<opGE>(code, ip);
    ip += 4;
    DISPATCH();

  op_ne:
    MathCompare<opNE>(code, ip);
    ip += 4;
    DISPATCH();

  op_inc:
    MathCompound<opINC>(code, ip);
    ip += 2;
    DISPATCH();

  op_dec:
    MathCompound<opDEC>(code, ip);
    ip += 2;
    DISPATCH();

  op_addto:
    MathCompound<opADDTO>(code, ip);
    ip += 3;
    DISPATCH();

  op_subfrom:
    MathCompound<opSUBFROM>(code, ip);
    ip += 3;
    DISPATCH();

  op_not:
    MathNot(code, ip);
    ip += 3;
    DISPATCH();

  op_neg:
    MathNeg(code, ip);
    ip += 3;
    DISPATCH();

  op_break : {
    TDBGState* debug = RunState().Debug;
    if (!debug) RaiseRuntimeError("xxDBG at normal execution");
    if (!debug->SuppressBreak) {
      debug->StateWord = 0;
      debug->Code = &code;
      if (HostHooks().EnterBreak) HostHooks().EnterBreak(code);
    }
    if (stop.load(std::memory_order_relaxed)) CheckStopRequest();
    int32_t entry = 0;
    if (!code.DebugInfo->FindEntry(reinterpret_cast<intptr_t>(ip), true, entry))
      RaiseRuntimeError("xxDBG at normal execution");
    // Run the line's own instruction in place; the break stays armed for
    // the next time the line is reached.
    goto* labels[code.DebugInfo->Item(entry).Opcode];
  }

#define TORVAN_OPCODE(number, name, operands, kind, handler)                                       \
  TORVAN_OPCODE_STUB_##kind(number, handler)
#include "runtime/opcodes.def"

  } catch (const TError&) {
    throw;
  } catch (const Exception& e) {
    // A plain error (the value stack, a conversion, a division) becomes a
    // run-time error with the line, here, while this code is the running one.
    RaiseRuntimeError(e.Message());
  } catch (const std::bad_alloc&) {
    RaiseRuntimeError("Out of memory");
  } catch (const std::exception& e) {
    RaiseRuntimeError(e.what());
  }
#undef CELL
#undef VALUE
#undef TARGET
#undef DISPATCH
}

} // namespace torvan
