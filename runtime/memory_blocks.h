// Blocks of memory that the run-time itself owns and hands to scripts
// through typed memory references: the own blocks of BUFFER variables and
// the views of FILE variables. An access through a reference that starts
// inside such a block is checked against the block's bounds (and, for a
// read-only view, refused for writing) and then made directly; an address
// outside every block is a raw address and goes through the kernel. A range
// that touches a block must lie wholly inside it: no access reaches the
// allocator's records around a block or runs from one block into another.
//
// File views are mapped: a page the file no longer has (another process cut
// it, or the disk is full) faults, and the direct accesses to them are
// guarded so that the fault becomes a run-time error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace torvan {

struct TMemoryBlock {
  uintptr_t Start = 0;
  size_t Size = 0;
  bool ReadOnly = false;
  // Raised when an access starts inside the block and runs past its end.
  const char* LimitMessage = "";
  // A mapped file view.
  bool Mapped = false;
  // Bytes on either side that belong to no script: the allocator's records
  // around a block of the heap, the page beside a view.
  size_t Zone = 0;

  uintptr_t ZoneStart() const noexcept { return Start - Zone; }
  uintptr_t ZoneEnd() const noexcept { return Start + Size + Zone; }
};

class TMemoryBlocks {
 public:
  // Blocks of size 0 hold nothing and are not registered.
  void Register(const void* start, size_t size, bool readOnly, const char* limitMessage,
                bool mapped = false);
  void Unregister(const void* start);
  // The block that contains `address`, or nullptr.
  const TMemoryBlock* Find(const void* address) const;
  // The block `address` lies in; else a block whose bytes or zone share at
  // least a byte with [address, address + n); else nullptr.
  const TMemoryBlock* Overlapping(const void* address, size_t n) const;
  size_t Count() const noexcept { return blocks_.size(); }

 private:
  std::map<uintptr_t, TMemoryBlock> blocks_;
};

TMemoryBlocks& MemoryBlocks();

// Reads or writes `n` bytes at `address` for a typed memory reference:
// checked and direct inside a run-time block, through the kernel outside;
// every failure is a run-time error.
void ReadScriptMemory(const void* address, void* dest, size_t n);
void WriteScriptMemory(void* address, const void* src, size_t n);
// The text at `address` up to its first zero byte or `size` bytes.
std::string ReadScriptZString(const void* address, size_t size);
// Copies a block; the ranges may overlap.
void CopyScriptMemory(void* dest, const void* src, size_t n);
// Checks a whole range before a piecewise access: a range that starts in a
// block must end in it ("Attempt to access beyond ... limits"), one that
// starts outside every block must touch none ("Read only File variable or
// invalid File/Buffer variable access"), a write into a read-only view is
// refused.
void CheckScriptRange(const void* address, size_t n, bool write);

// Called after a fault in a mapped view, before its error is raised, so
// that the files behind the views can look at their lengths again; true
// when one of them changed.
void SetMappedFaultHook(bool (*hook)()) noexcept;
// The run-time error of a fault at `address` in a mapped view: "Attempt to
// access beyond file limits" when a file got shorter or the address is in
// no view any more, else (a full disk) an access violation.
[[noreturn]] void RaiseMappedFault(uintptr_t address, bool write);

} // namespace torvan
