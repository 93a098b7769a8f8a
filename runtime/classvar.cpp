#include "runtime/classvar.h"

#include <exception>

#include "runtime/codes.h"
#include "runtime/run_state.h"

namespace torvan {

TClassVar* TClassVar::Create(TVar& owner) {
  auto* c = new TClassVar;
  c->AttachTo(owner, vkClass);
  return c;
}

TClassVar::~TClassVar() {
  Destroy();
}

void TClassVar::Destroy() noexcept {
  try {
    Clear();
  } catch (const std::exception& e) {
    PostRunError(e.what());
  } catch (...) {
    PostRunError("Unknown error while releasing a CLASS variable");
  }
}

std::string TClassVar::FinalizationMessage(std::string_view message, const AnsiString& name,
                                           const TCodes* classCode) {
  // The run's own error will carry "(RT)" and a line once more; the inner
  // prefix would only repeat it.
  constexpr std::string_view kPrefix = "(RT)";
  if (message.substr(0, kPrefix.size()) == kPrefix) {
    message.remove_prefix(kPrefix.size());
    if (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  }
  std::string text = "Finalization Failed with message \"";
  text += message;
  text += "\". Variable \"";
  text += name.view();
  text += "\" of ";
  if (classCode) text += classCode->SourceName().view();
  return text;
}

void TClassVar::Clear() {
  if (Constructed) {
    // Cleared before the routine runs: whatever happens inside it, DESTROY
    // runs once per construction.
    Constructed = false;
    if (RunDestroy) {
      // Clean-up must go on and the caller may be a destructor: the failure
      // waits as the run's pending error instead of unwinding from here.
      try {
        RunDestroy(*this);
      } catch (const std::exception& e) {
        try {
          PostRunError(FinalizationMessage(e.what(), Name, ClassCode));
        } catch (...) {
          PostRunError(e.what());
        }
      } catch (...) {
        try {
          PostRunError(FinalizationMessage("Unknown error", Name, ClassCode));
        } catch (...) {
        }
      }
    }
  }
  // Members go in the reverse order of their creation, as nested objects are
  // torn down; one failing does not keep the others alive.
  std::exception_ptr failure;
  for (size_t i = Members.size(); i-- > 0;) {
    try {
      Members[i].Clear();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (FreeCallbackSlot) {
    for (int32_t slot : CallbackSlots) {
      try {
        FreeCallbackSlot(slot);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
  }
  Members.clear();
  CallbackSlots.clear();
  Constructed = false;
  if (failure) std::rethrow_exception(failure);
}

} // namespace torvan
