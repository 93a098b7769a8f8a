// The fault guard around native code: a fault inside guarded work ends the
// work and is reported, many times over on one thread; a fault outside any
// guard still ends the process as it would without our handlers, also
// after guarded calls left them installed.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/faultguard.h"

using namespace torvan;

namespace {

// A write the processor refuses, which the compiler cannot see through.
__attribute__((noinline)) void WriteToAddress(uintptr_t address) {
  volatile uintptr_t opaque = address;
  *reinterpret_cast<volatile int*>(opaque) = 1;
}

TEST(FaultGuard, GuardedFaultsAreReportedAndWorkRunsOnAfterThem) {
  for (int round = 0; round < 3; ++round) {
    TFault fault;
    auto faulting = [] { WriteToAddress(16); };
    EXPECT_FALSE(FaultGuarded(faulting, fault)) << "round " << round;
    EXPECT_EQ(fault.Signal, SIGSEGV);
    EXPECT_EQ(fault.Address, 16u);
    EXPECT_TRUE(fault.Write);

    int value = 0;
    auto plain = [&] { value = 42; };
    TFault none;
    EXPECT_TRUE(FaultGuarded(plain, none));
    EXPECT_EQ(value, 42);
  }
}

TEST(FaultGuard, AFaultOutsideAnyGuardEndsTheProcessAsBefore) {
  // Run in a child: the guard's handlers are in place after a guarded
  // call, and the fault after it must still end the process by its signal
  // (or reach the sanitizer's handler, which ends it too).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int value = 0;
    auto plain = [&] { value = 1; };
    TFault fault;
    FaultGuarded(plain, fault);
    WriteToAddress(32);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fault went unnoticed";
}

} // namespace
