// Keys to command codes.
#include <gtest/gtest.h>

#include "editor/key_map.h"

using namespace torvan;

namespace {

// Each row gives MapEditorKey a key, its modifiers, the typed text and the read-only flag, then
// checks the Code and Shift it returns. Code 0 stands for no command. Bookmark keys carry the
// digit inside the code: Ctrl+Shift+1 gives 5000 + 49 = 5049 and Ctrl+1 gives 6000 + 49 = 6049,
// where 49 is the character '1'. Commands that change text give 0 when read-only, while moving,
// copying and bookmarks still work.
TEST(EditorKeyMap, KeysAndTypedCharacters) {
  constexpr uint32_t S = emShift, C = emCtrl, A = emAlt;
  struct Case {
    int32_t key;
    uint32_t mods;
    // One byte per character. The row with "\xE9" expects 233, so the byte must be widened as
    // unsigned; as a signed char it would give -23.
    const char* typed;
    bool readOnly;
    int32_t code;
    bool shift;
  } cases[] = {
      {'1', C | S, "", false, 5049, false},
      {'9', C | S, "", true, 5057, false},
      {'I', C | S, "", false, 1004, false},
      {'U', C | S, "", false, 1005, false},
      {'I', C | S, "", true, 0, false},
      {'C', C | S, "", false, 3, false}, // no key-down command: the typed Ctrl+C
      {ekEnd, C, "", false, 3035, false},
      {ekHome, C, "", false, 3036, false},
      {ekEnd, C | S, "", false, 0, false},
      {ekInsert, C, "", false, 3, false},
      {'1', C, "", false, 6049, false},
      {'9', C, "", true, 6057, false},
      {'0', C, "", false, 0, false},
      {ekPageUp, 0, "", false, 2033, false},
      {ekPageDown, S, "", false, 4034, true},
      {ekEnd, 0, "", false, 2035, false},
      {ekHome, S, "", false, 4036, true},
      {ekLeft, 0, "", false, 3037, false},
      {ekDown, S, "", true, 3040, true},
      {ekInsert, S, "", false, 22, false},
      {ekInsert, S, "", true, 0, false},
      {ekDelete, 0, "", false, 2046, false},
      {ekDelete, 0, "", true, 0, false},
      // the key-press path
      {'A', 0, "a", false, 'a', false},
      {'A', S, "A", false, 'A', false},
      {ekNone, 0, "\xE9", false, 0xE9, false},
      {'H', C, "", false, 8, false}, // Ctrl+H is Backspace
      {'M', C, "\r", false, 13, false},
      {'F', C, "", true, 6, false},
      {'N', C, "", true, 14, false},
      {'C', C, "", true, 3, false}, // copy changes nothing: allowed read-only
      {'V', C, "", true, 0, false},
      {'A', 0, "a", true, 0, false},
      {ekBackspace, 0, "\b", false, 8, false},
      {ekBackspace, C, "", false, 127, false},
      {ekBackspace, 0, "\b", true, 0, false},
      {ekEnter, 0, "\r", false, 13, false},
      {ekTab, 0, "\t", false, 9, false},
      {'Q', C | A, "q", false, 0, false}, // AltGr and Ctrl+Alt give nothing
      {ekEnd, C | A, "", false, 0, false},
      {'X', A, "x", false, 0, false},
  };
  for (const Case& c : cases) {
    const TEdCommand r = MapEditorKey(c.key, c.mods, c.typed, c.readOnly);
    // The key prints as a number, so a failure in a row for '1' reads 49.
    EXPECT_EQ(r.Code, c.code) << c.key << " mods " << c.mods << " ro " << c.readOnly;
    EXPECT_EQ(r.Shift, c.shift) << c.key << " mods " << c.mods;
    EXPECT_FALSE(r.Help);
  }
  // F1 sets Help even when read-only.
  EXPECT_TRUE(MapEditorKey(ekF1, 0, "", true).Help);
}

} // namespace
