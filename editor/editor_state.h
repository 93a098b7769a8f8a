// The editor's editing state: the undo history, the view and caret cells
// and the selection. An item keeps it in its editor slot
// (workspace/editor_slot.h) between showings; only the four cells go to
// the data file, the history lives for the session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvan {

// One change of the text: at 0-based `Pos`, `Removed` gave way to
// `Inserted`. Undoing it puts `Removed` back.
struct TEdChange {
  int32_t Pos = 0;
  std::string Removed, Inserted;
};

// One undo step: the cells before a command, and the number of the first
// change it takes back (every change from that number on, newest first).
struct TUndoBuf {
  int64_t Mark = 0;
  int32_t LeftCol = 0, TopLine = 0, CaretX = 0, CaretY = 0;
};

constexpr int32_t kUndoDepth = 500;

// The history holds up to kUndoDepth steps over one list of changes, so a
// keystroke costs what it changed, never a copy of the text.
struct TEdState {
  std::vector<TUndoBuf> Undo;
  int32_t UndoCount = 0;
  int32_t LeftCol = 0, TopLine = 0, CaretX = 0, CaretY = 0;
  // Inclusive 1-based text positions; empty when SelStart > SelEnd.
  int32_t SelStart = 0, SelEnd = -1;
  // The changes since the oldest step, oldest first; the first is number
  // ChangeBase.
  std::vector<TEdChange> Changes;
  int64_t ChangeBase = 0;
  // A saved state with a history: the text its changes lead to. The text
  // it is restored on may have been changed elsewhere in between; undo then
  // takes that change back as well, as a whole-text snapshot did.
  std::shared_ptr<const std::string> Tip;
};

} // namespace torvan
