#include "host/serve/FailedLogins.h"

#include <algorithm>

namespace keldb::host {

FailedLogins::Clock::time_point FailedLogins::Fail(uint32_t account) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(mutex_);
  // The accounts that have not failed for a while are dropped, so that many accounts that each failed once leave
  // nothing behind.
  std::erase_if(byAccount_, [&](const auto& entry) { return entry.second.lastDue + kForgetAfter < now; });
  Failures& failures = byAccount_[account];
  ++failures.count;
  if (failures.count <= kAnsweredAtOnce) {
    failures.lastDue = std::max(failures.lastDue, now);
    return now;
  }
  const uint32_t doublings = std::min(failures.count - kAnsweredAtOnce - 1, kMostDoublings);
  const Clock::duration wait = firstWait_ * (uint32_t{1} << doublings);
  failures.lastDue = std::max(failures.lastDue, now) + wait;
  return failures.lastDue;
}

}  // namespace keldb::host
