// The runner programs the builder carries: the console runner and the GUI
// runner, the very files of the build's bin/ folder.
#pragma once

#include <cstdint>
#include <span>

namespace torvan {

std::span<const uint8_t> RunnerImage(bool console);

} // namespace torvan
