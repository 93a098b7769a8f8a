/*
 * Ties source lines to positions in the compiled code and arms breakpoints by overwriting the
 * handler in a statement's code cell. Records are appended during compilation; BuildLineIndex must
 * then run before a lookup by line can succeed. FindEntry serves lookups by line and by cell
 * address, and each record keeps its opcode so that the ordinary handler can be put back.
 */
#include "runtime/debuginfo.h"

#include "runtime/codes.h"
#include "runtime/handler_table.h"
#include "runtime/run_state.h"

namespace torvan {

// An empty text counts as one line and CR LF as a single break, so "a\r\nb\n" gives 3.
int32_t CountTextLines(std::string_view text) noexcept {
  int32_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ++lines;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      ++lines;
    }
  }
  return lines;
}

// The table starts small and doubles: most programs compiled are a sheet's
// one-line texts, and a first step of hundreds of records, cleared, cost
// more than their whole compile.
TDebugInfo::TDebugInfo(TCodes* owner) : TData(sizeof(TLineRecord), 4), owner_(owner) {
  doubling_ = true;
}

TDebugInfo::~TDebugInfo() {
  // This writes into the owner's code when a breakpoint is set, so that code must still exist
  // here.
  RemoveBreakpoints();
}

void TDebugInfo::AddLine(int32_t line, int32_t textPosition, uint16_t opcode) {
  int32_t i = AddEmpty();
  // The position is the code size so far, so a line has to be added before its first instruction
  // is emitted.
  Item(i) = TLineRecord{line, textPosition, owner_ ? owner_->CodeSize() : 0, opcode, 0};
  cachedKey_ = -1;
}

// Records are appended in code order while compiling: the ones at a
// position are at the end.
bool TDebugInfo::StartsAt(int32_t codePos) const noexcept {
  // Stops at the first record below codePos: with positions 0, 4, 9, a search for 4 looks at two
  // records.
  for (int32_t i = count_; i >= 1 && Item(i).CodePos >= codePos; --i)
    if (Item(i).CodePos == codePos) return true;
  return false;
}

void TDebugInfo::ReplaceOpcodeAt(int32_t codePos, uint16_t opcode) noexcept {
  for (int32_t i = count_; i >= 1 && Item(i).CodePos >= codePos; --i)
    if (Item(i).CodePos == codePos) Item(i).Opcode = opcode;
}

void TDebugInfo::BuildLineIndex() {
  // Three lines give slots 0 to 4. A slot holds the last record of its line, 0 meaning none.
  lineIndex_.assign(static_cast<size_t>(CountTextLines(Source)) + 2, 0);
  for (int32_t i = 1; i <= count_; ++i) {
    int32_t line = Item(i).Line;
    // A record beyond the counted lines (source changed since) is skipped.
    if (line >= 0 && static_cast<size_t>(line) < lineIndex_.size()) lineIndex_[line] = i;
  }
  cachedKey_ = -1;
}

bool TDebugInfo::FindEntry(intptr_t key, bool byPosition, int32_t& entry) {
  if (key == cachedKey_ && byPosition == cachedByPosition_ && cachedEntry_ > 0) {
    entry = cachedEntry_;
    return true;
  }
  bool found = false;
  if (!byPosition) {
    entry = key >= 0 && static_cast<size_t>(key) < lineIndex_.size() ? lineIndex_[key] : 0;
    found = entry != 0;
  } else {
    entry = 0;
    if (!owner_ || count_ == 0) return false;
    intptr_t offset = owner_->PositionOf(reinterpret_cast<const TCodeCell*>(key));
    // A miss still leaves the nearest earlier record in entry: for positions 0, 4, 9, offset 6
    // gives entry 2 and false, and an offset past 9 gives entry 3.
    entry = count_;
    for (int32_t i = 1; i <= count_; ++i) {
      int32_t pos = Item(i).CodePos;
      if (pos >= offset) {
        found = pos == offset;
        entry = found ? i : i - 1;
        break;
      }
    }
  }
  // Near misses stay out of the cache, since a cache hit reports an exact match.
  if (found) {
    cachedKey_ = key;
    cachedByPosition_ = byPosition;
    cachedEntry_ = entry;
  }
  return found;
}

void TDebugInfo::WriteHandler(const TLineRecord& record, bool breakHandler) {
  if (!owner_ || record.CodePos < 0 || record.CodePos >= owner_->CodeSize()) return;
  const THandlerTable& handlers = HandlerTable();
  *owner_->CodeAt(record.CodePos) = breakHandler ? handlers[kOpBreak] : handlers[record.Opcode];
}

void TDebugInfo::SetBreakpoint(intptr_t key, bool byPosition, bool on) {
  int32_t entry;
  if (!FindEntry(key, byPosition, entry)) return;
  TLineRecord& r = Item(entry);
  r.Breakpoint = on ? 1 : 0;
  WriteHandler(r, on);
}

// Changes the flag alone; the code follows when ApplyBreakpoints runs.
void TDebugInfo::SetBreakpointFlag(intptr_t key, bool byPosition, bool on) {
  int32_t entry;
  if (FindEntry(key, byPosition, entry)) Item(entry).Breakpoint = on ? 1 : 0;
}

bool TDebugInfo::HasBreakpoint(intptr_t key, bool byPosition) {
  int32_t entry;
  return FindEntry(key, byPosition, entry) && Item(entry).Breakpoint != 0;
}

void TDebugInfo::ApplyBreakpoints() {
  for (int32_t i = 1; i <= count_; ++i)
    WriteHandler(Item(i), Item(i).Breakpoint != 0);
}

// The flags survive, so ApplyBreakpoints can arm the same breakpoints again.
void TDebugInfo::ClearAllBreaks() {
  for (int32_t i = 1; i <= count_; ++i)
    WriteHandler(Item(i), false);
}

void TDebugInfo::BreakEverywhere() {
  for (int32_t i = 1; i <= count_; ++i)
    WriteHandler(Item(i), true);
}

void TDebugInfo::BreakInCurrentFunction() {
  int32_t current = FunctionAt(CurrentLineEntry());
  for (int32_t i = 1; i <= count_; ++i) {
    int32_t g = FunctionAt(Item(i).Line);
    // Lines outside every function (g is 0) are armed too, whichever function is current.
    if (g == 0 || g == current) WriteHandler(Item(i), true);
  }
}

void TDebugInfo::RemoveBreakpoints() {
  for (int32_t i = 1; i <= count_; ++i) {
    TLineRecord& r = Item(i);
    if (r.Breakpoint) {
      WriteHandler(r, false);
      r.Breakpoint = 0;
    }
  }
}

int32_t TDebugInfo::CurrentLineEntry() {
  const TDBGState* debug = RunState().Debug;
  if (!debug || !owner_ || owner_->Running.RunDepth < 1 || debug->State != 2 || !owner_->Running.IP)
    return 0;
  int32_t entry;
  // The result is ignored on purpose: between two records the earlier one still names the line
  // being run.
  FindEntry(reinterpret_cast<intptr_t>(owner_->Running.IP), true, entry);
  return entry > 0 ? Item(entry).Line : 0;
}

int32_t TDebugInfo::FunctionAt(int32_t line) const {
  for (int32_t i = 1; i <= Functions.Count(); ++i) {
    const TToken& t = Functions.Item(i);
    if (t.Code == tcLocalFunction && t.Function && t.Function->StartLine <= line &&
        line <= t.Function->EndLine)
      return i;
  }
  return 0;
}

void TDebugInfo::AddArrFor(const AnsiString& name, int32_t value1, int32_t value2, int32_t end,
                           int32_t start) {
  // The record takes start before end, the reverse of the parameter order.
  Loops.push_back(TARRFor{start, end, name, value1, value2});
}

const TARRFor* TDebugInfo::FindArrFor(const AnsiString& name, int32_t position) const {
  // Both ends of the range count as inside, and among matching loops the one added first wins.
  for (const TARRFor& loop : Loops)
    if (loop.CodeStart <= position && position <= loop.CodeEnd && loop.Name == name) return &loop;
  return nullptr;
}

} // namespace torvan
