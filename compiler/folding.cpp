#include "compiler/folding.h"

#include "compiler/token_codes.h"
#include "platform/exceptions.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/ops_math.h"

namespace torvan {

int OperatorOpcode(uint16_t token) {
  switch (token) {
  case tkPlus: return opADD;
  case tkMinus: return opSUB;
  case tkAmpersand: return opCONCAT;
  case tkSlash: return opDIV;
  case tkStar: return opMUL;
  case tkPercent: return opMOD;
  case tkShiftRight: return opSHR;
  case tkShiftLeft: return opSHL;
  case tkBitAnd: return opAND;
  case tkBitOr: return opOR;
  case tkBitXor: return opXOR;
  case tkAddPercent: return opADDPCT;
  case tkSubPercent: return opSUBPCT;
  case tkCaret: return opPOWER;
  default: return 0;
  }
}

TVar FoldOperator(uint16_t token, const TVar& left, const TVar* right) {
  // The run-time's own operator routine: a folded constant and the same
  // operation at run time agree to the bit, faults included.
  TVar result;
  if (!EvalFloatOperator(token, left, result, right))
    throw Exception("Invalid floating point operation");
  return result;
}

TVar FoldFunction(int opcode, const TVar& argument) {
  switch (opcode) {
  // The run-time's own routines, as for the operators.
  case opCHR: return TVar::FromString(CharOfCode(argument.GetInt()));
  case opASC: return TVar::FromInt(CodeOfFirstChar(argument.GetString().view()));
  default: return TVar::FromFloat(ApplyFunction(opcode, argument.GetFloat()));
  }
}

} // namespace torvan
