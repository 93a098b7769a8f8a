/*
 * Turns a code store back into text by walking its cells from position 0. An instruction's first
 * cell holds a handler address, which is looked up in the handler table to recover the opcode; the
 * opcode's operand letters then decide how the cells after it are written. Value operands are
 * addresses, named after the value array they fall in.
 */
#include "runtime/disassembler.h"

#include <cstdio>

#include "runtime/codes.h"
#include "runtime/handler_table.h"
#include "runtime/opcodes.h"
#include "runtime/ops_math.h"

namespace torvan {

namespace {

// Returns 0 when no opcode fits. Numbers without a name are passed over, and the lowest match
// wins.
int OpcodeOfHandler(intptr_t handler) {
  const THandlerTable& table = HandlerTable();
  if (handler == table[kOpBreak]) return kOpBreak;
  for (int op = 1; op <= kOpcodeCount; ++op)
    if (*OpcodeInfo(op).Name && table[op] == handler) return op;
  return 0;
}

std::string ValueName(const TCodes& code, intptr_t word, bool constantValues) {
  auto in = [word](const std::vector<TVar>& values, char letter) -> std::string {
    if (values.empty()) return {};
    auto first = reinterpret_cast<intptr_t>(values.data());
    auto end = reinterpret_cast<intptr_t>(values.data() + values.size());
    // Only the start of a TVar counts: an address 2 * sizeof(TVar) past the first register is R2,
    // while one inside a cell ends up as hex.
    if (word < first || word >= end || (word - first) % static_cast<intptr_t>(sizeof(TVar)))
      return {};
    return letter + std::to_string((word - first) / static_cast<intptr_t>(sizeof(TVar)));
  };
  for (auto [values, letter] :
       {std::pair{&code.Registers, 'R'}, {&code.Constants, 'C'}, {&code.Temporaries, 'T'}}) {
    std::string name = in(*values, letter);
    if (name.empty()) continue;
    if (constantValues && letter == 'C') {
      const TVar& value = *reinterpret_cast<const TVar*>(word);
      if (value.Kind == vkString) return "'" + value.Text.str() + "'";
      if (value.Kind == vkFloat || value.Kind == vkInt || value.Kind == vkInt64)
        return value.GetString().str();
    }
    return name;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "$%llX", static_cast<unsigned long long>(word));
  return buffer;
}

} // namespace

std::string Disassemble(const TCodes& code, bool constantValues) {
  std::string out;
  int32_t position = 0;
  while (position < code.CodeSize()) {
    const TCodeCell* cell = code.CodeAt(position);
    int op = OpcodeOfHandler(cell[0]);
    char head[32];
    std::snprintf(head, sizeof head, "%04d ", position);
    out += head;
    if (!op) {
      out += "?\n";
      // Without an opcode the operand count is unknown, so the walk tries again one cell further
      // on.
      ++position;
      continue;
    }
    out += OpcodeInfo(op).Name;
    const char* letters = OpcodeInfo(op).Operands;
    // The bound keeps an instruction cut short by the end of the store from being read past it.
    for (int i = 0; letters[i] && position + 1 + i < code.CodeSize(); ++i) {
      intptr_t word = cell[1 + i];
      out += i ? ", " : " ";
      switch (letters[i]) {
      case 'L': {
        auto* target = reinterpret_cast<const TCodeCell*>(word);
        out += code.Contains(target) ? "@" + std::to_string(code.PositionOf(target))
                                     : "@?" + std::to_string(word);
        break;
      }
      case 'n':
        // The expression's run-time countdown is no part of its program.
        if (op == opCALC && i == 0) word &= ~static_cast<intptr_t>(kCalcRetryMask);
        out += std::to_string(word);
        break;
      case 'w': out += std::to_string(word); break;
      default: out += ValueName(code, word, constantValues); break;
      }
    }
    out += '\n';
    // One handler cell plus the operands: two operands at position 10 put the next instruction at
    // 13.
    position += 1 + OperandCount(op);
  }
  return out;
}

} // namespace torvan
