// The runner programs the builder carries: the console runner; the GUI
// runner's image is empty until that runner is built.
#pragma once

#include <cstdint>
#include <span>

namespace torvan {

std::span<const uint8_t> RunnerImage(bool console);

} // namespace torvan
