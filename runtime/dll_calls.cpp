#include "runtime/dll_calls.h"

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/faultguard.h"
#include "platform/ffi_calls.h"
#include "platform/paths.h"
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/memory_blocks.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

namespace torvan {

// How a call with one layout and one result type passes its arguments:
// prepared once, kept with the layout.
struct TNativeCallPlan {
  struct TArgument {
    int32_t Offset;
    int32_t Size; // bytes read from the buffer; 0: the field's address is passed
  };
  int32_t ResultType = 0;
  std::unique_ptr<TNativeSignature> Signature;
  std::vector<TArgument> Arguments;
};

namespace {

constexpr const char* kNotAttached =
    "No DLL(API) or Function(CALLADDR) attached to the BUFFER variable. See SET command";

// ---- the library cache -----------------------------------------------------------------

struct TLibraryEntry {
  std::string Key;
  void* Module;
};

std::vector<TLibraryEntry>& LibraryCache() {
  static std::vector<TLibraryEntry> cache;
  return cache;
}

std::string CacheKey(std::string_view name) {
  const size_t slash = name.rfind('/');
  std::string key(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& ch : key)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return key;
}

// ---- types ---------------------------------------------------------------------------------

// The native type a field of this access type is passed as; Void for the
// types that are passed by address or not at all.
TNativeType ValueType(int32_t access) noexcept {
  switch (access) {
  case atUInt8: return TNativeType::UInt8;
  case atUInt16: return TNativeType::UInt16;
  case atInt16: return TNativeType::SInt16;
  case atInt32: return TNativeType::SInt32;
  case atUInt32: return TNativeType::UInt32;
  case atInt64: return TNativeType::SInt64;
  case atDouble: return TNativeType::Double;
  case atPointer: return TNativeType::Pointer;
  default: return TNativeType::Void;
  }
}

int32_t ValueSize(TNativeType type) noexcept {
  switch (type) {
  case TNativeType::UInt8: return 1;
  case TNativeType::UInt16:
  case TNativeType::SInt16: return 2;
  case TNativeType::UInt32:
  case TNativeType::SInt32: return 4;
  default: return 8;
  }
}

// The native type of a result; Void for a type no result converts from.
TNativeType ResultNativeType(int32_t access) noexcept {
  return access == atZString ? TNativeType::Pointer : ValueType(access);
}

const TNativeCallPlan& PlanFor(const TBufferType* layout, int32_t resultType) {
  static std::vector<std::shared_ptr<TNativeCallPlan>> withoutLayout;
  auto& plans = layout ? layout->CallPlans : withoutLayout;
  for (const auto& plan : plans)
    if (plan->ResultType == resultType) return *plan;
  auto plan = std::make_shared<TNativeCallPlan>();
  plan->ResultType = resultType;
  std::vector<TNativeType> types;
  if (layout) {
    for (const TBufferField& f : layout->Fields) {
      // Arrays, fields declared with "&", texts and nested records go as
      // their address; every other field as its value.
      TNativeType type = ValueType(f.AccessType);
      const bool byAddress =
          f.Count > 1 || f.Pointer || f.AccessType == atZString || f.AccessType == atBlock;
      if (!byAddress && type == TNativeType::Void)
        RaiseRuntimeError("Type not supported as parameter");
      if (byAddress) type = TNativeType::Pointer;
      types.push_back(type);
      plan->Arguments.push_back({f.Offset, byAddress ? 0 : ValueSize(type)});
    }
  }
  plan->Signature = std::make_unique<TNativeSignature>(ResultNativeType(resultType), types);
  if (!plan->Signature->Valid()) RaiseRuntimeError("Type not supported as parameter");
  plans.push_back(plan);
  return *plan;
}

// ---- native calls in progress ----------------------------------------------------------------

// An error raised by a script callback cannot leave through the library's
// frames: it waits here until the library returns to the call that
// started it, and the callbacks in between return 0 at once.
struct TNativeCall {
  std::exception_ptr Error;
};

std::vector<TNativeCall*>& NativeCalls() {
  static std::vector<TNativeCall*> calls;
  return calls;
}

struct TNativeCallScope {
  TNativeCall call;
  TNativeCallScope() { NativeCalls().push_back(&call); }
  ~TNativeCallScope() { NativeCalls().pop_back(); }
};

void* FunctionOf(TBufferVar& b) {
  switch (b.InitKind) {
  case 1: {
    if (b.Extra) return reinterpret_cast<void*>(b.Extra);
    void* module = LoadLibraryCached(b.InitText);
    if (!module) RaiseRuntimeErrorFmt("DLL cannot be loaded (%s)", b.InitText.c_str());
    void* function = NativeSymbol(module, b.Name.str());
    if (!function) RaiseRuntimeErrorFmt("DLL function cannot be found (%s)", b.Name.c_str());
    b.Extra = reinterpret_cast<intptr_t>(function);
    return function;
  }
  case 2:
    // Address 0 is nothing to call.
    if (b.InitInt == 0) RaiseRuntimeError(kNotAttached);
    return reinterpret_cast<void*>(b.InitInt);
  default: RaiseRuntimeError(kNotAttached);
  }
}

void StoreResult(TVar& target, int32_t resultType, const unsigned char (&raw)[8]) {
  int64_t whole = 0;
  double real = 0;
  std::memcpy(&whole, raw, sizeof whole);
  std::memcpy(&real, raw, sizeof real);
  TVar value;
  switch (resultType) {
  case atInt16:
  case atUInt16:
  case atUInt8:
  case atInt32: value.SetInt(static_cast<int32_t>(whole)); break;
  case atUInt32: value.SetFloat(static_cast<long double>(static_cast<uint32_t>(whole))); break;
  case atDouble: value.SetFloat(real); break;
  case atInt64:
  case atPointer: value.SetInt64(whole); break;
  case atZString:
    value.SetString(whole ? std::string_view(
                                ReadScriptZString(reinterpret_cast<const void*>(whole), 0x7FFFFFFF))
                          : std::string_view());
    break;
  default: RaiseRuntimeError("Unknown return type or not supported");
  }
  if (TVar::IsObjectKind(target.Kind)) target.Clear();
  target = value;
}

// ---- callback slots --------------------------------------------------------------------------

struct TCallbackSlot {
  std::atomic<bool> InUse{false};
  std::atomic<std::thread::id> Thread{};
  std::atomic<uint8_t> ResultNative{static_cast<uint8_t>(TNativeType::SInt32)};
  const TBufferType* Layout = nullptr;
  int32_t Function = 0;
  TClassVar* Instance = nullptr;
  TCodes* Code = nullptr;
  int32_t ArgumentBytes = 0;
  int32_t ResultType = atInt32;
  // The entry stays for the life of the process, also while the slot is
  // free: a library that kept it calls into a handler that answers 0.
  std::unique_ptr<TNativeClosure> Closure;
};

std::array<TCallbackSlot, kCallbackSlotCount>& Slots() {
  static std::array<TCallbackSlot, kCallbackSlotCount> slots;
  return slots;
}

void RunCallback(TCallbackSlot& slot, void* result, void** arguments);

void CallbackEntry(void* result, void** arguments, void* user) noexcept {
  auto& slot = *static_cast<TCallbackSlot*>(user);
  const auto type = static_cast<TNativeType>(slot.ResultNative.load());
  WriteNativeResult(result, type, 0, 0);
  // Scripts run on the thread that registered the callback: another thread
  // would share its value stack. A freed slot has nothing to run.
  if (!slot.InUse.load() || slot.Thread.load() != std::this_thread::get_id()) return;
  if (!NativeCalls().empty() && NativeCalls().back()->Error) return;
  // Our own code runs here: a fault in it is no library's and must not be
  // cut short by the guard around the native call.
  TFaultGuardPause pause;
  try {
    RunCallback(slot, result, arguments);
  } catch (...) {
    // Nothing may unwind through the library's frames.
    if (!NativeCalls().empty()) {
      NativeCalls().back()->Error = std::current_exception();
    } else {
      try {
        throw;
      } catch (const std::exception& e) {
        PostRunError(e.what());
      } catch (...) {
        PostRunError("Unknown error in callback");
      }
    }
    WriteNativeResult(result, type, 0, 0);
  }
}

void RunCallback(TCallbackSlot& slot, void* result, void** arguments) {
  TCodes& code = *slot.Code;
  const TBufferType* layout = slot.Layout;
  // The arguments become the fields of a BUFFER of their layout, in a
  // block of its own.
  TVar argument;
  TBufferVar* buffer = TBufferVar::Create(argument);
  TVar none;
  buffer->Define(&code, const_cast<TBufferType*>(layout), atInt32, 0, AnsiString(), none, 0, -1,
                 -1);
  if (layout) {
    for (size_t i = 0; i < layout->Fields.size(); ++i) {
      const TBufferField& f = layout->Fields[i];
      std::memcpy(buffer->Block + f.Offset, arguments[i], static_cast<size_t>(f.ElementSize));
    }
  }
  TVar* const savedMembers = code.Running.CurrentMembers;
  TClassVar* const savedInstance = code.Running.CurrentInstance;
  const int32_t savedTop = VMStack.Top, savedBase = VMStack.FrameBase;
  TVar* const savedFrame = VMStack.FramePtr;
  if (slot.Instance) {
    code.Running.CurrentMembers = slot.Instance->Members.data();
    code.Running.CurrentInstance = slot.Instance;
  }
  TVar value;
  try {
    code.CallFunction(slot.Function, value, std::span<TVar>(&argument, 1));
  } catch (...) {
    // The nested run is abandoned: what it left on the value stack goes.
    argument.Clear();
    value.Clear();
    VMStack.DropTo(savedTop);
    VMStack.FrameBase = savedBase;
    VMStack.FramePtr = savedFrame;
    code.Running.CurrentMembers = savedMembers;
    code.Running.CurrentInstance = savedInstance;
    throw;
  }
  code.Running.CurrentMembers = savedMembers;
  code.Running.CurrentInstance = savedInstance;
  argument.Clear();
  const auto type = static_cast<TNativeType>(slot.ResultNative.load());
  int64_t whole = 0;
  double real = 0;
  try {
    if (type == TNativeType::Double)
      real = static_cast<double>(value.GetFloat());
    else if (type == TNativeType::SInt64 || type == TNativeType::Pointer)
      whole = value.GetInt64();
    else
      whole = value.GetInt();
  } catch (...) {
    value.Clear();
    throw;
  }
  value.Clear();
  WriteNativeResult(result, type, whole, real);
}

} // namespace

void* LoadLibraryCached(const AnsiString& name) {
  const std::string key = CacheKey(name.view());
  auto& cache = LibraryCache();
  for (const TLibraryEntry& e : cache)
    if (e.Key == key) return e.Module;
  void* module = OpenNativeLibrary(name.str(), ProgramFolder());
  if (!module) return nullptr;
  if (cache.size() == cache.capacity()) cache.reserve(cache.size() + 20);
  cache.push_back({key, module});
  return module;
}

void CallDll(TBufferVar& buffer, TVar* result) {
  void* function = FunctionOf(buffer);
  const int32_t resultType = buffer.AccessType;
  if (result && ResultNativeType(resultType) == TNativeType::Void)
    RaiseRuntimeError("Unknown return type or not supported");
  const TBufferType* layout = buffer.Layout;
  const TNativeCallPlan& plan =
      PlanFor(layout, ResultNativeType(resultType) == TNativeType::Void ? 0 : resultType);
  const size_t n = plan.Arguments.size();
  std::array<uint64_t, 16> smallValues{};
  std::array<void*, 16> smallPointers{};
  std::vector<uint64_t> largeValues;
  std::vector<void*> largePointers;
  uint64_t* values = smallValues.data();
  void** pointers = smallPointers.data();
  if (n > smallValues.size()) {
    largeValues.assign(n, 0);
    largePointers.assign(n, nullptr);
    values = largeValues.data();
    pointers = largePointers.data();
  }
  const auto base = reinterpret_cast<uintptr_t>(buffer.Data);
  for (size_t i = 0; i < n; ++i) {
    const TNativeCallPlan::TArgument& a = plan.Arguments[i];
    const uintptr_t at = base + static_cast<uintptr_t>(static_cast<intptr_t>(a.Offset));
    if (a.Size == 0)
      values[i] = at;
    else
      ReadScriptMemory(reinterpret_cast<const void*>(at), &values[i], static_cast<size_t>(a.Size));
    pointers[i] = &values[i];
  }
  unsigned char raw[8] = {};
  {
    TNativeCallScope scope;
    // A fault inside the library (or inside a native caller of one of our
    // callbacks) ends the call here; what the library left behind is its
    // own business.
    auto call = [&] { plan.Signature->Call(function, pointers, raw); };
    TFault fault;
    if (!FaultGuarded(call, fault))
      RaiseRuntimeErrorFmt("Access violation calling address $%llX",
                           static_cast<unsigned long long>(fault.Address));
    if (scope.call.Error) std::rethrow_exception(scope.call.Error);
  }
  if (result) StoreResult(*result, resultType, raw);
}

int64_t RegisterCallback(TCodes& code, int32_t function, const TBufferType* layout,
                         int32_t callerCleans, int32_t resultType) {
  std::vector<TNativeType> types;
  if (layout) {
    for (const TBufferField& f : layout->Fields) {
      const TNativeType type = ValueType(f.AccessType);
      if (type == TNativeType::Void || f.Count != 1 || f.ElementSize != ValueSize(type))
        RaiseRuntimeError("Type not supported as parameter");
      types.push_back(type);
    }
  }
  const TNativeType result = resultType == atDouble ? TNativeType::Double
                             : resultType == atInt64 || resultType == atPointer
                                 ? TNativeType::SInt64
                                 : TNativeType::SInt32;
  auto& slots = Slots();
  TClassVar::FreeCallbackSlot = FreeCallbackSlot;
  int32_t index = -1;
  for (int32_t i = 0; i < kCallbackSlotCount; ++i) {
    if (!slots[static_cast<size_t>(i)].InUse.load()) {
      index = i;
      break;
    }
  }
  if (index < 0) RaiseRuntimeErrorFmt("Only up to %d Callbacks can be used", kCallbackSlotCount);
  TCallbackSlot& slot = slots[static_cast<size_t>(index)];
  if (!slot.Closure) slot.Closure = std::make_unique<TNativeClosure>(CallbackEntry, &slot);
  slot.ResultNative.store(static_cast<uint8_t>(result));
  if (!slot.Closure->Valid() || !slot.Closure->Prepare(result, types))
    RaiseRuntimeError("Type not supported as parameter");
  // The caller-cleans choice and the argument bytes only mattered to the
  // standard-call convention; the platform's one convention needs neither.
  slot.ArgumentBytes = callerCleans ? 0 : (layout ? layout->ArgumentBytes() : 0);
  slot.Layout = layout;
  slot.Function = function;
  slot.Code = &code;
  slot.Instance = code.Running.CurrentInstance;
  slot.ResultType = resultType;
  slot.Thread.store(std::this_thread::get_id());
  if (code.Running.CurrentInstance)
    code.Running.CurrentInstance->CallbackSlots.push_back(index);
  else
    code.Running.CallbackSlots.push_back(index);
  slot.InUse.store(true);
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(slot.Closure->Entry()));
}

void FreeCallbackSlot(int32_t index) noexcept {
  if (index < 0 || index >= kCallbackSlotCount) return;
  TCallbackSlot& slot = Slots()[static_cast<size_t>(index)];
  slot.InUse.store(false);
  slot.Code = nullptr;
  slot.Instance = nullptr;
  slot.Layout = nullptr;
}

int32_t CallbackSlotsInUse() noexcept {
  int32_t n = 0;
  for (const TCallbackSlot& s : Slots())
    n += s.InUse.load() ? 1 : 0;
  return n;
}

} // namespace torvan
