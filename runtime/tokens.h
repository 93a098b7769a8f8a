// Symbol tables: TTokens of TToken records, the tables of the compiler, of
// every compiled program and of every script function (TLFunction). The
// workspace stores token tables in its data file through TTokens' streaming.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ansistring.h"
#include "runtime/records.h"
#include "runtime/tvar.h"

namespace torvan {

class TTokens;
class TCodes;

// Token codes of symbols (the full vocabulary is the compiler's).
enum : uint16_t {
  tcSimpleVar = 20,
  tcConstant = 21,
  tcArray = 22,
  tcSystemVar = 23,
  tcAutoObject = 25,
  tcFile = 29,
  tcTempRegister = 30,
  tcForm = 32,
  tcBuffer = 34,
  tcClass = 36,
  tcCallback = 37,
  tcLocalFunction = 218,
};

// The symbol class of a parameter: a value the caller of a run supplies.
constexpr uint8_t kParameterClass = 1;

// One symbol. A record of zero bytes is an empty token; tokens are moved as
// raw bytes by their table.
struct TToken {
  AnsiString Name;
  uint16_t Code = 0;
  uint8_t State = 0; // 1: a parameter passed by reference
  uint8_t SymbolClass = 0;
  TVar Operand;
  uint8_t Flag = 0; // streamed as field 204
  AnsiString Extra;
  TVar Value;      // a constant's value; an array value is owned by the token
  int32_t Key = 0; // compared by TTokens::IndexOfNameKey
  int32_t Line = 0;
  int32_t Words[4] = {}; // further words of the compiler
  TTokens* Owner = nullptr;
  int32_t Index = -1; // slot in the owner; -1 while not stored
  int32_t Register = 0;
  class TLFunction* Function = nullptr; // codes 36, 37 and 218 own one

  bool OwnsFunction() const noexcept {
    return Code == tcLocalFunction || Code == tcClass || Code == tcCallback;
  }
};

class TTokens : public TData {
 public:
  TTokens();
  ~TTokens() override;

  TToken& Item(int32_t i) const noexcept { return *static_cast<TToken*>(TData::Item(i)); }
  // A new token at the end (a deep copy of `token`); returns its number.
  int32_t Add(const TToken& token) { return TData::Add(&token); }

  // Last token whose name equals `name`, both upper-cased; 0 when none.
  int32_t IndexOf(std::string_view name) const;
  // First token whose key equals `key` and whose name equals `name` (any
  // name when `name` is empty); 0 when none.
  int32_t IndexOfNameKey(std::string_view name, int32_t key) const;
  // Bisection over a table kept in ascending order of upper-case names.
  int32_t Find(std::string_view name) const;
  // Exchanges tokens i and j (both 1-based) in place.
  void Exchange(int32_t i, int32_t j) noexcept;
  // Appends every token of `from` (which is left empty) as Add would,
  // without the copies: the records move, and each keeps what a copy
  // would own (its array values, its function descriptor). For a table
  // that is thrown away next.
  void TakeOver(TTokens& from);
  // Room for `n` tokens in all, made now (a table whose size is known
  // grows once, to the size it keeps).
  void Reserve(int32_t n);

  uint16_t NextSerial() noexcept { return nextRegister_++; }
  uint16_t NextRegister() const noexcept { return nextRegister_; }

  void PutItem(int32_t index, const void* record) override;
  void SerializeItem(TCOMFile& file, int32_t index, bool loading) override;
  void SetCount(int32_t n) override;

 private:
  uint16_t nextRegister_ = 0;
};

// The descriptor of one script function, local function, class or callback.
class TLFunction {
 public:
  explicit TLFunction(const TLFunction* source = nullptr);
  ~TLFunction();
  TLFunction(const TLFunction&) = delete;
  TLFunction& operator=(const TLFunction&) = delete;

  TTokens* Table;         // parameters first, then locals (owned)
  intptr_t CodeStart = 0; // address of the first code word
  TCodes* Code = nullptr; // the code object being filled
  int32_t Entry = 0;      // code position of the entry instruction
  int32_t ParamCount = 0;
  int32_t LoopSlots = 0; // frame slots of its FOR loops
  int32_t FrameSize = 0; // locals + loop slots
  int32_t FirstLocalOffset = 0;
  int32_t StartLine = 0;
  int32_t EndLine = 0;
  int32_t DispatchPos = 0; // position of a property's dispatch instruction
  uint8_t IsProperty = 0;
  uint8_t HasGetValue = 0;
  uint8_t HasSetValue = 0;
  uint8_t IsDefault = 0;
  uint8_t IsForward = 0;
  uint8_t Flags = 0;
  // Set by the first call that opens its frame: every local starts as an
  // empty text (none is a buffer, a Class or another object), so a frame
  // is opened without looking at the locals (opENTER).
  uint8_t PlainLocals = 0;
  int32_t LocalCount = 0; // set with PlainLocals
  int32_t Extra = 0;

 private:
  void CopyFieldsFrom(const TLFunction& source);
};

} // namespace torvan
