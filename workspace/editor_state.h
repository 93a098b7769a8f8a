// The editing state an item keeps for the editor that shows its source:
// the undo history of whole-text snapshots, the view and caret cells and
// the selection. The text itself stays with the item. Only the four cells
// go to the data file; the history lives for the session.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

// One undo step: the whole text and the cells before a change. Whole
// snapshots, never deltas: a restored state may meet a text that was
// changed elsewhere in between.
struct TUndoBuf {
  AnsiString Text;
  int32_t LeftCol = 0, TopLine = 0, CaretX = 0, CaretY = 0;
};

constexpr int32_t kUndoDepth = 500;

// The history holds up to kUndoDepth entries; its slots are made on the
// first change, so that the many items never edited cost nothing.
struct TEdState {
  std::vector<TUndoBuf> Undo;
  int32_t UndoCount = 0;
  int32_t LeftCol = 0, TopLine = 0, CaretX = 0, CaretY = 0;
  // Inclusive 1-based text positions; empty when SelStart > SelEnd.
  int32_t SelStart = 0, SelEnd = -1;
};

} // namespace torvan
