// Blocks of memory that the run-time itself owns and hands to scripts
// through typed memory references: the own blocks of BUFFER variables and
// the views of FILE variables. An access through a reference that starts
// inside such a block is checked against the block's bounds (and, for a
// read-only view, refused for writing) and then made directly; an address
// outside every block is a raw address and goes through the kernel.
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
};

class TMemoryBlocks {
public:
  // Blocks of size 0 hold nothing and are not registered.
  void Register(const void* start, size_t size, bool readOnly, const char* limitMessage);
  void Unregister(const void* start);
  // The block that contains `address`, or nullptr.
  const TMemoryBlock* Find(const void* address) const;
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

} // namespace torvan
