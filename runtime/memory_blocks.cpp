#include "runtime/memory_blocks.h"

#include <cstdint>
#include <cstring>

#include "platform/faultguard.h"
#include "platform/rawmemory.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

// The allocator's records before a heap block and after it (with the
// chunk's slack): wide enough for glibc's. Around a view: a page of
// whatever is mapped beside it.
constexpr size_t kHeapZone = 48;
constexpr size_t kViewZone = 4096;
constexpr size_t kMaxZone = kViewZone;

} // namespace

TMemoryBlocks& MemoryBlocks() {
  static TMemoryBlocks blocks;
  return blocks;
}

void TMemoryBlocks::Register(const void* start, size_t size, bool readOnly,
                             const char* limitMessage, bool mapped) {
  if (!start || size == 0) return;
  auto at = reinterpret_cast<uintptr_t>(start);
  blocks_[at] =
      TMemoryBlock{at, size, readOnly, limitMessage, mapped, mapped ? kViewZone : kHeapZone};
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

const TMemoryBlock* TMemoryBlocks::Overlapping(const void* address, size_t n) const {
  if (const TMemoryBlock* b = Find(address)) return b;
  const auto at = reinterpret_cast<uintptr_t>(address);
  // The range's end, held to the top of the address space.
  const uintptr_t end = n > UINTPTR_MAX - at ? UINTPTR_MAX : at + (n ? n : 1);
  // Blocks never overlap one another, so only those starting before the
  // end (and its zone) qualify, and the walk back ends at the first one
  // whose start lies a zone before the range.
  auto it = blocks_.lower_bound(end > UINTPTR_MAX - kMaxZone ? UINTPTR_MAX : end + kMaxZone);
  while (it != blocks_.begin()) {
    --it;
    const TMemoryBlock& b = it->second;
    if (b.ZoneStart() < end && b.ZoneEnd() > at) return &b;
    if (b.Start + kMaxZone <= at) break;
  }
  return nullptr;
}

namespace {

constexpr const char* kInvalidAccess =
    "Read only File variable or invalid File/Buffer variable access";

bool (*gMappedFaultHook)() = nullptr;

[[noreturn]] void RaiseAccessFault(const void* address, bool write) {
  RaiseRuntimeErrorFmt("Access violation %s address $%llX", write ? "writing" : "reading",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

// The run-time block an access of n bytes at `address` lies in, checked;
// nullptr for a raw address.
const TMemoryBlock* CheckedBlock(const void* address, size_t n, bool write) {
  const TMemoryBlock* b = MemoryBlocks().Overlapping(address, n);
  if (!b) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  if (at - b->Start >= b->Size) RaiseRuntimeError(kInvalidAccess);
  if (n > b->Size - (at - b->Start)) RaiseRuntimeError(b->LimitMessage);
  if (write && b->ReadOnly) RaiseRuntimeError("Read only File variable");
  return b;
}

// A direct access to a block; a mapped view's is guarded.
template <typename Fn>
void Direct(const TMemoryBlock* block, uintptr_t address, bool write, Fn&& work) {
  if (!block->Mapped) {
    work();
    return;
  }
  TFault fault;
  if (!BusGuarded(work, fault)) RaiseMappedFault(fault.Address ? fault.Address : address, write);
}

} // namespace

void CheckScriptRange(const void* address, size_t n, bool write) {
  if (n > 0) CheckedBlock(address, n, write);
}

void SetMappedFaultHook(bool (*hook)()) noexcept {
  gMappedFaultHook = hook;
}

void RaiseMappedFault(uintptr_t address, bool write) {
  const bool changed = gMappedFaultHook && gMappedFaultHook();
  const TMemoryBlock* b = MemoryBlocks().Find(reinterpret_cast<const void*>(address));
  if (changed || !b || !b->Mapped) RaiseRuntimeError("Attempt to access beyond file limits");
  RaiseAccessFault(reinterpret_cast<const void*>(address), write);
}

void ReadScriptMemory(const void* address, void* dest, size_t n) {
  if (n == 0) return;
  const auto at = reinterpret_cast<uintptr_t>(address);
  if (const TMemoryBlock* b = CheckedBlock(address, n, false))
    Direct(b, at, false, [&] { std::memcpy(dest, address, n); });
  else if (!ReadRawMemory(address, dest, n))
    RaiseAccessFault(address, false);
}

void WriteScriptMemory(void* address, const void* src, size_t n) {
  if (n == 0) return;
  const auto at = reinterpret_cast<uintptr_t>(address);
  if (const TMemoryBlock* b = CheckedBlock(address, n, true))
    Direct(b, at, true, [&] { std::memmove(address, src, n); });
  else if (!WriteRawMemory(address, src, n))
    RaiseAccessFault(address, true);
}

std::string ReadScriptZString(const void* address, size_t size) {
  if (size == 0) return {};
  if (MemoryBlocks().Find(address)) {
    const TMemoryBlock* b = CheckedBlock(address, size, false);
    const char* p = static_cast<const char*>(address);
    const void* zero = nullptr;
    Direct(b, reinterpret_cast<uintptr_t>(address), false, [&] { zero = std::memchr(p, 0, size); });
    std::string text(zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : size, '\0');
    Direct(b, reinterpret_cast<uintptr_t>(address), false,
           [&] { std::memcpy(text.data(), p, text.size()); });
    return text;
  }
  // A raw address: read in bounded steps, since the size is a script's
  // claim and not an allocation to make up front.
  constexpr size_t kStep = 4096;
  std::string text;
  char chunk[kStep];
  auto base = reinterpret_cast<uintptr_t>(address);
  while (text.size() < size) {
    size_t want = size - text.size() < kStep ? size - text.size() : kStep;
    // The size is only an upper bound: a text may end before a block of
    // ours, never run into one.
    const uintptr_t from = base + text.size();
    if (const TMemoryBlock* b =
            MemoryBlocks().Overlapping(reinterpret_cast<const void*>(from), want)) {
      if (b->ZoneStart() <= from) RaiseRuntimeError(kInvalidAccess);
      want = b->ZoneStart() - from;
    }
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
    auto move = [&] { std::memmove(dest, src, n); };
    if (!from->Mapped && !to->Mapped) {
      move();
      return;
    }
    TFault fault;
    if (!BusGuarded(move, fault)) {
      const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
      RaiseMappedFault(fault.Address, fault.Address - d < n);
    }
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
