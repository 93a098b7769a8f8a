// The opcode handler table: entry n holds the handler address of opcode n
// (entry 0 unused). The executor fills it once, on its first call; code
// cells and the debugger's breakpoints take their handler words from it.
#pragma once

#include <cstdint>

#include "runtime/opcodes.h"

namespace torvan {

struct THandlerTable {
  intptr_t Entries[kOpcodeCount + 1] = {};
  bool Filled = false;
  intptr_t operator[](int opcode) const noexcept { return Entries[opcode]; }
};

namespace detail {
inline constinit THandlerTable handlerTable;
} // namespace detail
inline THandlerTable& HandlerTable() noexcept {
  return detail::handlerTable;
}

// Whether this run-time has a handler for `opcode`: the compiler refuses to
// emit an instruction that could only fail when it runs. Answered from the
// executor's tables, without running code.
bool OpcodeHasHandler(int opcode) noexcept;

} // namespace torvan
