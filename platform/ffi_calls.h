// Native calls in both directions through libffi, with the platform's
// default calling convention: shared libraries and their functions, call
// signatures, and closures (entry points that native code calls and that
// end in a handler of ours). Nothing here knows the script run-time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvan {

enum class TNativeType : uint8_t {
  Void,
  UInt8,
  UInt16,
  SInt16,
  UInt32,
  SInt32,
  SInt64,
  Double,
  Pointer,
};

// A shared library by name: tried as given, then in `programFolder`, then
// as "lib" + name + ".so". Loaded now and privately (RTLD_NOW |
// RTLD_LOCAL); nullptr when none of them loads. Never unloaded.
void* OpenNativeLibrary(const std::string& name, const std::string& programFolder);
// The address of an exported function (names are case-sensitive), or
// nullptr.
void* NativeSymbol(void* library, const std::string& name);

// A prepared call signature: result and argument types.
class TNativeSignature {
 public:
  TNativeSignature(TNativeType result, std::vector<TNativeType> arguments);
  ~TNativeSignature();
  TNativeSignature(const TNativeSignature&) = delete;
  TNativeSignature& operator=(const TNativeSignature&) = delete;

  bool Valid() const noexcept { return valid_; }
  // Calls `function`: `arguments[i]` points at the value of argument i (of
  // its type, suitably aligned); the result is written to `result`, which
  // must hold 8 bytes (an integer result narrower than 8 bytes is widened
  // there as a 64-bit integer of its sign).
  void Call(void* function, void** arguments, void* result) const;
  TNativeType Result() const noexcept { return result_; }
  size_t ArgumentCount() const noexcept { return types_.size(); }

 private:
  struct TCif;
  std::unique_ptr<TCif> cif_;
  std::vector<void*> types_; // ffi_type* of each argument
  TNativeType result_;
  bool valid_ = false;
};

// A native entry point that calls `handler`. The entry keeps its address
// for its whole life; Prepare gives it a (new) signature. `handler` gets
// the result area (8 bytes, or a full register for narrower integers:
// write it through WriteNativeResult), the argument addresses and the
// user word given at creation.
class TNativeClosure {
 public:
  using THandler = void (*)(void* result, void** arguments, void* user);
  TNativeClosure(THandler handler, void* user);
  ~TNativeClosure();
  TNativeClosure(const TNativeClosure&) = delete;
  TNativeClosure& operator=(const TNativeClosure&) = delete;

  // Gives the entry the signature; false when libffi refuses it.
  bool Prepare(TNativeType result, const std::vector<TNativeType>& arguments);
  void* Entry() const noexcept { return entry_; }
  bool Valid() const noexcept { return closure_ != nullptr; }
  // What the entry does when called.
  void Run(void* result, void** arguments) const { handler_(result, arguments, user_); }

 private:
  struct TCif;
  std::unique_ptr<TCif> cif_;
  std::vector<void*> types_;
  void* closure_ = nullptr;
  void* entry_ = nullptr;
  THandler handler_;
  void* user_;
};

// Writes a closure's result of `type` the way the native caller reads it.
void WriteNativeResult(void* result, TNativeType type, int64_t integer, double real) noexcept;

} // namespace torvan
