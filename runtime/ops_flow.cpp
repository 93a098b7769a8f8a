// Cold handlers of control flow: frames, raising, evaluation for effect,
// the set-up of counter loops, arguments passed in their special ways, the
// descriptors built at run time, and CLASS instance construction and
// member calls.
#include "runtime/arrays.h"
#include "runtime/automation.h"
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/errors.h"
#include "runtime/handler_table.h"
#include "runtime/loop_state.h"
#include "runtime/memfile.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/struc.h"
#include "runtime/tokens.h"
#include "runtime/vmstack.h"

namespace torvan {

TCodeCell* OpInvalid(TCodes&, TCodeCell* ip) {
  // Whatever the cell holds, it is not the handler of an opcode this
  // run-time knows: find which number it stands for, for the message.
  const THandlerTable& handlers = HandlerTable();
  int opcode = 0;
  for (int op = 1; op <= kOpcodeCount && !opcode; ++op)
    if (handlers[op] == *ip) opcode = op;
  RaiseRuntimeErrorFmt("Invalid opcode (%d)", opcode);
}

namespace {

void EnterFrame(TCodes& code, TCodeCell* ip);

} // namespace

TCodeCell* OpEnter(TCodes& code, TCodeCell* ip) {
  const int32_t callRecord = VMStack.Top; // pushed by the call just before
  try {
    EnterFrame(code, ip);
  } catch (const TError&) {
    throw;
  } catch (const Exception&) {
    // A frame that does not fit (deep recursion) is the fault of the call
    // that asked for it: the error shows the calling statement's line.
    if (callRecord > 0) {
      const auto returnAddress = VMStack.Entries[callRecord].V1;
      auto* call = reinterpret_cast<TCodeCell*>(returnAddress - 4 * sizeof(TCodeCell));
      if (code.Contains(call) &&
          (*call == HandlerTable()[opCALL] || *call == HandlerTable()[opCALLPUSH]))
        code.Running.IP = call;
    }
    throw;
  }
  return ip + 2;
}

namespace {

void EnterFrame(TCodes& code, TCodeCell* ip) {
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
    result->Kind = vkString; // empty
    result->V1 = 0;
  }
  if (n > 0)
    code.EnterFunctionFrame(n);
  else
    VMStack.Reserve(-n);
}

} // namespace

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

// ---- arguments ----------------------------------------------------------------

TCodeCell* OpPushRef(TCodes& code, TCodeCell* ip) {
  TVar* operand = OperandCell(ip, 1);
  TVar* target = code.Resolved(operand);
  // A reference into an array's storage keeps that storage in place until
  // the call returns: growing the array meanwhile would leave the callee
  // writing into freed memory.
  TMemArr* array = nullptr;
  if (operand->Kind == okLoopElement || operand->Kind == okElement) {
    array = TMemArr::Of(*code.Resolved(reinterpret_cast<TVar*>(operand->V1)));
    if (array && (target < array->Data() || target >= array->Data() + array->Count()))
      array = nullptr;
  }
  TVar* entry = VMStack.PushSlot();
  entry->Text.clear();
  entry->SetRef(target);
  if (array) {
    array->Pin(target);
    entry->V2 = reinterpret_cast<intptr_t>(array);
  }
  return ip + 2;
}

// The top entry is an argument slot the caller pushed: what it held before
// is released first, so that nothing leaks when it held an object.
static TVar& ArgumentSlot() {
  if (VMStack.Top < 1) RaiseError("Stack overflow (POP)");
  return VMStack.Entries[VMStack.Top];
}

TCodeCell* OpArgShare(TCodes& code, TCodeCell* ip) {
  ArgumentSlot().AssignRef(*code.Resolved(OperandCell(ip, 1)));
  return ip + 2;
}

TCodeCell* OpArgBuffer(TCodes& code, TCodeCell* ip) {
  TVar* source = code.Resolved(OperandCell(ip, 1));
  TVar& slot = ArgumentSlot();
  slot.Clear();
  TBufferVar* copy = TBufferVar::Create(slot);
  if (source->Kind == vkBuffer && source->V1)
    copy->Assign(*static_cast<const TBufferVar*>(source->Object()));
  return ip + 2;
}

// A new entry that holds nothing yet, for a new object.
static TVar& PushEmptyEntry() {
  TVar* entry = VMStack.PushSlot();
  entry->Text.clear();
  entry->V1 = entry->V2 = entry->V3 = 0;
  return *entry;
}

TCodeCell* OpPushArray(TCodes&, TCodeCell* ip) {
  TMemArr::Create(PushEmptyEntry(), false);
  return ip + 1;
}

TCodeCell* OpPushBuffer(TCodes&, TCodeCell* ip) {
  TBufferVar::Create(PushEmptyEntry());
  return ip + 1;
}

// ---- descriptors built at run time -------------------------------------------------

TCodeCell* OpSetRef2(TCodes& code, TCodeCell* ip) {
  TVar* descriptor = OperandCell(ip, 1);
  const int32_t second = code.Resolved(OperandCell(ip, 2))->GetInt();
  descriptor->V2 = code.Resolved(OperandCell(ip, 3))->GetInt();
  descriptor->V3 = second;
  return ip + 4;
}

TCodeCell* OpSetRefName(TCodes& code, TCodeCell* ip) {
  OperandCell(ip, 1)->Text = code.Resolved(OperandCell(ip, 2))->GetString();
  return ip + 3;
}

TCodeCell* OpSetRefField(TCodes& code, TCodeCell* ip) {
  const AnsiString name = code.Resolved(OperandCell(ip, 2))->GetString();
  OperandCell(ip, 1)->V2 = FindOrAddVarField(name.view())->Number;
  return ip + 3;
}

// ---- CLASS instances ------------------------------------------------------------------

namespace {

// The instance a CLASS variable holds; a variable that holds none gets a
// new empty one.
TClassVar& InstanceOf(TVar& variable) {
  if (variable.Kind == vkClass && variable.V1) return *static_cast<TClassVar*>(variable.Object());
  variable.Clear();
  return *TClassVar::Create(variable);
}

// A member starts as the object its declaration in the class code asks
// for; other members are plain values.
void CreateMember(uint16_t tokenCode, TVar& member) {
  switch (tokenCode) {
  case tcArray: TMemArr::Create(member, false); break;
  case tcBuffer: TBufferVar::Create(member); break;
  case tcAutoObject: TAutoObj::Create(member, true); break;
  case tcFile: TMemFile::Create(member); break;
  case tcClass: TClassVar::Create(member); break;
  default: break;
  }
}

} // namespace

TCodeCell* OpClassNew(TCodes& code, TCodeCell* ip) {
  TClassVar& instance = InstanceOf(*code.Resolved(OperandCell(ip, 1)));
  if (instance.Constructed) RaiseRuntimeError("Class variables cannot be redefined");
  auto* classCode = reinterpret_cast<TCodes*>(ip[2]);
  if (!classCode) RaiseRuntimeError("Class Variable not Initialized(" + instance.Name.str() + ")");
  for (TVar& member : instance.Members)
    member.Clear();
  instance.Members.assign(classCode->Registers.size(), TVar());
  for (int32_t i = 1; i <= classCode->Tokens->Count(); ++i) {
    const TToken& member = classCode->Tokens->Item(i);
    if (member.Register >= 0 && static_cast<size_t>(member.Register) < instance.Members.size())
      CreateMember(member.Code, instance.Members[static_cast<size_t>(member.Register)]);
  }
  instance.Separator = '|';
  instance.NumericSetting = 2;
  instance.Name = code.Resolved(OperandCell(ip, 3))->GetString();
  instance.ClassCode = classCode;
  // One saved context per construction under way: a construction that
  // starts while another one of the same code is not done yet must not
  // overwrite what the first one restores.
  code.Running.ClassContexts.push_back({classCode->Running.CurrentMembers,
                                        classCode->Running.CurrentInstance, classCode->Running.IP});
  classCode->Running.CurrentMembers = instance.Members.data();
  classCode->Running.CurrentInstance = &instance;
  instance.Constructed = true;
  return ip + 4;
}

TCodeCell* OpClassDone(TCodes& code, TCodeCell* ip) {
  TVar* variable = code.Resolved(OperandCell(ip, 1));
  if (!code.Running.ClassContexts.empty()) {
    const TCodes::TRunning::TClassContext saved = code.Running.ClassContexts.back();
    code.Running.ClassContexts.pop_back();
    auto* instance =
        variable->Kind == vkClass ? static_cast<TClassVar*>(variable->Object()) : nullptr;
    if (instance && instance->ClassCode) {
      instance->ClassCode->Running.CurrentMembers = saved.Members;
      instance->ClassCode->Running.CurrentInstance = saved.Instance;
      instance->ClassCode->Running.IP = saved.IP;
    }
  }
  OperandCell(ip, 2)->Clear();
  return ip + 3;
}

TCodeCell* OpClassCall(TCodes& code, TCodeCell* ip) {
  const auto member = static_cast<int32_t>(ip[1]);
  const auto count = static_cast<int32_t>(ip[2]);
  TVar* instanceValue = code.Resolved(OperandCell(ip, 3));
  const auto flag = static_cast<int32_t>(ip[5]);
  auto* instance =
      instanceValue->Kind == vkClass ? static_cast<TClassVar*>(instanceValue->Object()) : nullptr;
  if (!instance || !instance->Constructed)
    RaiseRuntimeError("Class Variable not Initialized(" +
                      (instance ? instance->Name.str() : std::string()) + ")");
  TVar* result = flag ? code.Resolved(OperandCell(ip, 4)) : OperandCell(ip, 4);
  auto call = HostHooks().UserFunctions.CallMember;
  if (!call) RaiseRuntimeErrorFmt("Invalid function (%d)", member);
  call(member, count, code.Running.RunWord1, flag, result, code.Running.RunWord2, instanceValue);
  return ip + 6;
}

} // namespace torvan
