// Form definitions outside a compilation: the form designer reads its own
// definition texts back through the same parser the compiler uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/form_defs.h"
#include "runtime/tvar.h"

namespace torvan {

// Parses a definition text as the designer writes it, "FORMDef(...);",
// into `into`. Compile errors pass on as TError with their position; `into`
// is then left as it was.
void ParseFormDefinition(std::string_view source, TFormDef& into);

// Stores a constant in the field of property `id` (its text for a text id,
// its integer otherwise) and marks it given. NAME and PAGEINDEX, which the
// control records carry themselves, and the method codes are refused with
// "SetProperty Error"; a value that is no number for an integer id raises
// the number reader's error.
void SetControlProperty(TProperties& properties, int32_t id, const TVar& value);

} // namespace torvan
