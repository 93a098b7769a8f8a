// A small assembler for hand-built programs, for the run-time's tests and the
// benchmarks: instructions by opcode with register, constant, immediate and
// label operands, statement lines for the debug line table, and a link step
// that turns label positions into code addresses, as the compiler's linker does.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/opcodes.h"
#include "platform/exceptions.h"
#include "runtime/vmstack.h"

namespace torvan::test {

struct TOperand {
  enum Kind { Value, Immediate, Label } kind;
  intptr_t word;
  TOperand(TVar* v) : kind(Value), word(reinterpret_cast<intptr_t>(v)) {}
  TOperand(int i) : kind(Immediate), word(i) {}
  TOperand(intptr_t i) : kind(Immediate), word(i) {}
  static TOperand At(int label) {
    TOperand o(0);
    o.kind = Label;
    o.word = label;
    return o;
  }
};

class TAssembler {
 public:
  explicit TAssembler(int registers = 32) {
    code.Registers.resize(static_cast<size_t>(registers));
    code.Constants.reserve(256); // operand cells point into the pool: it must not move
  }
  ~TAssembler() {
    if (owned) TCodes::Dispose(&code);
  }

  TVar* Reg(int i) { return &code.Registers[static_cast<size_t>(i)]; }
  TVar* Const(TVar v) {
    code.Constants.push_back(v);
    return &code.Constants.back();
  }
  TVar* Str(const char* s) { return Const(TVar::FromString(s)); }
  TVar* Int(int32_t i) { return Const(TVar::FromInt(i)); }
  TVar* Float(long double x) { return Const(TVar::FromFloat(x)); }

  // A new label, bound later with Bind.
  int NewLabel() {
    labels.push_back(-1);
    return static_cast<int>(labels.size()) - 1;
  }
  void Bind(int label) { labels[static_cast<size_t>(label)] = code.CodeSize(); }
  TOperand To(int label) { return TOperand::At(label); }

  // The next instruction starts a statement on `line` at `position`.
  void Line(int line, int position) {
    pendingLine = line;
    pendingPosition = position;
  }

  int32_t Emit(int opcode, std::initializer_list<TOperand> operands = {}) {
    if (pendingLine > 0) {
      code.DebugInfo->AddLine(pendingLine, pendingPosition, static_cast<uint16_t>(opcode));
      pendingLine = 0;
    }
    std::vector<intptr_t> words;
    int32_t position = code.CodeSize();
    int n = 1;
    for (const TOperand& o : operands) {
      if (o.kind == TOperand::Label) fixups.push_back({position + n, static_cast<int>(o.word)});
      words.push_back(o.kind == TOperand::Label ? 0 : o.word);
      ++n;
    }
    return code.EmitInstruction(opcode, words);
  }

  // Jump targets become addresses; the line table is indexed. The code
  // store must not grow afterwards.
  TCodes& Link(const char* source = "") {
    for (const auto& f : fixups)
      *code.CodeAt(f.cell) =
          reinterpret_cast<intptr_t>(code.CodeAt(labels[static_cast<size_t>(f.label)]));
    code.DebugInfo->Source = source;
    code.DebugInfo->BuildLineIndex();
    return code;
  }

  // Links and runs the code; its result text, or the message of what it
  // raised. The value stack is emptied afterwards either way.
  std::string RunToTextOrError() {
    TCodes& linked = Link();
    std::string text;
    std::string error = "(nothing raised)";
    try {
      text = linked.RunToText(nullptr, 0, 0).str();
    } catch (const torvan::Exception& e) {
      error = e.what();
    }
    VMStack.Reset();
    return error == "(nothing raised)" ? text : error;
  }

  TCodes& code = *new TCodes;
  bool owned = true;

 private:
  struct Fixup {
    int32_t cell;
    int label;
  };
  std::vector<int32_t> labels;
  std::vector<Fixup> fixups;
  int pendingLine = 0, pendingPosition = 0;
};

} // namespace torvan::test
