// CLASS instances: a class's member values, filled by the class-definition
// opcode and destroyed once, with the class's DESTROY routine run first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/tvar.h"

namespace torvan {

class TCodes;

class TClassVar : public TCalcType {
 public:
  // A new empty instance held by `owner` (kind 14), whose previous contents
  // the caller has already released.
  static TClassVar* Create(TVar& owner);
  // Clears the instance; nothing escapes (a failure becomes the run's
  // pending error).
  ~TClassVar() override;

  // Runs DESTROY when the instance is constructed, then releases the members
  // from the last to the first, frees the callback slots it registered and
  // leaves the instance empty and unconstructed. A failing DESTROY does not
  // raise: its message becomes the pending error of the run.
  void Clear() override;

  AnsiString Name;          // the variable's name, for messages
  bool Constructed = false; // set by the class-definition opcode
  TCodes* ClassCode = nullptr;
  std::vector<TVar> Members;
  // Used in place of the running code's own while this instance is current.
  char Separator = '|';
  int32_t NumericSetting = 2;
  std::vector<int32_t> CallbackSlots; // native callback slots this instance registered

  // Installed by the executor: runs the class code's DESTROY routine with the
  // instance as context; returns whether there was one to run, raises what
  // it raised. Called with Constructed already cleared, so it runs once.
  static inline bool (*RunDestroy)(TClassVar& instance) = nullptr;
  // Installed by the callback table: marks a slot free. May stay unset.
  static inline void (*FreeCallbackSlot)(int32_t slot) = nullptr;

  // The pending-error text of a DESTROY routine that failed with `message`.
  static std::string FinalizationMessage(std::string_view message, const AnsiString& name,
                                         const TCodes* classCode);

 private:
  TClassVar() = default;
  void Destroy() noexcept;

  TLiveCounted<lkClass> live_;
};

} // namespace torvan
