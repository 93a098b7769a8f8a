// Bases of the run-time objects a script value can hold. Files, buffers,
// class instances, forms and automation objects belong to the one value that
// holds them; arrays and structures are counted and shared between values
// until one of them writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "platform/ansistring.h"

namespace torvan {

struct TVar;

class TCalcType {
 public:
  TCalcType() = default;
  TCalcType(const TCalcType&) = delete;
  TCalcType& operator=(const TCalcType&) = delete;
  virtual ~TCalcType() = default;

  // Every run-time object counts against the budget of value memory while
  // it lives (a script making millions of structures or buffers is stopped
  // like one making texts); a refused one raises std::bad_alloc.
  static void* operator new(std::size_t size) {
    ChargeValueMemory(HeapCost(size));
    if (void* p = ::operator new(size, std::nothrow)) return p;
    RefundValueMemory(HeapCost(size));
    throw std::bad_alloc();
  }
  static void operator delete(void* p, std::size_t size) noexcept {
    ::operator delete(p);
    RefundValueMemory(HeapCost(size));
  }

  // Releases what the object holds; the object itself stays.
  virtual void Clear() {}
  // The owner value lets go of the object: an owned object is destroyed.
  virtual void Release() { delete this; }

 protected:
  // The constructor's part of making `owner` hold this object: the owner's
  // text is emptied and it takes the kind and the object.
  void AttachTo(TVar& owner, uint32_t kind);
};

class TCalcRefType : public TCalcType {
 public:
  int32_t RefCount = 1;

  void AddRef() noexcept { ++RefCount; }
  void DecRef() {
    if (--RefCount == 0) Destroy(this);
  }
  void Release() override { DecRef(); }

  // Deletes an object nobody holds. Freeing an array frees its elements, so
  // a value nested a million levels deep would free itself a million calls
  // deep: an object let go while another is being freed waits in a work
  // list instead, and the outermost call frees them one after the other.
  static void Destroy(TCalcRefType* object) noexcept;

  // A new object of the same kind with the same contents, held by `owner`
  // (its temporary mark -1 when `temporary`, else 0).
  virtual TCalcRefType* Clone(TVar& owner, bool temporary) = 0;
  // A new empty object of the same kind, held by nobody yet.
  virtual TCalcRefType* CreateEmpty() = 0;

  // Before a whole new content is written: a sole object is emptied and
  // kept; a shared one is left to its other holders and an empty one
  // returned in its place.
  TCalcRefType* ResetForReuse();
};

// The run-time sees a user form only through this base (TUDForm, ud_form.h).
// Control properties are read and written as text; `arguments` are the
// values a method member was called with (none for a property).
class TUDFormBase : public TCalcType {
 public:
  virtual AnsiString GetProperty(const AnsiString& control, int code,
                                 std::span<const TVar> arguments) = 0;
  virtual void SetProperty(const AnsiString& control, int code, const AnsiString& text,
                           std::span<const TVar> arguments) = 0;
};

} // namespace torvan
