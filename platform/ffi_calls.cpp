/*
 * Loads shared libraries, calls their functions and gives native code entry points that lead back
 * into a handler, all through libffi. A signature or closure turns its TNativeType list into
 * libffi descriptors and prepares a call description from them; that description points into the
 * object's own type list, so both must live and stay unchanged together. Results cross in a buffer
 * of 8 bytes or a full register, and narrow integers are widened on the way in either direction.
 */
#include "platform/ffi_calls.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstring>

namespace torvan {

namespace {

ffi_type* FfiType(TNativeType type) noexcept {
  switch (type) {
  case TNativeType::Void: return &ffi_type_void;
  case TNativeType::UInt8: return &ffi_type_uint8;
  case TNativeType::UInt16: return &ffi_type_uint16;
  case TNativeType::SInt16: return &ffi_type_sint16;
  case TNativeType::UInt32: return &ffi_type_uint32;
  case TNativeType::SInt32: return &ffi_type_sint32;
  case TNativeType::SInt64: return &ffi_type_sint64;
  case TNativeType::Double: return &ffi_type_double;
  case TNativeType::Pointer: return &ffi_type_pointer;
  }
  // Reached only by a value outside the enumeration.
  return &ffi_type_void;
}

std::vector<void*> FfiTypes(const std::vector<TNativeType>& types) {
  std::vector<void*> out;
  out.reserve(types.size());
  for (TNativeType t : types)
    out.push_back(FfiType(t));
  return out;
}

void* TryOpen(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

// For "foo" the tries are "foo", "foo" in programFolder, then "libfoo.so"; for "sub/foo" they are
// "sub/foo", then "sub/libfoo.so". An empty name loads nothing.
void* OpenNativeLibrary(const std::string& name, const std::string& programFolder) {
  if (name.empty()) return nullptr;
  if (void* h = TryOpen(name)) return h;
  // dlopen searches the system's folders for a bare name only: a name with
  // a folder part is tried as it stands, and the program's folder stands in
  // for the folder a Windows program would have been started from.
  if (name.find('/') == std::string::npos && !programFolder.empty()) {
    std::string folder = programFolder;
    if (folder.back() != '/') folder += '/';
    if (void* h = TryOpen(folder + name)) return h;
  }
  const size_t slash = name.rfind('/');
  // The prefix belongs to the file name, not the path, so the folder part is split off first and
  // keeps its slash.
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return TryOpen(folder + "lib" + base + ".so");
}

void* NativeSymbol(void* library, const std::string& name) {
  if (!library || name.empty()) return nullptr;
  dlerror();
  return dlsym(library, name.c_str());
}

// ---- signatures ------------------------------------------------------------------

struct TNativeSignature::TCif {
  ffi_cif Cif;
};

TNativeSignature::TNativeSignature(TNativeType result, std::vector<TNativeType> arguments)
    : cif_(std::make_unique<TCif>()), types_(FfiTypes(arguments)), result_(result) {
  // libffi stores the address of the type array instead of copying it, so types_ must not be
  // resized or replaced after this.
  valid_ = ffi_prep_cif(&cif_->Cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types_.size()),
                        FfiType(result), reinterpret_cast<ffi_type**>(types_.data())) == FFI_OK;
}

// Defined here because unique_ptr can destroy TCif only where the type is complete.
TNativeSignature::~TNativeSignature() = default;

void TNativeSignature::Call(void* function, void** arguments, void* result) const {
  // libffi widens narrow integer results to a full register (ffi_arg).
  ffi_arg wide = 0;
  double real = 0;
  int64_t whole = 0;
  // libffi writes a whole register even for a one-byte result, so each kind gets a local wide
  // enough for what is stored.
  void* target = result_ == TNativeType::Double ? static_cast<void*>(&real)
                 : result_ == TNativeType::SInt64 || result_ == TNativeType::Pointer
                     ? static_cast<void*>(&whole)
                     : static_cast<void*>(&wide);
  ffi_call(&cif_->Cif, FFI_FN(function), target, arguments);
  int64_t out = 0;
  switch (result_) {
  case TNativeType::Void: break;
  case TNativeType::UInt8: out = static_cast<uint8_t>(wide); break;
  case TNativeType::UInt16: out = static_cast<uint16_t>(wide); break;
  // The cast drops the upper bits and restores the sign: a low half of 0xFFFE becomes -2 here, but
  // 65534 as UInt16.
  case TNativeType::SInt16: out = static_cast<int16_t>(wide); break;
  case TNativeType::UInt32: out = static_cast<uint32_t>(wide); break;
  case TNativeType::SInt32: out = static_cast<int32_t>(wide); break;
  case TNativeType::SInt64:
  case TNativeType::Pointer: out = whole; break;
  case TNativeType::Double: std::memcpy(result, &real, sizeof real); return;
  }
  // A void result reaches this too and stores 0, so all 8 bytes are written for each type.
  std::memcpy(result, &out, sizeof out);
}

// ---- closures ----------------------------------------------------------------------

struct TNativeClosure::TCif {
  ffi_cif Cif;
};

TNativeClosure::TNativeClosure(THandler handler, void* user)
    : cif_(std::make_unique<TCif>()), handler_(handler), user_(user) {
  // The allocation has two addresses: closure_ is the one to write and free, entry_ the one native
  // code calls.
  closure_ = ffi_closure_alloc(sizeof(ffi_closure), &entry_);
  if (!closure_) entry_ = nullptr;
}

TNativeClosure::~TNativeClosure() {
  if (closure_) ffi_closure_free(closure_);
}

namespace {
// The user word libffi passes back is the closure object itself, which must therefore outlive
// every call through its entry.
void ClosureEntry(ffi_cif*, void* result, void** arguments, void* self) {
  static_cast<const TNativeClosure*>(self)->Run(result, arguments);
}
} // namespace

bool TNativeClosure::Prepare(TNativeType result, const std::vector<TNativeType>& arguments) {
  if (!closure_) return false;
  // The old call description still points at the former list until the next call prepares it
  // again.
  types_ = FfiTypes(arguments);
  if (ffi_prep_cif(&cif_->Cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types_.size()),
                   FfiType(result), reinterpret_cast<ffi_type**>(types_.data())) != FFI_OK)
    return false;
  return ffi_prep_closure_loc(static_cast<ffi_closure*>(closure_), &cif_->Cif, ClosureEntry, this,
                              entry_) == FFI_OK;
}

void WriteNativeResult(void* result, TNativeType type, int64_t integer, double real) noexcept {
  switch (type) {
  case TNativeType::Void: return;
  case TNativeType::Double: std::memcpy(result, &real, sizeof real); return;
  case TNativeType::SInt64:
  case TNativeType::Pointer: std::memcpy(result, &integer, sizeof integer); return;
  case TNativeType::UInt8:
  case TNativeType::UInt16:
  case TNativeType::UInt32: {
    // Masking clears the bits above the type, so -1 as UInt8 is returned as 255 in a full
    // register.
    ffi_arg wide = static_cast<ffi_arg>(static_cast<uint64_t>(integer) &
                                        (type == TNativeType::UInt8    ? 0xFFu
                                         : type == TNativeType::UInt16 ? 0xFFFFu
                                                                       : 0xFFFFFFFFu));
    std::memcpy(result, &wide, sizeof wide);
    return;
  }
  default: {
    // Signed types are cut to their width, then sign-extended: 0xFFFF as SInt16 fills the register
    // with -1.
    ffi_sarg wide =
        type == TNativeType::SInt16 ? static_cast<int16_t>(integer) : static_cast<int32_t>(integer);
    std::memcpy(result, &wide, sizeof wide);
    return;
  }
  }
}

} // namespace torvan
