// The editor's state kept in an item's editor slot between showings: the
// cells and the selection go into the slot's own fields, the undo history
// into the part the workspace holds without looking into it.
#pragma once

#include "editor/editor_state.h"
#include "workspace/editor_slot.h"

namespace torvan {

void SaveToSlot(TEdState state, TEditorSlot& slot);
// The state the slot holds: its history (none when it has none) with the
// slot's cells and selection.
TEdState StateOfSlot(const TEditorSlot& slot);

} // namespace torvan
