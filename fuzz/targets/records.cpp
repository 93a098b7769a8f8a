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
    return {{{3, 'S', &s1}, {4, 'I', &i1}, {5, 'i', &w}, {6, 'B', &b}, {7, 'D', &d},
             {9, 'S', &s2}, {12, 'I', &i2}}};
  }
  bool operator==(const TFields& o) const {
    return s1 == o.s1 && s2 == o.s2 && i1 == o.i1 && i2 == o.i2 && w == o.w && b == o.b &&
           (d == o.d || (d != d && o.d != o.d));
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
  TCOMFile writer;
  for (TFields& f : read) {
    auto list = f.List();
    writer.RecordIO(list, false);
  }
  TCOMFile reader(writer.Buffer(), writer.Position());
  for (const TFields& f : read) {
    TFields back;
    auto list = back.List();
    try {
      reader.RecordIO(list, true);
    } catch (const std::exception& e) {
      fuzz::Fail("a written record does not read back", e.what());
    }
    fuzz::Check(back == f, "a record read back differs");
  }
  return 0;
}
