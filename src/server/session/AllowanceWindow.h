// A span of time in which a holder may use up to an allowance of bytes, counted from the first use after the last
// span ended. Not thread-safe: its owner's lock guards it.
#pragma once

#include <chrono>
#include <cstddef>

namespace keldb {

struct AllowanceWindow {
  using Clock = std::chrono::steady_clock;

  Clock::time_point start;
  size_t used = 0;
  bool saidFull = false;  // Once full, it stays so to its end, however little is asked.

  // Whether `size` bytes fit the allowance of a window of `length`, counting them when they do.
  bool Take(Clock::time_point now, Clock::duration length, size_t allowance, size_t size) {
    if (now - start >= length) *this = {.start = now};
    if (saidFull || size > allowance - used) return false;
    used += size;
    return true;
  }
};

}  // namespace keldb
