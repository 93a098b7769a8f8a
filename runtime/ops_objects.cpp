// Opcodes of BUFFER variables, raw memory, DLL calls, callbacks and
// automation objects.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/arrays.h"
#include "runtime/automation.h"
#include "runtime/buffers.h"
#include "runtime/dll_calls.h"
#include "runtime/errors.h"
#include "runtime/memfile.h"
#include "runtime/memory_blocks.h"
#include "runtime/ops.h"
#include "runtime/formatting.h"
#include "runtime/services.h"
#include "runtime/stop.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

// The one text for memory faults: MemoryWork puts it in place of whatever the fill or copy raised,
// and OpFillRef raises it for an operand that has no memory to fill.
constexpr const char* kBadAccess = "Read only File variable or invalid File/Buffer variable access";
constexpr const char* kInvalidDefinition = "Invalid BUFFER definition ID";

// Follows at most one reference and gives null for a value that holds no BUFFER, so callers test
// the result instead of the kind. It never changes the variable; BufferOperand is the variant that
// does.
TBufferVar* BufferOf(TVar& value) {
  TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  return v->Kind == vkBuffer ? static_cast<TBufferVar*>(v->Object()) : nullptr;
}

// The BUFFER an operand holds; a value of another kind is made an empty
// BUFFER first.
TBufferVar& BufferOperand(TVar& value) {
  // An existing BUFFER is returned with its contents kept; only a value of another kind is cleared
  // and replaced.
  if (TBufferVar* b = BufferOf(value)) return *b;
  TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  v->Clear();
  return *TBufferVar::Create(*v);
}

// The automation object an operand holds, after following one reference. A variable of another
// kind, or one whose V1 is zero, loses its value and gets a new object, so fetch anything still
// needed from it beforehand.
TAutoObj& AutomationOperand(TVar& value) {
  TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  if (v->Kind == vkAutoObject && v->V1) return *static_cast<TAutoObj*>(v->Object());
  v->Clear();
  return *TAutoObj::Create(*v, true);
}

// Clears a target that holds an object kind before the plain assignment. The target is written as
// given, without following a reference.
void StoreResultValue(TVar* target, const TVar& value) {
  if (TVar::IsObjectKind(target->Kind)) target->Clear();
  *target = value;
}

// The definition number a "BUFFER:%d:%d" text names in `code`: -1 for the
// text of no definition (a BUFFER declared without a type); any other
// text, or a definition of another program, is refused.
int32_t DefinitionIndex(const TCodes& code, const AnsiString& text) {
  // A declaration inside a function runs on every call with the same
  // constant text: the last answer is kept for it.
  static AnsiString lastText;
  // A single remembered answer shared by all programs, which is why the program's identity is kept
  // beside the text and the index.
  static int32_t lastProgram = 0, lastIndex = 0;
  // An empty text skips the shortcut, since lastText starts out empty too; it then fails the
  // prefix test below and is refused.
  if (code.Identity == lastProgram && text.SameBuffer(lastText) && !text.empty()) return lastIndex;
  int32_t program = 0, index = 0;
  bool parsed = false;
  // A parse that raises counts as a text that did not match, so both end in the same message.
  try {
    parsed = text.view().substr(0, 7) == "BUFFER:" && ParseBufferName(text.view(), index, program);
  } catch (const Exception&) {
    parsed = false;
  }
  if (!parsed || program != code.Identity) RaiseRuntimeError(kInvalidDefinition);
  // With three definitions, -1 and 0 to 2 pass, while -2 and 3 are refused. Callers index
  // BufferDefs without a further upper check and need only handle -1.
  if (index != -1 && (index < 0 || static_cast<size_t>(index) >= code.BufferDefs.size()))
    RaiseRuntimeError(kInvalidDefinition);
  // Remembered only after all checks have passed, so a refused text can never be answered from the
  // cache.
  lastText = text;
  lastProgram = code.Identity;
  lastIndex = index;
  return index;
}

// Raw-memory work of the fill and move opcodes: any fault they meet is
// one message.
template <typename Fn> void MemoryWork(Fn&& work) {
  try {
    work();
  } catch (const Exception&) {
    RaiseRuntimeError(kBadAccess);
  }
}

// Writes the low eight bits of `byte` n times from `address`; a count of zero or less does nothing
// and leaves the address unexamined. Faults come out through MemoryWork.
void FillMemory(void* address, int64_t n, int32_t byte) {
  if (n <= 0) return;
  MemoryWork([&] {
    // The whole range first: a fill that would run into a block of ours
    // writes nothing.
    CheckScriptRange(address, static_cast<size_t>(n), true);
    // The fill goes through a fixed stack block, so its size needs no allocation: 10000 bytes are
    // written as 4096, 4096 and 1808.
    unsigned char chunk[4096];
    std::memset(chunk, byte & 0xFF, sizeof chunk);
    auto at = reinterpret_cast<uintptr_t>(address);
    for (int64_t done = 0; done < n;) {
      const auto step = static_cast<size_t>(std::min<int64_t>(n - done, sizeof chunk));
      WriteScriptMemory(reinterpret_cast<void*>(at + static_cast<uintptr_t>(done)), chunk, step);
      done += static_cast<int64_t>(step);
    }
  });
}

} // namespace

// Turns a field descriptor into a memory reference. The descriptor's V1 leads to the variable and
// its V2 to the field path; the next entry receives the result and the index values follow from
// the third on. The returned pointer is that result entry, so resolving the same descriptor again
// overwrites it.
TVar* ResolveBufferField(TCodes& code, TVar* descriptor) {
  TVar* variable = code.Resolved(reinterpret_cast<TVar*>(descriptor->V1));
  const TBufferVar* buffer = BufferOf(*variable);
  if (!buffer) RaiseRuntimeError("Uninitialized Buffer variable");
  const auto* path = reinterpret_cast<const TBufferFieldPath*>(descriptor->V2);
  // Up to 16 indexes stay on the stack; a longer path uses the vector, which must live until
  // ResolveField has read them.
  int32_t indexes[16];
  std::vector<int32_t> more;
  int32_t* index = indexes;
  if (path->IndexCount > 16) {
    more.resize(static_cast<size_t>(path->IndexCount));
    index = more.data();
  }
  for (int32_t i = 0; i < path->IndexCount; ++i)
    index[i] = descriptor[2 + i].GetInt();
  int32_t access = 0;
  uint32_t size = 0;
  void* address = buffer->ResolveField(
      path->Steps, std::span<const int32_t>(index, static_cast<size_t>(path->IndexCount)),
      path->AllowWholeArray, access, size);
  // A fixed text of n bytes reads and writes as a zero-terminated text of
  // at most n.
  if (access > 0) access = atZString;
  TVar* result = descriptor + 1;
  *result = TVar::MemRef(address, size, access);
  return result;
}

// ---- BUFFER variables ------------------------------------------------------------------

TCodeCell* OpBufDefine(TCodes& code, TCodeCell* ip) {
  // The values come off the stack in the order of these declarations, name first and type last, so
  // reordering the names would mix up the arguments.
  TPopped name, cleans, access, value, form, address, type;
  TBufferVar& buffer = BufferOperand(*code.Resolved(OperandCell(ip, 1)));
  const int32_t index = DefinitionIndex(code, type.value.GetString());
  const int32_t callForm = form.value.GetInt();
  const int64_t at = address.value.GetInt64();
  // Any call form other than 1 or 2 is stored as 0. An index of -1 is passed on for a BUFFER
  // declared without a type.
  buffer.Define(&code, nullptr, access.value.GetInt(),
                static_cast<uint8_t>(cleans.value.GetInt() != 0), name.value.GetString(),
                value.value, static_cast<uint8_t>(callForm == 1 || callForm == 2 ? callForm : 0),
                static_cast<intptr_t>(at), index);
  // Handlers return the address of the next opcode: the opcode cell plus its operand cells. Popped
  // values take no cells, so only the variable counts here.
  return ip + 2;
}

// Fills a BUFFER from the elements of an array operand. The elements are gathered into a vector
// first and handed to Initialize together.
TCodeCell* OpBufInit(TCodes& code, TCodeCell* ip) {
  TBufferVar& buffer = BufferOperand(*code.Resolved(OperandCell(ip, 1)));
  TVar* values = code.Resolved(OperandCell(ip, 2));
  // Set up before the array check, so that the operand is also let go when the check raises.
  TTempRelease release{values};
  const TMemArr* array = TMemArr::Of(*values);
  if (!array) RaiseRuntimeError("Expected array");
  std::vector<TVar> copies;
  copies.reserve(static_cast<size_t>(array->Count()));
  // Array elements count from 1: for three elements, Element(1) to Element(3) become copies[0] to
  // copies[2].
  for (int32_t i = 1; i <= array->Count(); ++i)
    copies.push_back(array->Element(i));
  buffer.Initialize(copies);
  return ip + 3;
}

// Size by definition text, without a variable; the text of no definition gives 0.
TCodeCell* OpBufSize(TCodes& code, TCodeCell* ip) {
  const int32_t index = DefinitionIndex(code, code.Resolved(OperandCell(ip, 1))->GetString());
  const int32_t size = index < 0 ? 0 : code.BufferDefs[static_cast<size_t>(index)]->Size;
  StoreResultValue(OperandCell(ip, 2), TVar::FromInt(size));
  return ip + 3;
}

// Size by value: a BUFFER gives its layout's size, or 0 without a layout, a memory reference gives
// its own size, and any other kind gives 0 without an error.
TCodeCell* OpSizeOf(TCodes& code, TCodeCell* ip) {
  TVar* v = code.Resolved(OperandCell(ip, 1));
  int32_t size = 0;
  if (const TBufferVar* b = BufferOf(*v))
    size = b->Layout ? b->Layout->Size : 0;
  else if (v->Kind == vkMemRef)
    size = static_cast<int32_t>(v->MemSize());
  StoreResultValue(OperandCell(ip, 2), TVar::FromInt(size));
  return ip + 3;
}

// Address of a BUFFER's data or of a bound memory file's view; an unbound file or any other kind
// gives 0.
TCodeCell* OpAddr(TCodes& code, TCodeCell* ip) {
  TVar* v = code.Resolved(OperandCell(ip, 1));
  intptr_t address = 0;
  if (const TBufferVar* b = BufferOf(*v))
    address = reinterpret_cast<intptr_t>(b->Data);
  else if (const TMemFile* f = TMemFile::Of(*v))
    address = f->Bound() ? reinterpret_cast<intptr_t>(f->View()) : 0;
  StoreResultValue(OperandCell(ip, 2), TVar::FromInt64(address));
  return ip + 3;
}

// ---- raw memory ---------------------------------------------------------------------------

TCodeCell* OpFillRef(TCodes& code, TCodeCell* ip) {
  TVar* ref = code.Resolved(OperandCell(ip, 1));
  const int32_t byte = code.Resolved(OperandCell(ip, 2))->GetInt();
  const int64_t n = code.Resolved(OperandCell(ip, 3))->GetInt64();
  void* address = nullptr;
  int64_t size = 0;
  if (const TBufferVar* b = BufferOf(*ref)) {
    address = b->Data;
    size = b->Layout ? b->Layout->Size : 0;
  } else if (ref->Kind == vkMemRef) {
    address = ref->MemAddress();
    size = ref->MemSize();
  } else {
    RaiseRuntimeError(kBadAccess);
  }
  // A negative or too large count means the whole variable. For 20 bytes, -1 and 50 both fill 20,
  // 8 fills 8 and 0 fills nothing. A BUFFER without a layout has size 0 and stays untouched.
  FillMemory(address, n < 0 || n > size ? size : n, byte);
  return ip + 4;
}

// Here the count comes before the byte, the reverse of OpFillRef. No size is known for a bare
// address, so the count is not cut down and the range check in FillMemory is what can refuse it.
TCodeCell* OpFillAddr(TCodes& code, TCodeCell* ip) {
  const int64_t address = code.Resolved(OperandCell(ip, 1))->GetInt64();
  const int64_t n = code.Resolved(OperandCell(ip, 2))->GetInt64();
  const int32_t byte = code.Resolved(OperandCell(ip, 3))->GetInt();
  FillMemory(reinterpret_cast<void*>(static_cast<intptr_t>(address)), n, byte);
  return ip + 4;
}

// The operands name the source first, while CopyScriptMemory takes the target first. A count of
// zero or less does nothing, whatever the addresses are.
TCodeCell* OpMoveMem(TCodes& code, TCodeCell* ip) {
  const int64_t source = code.Resolved(OperandCell(ip, 1))->GetInt64();
  const int64_t target = code.Resolved(OperandCell(ip, 2))->GetInt64();
  const int64_t n = code.Resolved(OperandCell(ip, 3))->GetInt64();
  if (n > 0)
    MemoryWork([&] {
      CopyScriptMemory(reinterpret_cast<void*>(static_cast<intptr_t>(target)),
                       reinterpret_cast<const void*>(static_cast<intptr_t>(source)),
                       static_cast<size_t>(n));
    });
  return ip + 4;
}

// ---- DLL calls and callbacks -----------------------------------------------------------------

// ---- dump ---------------------------------------------------------------------------------

namespace {

// One line "path = value" per element of every field, nested records
// field by field.
void DumpLayout(TCodes& code, const TBufferType& layout, uintptr_t base, const std::string& prefix,
                std::string_view spec, int depth) {
  // The branch ends silently here, and the fields already written stay in the output.
  if (depth > 64) return; // a layout that contains itself
  for (const TBufferField& f : layout.Fields) {
    const std::string name = prefix + (f.Name ? f.Name->Name.str() : std::string());
    for (int32_t i = 0; i < f.Count; ++i) {
      // Asked for each element, so that a dump of a large array can be stopped midway.
      CheckStopRequest();
      // Only fields with more than one element get an index, counted from 0: element 2 of `pt`
      // with a nested `x` prints as "pt(2).x".
      const std::string path = f.Count > 1 ? name + "(" + std::to_string(i) + ")" : name;
      // For offset 8, element size 4 and i = 2 this is base + 16. The base of a nested record is
      // the address of its own element, so offsets add up level by level.
      const uintptr_t at = base + static_cast<uintptr_t>(f.Offset) +
                           static_cast<uintptr_t>(f.ElementSize) * static_cast<uintptr_t>(i);
      if (f.AccessType == atBlock) {
        // A block without a nested layout has no fields to name and is left out of the dump.
        if (f.Nested) DumpLayout(code, *f.Nested, at, path + ".", spec, depth + 1);
        continue;
      }
      // Positive access types are read as zero-terminated text, as in ResolveBufferField; the
      // element size passed below is the length of the reference.
      const int32_t access = f.AccessType > 0 ? static_cast<int32_t>(atZString) : f.AccessType;
      TVar value;
      TVar::MemRef(reinterpret_cast<void*>(at), static_cast<uint32_t>(f.ElementSize), access)
          .LoadFromMemory(value);
      const AnsiString text = FormatValueBySpec(value.GetString().view(), spec);
      WriteOutputText(code, path + " = " + text.str(), true, kPaneFontColour, {});
    }
  }
}

} // namespace

TCodeCell* OpDump(TCodes& code, TCodeCell* ip) {
  const TBufferVar* buffer = BufferOf(*code.Resolved(OperandCell(ip, 1)));
  const AnsiString spec = code.Resolved(OperandCell(ip, 2))->GetString();
  if (!buffer || !buffer->Layout) {
    // The variable's name goes into the message when there is one; a value that is no BUFFER has
    // none to give.
    if (!buffer || buffer->Name.empty()) RaiseRuntimeError("Uninitialized Buffer variable");
    RaiseRuntimeErrorFmt("Uninitialized Buffer variable (%s)", buffer->Name.c_str());
  }
  DumpLayout(code, *buffer->Layout, reinterpret_cast<uintptr_t>(buffer->Data), std::string(),
             spec.view(), 0);
  return ip + 3;
}

// Calls the DLL function a BUFFER describes and stores what it returns. The result is collected in
// a local first, so a call that raises leaves the target as it was.
TCodeCell* OpDllCall(TCodes& code, TCodeCell* ip) {
  TBufferVar* buffer = BufferOf(*code.Resolved(OperandCell(ip, 1)));
  if (!buffer) RaiseRuntimeError("Uninitialized Buffer variable");
  TVar result;
  CallDll(*buffer, &result);
  StoreResultValue(OperandCell(ip, 2), result);
  return ip + 3;
}

// The form for a call whose result is not used: CallDll gets a null result pointer, and there is
// no target cell to skip.
TCodeCell* OpDllCall0(TCodes& code, TCodeCell* ip) {
  TBufferVar* buffer = BufferOf(*code.Resolved(OperandCell(ip, 1)));
  if (!buffer) RaiseRuntimeError("Uninitialized Buffer variable");
  CallDll(*buffer, nullptr);
  return ip + 2;
}

// Cells 1 to 4 are read raw, as numbers and a layout pointer, and not as operands. Cells 3 and 4
// are passed in swapped order, so keep that in step with whatever emits them. The entry address
// goes to the fifth cell as a 64-bit integer.
TCodeCell* OpCallback(TCodes& code, TCodeCell* ip) {
  const int64_t entry = RegisterCallback(code, static_cast<int32_t>(ip[1]),
                                         reinterpret_cast<const TBufferType*>(ip[2]),
                                         static_cast<int32_t>(ip[4]), static_cast<int32_t>(ip[3]));
  StoreResultValue(OperandCell(ip, 5), TVar::FromInt64(entry));
  return ip + 6;
}

// ---- automation ------------------------------------------------------------------------------

TCodeCell* OpCreateObject(TCodes& code, TCodeCell* ip) {
  TPopped name;
  const AnsiString progId = name.value.GetString();
  // An empty name leaves the variable unchanged. It has already been popped, so the stack stays
  // balanced.
  if (progId.empty()) return ip + 2;
  TAutoObj& object = AutomationOperand(*code.Resolved(OperandCell(ip, 1)));
  // An already running object is preferred; a new one is created only when none is found.
  TDispatchRef created = GetActiveAutomationObject(progId.str());
  if (!created) created = CreateAutomationObject(progId.str());
  if (!created) RaiseRuntimeError("Object cannot created or initialized (" + progId.str() + ")");
  object.Value = TVariant::FromObject(std::move(created));
  return ip + 2;
}

// Wraps the object at a raw address. The object is obtained before the target is touched, so an
// address that yields none raises with the target's old value intact.
TCodeCell* OpAutoFromPtr(TCodes& code, TCodeCell* ip) {
  TVar* target = code.Resolved(OperandCell(ip, 1));
  const int64_t address = code.Resolved(OperandCell(ip, 2))->GetInt64();
  TDispatchRef object = TDispatch::AtAddress(static_cast<uintptr_t>(address));
  if (!object) RaiseRuntimeError("Automation object value is needed");
  AutomationOperand(*target).Value = TVariant::FromObject(std::move(object));
  return ip + 3;
}

TCodeCell* OpAutoGet(TCodes& code, TCodeCell* ip) {
  TVar* target = code.Resolved(OperandCell(ip, 1));
  TVar* source = code.Resolved(OperandCell(ip, 2));
  // The target's kind decides: an automation object variable receives the value as automation, any
  // other variable gets it converted to a plain value.
  if (target->Kind == vkAutoObject)
    source->FromAutomation(*target, vkAutoObject);
  else
    AutomationToPlain(*source, *target);
  return ip + 3;
}

// Pushes an automation argument. Values that are already automation are taken as they are, and
// plain ones are converted first.
TCodeCell* OpPushAutoArg(TCodes& code, TCodeCell* ip) {
  TVar* v = code.Resolved(OperandCell(ip, 1));
  TVar entry;
  TAutoObj* object = TAutoObj::Create(entry, false);
  try {
    object->Value =
        v->Kind == vkAutoValue || v->Kind == vkAutoObject ? AutomationValue(*v) : ToVariant(*v);
    VMStack.PushValue(entry);
  } catch (...) {
    // The entry is created with false, unlike the other objects made here, and is released by hand
    // when the conversion or the push fails, before the error goes on.
    entry.ReleaseTempAutomation();
    throw;
  }
  return ip + 2;
}

// Replaces the top stack entry with the operand's automation value instead of pushing a new one,
// so an entry must already be there. The value is read before the slot is cleared, so a failed
// read leaves the entry unchanged.
TCodeCell* OpArgAuto(TCodes& code, TCodeCell* ip) {
  TVar* v = code.Resolved(OperandCell(ip, 1));
  TVariant value = AutomationValue(*v);
  TVar& slot = VMStack.Entries[VMStack.Top];
  slot.Clear();
  TAutoObj::Create(slot, true)->Value = std::move(value);
  return ip + 2;
}

// Pushes a fresh automation object with no value assigned. The slot's text and number fields are
// reset first, so nothing from an earlier use of the slot remains when the object is created in
// it.
TCodeCell* OpPushAuto(TCodes&, TCodeCell* ip) {
  TVar* entry = VMStack.PushSlot();
  entry->Text.clear();
  entry->V1 = entry->V2 = entry->V3 = 0;
  TAutoObj::Create(*entry, true);
  return ip + 1;
}

} // namespace torvan
