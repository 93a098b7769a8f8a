// BUFFER variables and their BUFDEF layouts: a block of memory with named
// binary fields at fixed offsets, as DLL functions and native callbacks
// expect records. A buffer either owns its block or points at memory
// outside (a callback's native arguments, an address given by ADDR).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/tvar.h"

namespace torvan {

struct TVarField;
class TCodes;
class TBufferType;
struct TNativeCallPlan;

// One field of a layout. Fields are packed: the compiler places them, this
// side only follows the offsets.
struct TBufferField {
  const TVarField* Name = nullptr; // the shared field-name record
  int32_t ElementSize = 0;         // bytes of one element
  int32_t Count = 1;               // elements; 1 for a plain field
  int32_t Offset = 0;              // bytes from the start of the buffer
  int32_t AccessType = atBlock;    // TAccessType; positive: fixed text of n bytes
  int32_t Pointer = 0;             // declared with "&": a DLL call passes its address
  TBufferType* Nested = nullptr;   // the layout of a -7 field, else none
};

// A BUFDEF layout, built by the compiler and owned by its code object.
class TBufferType {
 public:
  int32_t Size = 0; // total bytes
  std::vector<TBufferField> Fields;
  std::vector<std::unique_ptr<TBufferType>> SubLayouts; // nested groups, freed with this

  // Takes ownership of a nested group's layout and returns it, so a field
  // can name it.
  TBufferType* AddField(std::unique_ptr<TBufferType> subLayout);
  // The field named by `name` (by identity), or nullptr.
  const TBufferField* FindField(const TVarField* name) const noexcept;
  // Bytes a native caller pushes for arguments laid out so: 8 for each
  // double field, 4 for every other field.
  int32_t ArgumentBytes() const noexcept;
  // Prepared native call signatures of this layout, one per result type,
  // made by the first call that needs one.
  mutable std::vector<std::shared_ptr<TNativeCallPlan>> CallPlans;
};

// One step of a field path: buf.a(2).b is {A, true}, {B, false}.
struct TBufferPathStep {
  const TVarField* Field = nullptr;
  bool HasIndex = false;
};

// The field path of one BUFFER access in a code (a descriptor of kind 25:
// word 1 the BUFFER variable, word 2 this path). The index of each indexed
// step is bound, before the access, into the registers that follow the
// descriptor's result record, in path order.
struct TBufferFieldPath {
  std::vector<TBufferPathStep> Steps;
  int32_t IndexCount = 0;
  bool AllowWholeArray = false; // an array field named without an index is all of it
};

// A BUFFER field descriptor resolved: its result record becomes a typed
// memory reference to the field.
TVar* ResolveBufferField(TCodes& code, TVar* descriptor);

class TBufferVar : public TCalcType {
 public:
  // A new undefined buffer held by `owner` (kind 5), whose previous contents
  // the caller has already released.
  static TBufferVar* Create(TVar& owner);
  ~TBufferVar() override;

  // Lays the buffer out. `layout` may be none: then the layout is the BUFDEF
  // definition `definitionNumber` (0-based) of `code`; when there is none the
  // buffer is left without layout and without memory. `address` -1 means the
  // buffer's own block (zero-filled; an existing block of the same size is
  // reused), any other value is outside memory the buffer points at.
  // `initKind` 1 keeps the text of `initial`, 2 its integer value.
  void Define(TCodes* code, TBufferType* layout, int32_t accessType, uint8_t flag,
              const AnsiString& name, const TVar& initial, uint8_t initKind, intptr_t address,
              int32_t definitionNumber);
  // Takes over everything of `source`; an own block is copied into a new one.
  void Assign(const TBufferVar& source);
  // Writes `values` into the fields in layout order, one per element, nested
  // layouts depth first. Values left over raise an error after the fields
  // are written.
  void Initialize(std::span<const TVar> values);
  // The address of the field named by `path` (the whole buffer when empty),
  // with its access type and byte size. `indexes` holds one value per
  // indexed step, in path order. With `allowWholeArray`, an array field
  // named without an index covers all its elements.
  void* ResolveField(std::span<const TBufferPathStep> path, std::span<const int32_t> indexes,
                     bool allowWholeArray, int32_t& accessType, uint32_t& size) const;
  // Frees the own block; a buffer that lived in it is undefined afterwards.
  void Clear() override;

  bool OwnsBlock() const noexcept { return Block != nullptr; }

  // Everything below is copied with the buffer.
  char* Block = nullptr;         // own memory, or none
  uint32_t BlockSize = 0;        // bytes of the own block that accesses may reach
  void* Data = nullptr;          // the own block or an outside address
  TBufferType* Layout = nullptr; // none while undefined
  AnsiString InitText;           // initialization kind 1 (a DLL name)
  int64_t InitInt = 0;           // initialization kind 2 (a function address)
  AnsiString Name;
  uint8_t InitKind = 0;
  uint8_t Flag = 0;
  int32_t AccessType = 0;
  intptr_t Extra = 0; // reset by every Define

 private:
  TBufferVar() = default;
  void AllocateBlock(uint32_t size);
  void FreeBlock() noexcept;
  // The address of `size` bytes at `offset` from the data address; inside
  // the own block they must lie wholly within it.
  void* Locate(int64_t offset, int64_t size) const;
  void InitializeLayout(const TBufferType& layout, int64_t base, std::span<const TVar> values,
                        size_t& next, std::vector<const TBufferType*>& open);

  TLiveCounted<lkBuffer> live_;
};

} // namespace torvan
