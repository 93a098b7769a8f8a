#include "runtime/tokens.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/upper_name.h"
#include "platform/comfile.h"
#include "platform/floattext.h"

namespace torvan {

namespace {

// The first step; the room then doubles (most tables are a formula's few
// names, a few hold thousands).
constexpr int32_t kTokenGrowth = 4;

// Releases everything a token owns.
void ReleaseToken(TToken& token) {
  token.Value.Clear();
  if (token.OwnsFunction()) delete token.Function;
  token.~TToken();
}

// Whether a record is zero bytes: an empty token that owns nothing.
bool IsEmptyRecord(const TToken& token) noexcept {
  alignas(TToken) static const unsigned char kZero[sizeof(TToken)] = {};
  return std::memcmp(static_cast<const void*>(&token), kZero, sizeof token) == 0;
}

// Makes `token`, a record copy of `source`, own what a copy owns: arrays
// and structures are cloned, objects that belong to one value are not
// carried over, and a function token gets its own descriptor.
void OwnWhatTheSourceOwns(TToken& token, const TToken& source) {
  if (token.Value.IsRefCounted() && token.Value.V1) {
    source.Value.RefObject()->Clone(token.Value, false);
  } else if (TVar::IsOwnedObjectKind(token.Value.Kind)) {
    token.Value = TVar();
  }
  token.Function =
      source.OwnsFunction() && source.Function ? new TLFunction(source.Function) : nullptr;
}

// ReleaseToken, leaving the record as zero bytes.
void DestroyToken(TToken& token) {
  ReleaseToken(token);
  std::memset(static_cast<void*>(&token), 0, sizeof token);
}

// A token value as the text and kind the data file keeps. Objects and
// references are pointers into this process: they are written as an empty
// text, never as their bits.
void ValueToText(const TVar& value, AnsiString& text, uint8_t& kind) {
  switch (value.Kind) {
  case vkString:
    text = value.Text;
    kind = vkString;
    break;
  case vkFloat:
    text = FloatToText(value.FloatValue());
    kind = vkFloat;
    break;
  case vkInt:
    text = IntToText(value.IntValue());
    kind = vkInt;
    break;
  case vkInt64:
    text = IntToText(value.Int64Value());
    kind = vkInt64;
    break;
  default:
    text.clear();
    kind = vkString;
    break;
  }
}

void ValueFromText(TVar& value, const AnsiString& text, uint8_t kind) {
  switch (kind) {
  case vkFloat: value.SetFloat(TextToFloat(text)); break;
  case vkInt:
  case vkInt64: {
    long double x = TextToFloat(text);
    if (x != 0 && std::fabs(x) < LDBL_MIN) {
      // Older files wrote an integer's value area read as an extended
      // float: a denormal whose mantissa bits are the integer.
      value.PutFloatValue(x);
      value.Kind = kind;
      if (kind == vkInt) value.V1 = static_cast<int32_t>(value.V1);
      break;
    }
    if (kind == vkInt)
      value.SetInt(RoundToInt32(x));
    else
      value.SetInt64(RoundToInt64(x));
    break;
  }
  default:
    // Only plain values are ever restored from a file.
    value.SetString(text);
    break;
  }
}

} // namespace

// ---- TTokens ---------------------------------------------------------------

TTokens::TTokens() : TData(sizeof(TToken), kTokenGrowth) {
  doubling_ = true;
}

TTokens::~TTokens() {
  // The records go with the store: nothing need be left zeroed.
  for (int32_t i = 1; i <= count_; ++i)
    ReleaseToken(Item(i));
}

int32_t TTokens::IndexOf(std::string_view name) const {
  for (int32_t i = count_; i >= 1; --i)
    if (AnsiSameText(Item(i).Name, name)) return i;
  return 0;
}

int32_t TTokens::IndexOfNameKey(std::string_view name, int32_t key) const {
  for (int32_t i = 1; i <= count_; ++i) {
    const TToken& t = Item(i);
    if (t.Key == key && (name.empty() || AnsiSameText(t.Name, name))) return i;
  }
  return 0;
}

int32_t TTokens::Find(std::string_view name) const {
  // Every name the compiler reads is looked up here first.
  const TUpperName upper(name, true);
  const std::string_view key = upper.view();
  int32_t low = 1, high = count_;
  while (low <= high) {
    int32_t mid = low + (high - low) / 2;
    int c = Item(mid).Name.view().compare(key);
    if (c == 0) return mid;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return 0;
}

void TTokens::Exchange(int32_t i, int32_t j) noexcept {
  if (i == j) return;
  // Tokens move as raw bytes; each keeps the slot number of where it lies.
  alignas(TToken) unsigned char keep[sizeof(TToken)];
  std::memcpy(keep, static_cast<const void*>(&Item(i)), sizeof(TToken));
  std::memcpy(static_cast<void*>(&Item(i)), static_cast<const void*>(&Item(j)), sizeof(TToken));
  std::memcpy(static_cast<void*>(&Item(j)), keep, sizeof(TToken));
  Item(i).Index = i;
  Item(j).Index = j;
}

void TTokens::TakeOver(TTokens& from) {
  if (&from == this || from.count_ == 0) return;
  const int32_t first = count_;
  GrowBy(from.count_);
  std::memcpy(static_cast<void*>(&Item(first + 1)), from.data_,
              static_cast<size_t>(from.count_) * sizeof(TToken));
  std::memset(from.data_, 0, static_cast<size_t>(from.count_) * sizeof(TToken));
  from.count_ = 0;
  for (int32_t i = first + 1; i <= count_; ++i) {
    TToken& t = Item(i);
    t.Owner = this;
    t.Index = i;
    // What PutItem leaves out of a copy goes now.
    if (TVar::IsOwnedObjectKind(t.Value.Kind)) t.Value.Clear();
    if (!t.OwnsFunction()) t.Function = nullptr;
  }
}

void TTokens::Reserve(int32_t n) {
  if (n <= capacity_) return;
  const int32_t old = capacity_;
  Reallocate(n);
  // Room past the last token is zero bytes, as growing leaves it.
  std::memset(data_ + static_cast<size_t>(old) * sizeof(TToken), 0,
              static_cast<size_t>(n - old) * sizeof(TToken));
}

void TTokens::PutItem(int32_t index, const void* record) {
  const auto& source = *static_cast<const TToken*>(record);
  TToken& slot = Item(index);
  if (&source == &slot) {
    slot.Owner = this;
    slot.Index = index;
    return;
  }
  if (IsEmptyRecord(slot)) {
    // A new record (Add's): nothing of it to release first.
    new (&slot) TToken(source);
    try {
      OwnWhatTheSourceOwns(slot, source);
    } catch (...) {
      // The record shares the source's objects: it lets go of them unreleased.
      slot.Value = TVar();
      slot.Function = nullptr;
      DestroyToken(slot);
      throw;
    }
  } else {
    // The new token is whole before the old one goes: the source may be a
    // record the old token owns (a parameter of its function).
    TToken fresh(source);
    OwnWhatTheSourceOwns(fresh, source);
    DestroyToken(slot);
    std::memcpy(static_cast<void*>(&slot), static_cast<const void*>(&fresh), sizeof slot);
    new (&fresh) TToken(); // what it held is the slot's now
  }
  slot.Owner = this;
  slot.Index = index;
}

void TTokens::SetCount(int32_t n) {
  // Tokens that drop off the end are released here, so that a later growth
  // into the same records starts from empty tokens.
  for (int32_t i = n < 0 ? 1 : n + 1; i <= count_; ++i)
    DestroyToken(Item(i));
  TData::SetCount(n);
}

void TTokens::SerializeItem(TCOMFile& file, int32_t index, bool loading) {
  TToken& t = Item(index);
  AnsiString name = t.Name, text;
  int32_t oldRegister = 0, reg = t.Register;
  uint8_t code = static_cast<uint8_t>(t.Code), flag = t.Flag, kind = 0;
  if (loading) {
    code = tcSimpleVar;
    t.State = 1;
  } else {
    ValueToText(t.Value, text, kind);
  }
  const TRecordField fields[] = {
      {100, 'S', &name}, {101, 'S', &text}, {102, 'I', &oldRegister}, {202, 'I', &reg},
      {203, 'B', &code}, {204, 'B', &flag}, {205, 'B', &kind},
  };
  file.RecordIO(fields, loading);
  if (!loading) return;
  t.Name = name;
  t.Code = code;
  t.Flag = flag;
  t.Register = oldRegister != 0 ? oldRegister - 1 : reg;
  t.Value.Clear();
  ValueFromText(t.Value, text, kind);
}

// ---- TLFunction ------------------------------------------------------------

TLFunction::TLFunction(const TLFunction* source) : Table(new TTokens) {
  if (source) {
    Table->CopyFrom(source->Table);
    CopyFieldsFrom(*source);
  }
}

TLFunction::~TLFunction() {
  delete Table;
}

void TLFunction::CopyFieldsFrom(const TLFunction& s) {
  CodeStart = s.CodeStart;
  Code = s.Code;
  Entry = s.Entry;
  ParamCount = s.ParamCount;
  LoopSlots = s.LoopSlots;
  FrameSize = s.FrameSize;
  FirstLocalOffset = s.FirstLocalOffset;
  StartLine = s.StartLine;
  EndLine = s.EndLine;
  DispatchPos = s.DispatchPos;
  IsProperty = s.IsProperty;
  HasGetValue = s.HasGetValue;
  HasSetValue = s.HasSetValue;
  IsDefault = s.IsDefault;
  IsForward = s.IsForward;
  Flags = s.Flags;
  Extra = s.Extra;
}

} // namespace torvan
