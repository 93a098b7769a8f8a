// Number notation: literals read strictly (a whole text) and leniently (a
// literal inside a text), and the plain text-to-number conversions.
#include <cmath>
#include <string_view>

#include "fuzz/support.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool strict : {true, false}) {
    int position = 1;
    AnsiString canonical;
    long double value = 0;
    try {
      ScanNumber(text, position, strict, canonical, value);
      fuzz::Check(position >= 0 && static_cast<size_t>(position) <= size + 1,
                  "literal position outside the text");
    } catch (const Exception&) {
    }
  }
  try {
    StrToNumber(text);
  } catch (const Exception&) {
  }
  long double tried = 0;
  const bool parsed = TryTextToFloat(text, tried);
  try {
    const long double value = TextToFloat(text);
    fuzz::Check(parsed, "TextToFloat read what TryTextToFloat refused");
    fuzz::Check(value == tried || (std::isnan(value) && std::isnan(tried)),
                "TextToFloat and TryTextToFloat disagree");
  } catch (const Exception& e) {
    fuzz::Check(!parsed, "TextToFloat refused what TryTextToFloat read");
    fuzz::Check(e.Message().size() < 200, "a conversion message quotes too much");
  }
  // Hexadecimal texts wrap differently in 32 and 64 bits, so the two
  // integer readers are only run, not compared.
  int32_t i32 = 0;
  int64_t i64 = 0;
  const bool int32ok = TryTextToInt(text, i32);
  try {
    fuzz::Check(TextToInt(text) == i32 || !int32ok, "TextToInt and TryTextToInt disagree");
  } catch (const Exception&) {
    fuzz::Check(!int32ok, "TextToInt refused what TryTextToInt read");
  }
  TryTextToInt64(text, i64);
  return 0;
}
