#pragma once

#include <chrono>
#include <mutex>

namespace keldb {

// Waits at most `wait` for the mutex. The deadline is on the system clock because thread sanitizers do not see the
// call with which a wait on the steady clock is made, and would then report every access under the lock.
inline bool TryLockFor(std::recursive_timed_mutex& mutex, std::chrono::milliseconds wait) {
  return mutex.try_lock() || mutex.try_lock_until(std::chrono::system_clock::now() + wait);
}

}  // namespace keldb
