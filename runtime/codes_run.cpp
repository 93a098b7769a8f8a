// Running a compiled program: the run bracket, the calls that native code
// makes into script functions, frames and the release of what a run leaves.
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "runtime/ud_form.h"
#include "runtime/services.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// A run's or a call's value read by `read`, then released: also when the
// reading fails (a structure or an array read as a text or a number),
// which would otherwise leave the value's object behind.
template <class TRead> auto ReadAndRelease(TVar& value, TRead read) {
  decltype(read(value)) answer{};
  try {
    answer = read(value);
  } catch (...) {
    value.Clear();
    throw;
  }
  value.Clear();
  return answer;
}

// What a run of a code changes in the code object itself; a recursive run
// of the same code (a library function calling itself) must get it back.
struct TCodeRunState {
  TCodeCell* IP;
  intptr_t RunWord1, RunWord2, SavedRunWord2;
  char Separator;
  int32_t AngleMode;
  void Save(const TCodes& c) {
    IP = c.Running.IP;
    RunWord1 = c.Running.RunWord1;
    RunWord2 = c.Running.RunWord2;
    SavedRunWord2 = c.Running.SavedRunWord2;
    Separator = c.Running.Separator;
    AngleMode = c.Running.AngleMode;
  }
  void Restore(TCodes& c) const {
    c.Running.IP = IP;
    c.Running.RunWord1 = RunWord1;
    c.Running.RunWord2 = RunWord2;
    c.Running.SavedRunWord2 = SavedRunWord2;
    c.Running.Separator = Separator;
    c.Running.AngleMode = AngleMode;
  }
};

} // namespace

void TCodes::Run(TTokens* table, intptr_t runWord1, intptr_t runWord2, TVar& result) {
  TRunState& rs = RunState();
  TCodes* previous = rs.CurrentCode;
  TCodeRunState outer;
  outer.Save(*this);
  const int32_t savedBase = VMStack.FrameBase, savedTop = VMStack.Top;
  TVar* const savedFramePtr = VMStack.FramePtr;

  rs.CurrentCode = this;
  Running.RunWord1 = runWord1;
  Running.RunWord2 = Running.SavedRunWord2 = runWord2;
  Running.Separator = '|';
  Running.AngleMode = 2;
  if (++rs.Nesting == 1) {
    ClearPendingRunError();
    ResetFormSerial();
  }
  Running.ErrorRecorded = false;
  ++Running.RunDepth;
  Running.Completed = 0;
  if (!table) table = Tokens;

  // Always, also after an error: the frame globals, the code's own state and
  // the running code come back; what the run left is released (a class
  // code's too when its run was abandoned). Returns whether the code is to
  // be freed now (it was disposed of while it ran).
  auto finish = [&]() -> bool {
    --Running.RunDepth;
    // Still inside the run: a DESTROY routine that fails while the locals
    // go leaves its error pending for this run to raise.
    if (!IsClassCode || !Running.Completed) {
      try {
        ReleaseLocals(table, savedTop);
      } catch (...) {
      }
    }
    if (--rs.Nesting == 0) RestoreMainWindowAfterRun();
    VMStack.FrameBase = savedBase;
    VMStack.Top = savedTop;
    VMStack.FramePtr = savedFramePtr;
    outer.Restore(*this);
    rs.CurrentCode = previous;
    return Running.RunDepth == 0 && disposePending_;
  };

  bool executing = false;
  try {
    // A nested run near a full stack is refused before anything changes.
    TVar* frame = VMStack.Reserve(TopFrameSize + 1);
    VMStack.FrameBase = savedTop;
    VMStack.FramePtr = &VMStack.Entries[savedTop];
    frame->SetString(AnsiString()); // the result slot
    // Parameters (symbol class 1) take their values from the table; every
    // other register keeps the object its declaration gave it.
    for (int32_t i = 1; i <= table->Count(); ++i) {
      TToken& t = table->Item(i);
      if (t.SymbolClass != kParameterClass) continue;
      if (t.Register < 0 || static_cast<size_t>(t.Register) >= Registers.size()) continue;
      TVar* target = &Registers[static_cast<size_t>(t.Register)];
      if (IsClassCode) target = Resolved(target);
      target->Assign(t.Operand);
    }
    Running.IP = CodeStart();
    executing = true;
    Execute(*this, false);
    result.Move(*frame);
    Running.Completed = 1;
  } catch (const TError& e) {
    if (finish()) delete this;
    // An enclosing run takes the error as its own: the text as it is, the
    // position of its own statement.
    if (previous) RaiseRuntimeError(e.Message(), true);
    throw;
  } catch (const Exception& e) {
    if (!executing) {
      if (finish()) delete this;
      RaiseRuntimeError(e.Message());
    }
    // Turned into a run-time error while the failing instruction is still
    // known (a full stack, say): the message then carries its line.
    TError converted("", kUnknownPosition);
    try {
      RaiseRuntimeError(e.Message());
    } catch (const TError& t) {
      converted = t;
    }
    if (finish()) delete this;
    if (previous) RaiseRuntimeError(converted.Message(), true);
    throw converted;
  } catch (...) {
    // Anything else (no memory left even for the error's own text) still
    // leaves the stack and the running code as they were.
    if (finish()) delete this;
    throw;
  }
  if (finish()) delete this;
  if (rs.Nesting == 0) RaisePendingRunError();
}

AnsiString TCodes::RunToText(TTokens* table, intptr_t runWord1, intptr_t runWord2) {
  TVar result;
  Run(table, runWord1, runWord2, result);
  if (result.IsRefCounted()) {
    result.Clear();
    RaiseRuntimeError("Only a single value can be returned by this code");
  }
  return ReadAndRelease(result, [](const TVar& v) { return v.GetString(); });
}

void TCodes::RunFromStart() {
  SetSeparator('|');
  SetAngleMode(2);
  TRunState& rs = RunState();
  ++rs.Nesting;
  ++Running.RunDepth;
  Running.ErrorRecorded = false;
  try {
    VMStack.Top = 0;
    VMStack.FrameBase = 0;
    VMStack.FramePtr = VMStack.Entries;
    VMStack.Reserve(TopFrameSize + 1);
    Running.IP = CodeStart();
    Execute(*this, false);
  } catch (...) {
    VMStack.DropTo(0);
    VMStack.FrameBase = 0;
    VMStack.FramePtr = VMStack.Entries;
    --rs.Nesting;
    --Running.RunDepth;
    throw;
  }
  VMStack.DropTo(0);
  VMStack.FrameBase = 0;
  VMStack.FramePtr = VMStack.Entries;
  --rs.Nesting;
  --Running.RunDepth;
}

void TCodes::ExecuteProtected() {
  Execute(*this, false);
}

// ---- calls from native code ----------------------------------------------------

void TCodes::RunCall(TLFunction* function, intptr_t mode, intptr_t word3) {
  TVar* slot = VMStack.PushSlot();
  slot->V1 = reinterpret_cast<intptr_t>(ReturnWord);
  slot->V2 = mode;
  slot->V3 = word3;
  TCodeCell* saved = Running.IP;
  Running.IP = reinterpret_cast<TCodeCell*>(function->CodeStart);
  try {
    ExecuteProtected();
  } catch (...) {
    Running.IP = saved;
    throw;
  }
  Running.IP = saved;
}

namespace {
TLFunction* CheckedFunction(const TCodes& code, int32_t function) {
  TLFunction* f = code.FunctionDescriptor(function);
  if (!f || !f->CodeStart) RaiseRuntimeErrorFmt("Invalid function (%d)", function);
  return f;
}
} // namespace

void TCodes::CallFunction(int32_t function, TVar& result, std::span<TVar> arguments) {
  TLFunction* f = CheckedFunction(*this, function);
  // An object that one value owns (a callback's BUFFER of native
  // arguments) moves into the call, which releases it with its frame.
  for (TVar& argument : arguments) {
    TVar* slot = VMStack.PushSlot();
    if (TVar::IsOwnedObjectKind(argument.Kind))
      slot->Move(argument);
    else
      slot->Assign(argument);
  }
  RunCall(f, 0, reinterpret_cast<intptr_t>(&result));
}

TLFunction* TCodes::CallableFunction(int32_t function) const {
  return CheckedFunction(*this, function);
}

void TCodes::CallFunctionWithCopies(TLFunction* f, TVar& result,
                                    std::initializer_list<const TVar*> arguments) {
  for (const TVar* argument : arguments) {
    TVar* slot = VMStack.PushSlot();
    if (argument->Kind <= vkInt)
      *slot = *argument; // a text shares its counted string
    else
      slot->Assign(const_cast<TVar&>(*argument));
  }
  RunCall(f, 0, reinterpret_cast<intptr_t>(&result));
}

AnsiString TCodes::CallFunctionArgs(int32_t function, std::span<const AnsiString> arguments) {
  TLFunction* f = CheckedFunction(*this, function);
  for (const AnsiString& text : arguments)
    VMStack.PushString(text);
  TVar result;
  RunCall(f, 0, reinterpret_cast<intptr_t>(&result));
  return ReadAndRelease(result, [](const TVar& v) { return v.GetString(); });
}

long double TCodes::CallFunctionArgsNum(int32_t function, std::span<const AnsiString> arguments) {
  TLFunction* f = CheckedFunction(*this, function);
  for (const AnsiString& text : arguments)
    VMStack.PushString(text);
  TVar result;
  RunCall(f, 0, reinterpret_cast<intptr_t>(&result));
  return ReadAndRelease(result, [](const TVar& v) { return v.GetFloat(); });
}

void TCodes::CallLocalFunction(int32_t function, TVar* members, TVar& value) {
  TLFunction* f = CheckedFunction(*this, function);
  TVar* savedMembers = Running.CurrentMembers;
  Running.CurrentMembers = members;
  try {
    RunCall(f, 0, reinterpret_cast<intptr_t>(&value));
  } catch (...) {
    Running.CurrentMembers = savedMembers;
    throw;
  }
  Running.CurrentMembers = savedMembers;
}

void TCodes::CallHandler(int32_t function, TClassVar* instance, intptr_t outputTarget, TVar& value1,
                         TVar& value2) {
  TLFunction* f = CheckedFunction(*this, function);
  intptr_t savedOutput = Running.RunWord2;
  TVar* savedMembers = Running.CurrentMembers;
  TClassVar* savedInstance = Running.CurrentInstance;
  Running.RunWord2 = outputTarget;
  if (instance) {
    Running.CurrentMembers = instance->Members.data();
    Running.CurrentInstance = instance;
  }
  ++Running.RunDepth;
  auto restore = [&] {
    --Running.RunDepth;
    Running.RunWord2 = savedOutput;
    Running.CurrentMembers = savedMembers;
    Running.CurrentInstance = savedInstance;
  };
  try {
    RunCall(f, value1.GetInt(), reinterpret_cast<intptr_t>(&value2));
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- frames ------------------------------------------------------------------------

void TCodes::EnterFunctionFrame(int32_t function) {
  TLFunction* f = CheckedFunction(*this, function);
  const int32_t first = VMStack.Top + f->FirstLocalOffset + 1;
  VMStack.Reserve(f->FrameSize); // checked before anything changes; slots start empty
  const int32_t last = VMStack.Top;
  int32_t slot = first;
  bool plain = true;
  for (int32_t i = f->ParamCount + 1; i <= f->Table->Count() && slot <= last; ++i, ++slot) {
    if (slot < 1) continue;
    TVar& value = VMStack.Entries[slot];
    switch (f->Table->Item(i).Code) {
    case tcBuffer:
      TBufferVar::Create(value);
      plain = false;
      break;
    case tcClass:
      TClassVar::Create(value);
      plain = false;
      break;
    default:
      if (!CreateFrameObject(f->Table->Item(i).Code, value))
        value.SetString(AnsiString());
      else
        plain = false;
      break;
    }
  }
  f->LocalCount = f->Table->Count() - f->ParamCount;
  f->PlainLocals = plain;
}

void TCodes::ReleaseLocals(TTokens* table, int32_t savedTop) {
  Running.RunWord2 = Running.SavedRunWord2;
  if (!Running.Completed) {
    VMStack.DropTo(savedTop);
    for (TVar& t : Temporaries)
      t.Clear();
  }
  for (size_t i = Registers.size(); i-- > 0;)
    Registers[i].EmptyObject();
  if (!table) return;
  for (int32_t i = 1; i <= table->Count(); ++i) {
    if (table->Item(i).SymbolClass != kParameterClass) continue;
    int32_t r = table->Item(i).Register;
    if (r >= 0 && static_cast<size_t>(r) < Registers.size())
      Registers[static_cast<size_t>(r)].Clear();
  }
}

} // namespace torvan
