#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

namespace keldb::host {

// When the host may answer another account's failed logins: the first few at once, and each further one only after a
// wait that doubles with every failure, up to kLongestWaitFactor times the first, behind the last such answer of the
// same account, whichever of its connections asked. So an account cannot guess more than one password in each wait,
// however many connections it opens, and the audit rows that its failures write grow as slowly. An account's failures
// are forgotten once kForgetAfter has passed since its last answer was due. The server's own account and root are not
// counted, and no other account's failures slow them. Thread-safe; its lock is a leaf.
class FailedLogins {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr uint32_t kAnsweredAtOnce = 5;
  static constexpr uint32_t kMostDoublings = 5;
  static constexpr uint32_t kLongestWaitFactor = uint32_t{1} << kMostDoublings;
  static constexpr std::chrono::minutes kForgetAfter{10};

  explicit FailedLogins(std::chrono::milliseconds firstWait) : firstWait_(firstWait) {}

  // Notes a failed login of the account, and answers when its answer may be sent.
  Clock::time_point Fail(uint32_t account);

 private:
  struct Failures {
    uint32_t count = 0;
    Clock::time_point lastDue;
  };

  const std::chrono::milliseconds firstWait_;
  std::mutex mutex_;
  std::map<uint32_t, Failures> byAccount_;
};

}  // namespace keldb::host
