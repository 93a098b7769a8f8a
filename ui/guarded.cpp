#include "ui/guarded.h"

#include <cstdio>

#include "workspace/user_messages.h"

namespace torvan {

void ShowGuardedError(std::string_view message) noexcept {
  try {
    UserMessages().ShowError(message);
  } catch (...) {
    // The box itself failed: the message must not be lost, nor may the
    // failure leave the handler.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
}

} // namespace torvan
