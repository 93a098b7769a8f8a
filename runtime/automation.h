// Automation objects as script values. A variable of kind 4 holds a
// TAutoObj whose variant is an object of the automation layer; a chain of
// members written after it (o.Item(2).Value) is compiled once into a
// TCOMElements of the code and evaluated when its value is read or
// assigned. A value of kind 29 refers to an object and, in word 2, to the
// chain to evaluate on it (0: none), or owns its object as a temporary
// value (word 2 = -1).
//
// Arguments of a chain travel on the value stack: each is a temporary
// automation value (kind 29), or a reference (kind 3) to a simple variable
// written alone, which a by-reference parameter of the member updates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ansistring.h"
#include "platform/automation.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/tvar.h"

namespace torvan {

class TCodes;

class TAutoObj : public TCalcType {
 public:
  // A new empty object held by `owner`, whose previous contents the caller
  // has already released: an automation object (kind 4) when `isObject`,
  // else a temporary automation value (kind 29, word 2 = -1).
  static TAutoObj* Create(TVar& owner, bool isObject);
  void Clear() override { Value.Clear(); }
  // The object a value holds (kinds 4 and 29, one level of reference
  // followed), or nullptr.
  static TAutoObj* Of(const TVar& value) noexcept;

  TVariant Value;

 private:
  TAutoObj() = default;
  TLiveCounted<lkAutomation> live_;
};

// One argument of a member: taken from the value stack at each evaluation.
struct TCOMArgument {
  bool ByReference = false; // a reference to a variable was passed
  bool Preset = false;      // the value is in place already, not on the stack
  uint32_t TargetKind = 0;
  TVariant Variant;
  TVar* Target = nullptr; // the variable passed by reference
};

struct TCOMElem {
  AnsiString Name;
  int32_t Id = kDispidUnknown; // found at each evaluation
  std::vector<TCOMArgument> Arguments;
  int32_t Flags = kInvokeMethod | kInvokeGet;
  std::vector<bool> ByReference; // the member's by-reference parameters, as last found
};

// A chain of members, compiled once per access in a code.
struct TCOMElements {
  int32_t Word = 0;
  std::vector<TCOMElem> Members;
  bool WriteBack = false; // a member has a by-reference parameter
  int32_t ArgumentCount() const noexcept;
};

// TVar.ToVariant: text, float, integer, 64-bit integer, automation object
// and automation value; any other kind "Type not expected here".
TVariant ToVariant(const TVar& value);

// Evaluates `chain` on `root`: takes the chain's arguments off the value
// stack, then calls each member on the result of the one before. With
// `put`, the last member is written with that value (one named argument,
// the property-put identifier) instead of read.
TVariant AutomationInvoke(const TVariant& root, TCOMElements& chain, const TVariant* put = nullptr);

// The variant a value of kind 4 or 29 stands for, a chain evaluated.
TVariant AutomationValue(const TVar& source);

// An automation value read into a plain value of its own kind: text,
// float, integer, 64-bit integer (a bool is -1 or 0); empty, null and
// objects give the empty text.
void AutomationToPlain(const TVar& source, TVar& target);

// A member descriptor (kind 28) resolved: its result record becomes a
// kind-29 value of the variable's object and the descriptor's chain.
TVar* ResolveAutomationMember(TCodes& code, TVar* descriptor);

} // namespace torvan
