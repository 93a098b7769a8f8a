// The public interface of a library function or Class: the members other
// code may use, as the library editor lists them under a Class's node.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/resolution.h"
#include "platform/ansistring.h"
#include "runtime/codes.h"

namespace torvan {

class TTokens;

// Kinds of interface items (the tree's member kinds).
enum TMemberKind : uint8_t {
  mkMemberFunction = 7,
  mkMemberProperty = 8,
  mkMemberConstant = 11,
  mkMemberVariable = 12,
};

// One public member.
struct TMethodInfo {
  AnsiString Name;
  // The Class an inherited member comes from; for an own member the one
  // character 255, so that own members sort after every named Class.
  AnsiString Owner;
  // The name, with the parameter signature for functions and properties,
  // prefixed by "Class." for an inherited member.
  AnsiString DisplayText;
  uint8_t Kind = mkMemberVariable;
  bool Default = false; // the Class's default property
  int32_t Line = 0;     // the source line of the declaration
};

// The order of the interface list: owner, kind, name, compared in any
// letter case of the code page. -1, 0 or 1.
int CompareInterfaceItems(const TMethodInfo& a, const TMethodInfo& b);

// Compiles `source` (flags as CompileCode takes them; the Class bit makes
// it Class code) and hands out what callers see of it: with `externals`, a
// new table (the caller's) of its external variables; with `items`, its
// public members in CompareInterfaceItems order (the list is cleared
// first). A compile error passes on as TError; the code is freed in every
// case.
void GetCodeInterface(std::string_view source, uint32_t flags, TTokens** externals,
                      std::string_view ownClassName, std::vector<TMethodInfo>* items,
                      THostProcedure host, IExternalNames* externalNames = nullptr);

} // namespace torvan
