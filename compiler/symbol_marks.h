// What the compiler keeps in a symbol beyond the fields the run-time reads.
// TToken leaves its compiler words and strings to the compiler; this is the
// one place that says which one holds what, so that the parts of the
// compiler (and the signature texts the editor shows) agree.
//
//   Words[0]  marks (below)
//   Words[1]  a library function's index in the workspace's function list
//             (0 for a function the host resolves by name)
//   State     1 for a parameter passed by reference
//   Value     a constant's value; a parameter's default value
//   Extra     a parameter's default written as text, when it was given so
//   Operand.Text  the Class a CLASS variable or parameter holds or requires
//   Extra     of a member copied from a base Class: that Class's name
//   Words[3]  of a member copied from a base Class: its index in that Class's
//             table (of a bound member token: the member's number, see
//             TCompData::IsBoundMember)
#pragma once

#include <cstdint>

#include "runtime/tokens.h"

namespace torvan {

enum TSymbolMark : int32_t {
  smPublic = 1,     // a Class member others may use (found by resolution source 9)
  smHasDefault = 2, // a parameter that may be left out
  smInherited = 4,  // a member copied from a base Class
  smBaseClass = 8,  // the CLASS variable that holds the instance of a base Class
};

inline bool HasMark(const TToken& t, TSymbolMark mark) noexcept {
  return (t.Words[0] & mark) != 0;
}
inline void SetMark(TToken& t, TSymbolMark mark, bool on = true) noexcept {
  t.Words[0] = on ? (t.Words[0] | mark) : (t.Words[0] & ~mark);
}

inline int32_t LibraryIndex(const TToken& t) noexcept {
  return t.Words[1];
}
inline void SetLibraryIndex(TToken& t, int32_t index) noexcept {
  t.Words[1] = index;
}

inline bool IsByReference(const TToken& t) noexcept {
  return t.State == 1;
}

// Symbol classes.
enum : uint8_t {
  scUndeclared = 0, // created by its own mention, never assigned
  scParameter = 1,  // an external variable: a parameter of the code or function
  scGlobal = 2,     // declared or assigned
  scStandard = 3,   // a standard symbol, a constant or a function reference
};

} // namespace torvan
