// The help context numbers of the windows: F1 in a window opens the help
// topic that declares its number. The help pages must have a topic for
// every number listed in kWindowHelpContexts.
#pragma once

#include <cstdint>

namespace torvan {

constexpr int32_t kContentsHelpContext = 0; // a window without a topic of its own
constexpr int32_t kMainWindowHelpContext = 100;
constexpr int32_t kDebuggerHelpContext = 101;
constexpr int32_t kValuesWindowHelpContext = 102;
constexpr int32_t kCommandSelectorHelpContext = 103;
constexpr int32_t kExpressionEditorHelpContext = 104;
constexpr int32_t kCalculationOptionsHelpContext = 105;
constexpr int32_t kGeneralOptionsHelpContext = 106;
constexpr int32_t kProblemDialogHelpContext = 107;
constexpr int32_t kBuildDialogHelpContext = 108;
constexpr int32_t kFindDialogsHelpContext = 109;
constexpr int32_t kFormDesignerHelpContext = 122; // the designer and its Position & Size dialog

constexpr int32_t kWindowHelpContexts[] = {
    kContentsHelpContext,           kMainWindowHelpContext,      kDebuggerHelpContext,
    kValuesWindowHelpContext,       kCommandSelectorHelpContext, kExpressionEditorHelpContext,
    kCalculationOptionsHelpContext, kGeneralOptionsHelpContext,  kProblemDialogHelpContext,
    kBuildDialogHelpContext,        kFindDialogsHelpContext,     kFormDesignerHelpContext,
};

} // namespace torvan
