// The executor's dispatch cost: a counting loop of simple instructions and
// a loop that calls a local function, both hand-assembled. Each benchmark
// reports the time per loop pass and per instruction executed.
#include <benchmark/benchmark.h>

#include "runtime/codes.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"

using namespace torvan;
using torvan::test::TAssembler;

namespace {

constexpr int kPasses = 1'000'000;
constexpr intptr_t kState = 2 * static_cast<intptr_t>(sizeof(TVar));

// for r0 := 1 to n: r1 := 7; r2 := r1 (raw); nop
// Per pass: FORTEST1, LOADINT, COPYRAW, NOP, FORNEXT1 = 5 instructions.
void CountingLoop(benchmark::State& state) {
  TAssembler a;
  a.code.TopFrameSize = 3;
  int test = a.NewLabel(), done = a.NewLabel();
  a.Emit(opFORINIT1, {a.Reg(0), kState, a.Int(1), a.Int(kPasses)});
  a.Bind(test);
  a.Emit(opFORTEST1, {a.Reg(0), a.To(done), kState});
  a.Emit(opLOADINT, {a.Reg(1), 7});
  a.Emit(opCOPYRAW, {a.Reg(2), a.Reg(1)});
  a.Emit(opNOP);
  a.Emit(opFORNEXT1, {a.Reg(0), a.To(test)});
  a.Bind(done);
  a.Emit(opEND);
  TCodes& code = a.Link();
  for (auto _ : state)
    benchmark::DoNotOptimize(code.RunToText(nullptr, 0, 0));
  const double instructions = 5.0 * kPasses;
  state.counters["ns/instr"] =
      benchmark::Counter(instructions * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["instr/pass"] = 5;
}
BENCHMARK(CountingLoop)->Unit(benchmark::kMillisecond);

// for r0 := 1 to n: twenty simple instructions (NOP, LOADINT and a JUMP to
// the next cell, in turn). Against CountingLoop, the extra time per pass
// over the 17 extra instructions is the dispatch cost of one simple
// instruction, without the loop's extended-precision counter.
// Per pass: FORTEST1, 20 simple, FORNEXT1 = 22 instructions.
void SimpleInstructions(benchmark::State& state) {
  TAssembler a;
  a.code.TopFrameSize = 3;
  int test = a.NewLabel(), done = a.NewLabel();
  a.Emit(opFORINIT1, {a.Reg(0), kState, a.Int(1), a.Int(kPasses)});
  a.Bind(test);
  a.Emit(opFORTEST1, {a.Reg(0), a.To(done), kState});
  for (int i = 0; i < 20; ++i) {
    switch (i % 3) {
    case 0: a.Emit(opNOP); break;
    case 1: a.Emit(opLOADINT, {a.Reg(1), i}); break;
    default: {
      int next = a.NewLabel();
      a.Emit(opJUMP, {a.To(next)});
      a.Bind(next);
    }
    }
  }
  a.Emit(opFORNEXT1, {a.Reg(0), a.To(test)});
  a.Bind(done);
  a.Emit(opEND);
  TCodes& code = a.Link();
  for (auto _ : state)
    benchmark::DoNotOptimize(code.RunToText(nullptr, 0, 0));
  const double instructions = 22.0 * kPasses;
  state.counters["ns/instr"] =
      benchmark::Counter(instructions * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["instr/pass"] = 22;
}
BENCHMARK(SimpleInstructions)->Unit(benchmark::kMillisecond);

// for r0 := 1 to n: r5 := f("x") where f returns its result slot.
// Per pass: FORTEST1, PUSH, CALL, ENTER, RESULT, LEAVE, RET, FORNEXT1 = 8.
void CallLoop(benchmark::State& state) {
  TAssembler a;
  a.code.TopFrameSize = 3;
  int test = a.NewLabel(), done = a.NewLabel(), fn = a.NewLabel();
  a.Emit(opFORINIT1, {a.Reg(0), kState, a.Int(1), a.Int(kPasses)});
  a.Bind(test);
  a.Emit(opFORTEST1, {a.Reg(0), a.To(done), kState});
  a.Emit(opPUSH, {a.Str("x")});
  a.Emit(opCALL, {a.To(fn), 0, a.Reg(5)});
  a.Emit(opFORNEXT1, {a.Reg(0), a.To(test)});
  a.Bind(fn);
  a.Emit(opENTER, {0});
  a.Emit(opRESULT, {a.Int(1)});
  a.Emit(opLEAVE, {2, 2, 1});
  a.Emit(opRET, {1});
  a.Bind(done);
  a.Emit(opEND);
  TCodes& code = a.Link();
  for (auto _ : state)
    benchmark::DoNotOptimize(code.RunToText(nullptr, 0, 0));
  const double instructions = 8.0 * kPasses;
  state.counters["ns/instr"] =
      benchmark::Counter(instructions * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["instr/pass"] = 8;
}
BENCHMARK(CallLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
