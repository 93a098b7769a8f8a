// The opcode table: name and operand letters of every instruction by its
// number, made from opcodes.def. One table for the executor, the compiler's
// emitter and the disassembler. Empty numbers have no name.
#include "runtime/opcodes.h"

namespace torvan {

namespace {
#define TORVAN_OPCODE_INFO_inline(name, operands, handler) {"op" #name, operands},
#define TORVAN_OPCODE_INFO_cold(name, operands, handler) {"op" #name, operands},
#define TORVAN_OPCODE_INFO_head(name, operands, handler) {"op" #name, operands},
#define TORVAN_OPCODE_INFO_alias(name, operands, handler) {"op" #handler, operands},
#define TORVAN_OPCODE_INFO_unused(name, operands, handler) {"", ""},
constexpr TOpcodeInfo kOpcodes[kOpcodeCount + 1] = {
    {"", ""}, // 0 is not an opcode
#define TORVAN_OPCODE(number, name, operands, kind, handler)                                       \
  TORVAN_OPCODE_INFO_##kind(name, operands, handler)
#include "runtime/opcodes.def"
};
} // namespace

const TOpcodeInfo& OpcodeInfo(int opcode) noexcept {
  return kOpcodes[opcode >= 1 && opcode <= kOpcodeCount ? opcode : 0];
}

int OpcodeByName(std::string_view name) noexcept {
  for (int op = 1; op <= kOpcodeCount; ++op)
    if (name == kOpcodes[op].Name) return op;
  return 0;
}

} // namespace torvan
