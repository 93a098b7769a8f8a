/*
 * Moves bytes to and from raw addresses through the kernel, in chunks that end at page boundaries.
 * The public functions settle a zero length and a null address, then call Transfer. The string
 * read calls it once per chunk, so it meets a zero before touching the next page.
 */
#include "platform/rawmemory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace torvan {
namespace {

// The kernel never splits one iovec element, so transfers go page by page:
// a partly readable block is then read up to its last readable page.
constexpr size_t kPage = 4096;

// For n = 100, an address 16 bytes before a page's end gives 16 and an aligned one 100; the result
// is never 0 while n > 0, so the loops advance.
size_t ToPageEnd(uintptr_t address, size_t n) {
  size_t room = kPage - (address % kPage);
  return n < room ? n : room;
}

bool Transfer(void* local, void* remote, size_t n, bool write) {
  static const pid_t self = getpid();
  while (n > 0) {
    size_t chunk = ToPageEnd(reinterpret_cast<uintptr_t>(remote), n);
    iovec l{local, chunk}, r{remote, chunk};
    ssize_t done =
        write ? process_vm_writev(self, &l, 1, &r, 1, 0) : process_vm_readv(self, &l, 1, &r, 1, 0);
    // Chunks copied before the failing one stay copied, so a failed write can leave earlier pages
    // changed.
    if (done != static_cast<ssize_t>(chunk)) return false;
    local = static_cast<char*>(local) + chunk;
    remote = static_cast<char*>(remote) + chunk;
    n -= chunk;
  }
  return true;
}

} // namespace

bool ReadRawMemory(const void* address, void* dest, size_t n) noexcept {
  if (n == 0) return true;
  if (address == nullptr) return false;
  return Transfer(dest, const_cast<void*>(address), n, false);
}

bool WriteRawMemory(void* address, const void* src, size_t n) noexcept {
  if (n == 0) return true;
  if (address == nullptr) return false;
  return Transfer(const_cast<void*>(src), address, n, true);
}

long ReadRawZString(const void* address, char* dest, size_t n) noexcept {
  if (n == 0) return 0;
  if (address == nullptr) return -1;
  auto at = reinterpret_cast<uintptr_t>(address);
  size_t done = 0;
  while (done < n) {
    size_t chunk = ToPageEnd(at + done, n - done);
    if (!Transfer(dest + done, reinterpret_cast<void*>(at + done), chunk, false))
      return done == 0 ? -1 : static_cast<long>(done);
    const void* zero = std::memchr(dest + done, 0, chunk);
    if (zero) return static_cast<long>(static_cast<const char*>(zero) - dest + 1);
    done += chunk;
  }
  // No zero among the `n` bytes: `dest` is full and has no terminator.
  return static_cast<long>(done);
}

} // namespace torvan
