/*
 * Converts automation variants to numbers and text, tracks live dispatch objects, and maps program
 * ids to object factories and running objects. The TDispatch constructor and destructor keep the
 * set of live addresses current, and one mutex guards that set together with both registries. A
 * class has to be registered before it can be created, and failed lookups come back as null rather
 * than as exceptions. A small test server at the end exercises the same path: it is registered as
 * a class, resolves names to ids, and records its calls in a log shared with its items.
 */
#include "platform/automation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/floattext.h"

namespace torvan {

namespace {

// Registry and member lookups go through this, so names match whatever their case. The cast to
// unsigned char keeps 8-bit characters from reaching toupper as negative values, which is
// undefined.
std::string UpperKey(std::string_view name) {
  std::string key(name);
  for (char& ch : key)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return key;
}

[[noreturn]] void Mismatch() {
  throw TAutomationError("Type mismatch");
}

// Lock guards all three containers. Running holds weak references, so registering an object as
// active does not keep it alive; Live holds plain addresses, which each object's destructor
// removes.
struct TLayer {
  std::mutex Lock;
  std::map<std::string, TDispatchFactory> Classes;
  std::map<std::string, std::weak_ptr<TDispatch>> Running;
  std::set<const TDispatch*> Live;
};

TLayer& Layer() {
  static TLayer layer;
  return layer;
}

std::atomic<int32_t> liveCount{0};

} // namespace

// ---- variants ----------------------------------------------------------------------

double VariantToDouble(const TVariant& v) {
  switch (v.Type) {
  case TVariant::vtEmpty:
  case TVariant::vtNull: return 0;
  // True counts as -1, the automation convention, so adding True and 2 gives 1.
  case TVariant::vtBool: return v.Int ? -1 : 0;
  case TVariant::vtInt32:
  case TVariant::vtInt64: return static_cast<double>(v.Int);
  case TVariant::vtDouble: return v.Real;
  case TVariant::vtText: {
    long double x = 0;
    if (!TryTextToFloat(v.Text, x)) Mismatch();
    return static_cast<double>(x);
  }
  case TVariant::vtObject: Mismatch();
  }
  Mismatch();
}

// Integers are returned directly, because a detour through double would lose digits above 2^53.
// Other types go through VariantToDouble, so empty and null give 0.
int64_t VariantToInt64(const TVariant& v) {
  switch (v.Type) {
  case TVariant::vtBool: return v.Int ? -1 : 0;
  case TVariant::vtInt32:
  case TVariant::vtInt64: return v.Int;
  default: {
    const double x = VariantToDouble(v);
    // Written as a negated comparison so that NaN is refused too. The bound lies just under 2^63,
    // which keeps the cast below defined.
    if (!(std::fabs(x) < 9.2e18)) Mismatch();
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(x));
  }
  }
}

std::string VariantToText(const TVariant& v) {
  switch (v.Type) {
  case TVariant::vtEmpty:
  case TVariant::vtNull: return {};
  case TVariant::vtBool: return v.Int ? "True" : "False";
  case TVariant::vtInt32:
  case TVariant::vtInt64: return std::to_string(v.Int);
  case TVariant::vtDouble: return FloatToText(v.Real).str();
  case TVariant::vtText: return v.Text;
  case TVariant::vtObject: Mismatch();
  }
  Mismatch();
}

// ---- objects ----------------------------------------------------------------------

TDispatch::TDispatch() {
  ++liveCount;
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  layer.Live.insert(this);
}

// Taking the lock here makes the destructor wait while AtAddress examines the object. It also
// means that the last reference to an object must not be dropped while the lock is held, or the
// thread would block on itself.
TDispatch::~TDispatch() {
  --liveCount;
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  layer.Live.erase(this);
}

int32_t TDispatch::LiveCount() noexcept {
  return liveCount.load();
}

// The address is compared with the live set before anything is read through it, so a stale or
// made-up number gives null. If a newer object occupies the same address, that one is returned.
TDispatchRef TDispatch::AtAddress(uintptr_t address) {
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  auto found = layer.Live.find(reinterpret_cast<const TDispatch*>(address));
  if (found == layer.Live.end()) return nullptr;
  // An object whose last holder is letting go is no longer one to hand out.
  return const_cast<TDispatch*>(*found)->weak_from_this().lock();
}

// ---- registry -----------------------------------------------------------------------

void RegisterAutomationClass(const std::string& progId, TDispatchFactory factory) {
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  layer.Classes[UpperKey(progId)] = std::move(factory);
}

TDispatchRef CreateAutomationObject(const std::string& progId) {
  TDispatchFactory factory;
  {
    TLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.Lock);
    auto found = layer.Classes.find(UpperKey(progId));
    if (found == layer.Classes.end()) return nullptr;
    // The factory is copied out so that it runs after the lock is released: the TDispatch
    // constructor takes the same non-recursive mutex and would deadlock otherwise.
    factory = found->second;
  }
  try {
    // An empty factory and one that throws both give null, just like an unknown id.
    return factory ? factory() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void RegisterActiveObject(const std::string& progId, const TDispatchRef& object) {
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  layer.Running[UpperKey(progId)] = object;
}

void RevokeActiveObject(const std::string& progId) {
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  layer.Running.erase(UpperKey(progId));
}

// Null means either that nothing was registered or that the object has since died; a dead entry
// stays in the map until it is replaced or revoked.
TDispatchRef GetActiveAutomationObject(const std::string& progId) {
  TLayer& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.Lock);
  auto found = layer.Running.find(UpperKey(progId));
  return found == layer.Running.end() ? nullptr : found->second.lock();
}

// ---- the test server -------------------------------------------------------------------

namespace {

// Member tables of the test objects: names to identifiers.
int32_t FindMember(const std::map<std::string, int32_t>& members, std::string_view name) {
  auto found = members.find(UpperKey(name));
  return found == members.end() ? kDispidUnknown : found->second;
}

// The count of named arguments appears only when it is not zero: member "Value" with flags 4 gives
// "Value[4]", and with one named argument "Value[4,1]".
std::string Describe(std::string_view member, int flags, int32_t named) {
  std::string text(member);
  text += "[" + std::to_string(flags);
  if (named) text += "," + std::to_string(named);
  return text + "]";
}

class TTestItem : public TDispatch {
 public:
  explicit TTestItem(std::shared_ptr<std::string> log) : log_(std::move(log)) {}
  int32_t IdOfName(std::string_view name) const override {
    static const std::map<std::string, int32_t> members{{"VALUE", 1}};
    return FindMember(members, name);
  }
  TVariant Invoke(int32_t id, int flags, std::vector<TVariant>& arguments, int32_t named) override {
    if (id != 1) throw TAutomationError("Member not found");
    *log_ += Describe("Value", flags, named) + ";";
    if (flags & kInvokePut) {
      if (arguments.empty()) throw TAutomationError("Invalid number of parameters");
      // The new value is taken from the end of the argument list. The call is logged before the
      // arguments are checked, so a refused put leaves an entry as well.
      value_ = arguments.back();
      return {};
    }
    return value_;
  }

 private:
  std::shared_ptr<std::string> log_;
  TVariant value_ = TVariant::FromInt32(0);
};

class TTestServer : public TDispatch {
 public:
  enum { idName = 1, idAdd, idItem, idSwap, idFail, idNothing, idLog };

  TTestServer() : log_(std::make_shared<std::string>()) {}

  int32_t IdOfName(std::string_view name) const override {
    static const std::map<std::string, int32_t> members{
        {"NAME", idName}, {"ADD", idAdd},         {"ITEM", idItem}, {"SWAP", idSwap},
        {"FAIL", idFail}, {"NOTHING", idNothing}, {"LOG", idLog}};
    return FindMember(members, name);
  }

  // Marks both Swap parameters as by reference, matching Invoke, which returns its result by
  // exchanging the two entries of the caller's argument vector.
  std::vector<bool> ByReferenceParameters(int32_t id) const override {
    if (id == idSwap) return {true, true};
    return {};
  }

  TVariant Invoke(int32_t id, int flags, std::vector<TVariant>& arguments, int32_t named) override {
    // Indexed by member id, so the order must follow the enum; the empty first entry fills the
    // unused id 0.
    static const char* const names[] = {"",     "Name", "Add",     "Item",
                                        "Swap", "Fail", "Nothing", "Log"};
    if (id < idName || id > idLog) throw TAutomationError("Member not found");
    // Reading the log is not itself logged, so repeated reads return the same text.
    if (id != idLog) *log_ += Describe(names[id], flags, named) + ";";
    const bool put = (flags & kInvokePut) != 0;
    if (put && id != idName) throw TAutomationError("Member not found");
    auto need = [&](size_t n) {
      if (arguments.size() != n) throw TAutomationError("Invalid number of parameters");
    };
    switch (id) {
    case idName:
      if (put) {
        need(1);
        name_ = VariantToText(arguments.back());
        return {};
      }
      need(0);
      return TVariant::FromText(name_);
    case idAdd:
      need(2);
      return TVariant::FromDouble(VariantToDouble(arguments[0]) + VariantToDouble(arguments[1]));
    case idItem: {
      need(1);
      const int64_t i = VariantToInt64(arguments[0]);
      if (i < 1 || i > 3) throw TAutomationError("Index out of range");
      // Items are made on first use and kept: index 2 fills items_[1], and asking again returns
      // the same object. An item shares the log but holds no reference to the server, so no
      // ownership cycle arises.
      TDispatchRef& child = items_[static_cast<size_t>(i - 1)];
      if (!child) child = std::make_shared<TTestItem>(log_);
      return TVariant::FromObject(child);
    }
    case idSwap:
      need(2);
      std::swap(arguments[0], arguments[1]);
      return {};
    case idFail: throw TAutomationError("boom");
    case idNothing: return {};
    // The range check above leaves idLog as the one id that arrives here.
    default: return TVariant::FromText(*log_);
    }
  }

 private:
  std::shared_ptr<std::string> log_;
  std::string name_;
  TDispatchRef items_[3];
};

} // namespace

void RegisterAutomationTestServer() {
  RegisterAutomationClass("Torvan.Test", [] { return std::make_shared<TTestServer>(); });
}

} // namespace torvan
