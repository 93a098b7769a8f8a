// The in-process automation layer: objects that answer by member name
// (names to identifiers, a description of each member's parameters, and
// Invoke for methods, property reads and property writes), the variants
// they take and give, a registry of class names (ProgIDs) to factories,
// and a table of running objects. Servers live in this process and
// register their classes here; there is no automation across processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

class TDispatch;
using TDispatchRef = std::shared_ptr<TDispatch>;

struct TVariant {
  enum TType : uint8_t { vtEmpty, vtNull, vtBool, vtInt32, vtInt64, vtDouble, vtText, vtObject };
  TType Type = vtEmpty;
  int64_t Int = 0;  // vtBool (0 or 1), vtInt32, vtInt64
  double Real = 0;  // vtDouble
  std::string Text; // vtText
  TDispatchRef Object;

  static TVariant Null() { return Make(vtNull); }
  static TVariant FromBool(bool b) { return Make(vtBool, b ? 1 : 0); }
  static TVariant FromInt32(int32_t i) { return Make(vtInt32, i); }
  static TVariant FromInt64(int64_t i) { return Make(vtInt64, i); }
  static TVariant FromDouble(double x) {
    TVariant v = Make(vtDouble);
    v.Real = x;
    return v;
  }
  static TVariant FromText(std::string text) {
    TVariant v = Make(vtText);
    v.Text = std::move(text);
    return v;
  }
  static TVariant FromObject(TDispatchRef object) {
    TVariant v = Make(vtObject);
    v.Object = std::move(object);
    return v;
  }
  bool IsEmptyOrNull() const noexcept { return Type == vtEmpty || Type == vtNull; }
  void Clear() { *this = TVariant(); }

 private:
  static TVariant Make(TType type, int64_t i = 0) {
    TVariant v;
    v.Type = type;
    v.Int = i;
    return v;
  }
};

// Conversions as automation does them. A value that does not convert (a
// text that is no number, an object as a number) raises TAutomationError
// "Type mismatch". A bool is -1 or 0 as a number and "True" or "False" as
// text; empty and null are 0 and "".
double VariantToDouble(const TVariant& v);
int64_t VariantToInt64(const TVariant& v);
std::string VariantToText(const TVariant& v);

// A failure of a server or of the layer; its text is the server's message.
class TAutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Invoke flags and the identifier of the one named argument of a property
// write.
constexpr int kInvokeMethod = 1;
constexpr int kInvokeGet = 2;
constexpr int kInvokePut = 4;
constexpr int32_t kDispidPropertyPut = -3;
constexpr int32_t kDispidUnknown = -1;

class TDispatch : public std::enable_shared_from_this<TDispatch> {
 public:
  TDispatch();
  virtual ~TDispatch();
  TDispatch(const TDispatch&) = delete;
  TDispatch& operator=(const TDispatch&) = delete;

  // The identifier of a member (names compare without case); -1 when the
  // object has none of that name.
  virtual int32_t IdOfName(std::string_view name) const = 0;
  // Which parameters of member `id` are passed by reference, in order.
  virtual std::vector<bool> ByReferenceParameters(int32_t) const { return {}; }
  // Calls member `id`. `arguments` are in the order written; a by-reference
  // parameter's new value is written back into its argument. A property
  // write (kInvokePut) gets the value as the last argument with
  // `namedArgument` kDispidPropertyPut. Failures raise TAutomationError.
  virtual TVariant Invoke(int32_t id, int flags, std::vector<TVariant>& arguments,
                          int32_t namedArgument) = 0;

  // Objects of the layer alive now.
  static int32_t LiveCount() noexcept;
  // The live object at `address`, when it is one this layer made; else
  // nullptr. Any other number is refused, never taken for an object.
  static TDispatchRef AtAddress(uintptr_t address);
};

using TDispatchFactory = std::function<TDispatchRef()>;

// The class registry: a ProgID (compared without case) and its factory.
void RegisterAutomationClass(const std::string& progId, TDispatchFactory factory);
// A new object of the class; nullptr when the class is unknown or its
// factory fails.
TDispatchRef CreateAutomationObject(const std::string& progId);

// The running-object table: one live object per ProgID, held weakly.
void RegisterActiveObject(const std::string& progId, const TDispatchRef& object);
void RevokeActiveObject(const std::string& progId);
TDispatchRef GetActiveAutomationObject(const std::string& progId);

// The test server "Torvan.Test" (for tests and the evaluation harness):
// Name (text, read and written, starts empty); Add(a, b): their sum as a
// double; Item(i): for i from 1 to 3 the same child each time, with Value
// (read and written, starts 0); Swap(&a, &b) swaps its two by-reference
// parameters; Fail() raises "boom"; Nothing is empty; Log: the text of the
// calls made so far (member, flags and the named argument of writes).
void RegisterAutomationTestServer();

} // namespace torvan
