/*
 * Splits an editor state into a slot's plain view, caret and selection fields and a shared
 * read-only copy, kept only when undo steps exist; restoring lets the plain fields override that
 * copy.
 */
#include "editor/item_state.h"

#include <utility>

namespace torvan {

void SaveToSlot(TEdState state, TEditorSlot& slot) {
  slot.LeftCol = state.LeftCol;
  slot.TopLine = state.TopLine;
  slot.CaretX = state.CaretX;
  slot.CaretY = state.CaretY;
  slot.SelStart = state.SelStart;
  slot.SelEnd = state.SelEnd;
  // Without an undo step the history holds nothing a restore would use.
  if (state.UndoCount == 0)
    slot.History.reset();
  else
    slot.History = std::make_shared<const TEdState>(std::move(state));
}

TEdState StateOfSlot(const TEditorSlot& slot) {
  TEdState state;
  // The cast is unchecked, so History must point to a TEdState.
  if (slot.History) state = *std::static_pointer_cast<const TEdState>(slot.History);
  state.LeftCol = slot.LeftCol;
  state.TopLine = slot.TopLine;
  state.CaretX = slot.CaretX;
  state.CaretY = slot.CaretY;
  state.SelStart = slot.SelStart;
  state.SelEnd = slot.SelEnd;
  return state;
}

} // namespace torvan
