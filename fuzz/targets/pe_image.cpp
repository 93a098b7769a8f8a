// The PE image reader with its resource section: hostile images end in the
// resource classes' own errors; an image that reads writes back, reads
// again, and writes the same bytes a second time, code and data untouched.
#include <algorithm>
#include <string>

#include "exe/pe_file.h"
#include "fuzz/support.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPEResourceModule module;
  try {
    module.Decode(TByteView(data, size));
  } catch (const EResourceError&) {
    return 0;
  }
  // Sections are re-laid out at the file alignment: many of them at 64K
  // each make a sound but large image, slow to write for every input.
  if (static_cast<uint64_t>(module.ImageSectionCount() + 1) * module.FileAlignment() > (1u << 20))
    return 0;
  TBytes first;
  try {
    first = module.SaveToBytes();
  } catch (const EPEException& e) {
    // The one refusal a sound image may meet: its resources outgrow the gap.
    fuzz::Check(std::string(e.what()) == "Resource section cannot grow past the next section",
                "an image that read cannot be written", e.what());
    return 0;
  }
  fuzz::Check(CheckSumMappedFile(first) == module.CheckSum(), "the written checksum is wrong");
  TPEResourceModule again;
  try {
    again.Decode(first);
  } catch (const EResourceError& e) {
    fuzz::Fail("a written image does not read back", e.what());
  }
  fuzz::Check(again.ImageSectionCount() == module.ImageSectionCount(), "sections lost");
  // Sections compare as the loader maps them: the data, then zeros for the
  // uninitialized tail (file alignment may turn part of a tail into data).
  auto sameMapping = [](const TImageSection& a, const TImageSection& b) {
    if (a.Data.size() + a.UninitializedTail != b.Data.size() + b.UninitializedTail) return false;
    const TBytes& shorter = a.Data.size() <= b.Data.size() ? a.Data : b.Data;
    const TBytes& longer = a.Data.size() <= b.Data.size() ? b.Data : a.Data;
    return std::equal(shorter.begin(), shorter.end(), longer.begin()) &&
           std::all_of(longer.begin() + static_cast<long>(shorter.size()), longer.end(),
                       [](uint8_t c) { return c == 0; });
  };
  TImageSection* resources = module.GetResourceSection();
  for (int i = 0; i < module.ImageSectionCount(); ++i) {
    if (&module.GetImageSection(i) == resources) continue;
    fuzz::Check(sameMapping(again.GetImageSection(i), module.GetImageSection(i)) &&
                    again.GetImageSection(i).VirtualAddress() ==
                        module.GetImageSection(i).VirtualAddress(),
                "a section other than the resources changed");
  }
  fuzz::Check(again.GetResourceCount() <= module.GetResourceCount(), "resources multiplied");
  TBytes second;
  try {
    second = again.SaveToBytes();
  } catch (const EResourceError& e) {
    fuzz::Fail("a written image cannot be written again", e.what());
  }
  fuzz::Check(second == first, "writing a written image gives other bytes");
  return 0;
}
