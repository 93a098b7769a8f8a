// Constant folding: an operator applied at compile time to constant
// operands, by the same routine the virtual machine's opcodes use.
#pragma once

#include <cstdint>

#include "runtime/tvar.h"

namespace torvan {

// The opcode of an arithmetic operator token.
int OperatorOpcode(uint16_t token);
// The operator applied to constants (`right` none for a unary operator).
// Raises the run-time's error of the operation (division by zero, ...).
TVar FoldOperator(uint16_t token, const TVar& left, const TVar* right);
// A one-argument built-in (by its opcode) applied to a constant.
TVar FoldFunction(int opcode, const TVar& argument);

} // namespace torvan
