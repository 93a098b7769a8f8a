// The slot an item keeps for the editor that shows its source: the view
// and caret cells, the selection, and the editor's own state (its undo
// history), which the workspace holds for the session without looking
// into it. The text itself stays with the item. Only the four cells go to
// the data file.
#pragma once

#include <cstdint>
#include <memory>

namespace torvan {

struct TEditorSlot {
  int32_t LeftCol = 0, TopLine = 0, CaretX = 0, CaretY = 0;
  // Inclusive 1-based text positions; empty when SelStart > SelEnd.
  int32_t SelStart = 0, SelEnd = -1;
  // The editor's; null when it has none. Never changed once saved, so
  // copies of an item share it.
  std::shared_ptr<const void> History;
};

} // namespace torvan
