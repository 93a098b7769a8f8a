// The pattern compiler and matcher: the pattern up to the first zero byte,
// the text after it. Failures are the engine's own messages.
#include <string_view>

#include "fuzz/support.h"
#include "platform/exceptions.h"
#include "runtime/regexpr.h"
#include "runtime/arrays.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  // Without a zero byte, split is npos and the whole input serves as both pattern and text. With
  // one, "a", zero, "bab" gives pattern "a" and text "bab".
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  TRegExpr engine;
  TVar holder;
  TMemArr* found = TMemArr::Create(holder, false);
  try {
    const int32_t matches = engine.FindAll(AnsiString(pattern), AnsiString(text), '|', *found);
    fuzz::Check(matches == found->Count(), "find-all count and array differ");
    AnsiString replaced;
    const int32_t again =
        engine.Replace(AnsiString(pattern), AnsiString(text), replaced, AnsiString("<>"));
    // Both passes must agree on the number of matches: one "a" in "bab" means one array entry and
    // one replacement.
    fuzz::Check(again == matches, "replace and find-all count differently");
  } catch (const Exception& e) {
    // Fail aborts instead of throwing, so a mismatch found inside the try block cannot end up in
    // this handler.
    fuzz::Check(e.Message().find(" - ") != std::string::npos, "a pattern error without its pattern",
                e.Message());
  }
  holder.Clear();
  return 0;
}
