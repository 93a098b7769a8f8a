// Loads and stores through typed memory references (kind 8): an address, a
// byte size and an access type. Accesses go through the script-memory layer:
// checked inside the run-time's own blocks, through the kernel elsewhere.
#include "runtime/errors.h"
#include "runtime/memory_blocks.h"
#include "runtime/tvar.h"
#include "platform/floattext.h"

namespace torvan {

namespace {

template <typename T> T ReadAs(const void* address) {
  T x;
  ReadScriptMemory(address, &x, sizeof x);
  return x;
}

template <typename T> void WriteAs(void* address, T x) {
  WriteScriptMemory(address, &x, sizeof x);
}

} // namespace

void TVar::LoadFromMemory(TVar& value) const {
  const void* at = MemAddress();
  switch (MemAccess()) {
  case atPointer:
  case atInt64: value.SetInt64(ReadAs<int64_t>(at)); break;
  case atInt16: value.SetInt(ReadAs<int16_t>(at)); break;
  case atZString: value.SetString(std::string_view(ReadScriptZString(at, MemSize()))); break;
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
    CopyScriptMemory(at, source->MemAddress(), MemSize());
    break;
  }
  case atZString: {
    AnsiString text = value.GetString();
    // The text with its terminating zero, cut to the field's size (and then
    // without a zero); the reference's size becomes what was written.
    size_t n = text.size() + 1;
    if (n > MemSize()) n = MemSize();
    WriteScriptMemory(at, text.c_str(), n);
    V2 = static_cast<intptr_t>(n);
    break;
  }
  default: RaiseRuntimeError("Operation not supported");
  }
}

} // namespace torvan
