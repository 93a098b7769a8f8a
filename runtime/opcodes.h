// Opcodes of the virtual machine: one numbering shared by the executor's
// handler table, the compiler's emitter and the disassembler, listed in
// opcodes.def. An instruction is one handler cell followed by one cell per
// operand letter.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvan {

// The enum's entries, the count and the order check come from opcodes.def.
#define TORVAN_OPCODE_ENUM_inline(number, name) op##name = number,
#define TORVAN_OPCODE_ENUM_cold(number, name) op##name = number,
#define TORVAN_OPCODE_ENUM_alias(number, name) op##name = number,
#define TORVAN_OPCODE_ENUM_head(number, name) op##name = number,
#define TORVAN_OPCODE_ENUM_unused(number, name)

enum TOpcode : uint16_t {
#define TORVAN_OPCODE(number, name, operands, kind, handler) TORVAN_OPCODE_ENUM_##kind(number, name)
#include "runtime/opcodes.def"
};

// The highest opcode number: every number from 1 to this one has its line.
constexpr int kOpcodeCount = 0
#define TORVAN_OPCODE(number, name, operands, kind, handler) +1
#include "runtime/opcodes.def"
    ;
constexpr int kOpBreak = opBREAK;

namespace opcodes_detail {
constexpr int kNumbers[] = {
#define TORVAN_OPCODE(number, name, operands, kind, handler) number,
#include "runtime/opcodes.def"
};
constexpr bool InNumberOrder() {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (kNumbers[i] != i + 1) return false;
  return true;
}
} // namespace opcodes_detail
static_assert(opcodes_detail::InNumberOrder(), "opcodes.def lists every number from 1 in order");

struct TOpcodeInfo {
  const char* Name;     // empty for the numbers that are never used
  const char* Operands; // one letter per operand cell: v d r n w L
};

const TOpcodeInfo& OpcodeInfo(int opcode) noexcept;
// The opcode of a name (the first of the numbers that share one); 0 when none.
int OpcodeByName(std::string_view name) noexcept;
inline int OperandCount(int opcode) noexcept {
  return static_cast<int>(std::string_view(OpcodeInfo(opcode).Operands).size());
}

} // namespace torvan
