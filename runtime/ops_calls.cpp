// Cold handlers of calls that leave the running program: library functions
// of the workspace (through the user-function hook), functions the code's
// host procedure knows by name, and the host's aggregates over the
// calculation sheet. The callee runs nested on the same value stack; the
// arguments stay below its frame until it returns.
#include "platform/codepage.h"
#include "runtime/errors.h"
#include "runtime/ops.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// The first of the `count` arguments on top of the stack; with none, the
// entry above the top.
TVar* ArgumentBlock(int32_t count) noexcept {
  return &VMStack.Entries[VMStack.Top - count + 1];
}

} // namespace

TCodeCell* OpIntern(TCodes& code, TCodeCell* ip) {
  const auto index = static_cast<int32_t>(ip[1]);
  const auto count = static_cast<int32_t>(ip[2]);
  TVar* result = OperandCell(ip, 3);
  auto call = HostHooks().UserFunctions.CallFunction;
  if (!call) RaiseRuntimeErrorFmt("Invalid function (%d)", index);
  call(index, code.Running.RunWord2, ArgumentBlock(count), count, result, code.Running.RunWord1);
  VMStack.DropTo(VMStack.Top - count);
  return ip + 4;
}

TCodeCell* OpExtern(TCodes& code, TCodeCell* ip) {
  // The compiler writes the name in capitals: then it is shared, not copied.
  AnsiString name = code.Resolved(OperandCell(ip, 1))->GetString();
  if (!IsAnsiUpperCase(name.view())) name = AnsiUpperCase(name.view());
  const auto count = static_cast<int32_t>(ip[2]);
  TVar* arguments = count > 0 ? ArgumentBlock(count) : nullptr;
  // A code compiled without a host (the constants page) knows no names.
  if (!code.Host ||
      !code.Host(name, arguments, count, ip[3], code.Running.RunWord1, code.Running.RunWord2, 0))
    RaiseRuntimeError("Unknown extern call");
  VMStack.DropTo(VMStack.Top - count);
  return ip + 4;
}

TCodeCell* OpHost(TCodes& code, TCodeCell* ip) {
  TVar request = TVar::FromInt(VMStack.PopInt());
  TVar result = TVar::FromInt(0);
  if (request.IntValue() == 194) result.SetInt(VMStack.PopInt());
  TVar mask = TVar::FromString(VMStack.PopString());
  if (!code.Host || !code.Host("**", &request, 1, reinterpret_cast<intptr_t>(&result),
                               reinterpret_cast<intptr_t>(&mask), code.Running.RunWord2, 0))
    RaiseRuntimeError("Unknown extern call");
  VMStack.PushValue(result);
  result.Clear();
  return ip + 1;
}

// A function reference carries its code and the member table of the class
// context it was taken in, so that it runs there wherever it is called.
TCodeCell* OpPushFunc(TCodes& code, TCodeCell* ip) {
  const auto function = static_cast<int32_t>(ip[1]);
  TVar* entry = VMStack.PushSlot();
  entry->Text.clear();
  entry->Kind = vkFuncRef;
  if (function != -1) {
    auto* owner = reinterpret_cast<TCodes*>(ip[2]);
    entry->V1 = function;
    entry->V2 = reinterpret_cast<intptr_t>(owner->Running.CurrentMembers);
    entry->V3 = reinterpret_cast<intptr_t>(owner);
    return ip + 3;
  }
  const TVar* held = code.Resolved(OperandCell(ip, 2));
  if (held->Kind == vkFuncRef) {
    entry->V1 = held->V1;
    entry->V2 = held->V2;
    entry->V3 = held->V3;
  } else {
    entry->V1 = entry->V2 = entry->V3 = 0;
  }
  return ip + 3;
}

TCodeCell* OpCallFunc(TCodes& code, TCodeCell* ip) {
  const TVar* reference = code.Resolved(OperandCell(ip, 1));
  if (reference->Kind != vkFuncRef || !reference->V3)
    RaiseRuntimeErrorFmt("Invalid function (%d)",
                         reference->Kind == vkFuncRef ? static_cast<int32_t>(reference->V1) : 0);
  auto* owner = reinterpret_cast<TCodes*>(reference->V3);
  owner->CallLocalFunction(static_cast<int32_t>(reference->V1),
                           reinterpret_cast<TVar*>(reference->V2), *OperandCell(ip, 2));
  return ip + 3;
}

} // namespace torvan
