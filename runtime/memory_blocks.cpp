#include "runtime/memory_blocks.h"

#include <cstring>

#include "platform/rawmemory.h"
#include "runtime/errors.h"

namespace torvan {

TMemoryBlocks& MemoryBlocks() {
  static TMemoryBlocks blocks;
  return blocks;
}

void TMemoryBlocks::Register(const void* start, size_t size, bool readOnly,
                             const char* limitMessage) {
  if (!start || size == 0) return;
  auto at = reinterpret_cast<uintptr_t>(start);
  blocks_[at] = TMemoryBlock{at, size, readOnly, limitMessage};
}

void TMemoryBlocks::Unregister(const void* start) {
  blocks_.erase(reinterpret_cast<uintptr_t>(start));
}

const TMemoryBlock* TMemoryBlocks::Find(const void* address) const {
  auto at = reinterpret_cast<uintptr_t>(address);
  auto it = blocks_.upper_bound(at);
  if (it == blocks_.begin()) return nullptr;
  --it;
  const TMemoryBlock& b = it->second;
  return at - b.Start < b.Size ? &b : nullptr;
}

namespace {

[[noreturn]] void RaiseAccessFault(const void* address, bool write) {
  RaiseRuntimeErrorFmt("Access violation %s address $%llX", write ? "writing" : "reading",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

// The run-time block an access of n bytes at `address` lies in, checked;
// nullptr for a raw address.
const TMemoryBlock* CheckedBlock(const void* address, size_t n, bool write) {
  const TMemoryBlock* b = MemoryBlocks().Find(address);
  if (!b) return nullptr;
  if (n > b->Size - (reinterpret_cast<uintptr_t>(address) - b->Start))
    RaiseRuntimeError(b->LimitMessage);
  if (write && b->ReadOnly) RaiseRuntimeError("Read only File variable");
  return b;
}

} // namespace

void ReadScriptMemory(const void* address, void* dest, size_t n) {
  if (n == 0) return;
  if (CheckedBlock(address, n, false)) std::memcpy(dest, address, n);
  else if (!ReadRawMemory(address, dest, n)) RaiseAccessFault(address, false);
}

void WriteScriptMemory(void* address, const void* src, size_t n) {
  if (n == 0) return;
  if (CheckedBlock(address, n, true)) std::memmove(address, src, n);
  else if (!WriteRawMemory(address, src, n)) RaiseAccessFault(address, true);
}

std::string ReadScriptZString(const void* address, size_t size) {
  if (size == 0) return {};
  if (CheckedBlock(address, size, false)) {
    const char* p = static_cast<const char*>(address);
    const void* zero = std::memchr(p, 0, size);
    return std::string(p, zero ? static_cast<const char*>(zero) - p : size);
  }
  // A raw address: read in bounded steps, since the size is a script's
  // claim and not an allocation to make up front.
  constexpr size_t kStep = 4096;
  std::string text;
  char chunk[kStep];
  auto base = reinterpret_cast<uintptr_t>(address);
  while (text.size() < size) {
    size_t want = size - text.size() < kStep ? size - text.size() : kStep;
    long got = ReadRawZString(reinterpret_cast<const void*>(base + text.size()), chunk, want);
    if (got < 0) {
      if (text.empty()) RaiseAccessFault(address, false);
      break;
    }
    size_t n = static_cast<size_t>(got);
    bool ended = n > 0 && chunk[n - 1] == 0;
    text.append(chunk, ended ? n - 1 : n);
    if (ended || n < want) break;
  }
  return text;
}

void CopyScriptMemory(void* dest, const void* src, size_t n) {
  if (n == 0) return;
  const TMemoryBlock* from = CheckedBlock(src, n, false);
  const TMemoryBlock* to = CheckedBlock(dest, n, true);
  if (from && to) {
    std::memmove(dest, src, n);
    return;
  }
  // Through a bounded bounce buffer; overlapping ranges copy as if through
  // a temporary.
  constexpr size_t kStep = 64 * 1024;
  std::string bounce(n < kStep ? n : kStep, '\0');
  auto d = reinterpret_cast<uintptr_t>(dest);
  auto s = reinterpret_cast<uintptr_t>(src);
  bool backwards = d > s && d < s + n;
  for (size_t done = 0; done < n;) {
    size_t chunk = n - done < kStep ? n - done : kStep;
    size_t offset = backwards ? n - done - chunk : done;
    ReadScriptMemory(reinterpret_cast<const void*>(s + offset), bounce.data(), chunk);
    WriteScriptMemory(reinterpret_cast<void*>(d + offset), bounce.data(), chunk);
    done += chunk;
  }
}

} // namespace torvan
