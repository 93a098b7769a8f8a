// The debug line table of a compiled program: one record per statement
// start, in code order, mapping source lines and text positions to the
// statement's first instruction. Run-time errors take their line from it,
// and the debugger sets breakpoints through it by overwriting the handler
// word of a statement's first instruction with the break handler, and
// removes them by writing the instruction's own handler back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/records.h"
#include "runtime/tokens.h"

namespace torvan {

class TCodes;

struct TLineRecord {
  int32_t Line;       // source line number
  int32_t TextPos;    // character position, each line break one character
  int32_t CodePos;    // cell position of the statement's first instruction
  uint16_t Opcode;    // that instruction's opcode
  uint8_t Breakpoint; // 1 when a breakpoint is set on the line
};

// A FOR loop over an array, for the debugger window's display.
struct TARRFor {
  int32_t CodeStart;
  int32_t CodeEnd;
  AnsiString Name;
  int32_t Value1;
  int32_t Value2;
};

class TDebugInfo : public TData {
 public:
  explicit TDebugInfo(TCodes* owner);
  ~TDebugInfo() override;

  TLineRecord& Item(int32_t i) const noexcept { return *static_cast<TLineRecord*>(TData::Item(i)); }
  TCodes* Owner() const noexcept { return owner_; }

  // A statement starts at the code store's current end.
  void AddLine(int32_t line, int32_t textPosition, uint16_t opcode);
  // Whether a statement starts at code position `codePos`.
  bool StartsAt(int32_t codePos) const noexcept;
  // The instruction a statement starts with was rewritten (the compiler
  // fused it with the next): its records take the new opcode.
  void ReplaceOpcodeAt(int32_t codePos, uint16_t opcode) noexcept;
  // Maps each source line to its last record; call once after compiling.
  void BuildLineIndex();

  // By line: the line's record. By position: `key` is a code address; the
  // record of the statement that starts there (found) or contains it (not
  // found); entry 0 when it lies before the first statement.
  bool FindEntry(intptr_t key, bool byPosition, int32_t& entry);

  void SetBreakpoint(intptr_t key, bool byPosition, bool on);
  // Only the line's mark: its handler stays as it is until the next
  // ApplyBreakpoints (a run in progress outside a debug session must not
  // meet a break).
  void SetBreakpointFlag(intptr_t key, bool byPosition, bool on);
  bool HasBreakpoint(intptr_t key, bool byPosition);
  void ApplyBreakpoints();
  void ClearAllBreaks();
  void BreakEverywhere();
  void BreakInCurrentFunction();
  void RemoveBreakpoints();
  // The line of the instruction pointer while this code is being stepped
  // in a debug run; 0 otherwise.
  int32_t CurrentLineEntry();
  // Number of the local-function token whose lines hold `line`; 0 for the
  // top level.
  int32_t FunctionAt(int32_t line) const;

  void AddArrFor(const AnsiString& name, int32_t value1, int32_t value2, int32_t end,
                 int32_t start);
  const TARRFor* FindArrFor(const AnsiString& name, int32_t position) const;

  AnsiString Source; // the program's source text
  AnsiString Title;  // the name the debugger window shows
  TTokens Functions; // the program's function tokens
  std::vector<TARRFor> Loops;

 private:
  void WriteHandler(const TLineRecord& record, bool breakHandler);

  TCodes* owner_;
  int32_t cachedEntry_ = 0;
  intptr_t cachedKey_ = -1;
  bool cachedByPosition_ = false;
  std::vector<int32_t> lineIndex_;
};

// Lines of a text whose line ends are CR, CR LF or LF.
int32_t CountTextLines(std::string_view text) noexcept;

} // namespace torvan
