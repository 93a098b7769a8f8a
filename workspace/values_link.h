// What a calculation row says to its values window, without knowing the
// window: a row holds at most one, the window holds the row, and whichever
// of the two goes first tells the other.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

class TCalculation;
struct TOutputPiece;

class IValuesWindow {
 public:
  virtual ~IValuesWindow() = default;

  // The row's list changed: result and caption are shown again.
  virtual void UpdateCaption() = 0;
  // A row's name changed: value texts naming it follow.
  virtual void RenameInValues(std::string_view oldName, std::string_view newName) = 0;
  // Parameter `parameter` (1-based) failed; `position` < 0 when the
  // message has no place in the text.
  virtual void ShowParamError(std::string_view message, int32_t parameter, int32_t position) = 0;
  // Closes as the user would: the geometry goes into the row, the link is
  // cleared. The row lives on.
  virtual void CloseWindow() = 0;
  // The row is being freed: the window lets go of it without touching it
  // and closes.
  virtual void CalculationGone() = 0;
  // `replacement` stands in the list in place of the window's row, which
  // is about to be freed; the window shows it from now on.
  virtual void CalculationReplaced(TCalculation& replacement) = 0;

  // The output memo a run of the row writes into when its output goes to
  // the memo.
  virtual AnsiString MemoText() = 0;
  virtual void MemoAppend(const TOutputPiece& piece) = 0;
  virtual void MemoClear() = 0;
};

} // namespace torvan
