// The random numbers of the randomized tests: xorshift64*, so that a seed
// gives the same cases on every machine and library.
#pragma once

#include <cstdint>

namespace torvan::test {

class TRandomBits {
 public:
  explicit TRandomBits(uint64_t seed = 0x9E3779B97F4A7C15ULL) : state_(seed) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

 private:
  uint64_t state_;
};

} // namespace torvan::test
