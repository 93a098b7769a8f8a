#include "runtime/struc.h"

#include <memory>

#include "platform/codepage.h"
#include "runtime/errors.h"

namespace torvan {

// ---- field-name registry ---------------------------------------------------

TVarFields& VarFields() {
  static TVarFields fields;
  return fields;
}

namespace {

// `name` upper-cased, in `buffer` when it fits (most names do: no
// allocation for a look-up), else in `spill`; `hash` gets its FNV-1a hash.
std::string_view UpperName(std::string_view name, char (&buffer)[64], std::string& spill,
                           uint32_t& hash) {
  char* out = buffer;
  if (name.size() > sizeof buffer) {
    spill.resize(name.size());
    out = spill.data();
  }
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = AnsiUpperChar(name[i]);
    out[i] = c;
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  hash = h;
  return {out, name.size()};
}

} // namespace

const TVarFields::TSlot* TVarFields::Probe(std::string_view upper, uint32_t hash) const noexcept {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TSlot& slot = slots_[i];
    if (!slot.Record) return &slot;
    if (slot.Hash == hash && slot.Record->Name.view() == upper) return &slot;
  }
}

void TVarFields::Grow() {
  const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
  ChargeValueMemory(HeapCost(size * sizeof(TSlot)));
  std::vector<TSlot> bigger;
  try {
    bigger.resize(size);
  } catch (...) {
    RefundValueMemory(HeapCost(size * sizeof(TSlot)));
    throw;
  }
  if (!slots_.empty()) RefundValueMemory(HeapCost(slots_.size() * sizeof(TSlot)));
  const size_t mask = bigger.size() - 1;
  for (const TSlot& slot : slots_) {
    if (!slot.Record) continue;
    size_t i = slot.Hash & mask;
    while (bigger[i].Record)
      i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
}

TVarField* TVarFields::FindOrAdd(std::string_view name) {
  char buffer[64];
  std::string spill;
  uint32_t hash;
  const std::string_view upper = UpperName(name, buffer, spill, hash);
  if (const TSlot* slot = Probe(upper, hash); slot && slot->Record) return slot->Record;
  // Room first, so that nothing below can fail once the record exists.
  // A name stays for the life of the process: its record counts against
  // the budget of value memory for good (its text counts as every text).
  if ((records_.size() + 1) * 2 > slots_.size()) Grow();
  ChargeValueMemory(sizeof(TVarField));
  TVarField& record = records_.emplace_back();
  try {
    record.Name = AnsiString(upper);
  } catch (...) {
    records_.pop_back();
    RefundValueMemory(sizeof(TVarField));
    throw;
  }
  record.Number = static_cast<int32_t>(records_.size());
  record.Hash = hash;
  auto* slot = const_cast<TSlot*>(Probe(upper, hash));
  slot->Hash = hash;
  slot->Record = &record;
  return &record;
}

TVarField* TVarFields::Find(std::string_view name) const {
  char buffer[64];
  std::string spill;
  uint32_t hash;
  const std::string_view upper = UpperName(name, buffer, spill, hash);
  const TSlot* slot = Probe(upper, hash);
  return slot ? slot->Record : nullptr;
}

TVarField* TVarFields::ByNumber(int32_t number) const noexcept {
  if (number < 1 || number > Count()) return nullptr;
  return const_cast<TVarField*>(&records_[static_cast<size_t>(number - 1)]);
}

// ---- structures --------------------------------------------------------------

namespace {

[[noreturn]] void RaiseUninitialised(std::string_view name) {
  RaiseRuntimeErrorFmt("Attempt to read uninitialised field (%.*s). Assign a value first.",
                       static_cast<int>(name.size()), name.data());
}

[[noreturn]] void RaiseFieldNotFound(std::string_view name) {
  RaiseRuntimeErrorFmt("Field(s) (%.*s) not found", static_cast<int>(name.size()), name.data());
}

// A field is looked up by the identity of its name record; a missing record
// stands for the empty name, so no field ever goes without one.
const TVarField* NameOrEmpty(const TVarField* name) {
  return name ? name : VarFields().FindOrAdd("");
}

} // namespace

TStruc* TStruc::Create(TVar& owner, bool temporary) {
  auto* s = new TStruc;
  s->AttachTo(owner, vkStruct);
  owner.V2 = temporary ? -1 : 0;
  return s;
}

TStruc::~TStruc() {
  Clear();
}

namespace {

inline size_t IndexSlot(const TVarField* name, size_t mask) noexcept {
  // The high half of a Fibonacci product: names numbered in any stride
  // still spread over the table.
  const uint64_t x =
      static_cast<uint64_t>(static_cast<uint32_t>(name->Number)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(x >> 32) & mask;
}

} // namespace

// The index counts against the budget of value memory like the fields.
void TStruc::IndexRebuild(size_t size) {
  ChargeValueMemory(HeapCost(size * sizeof(TNode*)));
  std::vector<TNode*> table;
  try {
    table.assign(size, nullptr);
  } catch (...) {
    RefundValueMemory(HeapCost(size * sizeof(TNode*)));
    throw;
  }
  IndexFree();
  const size_t mask = size - 1;
  for (TNode* n = first_; n; n = n->Next) {
    size_t i = IndexSlot(n->Name, mask);
    while (table[i])
      i = (i + 1) & mask;
    table[i] = n;
  }
  index_.swap(table);
}

void TStruc::IndexFree() noexcept {
  if (index_.empty()) return;
  RefundValueMemory(HeapCost(index_.size() * sizeof(TNode*)));
  std::vector<TNode*>().swap(index_);
}

void TStruc::IndexInsert(TNode* node) {
  const size_t mask = index_.size() - 1;
  size_t i = IndexSlot(node->Name, mask);
  while (index_[i])
    i = (i + 1) & mask;
  index_[i] = node;
}

void TStruc::IndexErase(const TVarField* name) noexcept {
  if (index_.empty()) return;
  const size_t mask = index_.size() - 1;
  size_t i = IndexSlot(name, mask);
  while (index_[i] && index_[i]->Name != name)
    i = (i + 1) & mask;
  if (!index_[i]) return;
  // Shift back every later entry of the run that would no longer be
  // reached from its home slot past the hole.
  size_t hole = i;
  for (size_t j = (i + 1) & mask; index_[j]; j = (j + 1) & mask) {
    const size_t home = IndexSlot(index_[j]->Name, mask);
    const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (reachable) continue;
    index_[hole] = index_[j];
    hole = j;
  }
  index_[hole] = nullptr;
}

TStruc::TNode* TStruc::Append(const TVarField* name) {
  std::unique_ptr<TNode> fresh(new TNode);
  // The table grows before the node is linked, so a failed allocation
  // leaves the structure and its index as they were.
  const size_t fields = static_cast<size_t>(count_) + 1;
  if (fields >= static_cast<size_t>(kIndexFrom) && fields * 2 > index_.size())
    IndexRebuild(index_.empty() ? 64 : index_.size() * 2);
  TNode* node = fresh.release();
  ++count_;
  node->Prev = last_;
  node->Name = name;
  if (!index_.empty()) IndexInsert(node);
  if (last_)
    last_->Next = node;
  else
    first_ = node;
  last_ = node;
  return node;
}

TStruc::TNode* TStruc::FindNode(const TVarField* name) const noexcept {
  if (!index_.empty()) {
    const size_t mask = index_.size() - 1;
    for (size_t i = IndexSlot(name, mask);; i = (i + 1) & mask) {
      TNode* node = index_[i];
      if (!node || node->Name == name) return node;
    }
  }
  for (TNode* node = first_; node; node = node->Next)
    if (node->Name == name) return node;
  return nullptr;
}

TVar* TStruc::FindField(const TVarField* name) const noexcept {
  TNode* node = FindNode(name);
  return node ? &node->Value : nullptr;
}

TVar& TStruc::FieldValue(const TVarField* name, bool mustExist) {
  name = NameOrEmpty(name);
  if (TVar* value = FindField(name)) return *value;
  if (mustExist) RaiseUninitialised(name->Name.view());
  return Append(name)->Value; // a new node's value is the empty text
}

bool TStruc::HasField(std::string_view name) const {
  const TVarField* record = VarFields().Find(name);
  return record && HasField(record);
}

int32_t TStruc::GetFieldInt(const TVarField* name) {
  return FieldValue(name, true).GetInt();
}

int32_t TStruc::GetFieldInt(std::string_view name) {
  const TVarField* record = VarFields().Find(name);
  if (!record) RaiseUninitialised(AnsiUpperCase(name).view());
  return GetFieldInt(record);
}

AnsiString TStruc::GetFieldString(const TVarField* name) {
  return FieldValue(name, true).GetString();
}

AnsiString TStruc::GetFieldString(std::string_view name) {
  const TVarField* record = VarFields().Find(name);
  if (!record) RaiseUninitialised(AnsiUpperCase(name).view());
  return GetFieldString(record);
}

void TStruc::Replace(const TVarField* name, const TVar& fresh) {
  TVar& value = FieldValue(name, false);
  value.Clear();
  value = fresh;
}

void TStruc::SetFieldInt(const TVarField* name, int32_t value) {
  Replace(name, TVar::FromInt(value));
}

void TStruc::SetFieldInt(std::string_view name, int32_t value) {
  SetFieldInt(FindOrAddVarField(name), value);
}

void TStruc::SetFieldFloat(const TVarField* name, long double value) {
  Replace(name, TVar::FromFloat(value));
}

void TStruc::SetFieldFloat(std::string_view name, long double value) {
  SetFieldFloat(FindOrAddVarField(name), value);
}

void TStruc::SetFieldString(const TVarField* name, std::string_view value) {
  Replace(name, TVar::FromString(value));
}

void TStruc::SetFieldString(std::string_view name, std::string_view value) {
  SetFieldString(FindOrAddVarField(name), value);
}

void TStruc::RemoveField(const TVarField* name) {
  name = NameOrEmpty(name);
  TNode* node = FindNode(name);
  if (!node) RaiseFieldNotFound(name->Name.view());
  // Unlink first: releasing the value may release other structures, and this
  // one must be whole while that happens.
  TNode* before = node->Prev;
  if (before)
    before->Next = node->Next;
  else
    first_ = node->Next;
  if (node->Next) node->Next->Prev = before;
  if (last_ == node) last_ = before;
  IndexErase(name);
  --count_;
  std::unique_ptr<TNode> dropped(node);
  dropped->Value.Clear();
}

void TStruc::RemoveField(std::string_view name) {
  const TVarField* record = VarFields().Find(name);
  if (!record) RaiseFieldNotFound(AnsiUpperCase(name).view());
  RemoveField(record);
}

void TStruc::Clear() {
  TNode* node = first_;
  first_ = last_ = nullptr;
  IndexFree();
  count_ = 0;
  while (node) {
    std::unique_ptr<TNode> dropped(node);
    node = node->Next;
    dropped->Value.Clear();
  }
}

int32_t TStruc::FieldCount() const noexcept {
  return count_;
}

TCalcRefType* TStruc::Clone(TVar& owner, bool temporary) {
  // Built whole before the owner takes it: the owner may still hold this
  // structure (a value made unique in place).
  std::unique_ptr<TStruc> copy(new TStruc);
  for (const TNode* node = first_; node; node = node->Next)
    TVar::CopyIntoHolder(copy->Append(node->Name)->Value, node->Value);
  TStruc* s = copy.release();
  s->AttachTo(owner, vkStruct);
  owner.V2 = temporary ? -1 : 0;
  return s;
}

TCalcRefType* TStruc::CreateEmpty() {
  return new TStruc;
}

} // namespace torvan
