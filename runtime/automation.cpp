/*
 * Carries values between script variables and automation variants, and runs member chains on
 * server objects. A chain waits in V2 of a value of kind vkAutoValue until it is read through
 * AutomationValue, which calls its members, or assigned through AssignToAutomation, which writes
 * the last one. Both end in AutomationInvoke, which takes the arguments from the value stack, so
 * they must have been pushed before. Server failures during a call and failed conversions come out
 * as run-time errors.
 */
#include "runtime/automation.h"

#include <cmath>
#include <string>

#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

constexpr const char* kCannotConvert = "Automation object value is needed or cannot convert";
constexpr const char* kObjectNeeded = "Automation object value is needed";

// Runs `step`, turning a failure of the layer (a server's exception) into
// a run-time error with the server's text.
template <typename Fn> auto ServerStep(Fn&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const TAutomationError& e) {
    RaiseRuntimeError(e.what());
  }
}

// A variant written back into the variable a by-reference argument named.
void WriteBack(TVar& target, const TVariant& value) {
  // Automation variables take the variant as it is; any other kind takes its text. That text is
  // made before the target is touched, so a failed conversion leaves the variable as it was.
  switch (target.Kind) {
  case vkAutoObject:
  case vkAutoValue:
    if (TAutoObj* object = TAutoObj::Of(target)) object->Value = value;
    return;
  default: {
    std::string text;
    try {
      text = VariantToText(value);
    } catch (const TAutomationError&) {
      RaiseRuntimeError(kCannotConvert);
    }
    if (TVar::IsObjectKind(target.Kind)) target.Clear();
    target.SetString(text);
    return;
  }
  }
}

} // namespace

// ---- objects -------------------------------------------------------------------------

TAutoObj* TAutoObj::Create(TVar& owner, bool isObject) {
  // The owner's Kind and V1 are overwritten without releasing anything, so an object it held must
  // have been cleared by the caller.
  auto* object = new TAutoObj;
  owner.Text.clear();
  owner.Kind = isObject ? vkAutoObject : vkAutoValue;
  owner.V1 = reinterpret_cast<intptr_t>(object);
  // Both 0 and -1 mean that no chain is pending. Any other V2 in a vkAutoValue is read as the
  // address of a TCOMElements.
  owner.V2 = isObject ? 0 : -1;
  return object;
}

TAutoObj* TAutoObj::Of(const TVar& value) noexcept {
  const TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  if (v->Kind != vkAutoObject && v->Kind != vkAutoValue) return nullptr;
  return static_cast<TAutoObj*>(v->Object());
}

// Gives the number of values AutomationInvoke pops, over all members together. Preset arguments
// take no stack entry: members with (preset, x) and (y) count 2.
int32_t TCOMElements::ArgumentCount() const noexcept {
  int32_t n = 0;
  for (const TCOMElem& m : Members)
    for (const TCOMArgument& a : m.Arguments)
      n += a.Preset ? 0 : 1;
  return n;
}

// ---- conversions -------------------------------------------------------------------------

TVariant ToVariant(const TVar& value) {
  const TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  // Declared outside the branch because v may point to it through the whole switch below.
  TVar loaded;
  if (v->Kind == vkMemRef) {
    v->LoadFromMemory(loaded);
    v = &loaded;
  }
  switch (v->Kind) {
  case vkString: return TVariant::FromText(v->Text.str());
  case vkFloat: return TVariant::FromDouble(static_cast<double>(v->FloatValue()));
  case vkInt: return TVariant::FromInt32(v->IntValue());
  case vkInt64: return TVariant::FromInt64(v->Int64Value());
  case vkAutoObject:
  // Reading an automation value may run its pending chain, so this conversion can call the server
  // and pop the stack.
  case vkAutoValue: return AutomationValue(*v);
  default: RaiseRuntimeError("Type not expected here");
  }
}

// Runs the pending chain if there is one. Nothing is cached: a second call would invoke the
// members again and pop another set of arguments, so callers read the value once and keep the
// result.
TVariant AutomationValue(const TVar& source) {
  const TVar* v = source.Kind == vkRef && source.Referred() ? source.Referred() : &source;
  const TAutoObj* object = TAutoObj::Of(*v);
  if (v->Kind == vkAutoValue && v->V2 != 0 && v->V2 != -1) {
    auto* chain = reinterpret_cast<TCOMElements*>(v->V2);
    return AutomationInvoke(object ? object->Value : TVariant(), *chain);
  }
  return object ? object->Value : TVariant();
}

void TVar::FromAutomation(TVar& target, uint32_t kind) const {
  // Read before the target changes, so the new contents do not depend on what clearing the target
  // releases.
  TVariant value = AutomationValue(*this);
  // Kind 30 asks for the kind the target already has.
  if (kind == 30) kind = target.Kind;
  try {
    switch (kind) {
    case vkInt: {
      const int64_t i = VariantToInt64(value);
      target.Text.clear();
      target.SetInt(static_cast<int32_t>(i));
      return;
    }
    case vkInt64: {
      const int64_t i = VariantToInt64(value);
      target.Text.clear();
      target.SetInt64(i);
      return;
    }
    case vkFloat: {
      const double x = VariantToDouble(value);
      target.Text.clear();
      target.SetFloat(x);
      return;
    }
    case vkString: target.SetString(VariantToText(value)); return;
    case vkAutoObject: {
      // Thrown inside the try so that it ends in the same message as a failed conversion.
      if (value.Type != TVariant::vtObject) throw TAutomationError(kCannotConvert);
      TAutoObj* object = TAutoObj::Of(target);
      // Of also follows a reference, so the kind of the target itself is tested before its object
      // is reused.
      if (!object || target.Kind != vkAutoObject) {
        target.Clear();
        object = TAutoObj::Create(target, true);
      }
      object->Value = std::move(value);
      return;
    }
    case vkAutoValue: {
      TAutoObj* object = target.Kind == vkAutoValue ? TAutoObj::Of(target) : nullptr;
      if (!object) {
        if (TVar::IsObjectKind(target.Kind)) target.Clear();
        object = TAutoObj::Create(target, false);
      }
      object->Value = std::move(value);
      return;
    }
    default: RaiseRuntimeError("Operation not supported");
    }
  } catch (const TAutomationError&) {
    RaiseRuntimeError(kCannotConvert);
  }
}

// The variant's own type picks the script kind here, unlike FromAutomation, where the caller or
// the target does.
void AutomationToPlain(const TVar& source, TVar& target) {
  TVariant value = AutomationValue(source);
  if (TVar::IsObjectKind(target.Kind)) target.Clear();
  target.Text.clear();
  switch (value.Type) {
  // True becomes -1 and false 0.
  case TVariant::vtBool: target.SetInt(value.Int ? -1 : 0); return;
  case TVariant::vtInt32: target.SetInt(static_cast<int32_t>(value.Int)); return;
  case TVariant::vtInt64: target.SetInt64(value.Int); return;
  case TVariant::vtDouble: target.SetFloat(value.Real); return;
  case TVariant::vtText: target.SetString(value.Text); return;
  // Objects and empty or null variants have no plain form and give an empty text.
  default: target.SetString(AnsiString()); return;
  }
}

void TVar::AssignToAutomation(const TVar& value) {
  if (Kind == vkAutoValue && V2 != 0 && V2 != -1) {
    // A property write: the chain's last member is written with the value.
    // The put value is an argument of this evaluation only, so a failing
    // write leaves nothing behind in the chain.
    const TVariant put = ToVariant(value);
    auto* chain = reinterpret_cast<TCOMElements*>(V2);
    const TAutoObj* object = TAutoObj::Of(*this);
    AutomationInvoke(object ? object->Value : TVariant(), *chain, &put);
    return;
  }
  if (Kind == vkAutoObject) {
    const TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
    if (v->Kind != vkAutoObject && v->Kind != vkAutoValue) RaiseRuntimeError(kObjectNeeded);
    TVariant object = AutomationValue(*v);
    // An empty or null variant is let through, which empties the object variable.
    if (object.Type != TVariant::vtObject && !object.IsEmptyOrNull())
      RaiseRuntimeError(kObjectNeeded);
    TAutoObj* own = TAutoObj::Of(*this);
    if (!own) own = TAutoObj::Create(*this, true);
    own->Value = std::move(object);
    return;
  }
  if (Kind == vkAutoValue) {
    TVariant converted = ToVariant(value);
    TAutoObj* own = TAutoObj::Of(*this);
    if (own) own->Value = std::move(converted);
    return;
  }
  RaiseRuntimeError(kObjectNeeded);
}

// ---- chains -------------------------------------------------------------------------------

TVariant AutomationInvoke(const TVariant& root, TCOMElements& chain, const TVariant* put) {
  // Every argument leaves the value stack first, also when a later step
  // fails: the stack must stay balanced whatever happens.
  const int32_t count = chain.ArgumentCount();
  std::vector<TVar> popped(static_cast<size_t>(count));
  // Filled from the last index down because the last argument was pushed last: with three, the
  // pops fill 2, 1, 0, and popped ends in call order.
  for (int32_t i = count; i-- > 0;)
    popped[static_cast<size_t>(i)] = VMStack.PopValue();
  // The destructor releases the popped values on a normal return and when an error unwinds.
  struct TRelease {
    std::vector<TVar>& values;
    ~TRelease() {
      for (TVar& v : values) {
        v.ReleaseTempAutomation();
        v.Clear();
      }
    }
  } release{popped};

  size_t next = 0;
  for (TCOMElem& member : chain.Members) {
    for (TCOMArgument& argument : member.Arguments) {
      // The index into popped must not move here, or every later argument would get its
      // neighbour's value.
      if (argument.Preset) continue;
      TVar& entry = popped[next++];
      argument.ByReference = entry.Kind == vkRef && entry.Referred();
      argument.Target = argument.ByReference ? entry.Referred() : nullptr;
      argument.TargetKind = argument.Target ? argument.Target->Kind : 0;
      // A variable is read only when its own member is called, so it shows what an earlier member
      // of the chain wrote back to it.
      argument.Variant = argument.ByReference ? TVariant() : ToVariant(entry);
    }
  }

  // Each result becomes the object the next member is called on; in a.b.c, c is looked up on what
  // b returned.
  TVariant current = root;
  for (size_t m = 0; m < chain.Members.size(); ++m) {
    TCOMElem& member = chain.Members[m];
    if (current.Type != TVariant::vtObject || !current.Object)
      RaiseRuntimeError("Error. Is not an object");
    const TDispatchRef object = current.Object;
    // The member is looked up on the object it is called on, before its
    // arguments are made: which of them go by reference is the member's.
    member.Id = object->IdOfName(member.Name.view());
    if (member.Id == kDispidUnknown) RaiseRuntimeError("Unknown name (" + member.Name.str() + ")");
    member.ByReference = ServerStep([&] { return object->ByReferenceParameters(member.Id); });
    std::vector<TVariant> arguments;
    // One place more than the arguments, for the value of a property write.
    arguments.reserve(member.Arguments.size() + 1);
    for (size_t i = 0; i < member.Arguments.size(); ++i) {
      TCOMArgument& a = member.Arguments[i];
      // A variable passed to a by-value parameter gives its value.
      if (a.ByReference) a.Variant = ToVariant(*a.Target);
      arguments.push_back(a.Variant);
    }
    for (bool byReference : member.ByReference)
      chain.WriteBack = chain.WriteBack || byReference;
    // Only the last member is written. For a.b.c = 5, b is read as usual and c gets 5 after its
    // own arguments.
    const bool write = put && m + 1 == chain.Members.size();
    if (write) arguments.push_back(*put);
    member.Flags = write ? kInvokePut : kInvokeMethod | kInvokeGet;
    TVariant result = ServerStep([&] {
      return object->Invoke(member.Id, member.Flags, arguments, write ? kDispidPropertyPut : 0);
    });
    for (size_t i = 0; i < member.Arguments.size(); ++i) {
      TCOMArgument& a = member.Arguments[i];
      // Written back only when the script passed a variable and the member takes that parameter by
      // reference. The flag list may be shorter than the arguments. A later member that fails does
      // not undo what was written here.
      if (a.ByReference && i < member.ByReference.size() && member.ByReference[i])
        WriteBack(*a.Target, arguments[i]);
      a.Variant.Clear();
    }
    // The chain can be evaluated again, so a put must not leave its flag behind.
    member.Flags = kInvokeMethod | kInvokeGet;
    current = std::move(result);
  }
  return current;
}

// Builds the value in the slot after the descriptor, which must therefore be free for it. No
// member is called yet: the chain goes along in V2 and runs when the result is read or assigned.
TVar* ResolveAutomationMember(TCodes& code, TVar* descriptor) {
  TVar* variable = code.Resolved(reinterpret_cast<TVar*>(descriptor->V1));
  TAutoObj* object = TAutoObj::Of(*variable);
  TVar* result = descriptor + 1;
  *result = TVar();
  result->Kind = vkAutoValue;
  // The object's address is copied without taking a hold on it here, so the result relies on the
  // variable keeping its object.
  result->V1 = reinterpret_cast<intptr_t>(object);
  result->V2 = descriptor->V2;
  return result;
}

} // namespace torvan
