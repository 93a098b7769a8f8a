// Array operands of a code: element descriptors, new arrays in frames, and
// the sort callback through which arrays call the running program.
#include "runtime/array_services.h"
#include "runtime/arrays.h"
#include "runtime/automation.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/memfile.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// The array of a resolved operand that is about to be read or written
// through an element; a value that holds none is an error.
TMemArr* ArrayOperand(TVar* target, bool read) {
  if (target->Kind != vkArray || !target->V1) RaiseRuntimeError("Array used before initialization");
  if (!read) target->MakeUnique();
  TMemArr* array = TMemArr::Of(*target);
  if (!read) array->BeforeWrite();
  return array;
}

// Arrays sort with a script comparison by calling the running program.
struct TSortHookInstaller {
  TSortHookInstaller() {
    TMemArr::CallSortFunction = [](int32_t function, TVar& a, TVar& b) {
      TCodes* code = RunState().CurrentCode;
      if (!code) RaiseRuntimeError("Cannot sort. Check callback routine");
      // The function of the last call is kept by the program's identity,
      // which no later program reuses: a sort calls the same one each time.
      thread_local int32_t lastIdentity = 0, lastFunction = 0;
      thread_local TLFunction* last = nullptr;
      if (code->Identity != lastIdentity || function != lastFunction || !last) {
        last = code->CallableFunction(function);
        lastIdentity = code->Identity;
        lastFunction = function;
      }
      // The elements stay in place while the callback runs: the array
      // refuses every change during its sort.
      TVar result;
      code->CallFunctionWithCopies(last, result, {&a, &b});
      return result;
    };
  }
};
const TSortHookInstaller installSortHook;

} // namespace

TVar* TCodes::ResolveArrayElement(TVar* arrayOperand, intptr_t& index, bool read) {
  TMemArr* array = ArrayOperand(Resolved(arrayOperand), read);
  int32_t i;
  if (index == 0) {
    // Index 0 appends when written: the descriptor keeps 0 and appends
    // again next time. A read has no element to give, and must not grow an
    // array that other values (or a running array loop) share.
    if (read) RaiseArrayIndexError(0, array);
    array->Grow(1);
    i = array->Count();
  } else {
    i = array->NormalizeIndex(static_cast<int32_t>(index));
    index = i;
  }
  if (i < 1 || i > array->Count()) RaiseArrayIndexError(i, array);
  return &array->Element(i);
}

TVar* TCodes::ResolveArrayDescriptor(TVar* v) {
  const bool read = (v->V3 & 0xFF) != 0;
  switch (v->Kind) {
  case okLoopElement: {
    TMemArr* array = ArrayOperand(Resolved(reinterpret_cast<TVar*>(v->V1)), read);
    // The 0-based index lives in a frame slot (an array loop's state).
    const TVar* slot =
        reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(VMStack.FramePtr) + v->V2);
    auto index = static_cast<int32_t>(slot->V1);
    if (index < 0 || index >= array->Count()) RaiseArrayIndexError(index + 1, array);
    return &array->Element(index + 1);
  }
  case okElement: return ResolveArrayElement(reinterpret_cast<TVar*>(v->V1), v->V2, read);
  default: { // okMadeArray: the variable itself, made an array
    TVar* target = Resolved(reinterpret_cast<TVar*>(v->V1));
    if (target->Kind != vkArray || !target->V1) {
      target->Clear();
      TMemArr::Create(*target, false);
    } else if (!read) {
      target->MakeUnique();
    }
    return target;
  }
  }
}

bool TCodes::CreateFrameObject(uint16_t tokenCode, TVar& value) {
  switch (tokenCode) {
  case tcArray: TMemArr::Create(value, false); return true;
  case tcFile: TMemFile::Create(value); return true;
  case tcAutoObject: TAutoObj::Create(value, true); return true;
  default: return false;
  }
}

} // namespace torvan
