#include "runtime/codes.h"

#include "runtime/buffers.h"
#include "runtime/debuginfo.h"
#include "runtime/handler_table.h"

namespace torvan {

THandlerTable& HandlerTable() {
  static THandlerTable table;
  return table;
}

TCodes::TCodes() : TData(sizeof(TCodeCell), 50), Tokens(new TTokens), DebugInfo(nullptr) {
  DebugInfo = new TDebugInfo(this);
}

TCodes::~TCodes() {
  delete DebugInfo; // puts the breakpoints' own handlers back first
  delete Tokens;
  for (TBufferType* layout : BufferDefs) delete layout;
}

bool TCodes::GetSourcePos(int32_t& line, int32_t& textPosition) const {
  line = 0;
  int32_t entry = 0;
  if (IP) DebugInfo->FindEntry(reinterpret_cast<intptr_t>(IP), true, entry);
  if (entry <= 0) return false;
  line = DebugInfo->Item(entry).Line;
  textPosition = DebugInfo->Item(entry).TextPos;
  return true;
}

AnsiString TCodes::SourceName() const { return DebugInfo->Title; }

} // namespace torvan
