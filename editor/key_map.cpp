/*
 * Maps a key press to a command in two stages: keys with a command of their own come first, then
 * the character code the key types. An empty result from the first stage means carry on, not stop,
 * unless Alt is held.
 */
#include "editor/key_map.h"

namespace torvan {

namespace {

bool IsLetterKey(int32_t key) {
  return key >= 'A' && key <= 'Z';
}
bool IsBookmarkDigit(int32_t key) {
  return key >= '1' && key <= '9';
}

// The key-down table: navigation, block and bookmark keys.
TEdCommand KeyDown(int32_t key, bool shift, bool ctrl, bool readOnly) {
  if (ctrl && shift) {
    // Digits 1 to 9 give 5049 to 5057, so Ctrl+Shift+3 gives 5051.
    if (IsBookmarkDigit(key)) return {5049 + (key - '1'), false};
    if (key == 'I' && !readOnly) return {1004, false};
    if (key == 'U' && !readOnly) return {1005, false};
    return {};
  }
  if (ctrl) {
    switch (key) {
    case ekEnd: return {3035, false};
    case ekHome: return {3036, false};
    case ekInsert: return {3, false};
    default: break;
    }
    if (IsBookmarkDigit(key)) return {6049 + (key - '1'), false};
    return {};
  }
  switch (key) {
  // These four keys change code with Shift, while the arrows keep one code and pass Shift only in
  // the flag.
  case ekPageUp: return {shift ? 4033 : 2033, shift};
  case ekPageDown: return {shift ? 4034 : 2034, shift};
  case ekEnd: return {shift ? 4035 : 2035, shift};
  case ekHome: return {shift ? 4036 : 2036, shift};
  case ekLeft: return {3037, shift};
  case ekUp: return {3038, shift};
  case ekRight: return {3039, shift};
  case ekDown: return {3040, shift};
  case ekInsert:
    if (shift && !readOnly) return {22, false};
    return {};
  case ekDelete:
    if (!readOnly) return {2046, false};
    return {};
  default: return {};
  }
}

// The character code the key-press path delivers.
int32_t TypedCode(int32_t key, bool ctrl, std::string_view typed) {
  if (ctrl && IsLetterKey(key)) return key - 64; // Ctrl+H is Backspace, Ctrl+M Enter
  switch (key) {
  case ekBackspace: return ctrl ? 127 : 8;
  case ekEnter: return 13;
  case ekTab: return 9;
  case ekEscape: return 27;
  default: break;
  }
  if (ctrl || typed.empty()) return 0;
  // Only the first byte counts, and the cast keeps bytes above 127 from turning negative.
  return static_cast<unsigned char>(typed[0]);
}

} // namespace

TEdCommand MapEditorKey(int32_t key, uint32_t modifiers, std::string_view typed, bool readOnly) {
  const bool shift = modifiers & emShift, ctrl = modifiers & emCtrl, alt = modifiers & emAlt;
  if (ctrl && alt) return {};
  if (key == ekF1 && !ctrl && !alt) {
    TEdCommand help;
    help.Help = true;
    return help;
  }
  // Commands found here bypass the read-only filter below, so KeyDown itself must refuse the
  // editing ones, such as 22 and 2046.
  if (TEdCommand c = KeyDown(key, shift, ctrl, readOnly)) return c;
  if (alt) return {};
  const int32_t code = TypedCode(key, ctrl, typed);
  if (code == 0) return {};
  // Copying changes nothing, so a read-only editor lets Ctrl+C through too.
  if (readOnly && code != 3 && code != 6 && code != 14) return {};
  return {code, false};
}

} // namespace torvan
