// TCodes: one compiled program with everything its run needs: the code
// store of direct-threaded instructions (one machine word per cell: the
// handler address, then operand words), its symbol table and debug line
// table, and the definitions its opcodes use. Positions in the code store
// count cells from 0; after linking, operand words hold absolute addresses,
// so a linked code store never moves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/records.h"
#include "runtime/tokens.h"
#include "runtime/tvar.h"

namespace torvan {

class TDebugInfo;
class TBufferType;
class TClassVar;

using TCodeCell = intptr_t;

class TCodes : public TData {
public:
  TCodes();
  ~TCodes() override;

  // Cell `position` (0-based) of the code store.
  TCodeCell* CodeAt(int32_t position) const noexcept {
    return reinterpret_cast<TCodeCell*>(data_) + position;
  }
  TCodeCell* CodeStart() const noexcept { return reinterpret_cast<TCodeCell*>(data_); }
  // Cells emitted so far: the position of the next instruction.
  int32_t CodeSize() const noexcept { return count_; }
  // The cell position of an address inside the code store.
  intptr_t PositionOf(const TCodeCell* cell) const noexcept { return cell - CodeStart(); }

  // Line and text position of the statement that contains the instruction
  // pointer; false (line 0) when it lies before the first statement or the
  // code is not running.
  bool GetSourcePos(int32_t& line, int32_t& textPosition) const;
  // The name under which the debugger and error messages show this code.
  AnsiString SourceName() const;

  TCodeCell* IP = nullptr; // the instruction being executed
  TTokens* Tokens;         // own symbol table (owned)
  TDebugInfo* DebugInfo;   // line table (owned)
  int32_t RunDepth = 0;    // runs of this code now active

  // The last run-time error of a run of this code.
  bool ErrorRecorded = false;
  int32_t ErrorNumber = 0;
  AnsiString ErrorText;

  // Frame globals of the enclosing run, restored when this run ends.
  int32_t SavedFrameBase = 0;
  int32_t SavedTop = 0;
  TVar* SavedFramePtr = nullptr;

  // BUFDEF layouts, owned; numbered from 0.
  std::vector<TBufferType*> BufferDefs;
};

} // namespace torvan
