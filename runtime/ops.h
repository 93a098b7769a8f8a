// Out-of-line ("cold") opcode handlers. Each takes the running code and the
// address of its instruction, does its work and returns the address of the
// next instruction; errors are raised as run-time errors. opcodes.def says
// which opcode runs which handler, and declares them here.
#pragma once

#include <string_view>

#include "runtime/codes.h"
#include "runtime/vmstack.h"

namespace torvan {

using TColdHandler = TCodeCell* (*)(TCodes& code, TCodeCell* ip);

// Operand n (1-based) of the instruction at ip, as the cell holds it.
inline TVar* OperandCell(TCodeCell* ip, int n) noexcept {
  return reinterpret_cast<TVar*>(ip[n]);
}
inline TCodeCell* JumpTarget(TCodeCell* ip, int n) noexcept {
  return reinterpret_cast<TCodeCell*>(ip[n]);
}

// A popped value: whatever object it holds is released when the handler
// is done with it, also when it fails.
struct TPopped {
  TVar value;
  TPopped() : value(VMStack.PopValue()) {}
  ~TPopped() { value.Clear(); }
  TPopped(const TPopped&) = delete;
  TPopped& operator=(const TPopped&) = delete;
};

// An operand that is a temporary array or structure is released when the
// handler is done with it, also when it fails.
struct TTempRelease {
  TVar* v;
  ~TTempRelease() { v->ReleaseTemp(); }
};

// A number the table holds for opcodes not built into this run-time.
TCodeCell* OpInvalid(TCodes& code, TCodeCell* ip);

// The slow way of the inline opENTER (ops_flow.cpp).
TCodeCell* OpEnter(TCodes& code, TCodeCell* ip);

// The cold handlers of opcodes.def. They live by subject: control flow,
// frames and classes in ops_flow.cpp, array loops' set-up in
// ops_loops.cpp, calls in ops_calls.cpp, arithmetic and mathematics in
// ops_math.cpp, texts in ops_string.cpp, dates in ops_dates.cpp, output in
// ops_output.cpp, characters and parts in ops_text_parts.cpp, arrays in
// ops_arrays.cpp, files in ops_files.cpp, settings in ops_system.cpp,
// objects, buffers and DLL calls in ops_objects.cpp, forms in
// ops_forms.cpp, and the main window, waits and messages in
// ops_services.cpp.
#define TORVAN_OPCODE_DECLARE_cold(handler) TCodeCell* handler(TCodes& code, TCodeCell* ip);
#define TORVAN_OPCODE_DECLARE_inline(handler)
#define TORVAN_OPCODE_DECLARE_alias(handler)
#define TORVAN_OPCODE_DECLARE_head(handler)
#define TORVAN_OPCODE_DECLARE_unused(handler)
#define TORVAN_OPCODE(number, name, operands, kind, handler) TORVAN_OPCODE_DECLARE_##kind(handler)
#include "runtime/opcodes.def"

// CHR and ASC, shared with the compiler's folding of constant arguments:
// the one-character text of the low 8 bits of a code, and the code (0 to
// 255) of a text's first character. An empty text raises the plain error
// "No character to convert" (a compile error when folding, a run-time
// error with the line when running).
AnsiString CharOfCode(int32_t code);
int32_t CodeOfFirstChar(std::string_view text);

} // namespace torvan
