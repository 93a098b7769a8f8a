// Operand descriptor kinds: the contract between the compiler and the
// executor for operand cells. A cell whose kind is one of these does not
// hold the value itself but says where it is; the compiler writes the
// descriptors when it links a program (word 1 is the cell of the value the
// step starts from, unless said otherwise) and the executor resolves them
// (TCodes::ResolveRef) when an instruction reads or writes the operand.
// Kinds 18 and 19 in between are the value kinds vkStruct and vkProperty.
#pragma once

#include <cstdint>

#include "runtime/tvar.h"

namespace torvan {

enum TOperandKind : uint32_t {
  // An array loop's element: word 2 is the byte offset, from the frame, of
  // the slot that holds the 0-based index; the low byte of word 3 is
  // non-zero for a read.
  okLoopElement = 16,
  // An element by a 1-based index (word 2, set by opSETREFINDEX); the low
  // byte of word 3 is non-zero for a read.
  okElement = 17,
  // A function's parameter or local: word 1 is the byte offset of its slot
  // from the frame.
  okFrameSlot = 20,
  // Inside a Class's code, a member of the running instance: word 1 is the
  // 1-based member number.
  okInstanceMember = 21,
  // A structure field: word 2 is the field number, word 3 says read (bit 0)
  // or write (0: created when missing).
  okStructMember = 22,
  // The value itself, made an array when written.
  okMadeArray = 23,
  // A FILE variable's record: words 2 and 3 the record and type when fixed.
  okFileRecord = 24,
  // A BUFFER variable's field: word 2 is its field path.
  okBufferField = 25,
  // A FORM variable's control; the control-property record follows it.
  okFormControl = 26,
  // A member of a Class instance: word 2 is the 0-based member number.
  okClassMember = 27,
  // An automation object's member chain: word 2 is the chain.
  okAutomationMember = 28,
};

// Whether a cell of `kind` is an operand descriptor, to be resolved before
// its value is used.
constexpr bool IsOperandKind(uint32_t kind) noexcept {
  return kind >= okLoopElement && kind <= okAutomationMember && kind != vkStruct &&
         kind != vkProperty;
}

} // namespace torvan
