// What every fuzz target shares: one-time set-up of the engine's tables, a
// silent stand-in for the user's message boxes, and the checks that turn a
// broken invariant into a crash the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace torvan::fuzz {

// Called at the start of every input; the first call sets the engine up.
void Setup();

// Reports a broken invariant and aborts, so the input is kept as a crash.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  const std::string message = "fuzz invariant broken: " + std::string(what) + "\n" +
                              std::string(detail.substr(0, 2000)) + "\n";
  std::fputs(message.c_str(), stderr);
  std::abort();
}

inline void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

// A private scratch folder in memory-backed storage where there is one.
const std::string& ScratchFolder();

// A whole file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

} // namespace torvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
