/*
 * Keeps the waiting reservations in a list, and each waiter judges for itself, on every wake-up,
 * whether it ranks first. The caller's lock guards the list and the counts: waiting on the
 * condition variable releases it, and it is held again for `attempt` and for leaving the line.
 */
#include "host/serve/ReservationLine.h"

#include <algorithm>
#include <tuple>

#include "utils/container/ScopeGuard.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

// Slots that code inside the server frees, and kills, are not announced: the first in line looks this often.
constexpr auto kLookAgain = 100ms;

}  // namespace

bool ReservationLine::Wait(std::unique_lock<std::shared_mutex>& lock, const Peer& peer,
                           std::chrono::milliseconds patience, FunctionRef<bool()> attempt,
                           FunctionRef<uint32_t(uint32_t)> heldBy) {
  const Place place = waiters_.insert(waiters_.end(), Waiter{peer.userId, peer.isOwnAccount, arrivals_++});
  ++waitingBy_[peer.userId];
  const ScopeGuard leave([&] {
    waiters_.erase(place);
    if (--waitingBy_[peer.userId] == 0) waitingBy_.erase(peer.userId);
    // The next in line may have its turn now.
    changed_.notify_all();
  });
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + patience;
  for (;;) {
    // Tried before the deadline is checked, so even a patience of zero gets one attempt when first
    // in line.
    if (IsFirst(place, heldBy) && attempt()) return true;
    const Clock::time_point now = Clock::now();
    if (isClosed_ || now >= until) return false;
    changed_.wait_until(lock, std::min(now + kLookAgain, until));
  }
}

void ReservationLine::Close() {
  // Takes no lock, so a waiter that misses the notice sees the flag at its next look.
  isClosed_ = true;
  changed_.notify_all();
}

bool ReservationLine::IsFirst(Place place, FunctionRef<uint32_t(uint32_t)> heldBy) const {
  const auto rank = [&](const Waiter& waiter) {
    // An account holding 1 slot with 2 waiters gets 3 and stands behind one holding none with 1
    // waiter.
    const uint32_t holds = waiter.isOwnAccount ? 0 : heldBy(waiter.account) + waitingBy_.at(waiter.account);
    return std::tuple(!waiter.isOwnAccount, holds, waiter.arrival);
  };
  const auto ranked = rank(*place);
  return std::ranges::none_of(waiters_, [&](const Waiter& other) { return rank(other) < ranked; });
}

}  // namespace keldb::host
