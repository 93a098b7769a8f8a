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
// allocation for a look-up), else in `spill`.
std::string_view UpperName(std::string_view name, char (&buffer)[64], std::string& spill) {
  char* out = buffer;
  if (name.size() > sizeof buffer) {
    spill.resize(name.size());
    out = spill.data();
  }
  for (size_t i = 0; i < name.size(); ++i) out[i] = AnsiUpperChar(name[i]);
  return {out, name.size()};
}

} // namespace

TVarField* TVarFields::FindOrAdd(std::string_view name) {
  char buffer[64];
  std::string spill;
  const std::string_view upper = UpperName(name, buffer, spill);
  if (auto it = byName_.find(upper); it != byName_.end()) return it->second;
  TVarField& record = records_.emplace_back();
  record.Name = AnsiString(upper);
  record.Number = static_cast<int32_t>(records_.size());
  try {
    // The key views the record's own name, which never moves.
    byName_.emplace(record.Name.view(), &record);
  } catch (...) {
    records_.pop_back();
    throw;
  }
  return &record;
}

TVarField* TVarFields::Find(std::string_view name) const {
  char buffer[64];
  std::string spill;
  auto it = byName_.find(UpperName(name, buffer, spill));
  return it == byName_.end() ? nullptr : it->second;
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

TStruc::~TStruc() { Clear(); }

TStruc::TNode* TStruc::Append(const TVarField* name) {
  std::unique_ptr<TNode> fresh(new TNode);
  if (!index_.empty() || count_ + 1 >= kIndexFrom) {
    try {
      if (index_.empty())
        for (TNode* n = first_; n; n = n->Next) index_.emplace(n->Name, n);
      index_.emplace(name, fresh.get());
    } catch (...) {
      index_.clear(); // a partial index would hide fields
      throw;
    }
  }
  TNode* node = fresh.release();
  ++count_;
  node->Prev = last_;
  node->Name = name;
  if (last_) last_->Next = node;
  else first_ = node;
  last_ = node;
  return node;
}

TStruc::TNode* TStruc::FindNode(const TVarField* name) const noexcept {
  if (!index_.empty()) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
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

int32_t TStruc::GetFieldInt(const TVarField* name) { return FieldValue(name, true).GetInt(); }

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
  if (before) before->Next = node->Next;
  else first_ = node->Next;
  if (node->Next) node->Next->Prev = before;
  if (last_ == node) last_ = before;
  index_.erase(name);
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
  index_.clear();
  count_ = 0;
  while (node) {
    std::unique_ptr<TNode> dropped(node);
    node = node->Next;
    dropped->Value.Clear();
  }
}

int32_t TStruc::FieldCount() const noexcept { return count_; }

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

TCalcRefType* TStruc::CreateEmpty() { return new TStruc; }

} // namespace torvan
