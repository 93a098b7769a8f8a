// The designer's rules read the standard tables (property names, colour
// constants) that the program builds at start-up.
#include <gtest/gtest.h>

#include "compiler/standard_symbols.h"

namespace {

class DesignerStartup : public ::testing::Environment {
 public:
  void SetUp() override { torvan::InitStandardSymbols(); }
};

const auto* const startup = ::testing::AddGlobalTestEnvironment(new DesignerStartup);

} // namespace
