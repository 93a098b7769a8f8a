// Loads and stores through typed memory references (kind 8): an address, a
// byte size and an access type. Every access goes through the raw-memory
// layer, so an address that is not mapped becomes a run-time error.
#include <cstring>
#include <string>
#include <vector>

#include "platform/floattext.h"
#include "platform/rawmemory.h"
#include "runtime/errors.h"
#include "runtime/tvar.h"

namespace torvan {

namespace {

[[noreturn]] void RaiseAccessFault(const void* address, bool write) {
  RaiseRuntimeErrorFmt("Access violation %s address $%llX", write ? "writing" : "reading",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

void ReadAt(const void* address, void* dest, size_t n) {
  if (!ReadRawMemory(address, dest, n)) RaiseAccessFault(address, false);
}

void WriteAt(void* address, const void* src, size_t n) {
  if (!WriteRawMemory(address, src, n)) RaiseAccessFault(address, true);
}

template <typename T> T ReadAs(const void* address) {
  T x;
  ReadAt(address, &x, sizeof x);
  return x;
}

template <typename T> void WriteAs(void* address, T x) { WriteAt(address, &x, sizeof x); }

// Copies a block between two raw ranges that may overlap, in bounded steps
// so a large block needs no large bounce buffer.
void CopyBlock(void* dest, const void* src, size_t n) {
  constexpr size_t kStep = 64 * 1024;
  std::vector<char> bounce(n < kStep ? n : kStep);
  auto d = reinterpret_cast<uintptr_t>(dest);
  auto s = reinterpret_cast<uintptr_t>(src);
  bool backwards = d > s && d < s + n;
  size_t done = 0;
  while (done < n) {
    size_t chunk = n - done < kStep ? n - done : kStep;
    size_t offset = backwards ? n - done - chunk : done;
    ReadAt(reinterpret_cast<const void*>(s + offset), bounce.data(), chunk);
    WriteAt(reinterpret_cast<void*>(d + offset), bounce.data(), chunk);
    done += chunk;
  }
}

} // namespace

void TVar::LoadFromMemory(TVar& value) const {
  const void* at = MemAddress();
  switch (MemAccess()) {
  case atPointer:
  case atInt64: value.SetInt64(ReadAs<int64_t>(at)); break;
  case atInt16: value.SetInt(ReadAs<int16_t>(at)); break;
  case atZString: {
    // Read in bounded steps: the size is a script's claim, not an
    // allocation to make up front.
    constexpr size_t kStep = 4096;
    const size_t size = MemSize();
    std::string text;
    char chunk[kStep];
    auto base = reinterpret_cast<uintptr_t>(at);
    while (text.size() < size) {
      size_t want = size - text.size() < kStep ? size - text.size() : kStep;
      long got = ReadRawZString(reinterpret_cast<const void*>(base + text.size()), chunk, want);
      if (got < 0) {
        if (text.empty()) RaiseAccessFault(at, false);
        break;
      }
      size_t n = static_cast<size_t>(got);
      bool ended = n > 0 && chunk[n - 1] == 0;
      text.append(chunk, ended ? n - 1 : n);
      if (ended || n < want) break;
    }
    value.SetString(std::string_view(text));
    break;
  }
  case atDouble: value.SetFloat(ReadAs<double>(at)); break;
  case atUInt32: value.SetFloat(ReadAs<uint32_t>(at)); break;
  case atInt32: value.SetInt(ReadAs<int32_t>(at)); break;
  case atUInt16: value.SetInt(ReadAs<uint16_t>(at)); break;
  case atUInt8: value.SetInt(ReadAs<uint8_t>(at)); break;
  default: RaiseRuntimeError("Operation not supported");
  }
}

void TVar::StoreToMemory(const TVar& value) {
  void* at = MemAddress();
  switch (MemAccess()) {
  case atPointer:
  case atInt64: WriteAs<int64_t>(at, value.GetInt64()); break;
  case atInt16:
  case atUInt16: WriteAs<uint16_t>(at, static_cast<uint16_t>(value.GetInt())); break;
  case atUInt8: WriteAs<uint8_t>(at, static_cast<uint8_t>(value.GetInt())); break;
  case atInt32: WriteAs<int32_t>(at, value.GetInt()); break;
  case atDouble: WriteAs<double>(at, static_cast<double>(value.GetFloat())); break;
  case atUInt32:
    // Through a 64-bit integer, so values up to 4294967295 keep their bits.
    WriteAs<uint32_t>(at, static_cast<uint32_t>(RoundToInt64(value.GetFloat())));
    break;
  case atBlock: {
    const TVar* source = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
    // Only another typed memory reference describes memory to copy from.
    if (source->Kind != vkMemRef) RaiseRuntimeError("Operation not supported");
    if (source->MemSize() != MemSize())
      RaiseRuntimeErrorFmt("Buffers to copy have different sizes (%d bytes against %d)",
                           static_cast<int>(MemSize()), static_cast<int>(source->MemSize()));
    CopyBlock(at, source->MemAddress(), MemSize());
    break;
  }
  case atZString: {
    AnsiString text = value.GetString();
    // The text with its terminating zero, cut to the field's size (and then
    // without a zero); the reference's size becomes what was written.
    size_t n = text.size() + 1;
    if (n > MemSize()) n = MemSize();
    WriteAt(at, text.c_str(), n);
    V2 = static_cast<intptr_t>(n);
    break;
  }
  default: RaiseRuntimeError("Operation not supported");
  }
}

} // namespace torvan
