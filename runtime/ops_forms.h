// Handlers of the FORM opcodes (ops_forms.cpp).
#pragma once

#include "runtime/ops.h"

namespace torvan {

// Handlers that create, find, show and close forms and set up control values; each takes the
// running code and its instruction cell and returns the next cell to execute.
TCodeCell* OpFormCreate(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormFind(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormShow(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormClose(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormOutput(TCodes& code, TCodeCell* ip);
TCodeCell* OpFormTimer(TCodes& code, TCodeCell* ip);
TCodeCell* OpHandle(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetRefCtrl(TCodes& code, TCodeCell* ip);
TCodeCell* OpSetCtrlValue(TCodes& code, TCodeCell* ip);

} // namespace torvan
