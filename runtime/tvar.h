// TVar: the one value record of the script run-time. Every value-stack
// entry, register, constant, local, array element, structure field and class
// member is a TVar, and the executor's operand words point straight at them.
//
// Layout on this host: the kind, the counted string and three pointer-sized
// value words (several kinds keep pointers in words 2 and 3). A float is the
// first ten bytes of the value area, copied in and out with memcpy so the
// area keeps its 8-byte alignment. The record is moved as raw memory by the
// arrays, so it must stay free of self-references.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"

namespace torvan {

enum TVarKind : uint32_t {
  vkString = 0,
  vkFloat = 1,
  vkInt = 2,
  vkRef = 3,        // word 1: the TVar referred to (by-reference parameter)
  vkAutoObject = 4, // word 1: the automation object
  vkBuffer = 5,     // word 1: TBufferVar
  vkInt64 = 6,      // word 1: the 64-bit value
  vkNoConvert = 7,  // never stored: the "leave as it is" argument of ConvertTo
  vkMemRef = 8,     // word 1: address, word 2: byte size, word 3: access type
  vkArray = 10,     // word 1: TMemArr, word 2: temporary flag
  vkFile = 11,      // word 1: TMemFile
  vkForm = 13,      // word 1: TUDForm
  vkClass = 14,     // word 1: TClassVar
  vkFuncRef = 15,   // word 1: function number, 2: member table, 3: code object
  vkStruct = 18,    // word 1: TStruc, word 2: temporary flag
  vkProperty = 19,  // Text: control name; word 1: form, low byte of 2: property, 3: argument list
                    // (std::vector<TVar>*)
  vkAutoValue = 29, // word 1: the automation object, word 2: member chain or -1 (temporary)
};

// Memory forms of typed memory references, BUFDEF fields, FILE access and
// DLL parameters. A positive code is a fixed text field of that many bytes.
enum TAccessType : int32_t {
  atPointer = -10, // pointer-sized (8 bytes here), read as a 64-bit integer
  atInt64 = -9,
  atInt16 = -8,
  atBlock = -7,
  atZString = -6,
  atDouble = -5,
  atUInt32 = -4,
  atInt32 = -3,
  atUInt16 = -2,
  atUInt8 = -1,
};

// An extended float as the value area holds it: 8-byte aligned (the area's
// alignment) and free to alias the area's bytes.
typedef long double __attribute__((aligned(8), may_alias)) TFloat80;

struct TVar {
  uint32_t Kind = vkString;
  AnsiString Text;
  union {
    struct {
      intptr_t V1, V2, V3;
    };
    unsigned char Area[3 * sizeof(intptr_t)];
  };

  // constexpr: a static array of empty records (the value stack) is
  // zero-filled storage that costs nothing at start-up.
  constexpr TVar() noexcept : V1(0), V2(0), V3(0) {}
  // Copying a TVar is the whole-record copy: kind, shared text and the value
  // area as they are. An object is not counted by it; use Assign for values.
  TVar(const TVar& other) noexcept : Kind(other.Kind), Text(other.Text) {
    std::memcpy(Area, other.Area, sizeof Area);
  }
  TVar& operator=(const TVar& other) noexcept {
    Kind = other.Kind;
    Text = other.Text;
    // Through a copy, so that assigning a record to itself is defined; the
    // compiler keeps the copy in registers (a memmove call would not be).
    unsigned char area[sizeof Area];
    std::memcpy(area, other.Area, sizeof area);
    std::memcpy(Area, area, sizeof Area);
    return *this;
  }
  ~TVar() = default;

  static TVar FromString(std::string_view s) {
    TVar v;
    v.SetString(s);
    return v;
  }
  static TVar FromFloat(long double x) {
    TVar v;
    v.SetFloat(x);
    return v;
  }
  static TVar FromInt(int32_t i) {
    TVar v;
    v.SetInt(i);
    return v;
  }
  static TVar FromInt64(int64_t i) {
    TVar v;
    v.SetInt64(i);
    return v;
  }
  static TVar MemRef(void* address, uint32_t size, int32_t accessType) {
    TVar v;
    v.Kind = vkMemRef;
    v.V1 = reinterpret_cast<intptr_t>(address);
    v.V2 = size;
    v.V3 = accessType;
    return v;
  }

  // Raw views of the value area, by kind. The float is loaded and stored
  // as one 10-byte x87 value (fldt, fstpt): two partial copies would defeat
  // the processor's store forwarding on every loop counter step, and a
  // plain long double store may write all 16 bytes of the type, reaching
  // into word 2.
  long double FloatValue() const noexcept { return *reinterpret_cast<const TFloat80*>(Area); }
  void PutFloatValue(long double x) noexcept {
    asm("fstpt %0" : "=m"(*reinterpret_cast<TFloat80*>(Area)) : "t"(x) : "st");
  }
  int32_t IntValue() const noexcept { return static_cast<int32_t>(V1); }
  int64_t Int64Value() const noexcept { return static_cast<int64_t>(V1); }
  TCalcType* Object() const noexcept { return reinterpret_cast<TCalcType*>(V1); }
  TCalcRefType* RefObject() const noexcept { return reinterpret_cast<TCalcRefType*>(V1); }
  TVar* Referred() const noexcept { return reinterpret_cast<TVar*>(V1); }
  bool IsTemporary() const noexcept { return V2 != 0; }
  // Typed memory reference parts.
  void* MemAddress() const noexcept { return reinterpret_cast<void*>(V1); }
  uint32_t MemSize() const noexcept { return static_cast<uint32_t>(V2); }
  int32_t MemAccess() const noexcept { return static_cast<int32_t>(V3); }

  // Readers: none changes the value; each follows one level of reference
  // and loads a typed memory reference first.
  int32_t GetInt() const;
  int64_t GetInt64() const;
  long double GetFloat() const;
  AnsiString GetString() const;
  void GetString(AnsiString& out) const { out = GetString(); }

  // Writers set the kind and their own part of the value area; the text and
  // the rest stay, and nothing held before is released.
  void SetString(std::string_view s) {
    Kind = vkString;
    Text = AnsiString(s);
  }
  void SetString(const AnsiString& s) {
    Kind = vkString;
    Text = s;
  }
  void SetString(const char* s) { SetString(std::string_view(s)); }
  void SetString(const std::string& s) { SetString(std::string_view(s)); }
  void SetFloat(long double x) noexcept {
    Kind = vkFloat;
    PutFloatValue(x);
  }
  void SetInt(int32_t i) noexcept {
    Kind = vkInt;
    V1 = i;
  }
  void SetInt64(int64_t i) noexcept {
    Kind = vkInt64;
    V1 = static_cast<intptr_t>(i);
  }
  // Word 2 is 0, or the array whose element the reference points into
  // (pinned until the reference is cleared).
  void SetRef(TVar* target) noexcept {
    Kind = vkRef;
    V1 = reinterpret_cast<intptr_t>(target);
    V2 = 0;
  }

  // Converts in place to kind 0, 1, 2 or 6 and returns the address of the
  // text (kind 0) or of the value area; kind 7 returns the value untouched.
  // A value that is not a plain number or text (a typed memory reference, a
  // reference, an object, a property) is converted into a scratch copy
  // instead and left as it is; the scratch stays valid until the next
  // several conversions.
  void* ConvertTo(uint32_t kind);
  TVar& ConvertedTo(uint32_t kind);

  // Release.
  static bool IsObjectKind(uint32_t kind) noexcept;
  static bool IsOwnedObjectKind(uint32_t kind) noexcept;
  bool IsRefCounted() const noexcept { return Kind == vkArray || Kind == vkStruct; }
  void Clear();
  void ReleaseTemp() {
    if (IsRefCounted() && V1 && V2) Clear();
  }
  void ReleaseTempAutomation();
  void EmptyObject();

  // Assignment.
  void Assign(TVar& source);
  void AssignRef(TVar& source);
  void AssignObject(TVar& source, bool keepTemporary);
  void MakeUnique();
  void AssignNew(TVar& source);
  // The copy that an element of another array or a field of a cloned
  // structure starts with. Nested arrays and structures are shared, one
  // more holder each, and copied only when written; plain values are
  // copied whole. The objects that belong to one value (files, buffers,
  // class instances, forms, automation objects) never get there through
  // assignment; should one be there, the copy gets an empty text rather
  // than a second owner that would free it twice. `to` holds nothing yet.
  static void CopyIntoHolder(TVar& to, const TVar& from) noexcept;
  void Move(TVar& source);

  // Typed memory.
  void LoadFromMemory(TVar& value) const;
  void StoreToMemory(const TVar& value);

  // Control properties (kind 19).
  void GetControlProperty(TVar& value) const;
  void SetControlProperty(const TVar& value) const;

  // Automation values (kinds 4 and 29).
  void FromAutomation(TVar& target, uint32_t kind) const;
  void AssignToAutomation(const TVar& value);

 private:
  const TVar& Resolved(TVar& scratch) const;
  void AssignPlain(const TVar& source);
};

static_assert(sizeof(TVar) == 40, "TVar is kind, string and three pointer-sized words");

// "BUFFER:%d:%d" and "FORM:%d:%d" type-name texts.
bool ParseBufferName(std::string_view text, int32_t& second, int32_t& first);
bool ParseFormName(std::string_view text, int32_t& second, int32_t& first);

} // namespace torvan
