#include "runtime/buffers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/memory_blocks.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

constexpr const char* kBeyondLimits = "Attempt to access beyond buffer limits";

const char* FieldNameText(const TVarField* name) {
  return name ? name->Name.c_str() : "";
}

// Bytes one store of the access type writes; 0 for a code no store knows.
int64_t StoreWidth(int32_t access, int32_t elementSize) {
  switch (access) {
  case atPointer:
  case atInt64:
  case atDouble: return 8;
  case atInt16:
  case atUInt16: return 2;
  case atUInt32:
  case atInt32: return 4;
  case atUInt8: return 1;
  case atZString: return elementSize;
  default: return access > 0 ? elementSize : 0;
  }
}

} // namespace

// ---- layouts -----------------------------------------------------------------

TBufferType* TBufferType::AddField(std::unique_ptr<TBufferType> subLayout) {
  SubLayouts.push_back(std::move(subLayout));
  return SubLayouts.back().get();
}

const TBufferField* TBufferType::FindField(const TVarField* name) const noexcept {
  for (const TBufferField& f : Fields)
    if (f.Name == name) return &f;
  return nullptr;
}

int32_t TBufferType::ArgumentBytes() const noexcept {
  int32_t bytes = 0;
  for (const TBufferField& f : Fields)
    bytes += f.AccessType == atDouble ? 8 : 4;
  return bytes;
}

// ---- buffer variables ----------------------------------------------------------

TBufferVar* TBufferVar::Create(TVar& owner) {
  auto* b = new TBufferVar;
  b->AttachTo(owner, vkBuffer);
  return b;
}

TBufferVar::~TBufferVar() {
  FreeBlock();
}

namespace {

// An own block, counted against the budget of value memory while it
// lives. An empty layout still gets a byte, so the block has an address of
// its own; accesses are held to its size all the same.
char* NewBlock(uint32_t size) {
  const size_t bytes = size ? size : 1;
  ChargeValueMemory(HeapCost(bytes));
  char* block = new (std::nothrow) char[bytes];
  if (!block) {
    RefundValueMemory(HeapCost(bytes));
    throw std::bad_alloc();
  }
  return block;
}

void DeleteBlock(char* block, uint32_t size) noexcept {
  delete[] block;
  RefundValueMemory(HeapCost(size ? size : 1));
}

} // namespace

void TBufferVar::AllocateBlock(uint32_t size) {
  char* block = NewBlock(size);
  try {
    MemoryBlocks().Register(block, size, false, kBeyondLimits);
  } catch (...) {
    DeleteBlock(block, size);
    throw;
  }
  Block = block;
  BlockSize = size;
}

void TBufferVar::FreeBlock() noexcept {
  if (!Block) return;
  MemoryBlocks().Unregister(Block);
  if (Data == Block) Data = nullptr;
  DeleteBlock(Block, BlockSize);
  Block = nullptr;
  BlockSize = 0;
}

void* TBufferVar::Locate(int64_t offset, int64_t size) const {
  if (size < 0 || size > UINT32_MAX) RaiseRuntimeError(kBeyondLimits);
  // The own block is the run-time's memory: nothing outside it may be handed
  // out, whatever the layout says. Outside memory is the script's claim and
  // is checked when it is read or written.
  if (Block && (offset < 0 || offset + size > static_cast<int64_t>(BlockSize)))
    RaiseRuntimeError(kBeyondLimits);
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(Data) +
                                 static_cast<uintptr_t>(offset));
}

void TBufferVar::Define(TCodes* code, TBufferType* layout, int32_t accessType, uint8_t flag,
                        const AnsiString& name, const TVar& initial, uint8_t initKind,
                        intptr_t address, int32_t definitionNumber) {
  AnsiString text;
  int64_t number = 0;
  if (initKind == 1)
    text = initial.GetString();
  else if (initKind == 2)
    number = initial.GetInt64();

  Extra = 0;
  if (initKind == 1)
    InitText = text;
  else if (initKind == 2)
    InitInt = number;
  Name = name;
  InitKind = initKind;
  Flag = flag;
  AccessType = accessType;

  if (address != -1 && Block) {
    auto at = static_cast<uintptr_t>(address);
    auto start = reinterpret_cast<uintptr_t>(Block);
    if (at >= start && at - start < std::max<uint32_t>(BlockSize, 1))
      RaiseRuntimeError("Buffer variable cannot point to parts of its internal buffer");
  }

  if (!layout && code && definitionNumber >= 0 &&
      static_cast<size_t>(definitionNumber) < code->BufferDefs.size())
    layout = code->BufferDefs[static_cast<size_t>(definitionNumber)];
  if (!layout) {
    // Without a layout nothing can reach the memory: an undefined buffer
    // holds none, so a later definition never inherits a block it cannot
    // size.
    FreeBlock();
    Data = nullptr;
    Layout = nullptr;
    return;
  }

  auto size = static_cast<uint32_t>(std::max(layout->Size, 0));
  if (Block && (address != -1 || BlockSize != size)) FreeBlock();
  Layout = layout;
  if (address == -1) {
    if (!Block) AllocateBlock(size);
    std::memset(Block, 0, BlockSize);
    Data = Block;
  } else {
    Data = reinterpret_cast<void*>(address);
  }
}

void TBufferVar::Assign(const TBufferVar& source) {
  if (&source == this) return;
  char* block = nullptr;
  if (source.Block) {
    block = NewBlock(source.BlockSize);
    std::memcpy(block, source.Block, source.BlockSize);
  }
  FreeBlock();
  if (block) {
    try {
      MemoryBlocks().Register(block, source.BlockSize, false, kBeyondLimits);
    } catch (...) {
      DeleteBlock(block, source.BlockSize);
      Layout = nullptr;
      throw;
    }
    Block = block;
    BlockSize = source.BlockSize;
    Data = block;
  } else {
    Data = source.Data;
  }
  Layout = source.Layout;
  InitText = source.InitText;
  InitInt = source.InitInt;
  Name = source.Name;
  InitKind = source.InitKind;
  Flag = source.Flag;
  AccessType = source.AccessType;
  Extra = source.Extra;
}

void TBufferVar::Clear() {
  bool livedInBlock = Block && Data == Block;
  FreeBlock();
  // Its fields were in the block: the buffer must be defined again.
  if (livedInBlock) Layout = nullptr;
}

void* TBufferVar::ResolveField(std::span<const TBufferPathStep> path,
                               std::span<const int32_t> indexes, bool allowWholeArray,
                               int32_t& accessType, uint32_t& size) const {
  if (!Layout) {
    if (Name.empty()) RaiseRuntimeError("Uninitialized Buffer variable");
    RaiseRuntimeErrorFmt("Uninitialized Buffer variable (%s)", Name.c_str());
  }
  const TBufferType* current = Layout;
  int64_t offset = 0;
  int32_t access = atBlock;
  int64_t bytes = Layout->Size;
  size_t nextIndex = 0;
  for (const TBufferPathStep& step : path) {
    const char* fieldName = FieldNameText(step.Field);
    if (!current) RaiseRuntimeErrorFmt("Invalid field (%s). Check BUFDEF statement", fieldName);
    const TBufferField* f = current->FindField(step.Field);
    if (!f) RaiseRuntimeErrorFmt("Field not found (%s)", fieldName);
    int64_t index = 0;
    int64_t elements = 1;
    if (step.HasIndex) {
      if (f->Count == 1) RaiseRuntimeErrorFmt("The field is not an array (%s)", fieldName);
      // The operand resolver pops one index per indexed step; fewer means
      // the compiled path and the stack disagree.
      if (nextIndex >= indexes.size()) RaiseRuntimeError("Operation not supported");
      index = indexes[nextIndex++];
    } else if (f->Count >= 2) {
      if (!allowWholeArray) RaiseRuntimeError("The field is array and needs an index");
      elements = f->Count;
    }
    if (f->Count > 0 && (index < 0 || index >= f->Count))
      RaiseRuntimeErrorFmt("Index out of range (%d). Valid range 0-%d", static_cast<int>(index),
                           f->Count - 1);
    offset += static_cast<int64_t>(f->ElementSize) * index + f->Offset;
    access = f->AccessType;
    bytes = static_cast<int64_t>(f->ElementSize) * elements;
    current = f->Nested;
  }
  void* address = Locate(offset, bytes);
  accessType = access;
  size = static_cast<uint32_t>(bytes);
  return address;
}

void TBufferVar::Initialize(std::span<const TVar> values) {
  if (values.empty()) return;
  if (!Layout) {
    if (Name.empty()) RaiseRuntimeError("Uninitialized Buffer variable");
    RaiseRuntimeErrorFmt("Uninitialized Buffer variable (%s)", Name.c_str());
  }
  size_t next = 0;
  std::vector<const TBufferType*> open;
  InitializeLayout(*Layout, 0, values, next, open);
  if (next < values.size()) RaiseRuntimeError("BUFFER Initialiazation values more than needed");
}

void TBufferVar::InitializeLayout(const TBufferType& layout, int64_t base,
                                  std::span<const TVar> values, size_t& next,
                                  std::vector<const TBufferType*>& open) {
  open.push_back(&layout);
  for (const TBufferField& f : layout.Fields) {
    for (int32_t i = 0; i < f.Count; ++i) {
      if (next >= values.size()) break;
      int64_t at = base + f.Offset + static_cast<int64_t>(f.ElementSize) * i;
      if (f.AccessType == atBlock) {
        // A nested record consumes no value itself. One that took none (no
        // layout, no fields, or a layout that contains itself, which a
        // definition naming its own number makes) takes none for its other
        // elements either, so they are passed over at once.
        size_t before = next;
        if (f.Nested && std::find(open.begin(), open.end(), f.Nested) == open.end())
          InitializeLayout(*f.Nested, at, values, next, open);
        if (next == before) break;
        continue;
      }
      int64_t width = StoreWidth(f.AccessType, f.ElementSize);
      // A fixed text field is written as zero-terminated text of its size,
      // never past the field's bytes.
      int32_t access = f.AccessType > 0 ? static_cast<int32_t>(atZString) : f.AccessType;
      TVar target = TVar::MemRef(Locate(at, width), static_cast<uint32_t>(width), access);
      target.StoreToMemory(values[next++]);
    }
  }
  open.pop_back();
}

} // namespace torvan
