// A readable listing of a code store, for tests and for debugging the
// compiler: one line per instruction with its position, name and operands.
#pragma once

#include <string>

namespace torvan {

class TCodes;

// Operands are written by their letter: value cells as R<n> (register),
// C<n> (constant), T<n> (temporary) or the address; code addresses as
// @<position>; immediates in decimal. With `constantValues` a constant is
// written as its value instead: a text in single quotes, a number as text,
// another kind as C<n>.
std::string Disassemble(const TCodes& code, bool constantValues = false);

} // namespace torvan
