// A message sink for window tests: every message shown is kept as text
// (errors with an "error: " prefix) and every question is answered No.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workspace/user_messages.h"

namespace torvan::test {

class RecordedMessages : public IUserMessages {
 public:
  std::vector<std::string> Shown;
  void ShowInformation(std::string_view text) override { Shown.emplace_back(text); }
  void ShowError(std::string_view text) override {
    Shown.emplace_back("error: " + std::string(text));
  }
  bool ConfirmYesNo(std::string_view) override { return false; }
};

} // namespace torvan::test
