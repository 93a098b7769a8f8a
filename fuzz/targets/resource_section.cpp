// The resource-section decoder: hostile sections end in EPEException; a
// section that reads encodes, decodes again and encodes to the same bytes.
#include "exe/resource_details.h"
#include "fuzz/support.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first four bytes give the section's base address.
  if (size < 4) return 0;
  const uint32_t base = static_cast<uint32_t>(data[0]) | data[1] << 8 | data[2] << 16 |
                        static_cast<uint32_t>(data[3]) << 24;
  TResourceSectionModule module(base & 0x7FFFF000);
  try {
    module.LoadFromBytes(TByteView(data + 4, size - 4));
  } catch (const EPEException&) {
    return 0;
  }
  const TBytes first = module.SaveToBytes();
  TResourceSectionModule again(base & 0x7FFFF000);
  try {
    again.LoadFromBytes(first);
  } catch (const EPEException& e) {
    fuzz::Fail("an encoded section does not decode", e.what());
  }
  fuzz::Check(again.GetResourceCount() <= module.GetResourceCount(), "resources multiplied");
  fuzz::Check(again.SaveToBytes() == first, "a decoded section encodes to other bytes");
  return 0;
}
