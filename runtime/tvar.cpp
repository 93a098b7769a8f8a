#include "runtime/tvar.h"

#include <vector>

#include "runtime/arrays.h"

#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

constexpr const char* kArrayOnly = "This variable can be accesses only as an array";
constexpr const char* kFieldsOnly = "This variable can be accessed only through fields";
constexpr const char* kNotSupported = "Operation not supported";

// Converted copies of values that must not change in place (typed memory,
// references, objects, properties). A handler converts at most a few
// operands and uses them at once, so a small ring is enough.
TVar& ConversionScratch() {
  static TVar ring[8];
  static unsigned next = 0;
  TVar& slot = ring[next++ % 8];
  slot.Clear();
  slot = TVar();
  return slot;
}

const TVar kEmptyValue;

} // namespace

void TCalcType::AttachTo(TVar& owner, uint32_t kind) {
  owner.Text.clear();
  owner.Kind = kind;
  owner.V1 = reinterpret_cast<intptr_t>(this);
}

void TCalcRefType::Destroy(TCalcRefType* object) noexcept {
  thread_local std::vector<TCalcRefType*>* pending = nullptr;
  if (pending) {
    try {
      pending->push_back(object);
      return;
    } catch (...) {
      // No room to wait: freed here, one level deeper.
    }
    delete object;
    return;
  }
  std::vector<TCalcRefType*> work;
  pending = &work;
  delete object;
  while (!work.empty()) {
    TCalcRefType* next = work.back();
    work.pop_back();
    delete next;
  }
  pending = nullptr;
}

TCalcRefType* TCalcRefType::ResetForReuse() {
  if (RefCount == 1) {
    Clear();
    return this;
  }
  TCalcRefType* fresh = CreateEmpty();
  DecRef();
  return fresh;
}

// ---- readers -------------------------------------------------------------

// The value a reader works on: one level of reference followed, a typed
// memory reference loaded into `scratch`.
const TVar& TVar::Resolved(TVar& scratch) const {
  const TVar* v = this;
  if (v->Kind == vkRef) {
    v = v->Referred();
    if (!v) return kEmptyValue;
  }
  if (v->Kind == vkMemRef) {
    v->LoadFromMemory(scratch);
    return scratch;
  }
  return *v;
}

int32_t TVar::GetInt() const {
  if (Kind == vkInt) return IntValue();
  if (Kind == vkFloat) return RoundToInt32At(Area);
  TVar scratch;
  const TVar& v = Resolved(scratch);
  switch (v.Kind) {
  case vkString: return RoundToInt32(StrToNumber(v.Text));
  case vkFloat: return RoundToInt32(v.FloatValue());
  case vkInt: return v.IntValue();
  case vkInt64: return static_cast<int32_t>(static_cast<uint32_t>(v.Int64Value()));
  case vkArray: RaiseRuntimeError(kArrayOnly);
  case vkStruct: RaiseRuntimeError(kFieldsOnly);
  case vkProperty: {
    TVar text;
    v.GetControlProperty(text);
    return text.GetInt();
  }
  case vkAutoValue: {
    TVar result;
    v.FromAutomation(result, vkInt);
    return result.IntValue();
  }
  default: return 0;
  }
}

int64_t TVar::GetInt64() const {
  TVar scratch;
  const TVar& v = Resolved(scratch);
  switch (v.Kind) {
  case vkString: return RoundToInt64(StrToNumber(v.Text));
  case vkFloat: return RoundToInt64(v.FloatValue());
  case vkInt: return v.IntValue();
  case vkInt64: return v.Int64Value();
  case vkArray: RaiseRuntimeError(kArrayOnly);
  case vkStruct: RaiseRuntimeError(kFieldsOnly);
  case vkProperty: {
    TVar text;
    v.GetControlProperty(text);
    return text.GetInt64();
  }
  case vkAutoValue: {
    TVar result;
    v.FromAutomation(result, vkInt64);
    return result.Int64Value();
  }
  default: return 0;
  }
}

long double TVar::GetFloat() const {
  TVar scratch;
  const TVar& v = Resolved(scratch);
  switch (v.Kind) {
  case vkString: return StrToNumber(v.Text);
  case vkFloat: return v.FloatValue();
  case vkInt: return v.IntValue();
  case vkInt64: return static_cast<long double>(v.Int64Value());
  case vkArray: RaiseRuntimeError(kArrayOnly);
  case vkStruct: RaiseRuntimeError(kFieldsOnly);
  case vkProperty: {
    TVar text;
    v.GetControlProperty(text);
    return text.GetFloat();
  }
  case vkAutoValue: {
    TVar result;
    v.FromAutomation(result, vkFloat);
    return result.FloatValue();
  }
  default: return 0;
  }
}

AnsiString TVar::GetString() const {
  TVar scratch;
  const TVar& v = Resolved(scratch);
  switch (v.Kind) {
  case vkString: return v.Text;
  case vkFloat: return FloatToText(v.FloatValue());
  case vkInt: return IntToText(v.IntValue());
  case vkInt64: return IntToText(v.Int64Value());
  case vkArray: RaiseRuntimeError(kArrayOnly);
  case vkStruct: RaiseRuntimeError(kFieldsOnly);
  case vkProperty: {
    TVar text;
    v.GetControlProperty(text);
    return text.Text;
  }
  case vkAutoValue: {
    TVar result;
    v.FromAutomation(result, vkString);
    return result.Text;
  }
  default: return AnsiString();
  }
}

// ---- conversion in place -------------------------------------------------

TVar& TVar::ConvertedTo(uint32_t kind) {
  if (kind == vkNoConvert) return *this;
  if (kind != vkString && kind != vkFloat && kind != vkInt && kind != vkInt64)
    RaiseRuntimeError(kNotSupported);
  bool plain = Kind == vkString || Kind == vkFloat || Kind == vkInt || Kind == vkInt64;
  if (!plain) {
    // Converting an object, a reference or a property in place would lose
    // (or leak) what it holds: the readers give the converted copy instead,
    // and raise their errors for arrays and structures.
    TVar converted;
    switch (kind) {
    case vkString: converted.SetString(GetString()); break;
    case vkFloat: converted.SetFloat(GetFloat()); break;
    case vkInt: converted.SetInt(GetInt()); break;
    default: converted.SetInt64(GetInt64()); break;
    }
    TVar& scratch = ConversionScratch();
    scratch = converted;
    return scratch;
  }
  if (Kind == kind) return *this;
  switch (kind) {
  case vkFloat: {
    long double x = Kind == vkString ? StrToNumber(Text)
                    : Kind == vkInt  ? static_cast<long double>(IntValue())
                                     : static_cast<long double>(Int64Value());
    Text.clear();
    SetFloat(x);
    break;
  }
  case vkInt: {
    int32_t i = Kind == vkString  ? RoundToInt32(StrToNumber(Text))
                : Kind == vkFloat ? RoundToInt32(FloatValue())
                                  : static_cast<int32_t>(static_cast<uint32_t>(Int64Value()));
    Text.clear();
    SetInt(i);
    break;
  }
  case vkInt64: {
    int64_t i = Kind == vkString  ? RoundToInt64(StrToNumber(Text))
                : Kind == vkFloat ? RoundToInt64(FloatValue())
                                  : static_cast<int64_t>(IntValue());
    Text.clear();
    SetInt64(i);
    break;
  }
  default: // to text
    SetString(Kind == vkFloat ? FloatToText(FloatValue())
              : Kind == vkInt ? IntToText(IntValue())
                              : IntToText(Int64Value()));
    break;
  }
  return *this;
}

void* TVar::ConvertTo(uint32_t kind) {
  if (kind == vkNoConvert) return this;
  TVar& v = ConvertedTo(kind);
  return kind == vkString ? static_cast<void*>(&v.Text) : static_cast<void*>(v.Area);
}

// ---- release ---------------------------------------------------------------

bool TVar::IsObjectKind(uint32_t kind) noexcept {
  switch (kind) {
  case vkAutoObject:
  case vkBuffer:
  case vkArray:
  case vkFile:
  case vkForm:
  case vkClass:
  case vkStruct: return true;
  default: return false;
  }
}

bool TVar::IsOwnedObjectKind(uint32_t kind) noexcept {
  return IsObjectKind(kind) && kind != vkArray && kind != vkStruct;
}

void TVar::Clear() {
  if (Kind == vkRef) {
    // A reference into an array's element pins that array (word 2) until
    // the reference goes.
    if (V2) {
      auto* array = reinterpret_cast<TMemArr*>(V2);
      const TVar* element = Referred();
      V2 = 0;
      array->Unpin(element);
    }
    return;
  }
  if (!IsObjectKind(Kind)) return;
  Text.clear();
  TCalcType* object = Object();
  // Detach before releasing: the object's clean-up (a class's DESTROY) may
  // look at the value that held it.
  Kind = vkInt;
  V1 = 0;
  V2 = 0;
  if (object) object->Release();
}

void TVar::ReleaseTempAutomation() {
  // Only a temporary automation value (word 2 = -1) owns its object; a
  // value with a member chain in word 2 refers to a variable's object.
  if (Kind != vkAutoValue || V1 == 0 || V2 != -1) return;
  TCalcType* object = Object();
  Kind = vkInt;
  V1 = 0;
  V2 = 0;
  object->Release();
}

void TVar::EmptyObject() {
  Text.clear();
  if (V1 == 0) return;
  if (Kind == vkArray || Kind == vkStruct)
    V1 = reinterpret_cast<intptr_t>(RefObject()->ResetForReuse());
  else if (IsOwnedObjectKind(Kind))
    Object()->Clear();
}

// ---- assignment ------------------------------------------------------------

// Whole-record copy into a value that may hold an object: the source is
// taken first, because it may live inside the object being let go
// (a := a[1], s := s.sub).
void TVar::AssignPlain(const TVar& source) {
  TVar taken(source);
  Clear();
  *this = taken;
}

void TVar::Assign(TVar& source) {
  if (this == &source) return;
  // An automation variable keeps its object: it takes another object's
  // reference, never a copy of the record (which would lose its own).
  if (Kind == vkAutoObject) {
    AssignToAutomation(source);
    return;
  }
  switch (source.Kind) {
  case vkMemRef:
    if (Kind == vkMemRef) {
      StoreToMemory(source);
    } else {
      TVar loaded;
      source.LoadFromMemory(loaded);
      if (Kind == vkProperty)
        SetControlProperty(loaded);
      else if (Kind == vkAutoValue)
        AssignToAutomation(loaded);
      else
        AssignPlain(loaded);
    }
    return;
  case vkArray:
  case vkStruct:
    if (Kind == vkMemRef || Kind == vkProperty || Kind == vkAutoValue)
      RaiseRuntimeError(kNotSupported);
    AssignRef(source);
    return;
  case vkProperty: {
    TVar text;
    source.GetControlProperty(text);
    if (Kind == vkMemRef)
      StoreToMemory(text);
    else if (Kind == vkProperty)
      SetControlProperty(text);
    else if (Kind == vkAutoValue)
      AssignToAutomation(text);
    else
      AssignPlain(text);
    return;
  }
  case vkAutoValue: {
    TVar result;
    if (Kind == vkMemRef) {
      int32_t access = MemAccess();
      source.FromAutomation(result, access == atZString  ? vkString
                                    : access == atDouble ? vkFloat
                                                         : vkInt64);
      StoreToMemory(result);
    } else if (Kind == vkProperty) {
      source.FromAutomation(result, vkString);
      SetControlProperty(result);
    } else if (Kind == vkAutoValue) {
      // The pending value is fetched unconverted into a temporary automation
      // value, assigned, and the temporary released.
      source.FromAutomation(result, vkAutoValue);
      try {
        AssignToAutomation(result);
      } catch (...) {
        result.ReleaseTempAutomation();
        throw;
      }
      result.ReleaseTempAutomation();
    } else {
      source.FromAutomation(result, vkString);
      AssignPlain(result);
    }
    return;
  }
  default:
    if (Kind == vkMemRef) {
      StoreToMemory(source);
    } else if (Kind == vkProperty) {
      SetControlProperty(source);
    } else if (Kind == vkAutoValue) {
      AssignToAutomation(source);
    } else if (IsOwnedObjectKind(source.Kind)) {
      // A file, buffer, form, class instance or automation object belongs to
      // one value: a second holder would free it twice.
      RaiseRuntimeError(kNotSupported);
    } else {
      AssignPlain(source);
    }
    return;
  }
}

void TVar::AssignRef(TVar& source) {
  if (this == &source) return;
  uint32_t kind = source.Kind;
  TCalcRefType* object = source.RefObject();
  TVar taken(source);
  // Take the source's reference before letting go of the target's object:
  // the source may live inside it, or be the same object.
  if (object) {
    if (source.IsTemporary()) {
      source.Kind = vkInt;
      source.V1 = 0;
      source.V2 = 0;
    } else {
      object->AddRef();
    }
  }
  Clear();
  *this = taken;
  Kind = kind;
  V2 = 0;
}

void TVar::AssignObject(TVar& source, bool keepTemporary) {
  if (this == &source) return;
  TCalcRefType* object = source.RefObject();
  TVar taken;
  if (object && !source.IsTemporary()) {
    object->Clone(taken, keepTemporary);
  } else {
    taken = source;
    taken.V2 = keepTemporary ? -1 : 0;
    if (object) {
      source.Kind = vkInt;
      source.V1 = 0;
      source.V2 = 0;
    }
  }
  Clear();
  *this = taken;
}

void TVar::MakeUnique() {
  if (!IsRefCounted() || V1 == 0) return;
  TCalcRefType* object = RefObject();
  if (object->RefCount <= 1) return;
  if (const auto* array = Kind == vkArray ? dynamic_cast<const TMemArr*>(object) : nullptr;
      array && array->SortHolder == this)
    array->BeforeWrite();
  bool temporary = IsTemporary();
  object->Clone(*this, temporary);
  object->DecRef();
}

void TVar::AssignNew(TVar& source) {
  Kind = vkInt;
  V1 = 0;
  Assign(source);
  if (IsRefCounted()) V2 = -1;
}

void TVar::Move(TVar& source) {
  if (this == &source) return;
  *this = source;
  // The source stops holding any object, so that only one value ever
  // releases it (an owned file or buffer as much as an array).
  if (IsObjectKind(Kind)) {
    source.Kind = vkInt;
    source.V1 = 0;
    source.V2 = 0;
    if (IsRefCounted()) V2 = -1;
  }
}

// ---- control properties ----------------------------------------------------

namespace {
// Word 3 of a control property: the argument list of its method (an entry
// of the code's control-value table), or none.
std::span<const TVar> PropertyArguments(intptr_t word3) {
  if (!word3) return {};
  const auto* list = reinterpret_cast<const std::vector<TVar>*>(word3);
  return {list->data(), list->size()};
}
} // namespace

void TVar::GetControlProperty(TVar& value) const {
  auto* form = static_cast<TUDFormBase*>(Object());
  value.SetString(form ? form->GetProperty(Text, static_cast<int>(V2 & 0xFF), PropertyArguments(V3))
                       : AnsiString());
}

void TVar::SetControlProperty(const TVar& value) const {
  auto* form = static_cast<TUDFormBase*>(Object());
  if (!form) return;
  form->SetProperty(Text, static_cast<int>(V2 & 0xFF), value.GetString(), PropertyArguments(V3));
}

// ---- type-name texts -------------------------------------------------------

namespace {
bool ParseTypeName(std::string_view text, std::string_view prefix, int32_t& second,
                   int32_t& first) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = text.size() > prefix.size() ? text.substr(prefix.size() + 1) : "";
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  first = TextToInt(rest.substr(0, colon));
  second = TextToInt(rest.substr(colon + 1));
  return true;
}
} // namespace

bool ParseBufferName(std::string_view text, int32_t& second, int32_t& first) {
  return ParseTypeName(text, "BUFFER", second, first);
}

bool ParseFormName(std::string_view text, int32_t& second, int32_t& first) {
  return ParseTypeName(text, "FORM", second, first);
}

void TVar::CopyIntoHolder(TVar& to, const TVar& from) noexcept {
  if (IsOwnedObjectKind(from.Kind)) {
    to = TVar();
    return;
  }
  to = from;
  if (from.IsRefCounted()) {
    if (from.V1) from.RefObject()->AddRef();
    to.V2 = 0; // a named holder, never a temporary
  }
}

} // namespace torvan
