// Keys to editor command codes: a pure function of the editor's own key
// code, the modifiers, the typed text and ReadOnly.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvan {

// Letters and digits are their upper-case ASCII codes; the others follow.
enum TEdKey : int32_t {
  ekNone = 0,
  ekBackspace = 0x100,
  ekTab,
  ekEnter,
  ekEscape,
  ekInsert,
  ekDelete,
  ekHome,
  ekEnd,
  ekPageUp,
  ekPageDown,
  ekLeft,
  ekUp,
  ekRight,
  ekDown,
  ekF1,
};

enum TEdModifier : uint32_t { emShift = 1, emCtrl = 2, emAlt = 4 };

struct TEdCommand {
  int32_t Code = 0; // 0: no command
  bool Shift = false;
  bool Help = false; // F1: help on the word at the caret
  explicit operator bool() const { return Code != 0 || Help; }
};

// `typed` is the text the key produced (the key-press path); a key with a
// command of its own ignores it.
TEdCommand MapEditorKey(int32_t key, uint32_t modifiers, std::string_view typed, bool readOnly);

} // namespace torvan
