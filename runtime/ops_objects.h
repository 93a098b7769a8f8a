// Handlers of the BUFFER, raw-memory, DLL-call, callback and automation
// opcodes (ops_objects.cpp).
#pragma once

#include "runtime/ops.h"

namespace torvan {

// Handlers share one contract: `ip` points at the instruction's own opcode cell, and the returned
// pointer is where execution goes on. Operands in the code start at `ip[1]`, so the step must
// match their count: OpConcat reads cells 1 to 3 and returns `ip + 4`, while OpPad takes its
// operands from VMStack and returns `ip + 1`. A wrong step would make an operand run as an opcode.
TCodeCell* OpBufDefine(TCodes& code, TCodeCell* ip);
TCodeCell* OpBufInit(TCodes& code, TCodeCell* ip);
TCodeCell* OpBufSize(TCodes& code, TCodeCell* ip);
TCodeCell* OpSizeOf(TCodes& code, TCodeCell* ip);
TCodeCell* OpAddr(TCodes& code, TCodeCell* ip);
TCodeCell* OpFillRef(TCodes& code, TCodeCell* ip);
TCodeCell* OpFillAddr(TCodes& code, TCodeCell* ip);
TCodeCell* OpMoveMem(TCodes& code, TCodeCell* ip);
TCodeCell* OpDllCall(TCodes& code, TCodeCell* ip);
TCodeCell* OpDllCall0(TCodes& code, TCodeCell* ip);
TCodeCell* OpCallback(TCodes& code, TCodeCell* ip);
TCodeCell* OpCreateObject(TCodes& code, TCodeCell* ip);
TCodeCell* OpAutoFromPtr(TCodes& code, TCodeCell* ip);
TCodeCell* OpAutoGet(TCodes& code, TCodeCell* ip);
TCodeCell* OpPushAutoArg(TCodes& code, TCodeCell* ip);
TCodeCell* OpArgAuto(TCodes& code, TCodeCell* ip);
TCodeCell* OpPushAuto(TCodes& code, TCodeCell* ip);
TCodeCell* OpDump(TCodes& code, TCodeCell* ip);

} // namespace torvan
