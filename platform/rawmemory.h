// Reads and writes of raw addresses that scripts hand to the run-time
// (typed memory references, DLL results). They go through the kernel
// (process_vm_readv/writev on our own process), so a bad address comes back
// as a failure to report, never as a crash of the host.
#pragma once

#include <cstddef>

namespace torvan {

bool ReadRawMemory(const void* address, void* dest, size_t n) noexcept;
bool WriteRawMemory(void* address, const void* src, size_t n) noexcept;
// Reads up to `n` bytes, stopping after the first zero byte; returns the
// bytes read (the zero included) or -1 when the first byte is unreadable.
// Reading stops early, without failing, at the first unreadable page after
// some bytes were read.
long ReadRawZString(const void* address, char* dest, size_t n) noexcept;

} // namespace torvan
