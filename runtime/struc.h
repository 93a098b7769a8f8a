// Structures: the script's records of named fields, and the process-wide
// registry of field names they share.
//
// A field name is upper-cased once and gets one registry record for the
// life of the process; structures, BUFDEF layouts and the compiler refer to
// a field by that record (found by identity, so names are case-insensitive
// at no cost per access) or by its 1-based number. Records never move and
// are never freed: compiled code keeps pointers to them in its operands.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/tvar.h"

namespace torvan {

class TXMLRead;
class TXMLWriter;

struct TVarField {
  AnsiString Name;    // upper-cased
  int32_t Number = 0; // 1-based, in the order names were first seen
  uint32_t Hash = 0;  // of the upper-cased name, for the registry's table
};

class TVarFields {
 public:
  // The record of `name` in any letter case, added when new.
  TVarField* FindOrAdd(std::string_view name);
  // The record of `name`, or nullptr when no code or structure used it yet.
  TVarField* Find(std::string_view name) const;
  // The record numbered `number`, or nullptr outside 1..Count().
  TVarField* ByNumber(int32_t number) const noexcept;
  int32_t Count() const noexcept { return static_cast<int32_t>(records_.size()); }

 private:
  // Open addressing, linear probing, at most half full: a look-up of a
  // name seen before is one upper-casing pass that also hashes, and
  // usually one probe whose stored hash spares reading other records.
  struct TSlot {
    uint32_t Hash = 0;
    TVarField* Record = nullptr;
  };
  const TSlot* Probe(std::string_view upper, uint32_t hash) const noexcept;
  void Grow();

  std::deque<TVarField> records_; // a deque never moves what it holds
  std::vector<TSlot> slots_;      // a power of two in size, or empty
};

TVarFields& VarFields();

inline TVarField* FindOrAddVarField(std::string_view name) {
  return VarFields().FindOrAdd(name);
}

// A structure value (kind 18): fields in the order they were first written,
// shared between values until one of them writes (the writer makes it unique
// first, TVar::MakeUnique).
class TStruc : public TCalcRefType {
 public:
  // A field counts against the budget of value memory while it lives.
  struct TNode {
    TNode* Next = nullptr;
    TNode* Prev = nullptr;
    const TVarField* Name = nullptr;
    TVar Value;
    TNode() { ChargeValueMemory(HeapCost(sizeof(TNode))); }
    ~TNode() { RefundValueMemory(HeapCost(sizeof(TNode))); }
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;
  };

  // A new empty structure held by `owner` (whose previous contents the caller
  // has already released), marked temporary (-1) when `temporary`.
  static TStruc* Create(TVar& owner, bool temporary);
  ~TStruc() override;

  // The value of field `name`. A field that does not exist raises "Attempt
  // to read uninitialised field" when `mustExist`; otherwise it is appended
  // with an empty text. The returned value stays where it is until the field
  // is removed or the structure cleared.
  TVar& FieldValue(const TVarField* name, bool mustExist);
  // The field's value, or nullptr when the structure has no such field.
  TVar* FindField(const TVarField* name) const noexcept;

  bool HasField(const TVarField* name) const noexcept { return FindField(name) != nullptr; }
  bool HasField(std::string_view name) const;

  // Readers of fields that must exist.
  int32_t GetFieldInt(const TVarField* name);
  int32_t GetFieldInt(std::string_view name);
  AnsiString GetFieldString(const TVarField* name);
  AnsiString GetFieldString(std::string_view name);
  // Writers: the field is created at the end when absent; what it held
  // before (an array or structure included) is released.
  void SetFieldInt(const TVarField* name, int32_t value);
  void SetFieldInt(std::string_view name, int32_t value);
  void SetFieldFloat(const TVarField* name, long double value);
  void SetFieldFloat(std::string_view name, long double value);
  void SetFieldString(const TVarField* name, std::string_view value);
  void SetFieldString(std::string_view name, std::string_view value);

  // Releases the field's value and drops the field; "Field(s) (%s) not
  // found" when there is none.
  void RemoveField(const TVarField* name);
  void RemoveField(std::string_view name);

  void Clear() override;
  TCalcRefType* Clone(TVar& owner, bool temporary) override;
  TCalcRefType* CreateEmpty() override;

  // The structure's content in a value file (value_files.cpp): one entry
  // per field at `level`; and the fields read from the reader's current
  // field start on, each stored under its name.
  void WriteXML(TXMLWriter& file, int32_t level) const;
  void ReadXML(TXMLRead& reader);

  // Walking the fields in order.
  const TNode* First() const noexcept { return first_; }
  int32_t FieldCount() const noexcept;

 private:
  TStruc() = default;
  TNode* Append(const TVarField* name);
  TNode* FindNode(const TVarField* name) const noexcept;
  void Replace(const TVarField* name, const TVar& fresh);

  // Past a few fields, a field is found through an index by name instead
  // of a walk, so that building a structure of many fields stays linear.
  static constexpr int32_t kIndexFrom = 16;
  // The index: open addressing on the name record's number, linear
  // probing, at most half full, deletion by shifting back.
  void IndexInsert(TNode* node);
  void IndexErase(const TVarField* name) noexcept;
  void IndexRebuild(size_t size);
  // Drops the index, giving its memory back to the budget.
  void IndexFree() noexcept;
  TNode* first_ = nullptr;
  TNode* last_ = nullptr;
  int32_t count_ = 0;
  std::vector<TNode*> index_; // a power of two in size, or empty
  TLiveCounted<lkStruc> live_;
};

} // namespace torvan
