// Cold handlers that start array loops. Their steps run inline in the
// executor; the element variable of such a loop is a descriptor that reads
// the element at the index kept in the loop state.
#include "runtime/ops.h"
#include "runtime/loop_state.h"

namespace torvan {

namespace {

// Sets the state up; false when there is no element to visit.
bool StartArrayLoop(TCodes& code, TCodeCell* ip) {
  const int32_t count = ArrayLoopCount(code.Resolved(OperandCell(ip, 1)));
  const int32_t direction = code.Resolved(OperandCell(ip, 2))->GetInt();
  TVar* state = LoopState(ip[4]);
  state[0].Kind = vkInt;
  state[1].Kind = vkInt;
  state[1].V1 = direction;
  if (count == 0) return false;
  state[0].V1 = direction == 1 ? 0 : count - 1;
  return true;
}

} // namespace

TCodeCell* OpForArrInit(TCodes& code, TCodeCell* ip) {
  return StartArrayLoop(code, ip) ? ip + 5 : JumpTarget(ip, 3);
}

TCodeCell* OpForArrInitX(TCodes& code, TCodeCell* ip) {
  if (!StartArrayLoop(code, ip)) return JumpTarget(ip, 3);
  code.StoreInt(code.Resolved(OperandCell(ip, 5)), static_cast<int32_t>(LoopState(ip[4])->V1) + 1);
  return ip + 6;
}

} // namespace torvan
