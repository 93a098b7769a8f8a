// Every slot and event override of the windows runs through Guarded(): an
// exception must never unwind into Qt's event dispatch, so an error ends
// here, as an error box, and the event loop goes on.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace torvan {

// Shows `message` as an error box (through the workspace's user messages,
// so tests record it).
void ShowGuardedError(std::string_view message) noexcept;

template <typename Fn> void Guarded(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (const std::exception& e) {
    ShowGuardedError(e.what());
  } catch (...) {
    ShowGuardedError("Unknown error");
  }
}

// The same for handlers that answer: `fallback` when `fn` raised.
template <typename T, typename Fn> T GuardedValue(T fallback, Fn&& fn) noexcept {
  try {
    return std::forward<Fn>(fn)();
  } catch (const std::exception& e) {
    ShowGuardedError(e.what());
  } catch (...) {
    ShowGuardedError("Unknown error");
  }
  return fallback;
}

} // namespace torvan
