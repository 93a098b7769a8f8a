#include "runtime/codes.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/floattext.h"

#include "runtime/regexpr.h"
#include "runtime/arrays.h"
#include "runtime/automation.h"
#include "runtime/buffers.h"
#include "runtime/classvar.h"
#include "runtime/debuginfo.h"
#include "runtime/dll_calls.h"
#include "runtime/errors.h"
#include "runtime/handler_table.h"
#include "runtime/memfile.h"
#include "runtime/opcodes.h"
#include "runtime/run_state.h"
#include "runtime/struc.h"
#include "runtime/ud_form.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

// Identity numbers to codes: an open-addressed table (linear probing,
// deletion by moving later entries back), since every compile adds one and
// every disposal takes one out. Identities are positive; 0 marks a free slot.
class TIdentityTable {
 public:
  void Insert(int32_t identity, TCodes* code) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    size_t i = SlotOf(identity);
    while (slots_[i].Identity != 0)
      i = (i + 1) & Mask();
    slots_[i] = {identity, code};
    ++count_;
  }
  TCodes* Find(int32_t identity) const noexcept {
    if (slots_.empty()) return nullptr;
    for (size_t i = SlotOf(identity); slots_[i].Identity != 0; i = (i + 1) & Mask())
      if (slots_[i].Identity == identity) return slots_[i].Code;
    return nullptr;
  }
  void Erase(int32_t identity) noexcept {
    if (slots_.empty()) return;
    size_t i = SlotOf(identity);
    while (slots_[i].Identity != identity) {
      if (slots_[i].Identity == 0) return;
      i = (i + 1) & Mask();
    }
    // Entries after the hole that could sit in it move back, so that every
    // probe still meets its entry before a free slot.
    for (size_t j = (i + 1) & Mask(); slots_[j].Identity != 0; j = (j + 1) & Mask()) {
      const size_t home = SlotOf(slots_[j].Identity);
      if (((j - home) & Mask()) >= ((j - i) & Mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --count_;
  }

 private:
  struct TSlot {
    int32_t Identity = 0;
    TCodes* Code = nullptr;
  };
  size_t Mask() const noexcept { return slots_.size() - 1; }
  // Four identities in a row share their home cache line (the codes of one
  // recalculation come and go together); the groups are scattered.
  size_t SlotOf(int32_t identity) const noexcept {
    const auto n = static_cast<uint32_t>(identity);
    return (((n >> 2) * 2654435761u) << 2 | (n & 3)) & Mask();
  }
  void Grow() {
    std::vector<TSlot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    count_ = 0;
    for (const TSlot& s : old)
      if (s.Identity != 0) Insert(s.Identity, s.Code);
  }
  std::vector<TSlot> slots_;
  size_t count_ = 0;
};

// Every live code by its identity number. Numbers are handed out once:
// a definition text that outlives its code must not name a later one.
struct TLiveCodes {
  std::mutex Lock;
  int32_t LastIdentity = 0;
  TIdentityTable ByIdentity;
};

TLiveCodes& LiveCodes() {
  static TLiveCodes live;
  return live;
}

int32_t RegisterLiveCode(TCodes* code) {
  TLiveCodes& live = LiveCodes();
  std::lock_guard<std::mutex> lock(live.Lock);
  if (live.LastIdentity == INT32_MAX) throw Exception("Too many programs compiled");
  const int32_t identity = ++live.LastIdentity;
  live.ByIdentity.Insert(identity, code);
  return identity;
}

} // namespace

// ---- life ------------------------------------------------------------------

TCodes::TCodes(THostProcedure host)
    : TData(sizeof(TCodeCell), 50), Tokens(new TTokens), Host(host), DebugInfo(nullptr),
      Identity(RegisterLiveCode(this)) {
  DebugInfo = new TDebugInfo(this);
  if (!HandlerTable().Filled) Execute(*this, false);
  endCell_[0] = HandlerTable()[opEND];
  ReturnWord = endCell_;
}

namespace {

struct TDisposalListeners {
  std::vector<std::pair<int32_t, std::function<void(const TCodes&)>>> Items;
  int32_t NextId = 1;
};

TDisposalListeners& DisposalListeners() {
  static TDisposalListeners listeners;
  return listeners;
}

} // namespace

int32_t TCodes::ListenDisposal(std::function<void(const TCodes&)> listener) {
  TDisposalListeners& l = DisposalListeners();
  l.Items.emplace_back(l.NextId, std::move(listener));
  return l.NextId++;
}

void TCodes::ForgetDisposal(int32_t id) noexcept {
  auto& items = DisposalListeners().Items;
  for (auto it = items.begin(); it != items.end(); ++it)
    if (it->first == id) {
      items.erase(it);
      return;
    }
}

TCodes::~TCodes() {
  // Told first, while the code is whole; a listener must not throw. A copy
  // of the list: a listener may forget itself.
  if (!DisposalListeners().Items.empty()) {
    const auto listeners = DisposalListeners().Items;
    for (const auto& [id, listener] : listeners) {
      try {
        listener(*this);
      } catch (...) {
      }
    }
  }
  {
    TLiveCodes& live = LiveCodes();
    std::lock_guard<std::mutex> lock(live.Lock);
    live.ByIdentity.Erase(Identity);
  }
  ReleaseAll();
}

TCodes* TCodes::FindByIdentity(int32_t identity) noexcept {
  TLiveCodes& live = LiveCodes();
  std::lock_guard<std::mutex> lock(live.Lock);
  return identity > 0 ? live.ByIdentity.Find(identity) : nullptr;
}

const TFormDef& TCodes::GetFormDef(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FormDefs.size())
    RaiseRuntimeError("Invalid form definition requested");
  return FormDefs[static_cast<size_t>(index)];
}

void TCodes::ReleaseAll() {
  delete DebugInfo; // puts the breakpoints' own handlers back first
  DebugInfo = nullptr;
  delete Tokens;
  Tokens = nullptr;
  for (TVar& v : Constants)
    v.Clear();
  for (TVar& v : Registers)
    v.Clear();
  for (TVar& v : Temporaries)
    v.Clear();
  for (TBufferType* layout : BufferDefs)
    delete layout;
  BufferDefs.clear();
  for (int32_t slot : Running.CallbackSlots)
    FreeCallbackSlot(slot);
  Running.CallbackSlots.clear();
}

void TCodes::Dispose(TCodes* code) {
  if (!code) return;
  if (code->Running.RunDepth > 0)
    code->disposePending_ = true;
  else
    delete code;
}

// ---- emitting ----------------------------------------------------------------

namespace {

// The operand counts of the opcode table, counted once rather than at
// every instruction written.
struct TOperandCounts {
  uint8_t Of[kOpcodeCount + 1] = {};
  TOperandCounts() {
    for (int op = 0; op <= kOpcodeCount; ++op)
      Of[op] = static_cast<uint8_t>(OperandCount(op));
  }
};

int OperandCountOf(int opcode) noexcept {
  static const TOperandCounts counts;
  return counts.Of[opcode >= 1 && opcode <= kOpcodeCount ? opcode : 0];
}

} // namespace

int32_t TCodes::EmitInstruction(int opcode, std::span<const intptr_t> operands) {
  const TOpcodeInfo& info = OpcodeInfo(opcode);
  int count = OperandCountOf(opcode);
  if (!*info.Name || opcode == opLOOP)
    throw Exception(Format("Internal error: opcode %d cannot be emitted", opcode));
  if (static_cast<int>(operands.size()) != count)
    throw Exception(Format("Internal error: %s takes %d operands, not %d", info.Name, count,
                           static_cast<int>(operands.size())));
  int32_t position = count_;
  GrowBy(1 + count);
  TCodeCell* cell = CodeAt(position);
  cell[0] = HandlerTable()[opcode];
  for (int i = 0; i < count; ++i)
    cell[1 + i] = operands[i];
  return position;
}

void TCodes::TruncateCode(int32_t size) noexcept {
  if (size < 0 || size >= count_) return;
  std::memset(static_cast<void*>(CodeAt(size)), 0,
              static_cast<size_t>(count_ - size) * sizeof(TCodeCell));
  count_ = size;
}

namespace {

bool SameConstant(const TVar& a, const TVar& b) {
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
  case vkString: return a.Text == b.Text;
  case vkFloat: return a.FloatValue() == b.FloatValue();
  case vkInt: return a.IntValue() == b.IntValue();
  case vkInt64: return a.Int64Value() == b.Int64Value();
  default: return false;
  }
}

// The key under which equal constants meet: the kind, then the value. A
// float is keyed by its ten bytes with both zeros as one (they compare
// equal); a NaN equals nothing and gets no key.
bool ConstantKey(const TVar& v, std::string& key) {
  key.assign(1, static_cast<char>(v.Kind));
  switch (v.Kind) {
  case vkString: key.append(v.Text.view()); return true;
  case vkFloat: {
    long double x = v.FloatValue();
    if (x != x) return false;
    if (x == 0) x = 0;
    char bytes[10];
    std::memcpy(bytes, &x, sizeof bytes);
    key.append(bytes, sizeof bytes);
    return true;
  }
  case vkInt: {
    int32_t i = v.IntValue();
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    return true;
  }
  case vkInt64: {
    int64_t i = v.Int64Value();
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    return true;
  }
  default: return false;
  }
}

} // namespace

int32_t TCodes::AddConstant(TVar& value) {
  // Compiling a program with many thousands of distinct constants must not
  // search the pool for each: past a few dozen the pool is indexed, the
  // index catching up with whatever was appended since (and rebuilt should
  // the pool shrink). A short pool (a formula's) is searched directly.
  constexpr size_t kIndexFrom = 32;
  if (constantsIndexed_ > Constants.size()) {
    constantIndex_.clear();
    constantsIndexed_ = 0;
  }
  std::string key;
  bool keyed = false;
  if (Constants.size() < kIndexFrom && constantsIndexed_ == 0) {
    for (size_t i = 0; i < Constants.size(); ++i)
      if (SameConstant(Constants[i], value)) return static_cast<int32_t>(i);
  } else {
    for (; constantsIndexed_ < Constants.size(); ++constantsIndexed_)
      if (ConstantKey(Constants[constantsIndexed_], key))
        constantIndex_.emplace(key, static_cast<int32_t>(constantsIndexed_));
    keyed = ConstantKey(value, key);
    if (keyed) {
      auto it = constantIndex_.find(key);
      if (it != constantIndex_.end() &&
          SameConstant(Constants[static_cast<size_t>(it->second)], value))
        return it->second;
    }
  }
  // The pool takes the value over: an object it holds now belongs to the pool.
  Constants.push_back(value);
  if (keyed) {
    constantIndex_.emplace(std::move(key), static_cast<int32_t>(Constants.size() - 1));
    constantsIndexed_ = Constants.size();
  }
  if (TVar::IsObjectKind(value.Kind)) {
    value.Kind = vkInt;
    value.V1 = 0;
    value.V2 = 0;
  }
  return static_cast<int32_t>(Constants.size() - 1);
}

// ---- operands ----------------------------------------------------------------

namespace {

TVar* FrameEntryAt(intptr_t byteOffset) noexcept {
  return reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + byteOffset);
}

TVar* Followed(TVar* v) noexcept {
  return v->Kind == vkRef && v->Referred() ? v->Referred() : v;
}

} // namespace

TVar* TCodes::ResolveRef(TVar* v) {
  // An element that exists (ExistingElement) takes no general walk, and
  // this function no frame of the walk's size.
  if (v->Kind == okElement) {
    if (TVar* element = ExistingElement(v)) return element;
    return ResolveArrayDescriptor(v);
  }
  return ResolveDescriptor(v);
}

TVar* TCodes::ResolveDescriptor(TVar* v) {
  switch (v->Kind) {
  case vkRef: return v->Referred() ? v->Referred() : v;
  case okFrameSlot: return Followed(FrameEntryAt(v->V1));
  case okInstanceMember: return Followed(Running.CurrentMembers + (v->V1 - 1));
  case okStructMember: {
    TVar* target = Resolved(reinterpret_cast<TVar*>(v->V1));
    bool reading = (v->V3 & 3) != 0;
    if (target->Kind != vkStruct || !target->V1) {
      if (reading) RaiseRuntimeError("Variable contains only a single value");
      target->Clear();
      TStruc::Create(*target, false);
    } else if ((v->V3 & 1) == 0) {
      target->MakeUnique();
    }
    auto* structure = static_cast<TStruc*>(target->RefObject());
    return &structure->FieldValue(VarFields().ByNumber(static_cast<int32_t>(v->V2)), reading);
  }
  case okClassMember: {
    TVar* target = Resolved(reinterpret_cast<TVar*>(v->V1));
    auto* instance = target->Kind == vkClass ? static_cast<TClassVar*>(target->Object()) : nullptr;
    if (!instance || v->V2 < 0 || static_cast<size_t>(v->V2) >= instance->Members.size())
      RaiseRuntimeError("Class Variable not Initialized(" +
                        (instance ? instance->Name.str() : std::string()) + ")");
    return &instance->Members[static_cast<size_t>(v->V2)];
  }
  case okElement:
  case okLoopElement:
  case okMadeArray: return ResolveArrayDescriptor(v);
  case okFileRecord: return ResolveFileRecord(v, *Resolved(reinterpret_cast<TVar*>(v->V1)));
  case okBufferField: return ResolveBufferField(*this, v);
  case okAutomationMember: return ResolveAutomationMember(*this, v);
  case okFormControl: return ResolveFormControl(*this, v);
  default: return v;
  }
}

// ---- stores --------------------------------------------------------------------

namespace {

// A plain target lets go of an object it held before it becomes a number
// or a text.
void PrepareForScalar(TVar* target) {
  if (TVar::IsObjectKind(target->Kind)) target->Clear();
}

} // namespace

void TCodes::StoreFloat(TVar* target, long double x) {
  switch (target->Kind) {
  case vkMemRef: target->StoreToMemory(TVar::FromFloat(x)); return;
  case vkProperty: target->SetControlProperty(TVar::FromFloat(x)); return;
  case vkAutoValue: target->AssignToAutomation(TVar::FromFloat(x)); return;
  default:
    PrepareForScalar(target);
    if (!target->Text.empty()) target->Text.clear();
    target->SetFloat(x);
  }
}

void TCodes::StoreString(TVar* target, const AnsiString& text) {
  switch (target->Kind) {
  case vkMemRef: target->StoreToMemory(TVar::FromString(text)); return;
  case vkProperty: target->SetControlProperty(TVar::FromString(text)); return;
  case vkAutoValue: target->AssignToAutomation(TVar::FromString(text)); return;
  default: PrepareForScalar(target); target->SetString(text);
  }
}

void TCodes::StoreInt(TVar* target, int32_t i) {
  switch (target->Kind) {
  case vkMemRef: target->StoreToMemory(TVar::FromInt(i)); return;
  case vkProperty: target->SetControlProperty(TVar::FromInt(i)); return;
  case vkAutoValue: target->AssignToAutomation(TVar::FromInt(i)); return;
  default:
    PrepareForScalar(target);
    if (!target->Text.empty()) target->Text.clear();
    target->SetInt(i);
  }
}

// ---- settings --------------------------------------------------------------------

char TCodes::GetSeparator() const noexcept {
  return IsClassCode && Running.CurrentInstance ? Running.CurrentInstance->Separator
                                                : Running.Separator;
}

void TCodes::SetSeparator(char c) noexcept {
  if (IsClassCode && Running.CurrentInstance)
    Running.CurrentInstance->Separator = c;
  else
    Running.Separator = c;
}

int32_t TCodes::GetAngleMode() const noexcept {
  return IsClassCode && Running.CurrentInstance ? Running.CurrentInstance->NumericSetting
                                                : Running.AngleMode;
}

void TCodes::SetAngleMode(int32_t mode) noexcept {
  if (IsClassCode && Running.CurrentInstance)
    Running.CurrentInstance->NumericSetting = mode;
  else
    Running.AngleMode = mode;
}

// ---- positions -------------------------------------------------------------------

bool TCodes::GetSourcePos(int32_t& line, int32_t& textPosition) const {
  line = 0;
  int32_t entry = 0;
  if (!Running.IP || !DebugInfo) return false;
  DebugInfo->FindEntry(reinterpret_cast<intptr_t>(Running.IP), true, entry);
  // An instruction before the first line entry (a statement that starts
  // with a jump, such as IF or QIF on a constant: jumps start no line)
  // belongs to the first statement, whose entry follows it.
  if (entry <= 0 && DebugInfo->Count() > 0 && Contains(Running.IP)) entry = 1;
  if (entry <= 0) return false;
  line = DebugInfo->Item(entry).Line;
  textPosition = DebugInfo->Item(entry).TextPos;
  return true;
}

AnsiString TCodes::SourceName() const {
  return DebugInfo ? DebugInfo->Title : AnsiString();
}

TLFunction* TCodes::FunctionDescriptor(int32_t function) const {
  if (!DebugInfo || function < 1 || function > DebugInfo->Functions.Count()) return nullptr;
  return DebugInfo->Functions.Item(function).Function;
}

} // namespace torvan
