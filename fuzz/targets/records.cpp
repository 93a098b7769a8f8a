// The tagged-record reader in memory mode: records of every field kind read
// from hostile bytes; what one reads writes and reads back the same.
#include <array>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/comfile.h"

using namespace torvan;

namespace {

struct TFields {
  AnsiString s1, s2;
  int32_t i1 = 0, i2 = 0;
  int16_t w = 0;
  uint8_t b = 0;
  double d = 0;
  std::array<TRecordField, 7> List() {
    return {{{3, 'S', &s1},
             {4, 'I', &i1},
             {5, 'i', &w},
             {6, 'B', &b},
             {7, 'D', &d},
             {9, 'S', &s2},
             {12, 'I', &i2}}};
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  std::vector<TFields> read;
  try {
    TCOMFile reader(data, size);
    for (int n = 0; n < 64 && reader.Remaining() > 0; ++n) {
      TFields f;
      auto list = f.List();
      reader.RecordIO(list, true);
      read.push_back(f);
    }
  } catch (const std::exception&) {
  }
  // Floats are written with 15 digits, so a value read from outside may
  // change once; what was written reads back and writes the same bytes.
  TCOMFile writer;
  for (TFields& f : read) {
    auto list = f.List();
    writer.RecordIO(list, false);
  }
  const std::string first(reinterpret_cast<const char*>(writer.Buffer()), writer.Position());
  TCOMFile reader(first.data(), first.size());
  TCOMFile again;
  for (size_t n = 0; n < read.size(); ++n) {
    TFields back;
    auto list = back.List();
    try {
      reader.RecordIO(list, true);
    } catch (const std::exception& e) {
      fuzz::Fail("a written record does not read back", e.what());
    }
    again.RecordIO(list, false);
  }
  fuzz::Check(std::string(reinterpret_cast<const char*>(again.Buffer()), again.Position()) == first,
              "a record read back writes other bytes");
  return 0;
}
