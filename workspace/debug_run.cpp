/*
 * Brackets a run of code with the arming and disarming of breakpoints. RunDebugged opens a session
 * in the run state, arms the code and the library functions, runs the routine, and undoes this on
 * a normal return and on an exception alike. The constructor also installs a hook through which
 * code can be disarmed without calling TDebug directly.
 */
#include "workspace/debug_run.h"

#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/run_state.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

TDebug* instance = nullptr;

void DisarmHook(TCodes& code) {
  TDebug::DisarmBreakpoints(code);
}

// `code` and every compiled library function's code.
template <typename Fn> void ForEachCode(TCodes* code, Fn&& fn) {
  if (code) fn(*code->DebugInfo);
  TWorkspace* w = TWorkspace::Current();
  if (!w) return;
  // The debugged code can itself belong to a library function; the test keeps it from being
  // handled twice.
  for (int32_t i = 1; i <= w->Functions.Count(); ++i)
    if (TCodes* f = w->Functions.Items(i)->Code; f && f != code) fn(*f->DebugInfo);
}

} // namespace

std::atomic<bool> TDebug::session_{false};

TDebug::TDebug() {
  instance = this;
  HostHooks().EntryPoints.DisarmBreakpoints = DisarmHook;
}

TDebug::~TDebug() {
  if (instance == this) instance = nullptr;
  if (HostHooks().EntryPoints.DisarmBreakpoints == DisarmHook)
    HostHooks().EntryPoints.DisarmBreakpoints = nullptr;
}

TDebug* Debugger() {
  return instance;
}

void TDebug::RunDebugged(TCodes* code, const std::function<void()>& routine) {
  TRunState& rs = RunState();
  if (rs.Debug) return;
  TDBGState session;
  session.Code = code;
  rs.Debug = &session;
  session_.store(true, std::memory_order_relaxed);
  Code = code;
  // The session lives in this stack frame, so the run state must drop its pointer before the
  // function is left by either path.
  auto finish = [&] {
    rs.Debug = nullptr;
    session_.store(false, std::memory_order_relaxed);
    if (Hooks.EnableRunActions) Hooks.EnableRunActions(true);
    if (Code) DisarmBreakpoints(*Code);
    if (Hooks.ShowInactive) Hooks.ShowInactive();
  };
  try {
    ArmBreakpoints();
    if (Hooks.EnableRunActions) Hooks.EnableRunActions(false);
    routine();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TDebug::ArmBreakpoints() {
  ForEachCode(Code, [](TDebugInfo& d) { d.ApplyBreakpoints(); });
}

void TDebug::BreakEverywhere() {
  ForEachCode(Code, [](TDebugInfo& d) { d.BreakEverywhere(); });
}

void TDebug::DisarmBreakpoints(TCodes& code) {
  ForEachCode(&code, [](TDebugInfo& d) { d.ClearAllBreaks(); });
}

} // namespace torvan
