// Calls of shared-library functions through BUFFER variables, and native
// callbacks into script functions. A BUFFER's layout describes the
// parameters and its memory holds their values; SET binds it to a library
// and a function name (API) or to a function address (CALLAT). In the
// other direction a table of 100 callback slots lets a library call script
// functions: each slot has a native entry whose arguments arrive in the
// script function as the fields of a BUFFER.
#pragma once

#include <cstdint>

#include "platform/ansistring.h"
#include "runtime/tvar.h"

namespace torvan {

class TBufferType;
class TBufferVar;
class TCodes;

constexpr int32_t kCallbackSlotCount = 100;

// The module of a shared library: from the cache (keyed by the upper-cased
// file name without its folder) or newly loaded; nullptr when it cannot be
// loaded (and then not cached, so a later call tries again).
void* LoadLibraryCached(const AnsiString& name);

// Calls the function bound to `buffer` with the buffer's fields as its
// arguments; the result, converted by the buffer's result type, goes to
// `result` when one is given. An error raised by a script callback during
// the call is raised here once the native function has returned.
void CallDll(TBufferVar& buffer, TVar* result);

// Registers script function `function` of `code` as a native callback
// whose arguments `layout` describes, and returns its entry address. The
// slot belongs to the code's current class instance when there is one,
// else to the code; its owner frees it. "Only up to 100 Callbacks can be
// used" when every slot is taken.
int64_t RegisterCallback(TCodes& code, int32_t function, const TBufferType* layout,
                         int32_t callerCleans, int32_t resultType);
// Marks a slot free; a library that still calls its entry gets 0.
void FreeCallbackSlot(int32_t slot) noexcept;
// Slots taken now.
int32_t CallbackSlotsInUse() noexcept;

} // namespace torvan
