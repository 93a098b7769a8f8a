// Cold handlers of control flow: frames, raising, evaluation for effect and
// the set-up of counter loops.
#include "runtime/errors.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// The loop state of a counter loop: two frame entries at a byte offset
// from the frame pointer.
TVar* LoopState(intptr_t offset) noexcept {
  return reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + offset);
}

} // namespace

TCodeCell* OpInvalid(TCodes&, TCodeCell* ip) {
  // Whatever the cell holds, it is not the handler of an opcode this
  // run-time knows: find which number it stands for, for the message.
  const THandlerTable& handlers = HandlerTable();
  int opcode = 0;
  for (int op = 1; op <= kOpcodeCount && !opcode; ++op)
    if (handlers[op] == *ip) opcode = op;
  RaiseRuntimeErrorFmt("Invalid opcode (%d)", opcode);
}

TCodeCell* OpEnter(TCodes& code, TCodeCell* ip) {
  auto n = static_cast<int32_t>(ip[1]);
  TVar* link = VMStack.PushSlot();
  link->V1 = VMStack.FrameBase;
  VMStack.FrameBase = VMStack.Top;
  VMStack.FramePtr = &VMStack.Entries[VMStack.Top];
  const TVar& record = VMStack.Entries[VMStack.FrameBase - 1];
  TVar* result = VMStack.PushSlot();
  result->Text.clear();
  if (record.V2 == 1) {
    // A property assignment: the result slot starts with the assigned value.
    result->Assign(*reinterpret_cast<TVar*>(record.V3));
  } else {
    result->SetString(AnsiString());
  }
  if (n > 0) code.EnterFunctionFrame(n);
  else VMStack.Reserve(-n);
  return ip + 2;
}

TCodeCell* OpLeave(TCodes&, TCodeCell* ip) {
  auto arguments = static_cast<int32_t>(ip[1]);
  auto first = static_cast<int32_t>(ip[2]);
  auto last = static_cast<int32_t>(ip[3]);
  int32_t base = VMStack.FrameBase;
  for (int32_t i = base - arguments; i <= base - 2; ++i)
    if (i >= 1) VMStack.Entries[i].Clear();
  for (int32_t i = base + last; i >= base + first; --i)
    if (i >= 1 && i <= kStackSize) VMStack.Entries[i].Clear();
  VMStack.Top = base;
  TVar& result = VMStack.Entries[base + 1];
  const TVar& record = VMStack.Entries[base - 1];
  if (record.V2 == 0 && record.V3) reinterpret_cast<TVar*>(record.V3)->Move(result);
  else result.Clear();
  const TVar& link = VMStack.Entries[base];
  VMStack.Top = base - 1;
  VMStack.FrameBase = static_cast<int32_t>(link.V1);
  VMStack.FramePtr = &VMStack.Entries[VMStack.FrameBase];
  return ip + 4;
}

TCodeCell* OpRaise(TCodes&, TCodeCell*) {
  AnsiString message = VMStack.PopString();
  RaiseRuntimeError(message.view());
}

TCodeCell* OpAppendTop(TCodes& code, TCodeCell* ip) {
  AnsiString text = code.Resolved(OperandCell(ip, 1))->GetString();
  if (VMStack.Top < 1) RaiseError("Stack overflow (POP)");
  TVar& top = VMStack.Entries[VMStack.Top];
  AnsiString joined = top.GetString();
  joined += text;
  top.Clear();
  top.SetString(joined);
  return ip + 2;
}

TCodeCell* OpEval(TCodes& code, TCodeCell* ip) {
  TVar temp;
  temp.Assign(*code.Resolved(OperandCell(ip, 1)));
  temp.Clear();
  return ip + 2;
}

TCodeCell* OpForInit(TCodes& code, TCodeCell* ip) {
  TVar* counter = code.Resolved(OperandCell(ip, 1));
  long double start = code.Resolved(OperandCell(ip, 3))->GetFloat();
  long double limit = code.Resolved(OperandCell(ip, 4))->GetFloat();
  long double step = code.Resolved(OperandCell(ip, 5))->GetFloat();
  code.StoreFloat(counter, start);
  TVar* state = LoopState(ip[2]);
  state[0].PutFloatValue(limit);
  state[0].Kind = step <= 0 ? 1 : 0; // the direction: 0 up, 1 down
  state[1].PutFloatValue(step);
  state[1].Kind = vkInt;
  return ip + 6;
}

TCodeCell* OpForInit1(TCodes& code, TCodeCell* ip) {
  TVar* counter = code.Resolved(OperandCell(ip, 1));
  long double start = code.Resolved(OperandCell(ip, 3))->GetFloat();
  long double limit = code.Resolved(OperandCell(ip, 4))->GetFloat();
  code.StoreFloat(counter, start);
  TVar* state = LoopState(ip[2]);
  state[0].PutFloatValue(limit);
  state[0].Kind = vkInt;
  state[1].Kind = vkInt;
  return ip + 5;
}

} // namespace torvan
