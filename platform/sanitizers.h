// TORVAN_ASAN is defined when the address sanitizer is built in, by GCC
// (__SANITIZE_ADDRESS__) or by clang (__has_feature): code that behaves
// differently under it (the leak checker does not look into private
// mappings, a jump out of a signal handler leaves marks on the stack) asks
// here.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TORVAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVAN_ASAN 1
#endif
#endif
