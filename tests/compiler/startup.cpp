// The program's start-up as far as the compiler is concerned: the standard
// tables are built before any test runs, with hooks that count what the
// later parts of the system would be asked to do.
#include <gtest/gtest.h>

#include "fakes.h"

namespace {

class CompilerStartup : public ::testing::Environment {
 public:
  void SetUp() override {
    using torvan::test::StartupCounts;
    torvan::TCompilerHooks& hooks = torvan::CompilerHooks();
    hooks.InitCallbackSlots = [] { ++StartupCounts::CallbackSlotInits; };
    hooks.ParentWindow = 0x1234;
    torvan::InitStandardSymbols();
  }
};

const auto* const startup = ::testing::AddGlobalTestEnvironment(new CompilerStartup);

} // namespace
