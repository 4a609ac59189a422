#include "host/serve/RequestBudget.h"

#include <algorithm>

namespace keldb::host {

RequestBudget::Grant::~Grant() {
  if (budget_ != nullptr) budget_->Give(cost_, account_);
}

std::optional<RequestBudget::Grant> RequestBudget::Take(size_t bytes, std::optional<uint32_t> account,
                                                        std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  const Place place = queue_.insert(queue_.end(), Waiter{bytes, account});
  uint64_t seen = givenBack_;
  auto deadline = Clock::now() + patience;
  bool granted = true;
  while (!MayGo(place)) {
    const bool timedOut = changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    if (givenBack_ != seen || (timedOut && !MayStall(*place))) {
      seen = givenBack_;
      deadline = Clock::now() + patience;
    } else if (timedOut) {
      granted = false;
      break;
    }
  }
  const size_t cost = CostOf(*place);
  queue_.erase(place);
  // The next in line may have room now, whether this one took its room or gave up its place.
  changed_.notify_all();
  if (!granted) return std::nullopt;
  inFlight_ += cost;
  (account ? heldBy_[*account] : heldByOwn_) += cost;
  return Grant(this, cost, account);
}

size_t RequestBudget::waiting() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

size_t RequestBudget::HeldBy(uint32_t account) const {
  const auto held = heldBy_.find(account);
  return held == heldBy_.end() ? 0 : held->second;
}

bool RequestBudget::MayStall(const Waiter& waiter) const {
  return heldByOwn_ > 0 || (waiter.account && HeldBy(*waiter.account) > 0);
}

bool RequestBudget::IsWithinShare(const Waiter& waiter) const {
  if (!waiter.account) return true;
  // It counts as the share alone, so it has room only while nothing else is in flight: two such requests of two
  // accounts would otherwise hold far more than the budget.
  if (waiter.bytes > share_) return inFlight_ == 0;
  return HeldBy(*waiter.account) + waiter.bytes <= share_;
}

bool RequestBudget::MayGo(Place place) const {
  if (!place->account) {
    const bool isFirst = std::none_of(queue_.begin(), place, [](const Waiter& earlier) { return !earlier.account; });
    return isFirst && (heldByOwn_ == 0 || heldByOwn_ + place->bytes <= capacity_);
  }
  // An earlier request keeps this one waiting unless it is the server's own account's, which waits only for its own,
  // or another account's that only its own account's share holds back: the requests of one account are granted in
  // order.
  const bool isFirst = std::all_of(queue_.begin(), place, [&](const Waiter& earlier) {
    return !earlier.account || (earlier.account != place->account && !IsWithinShare(earlier));
  });
  return isFirst && IsWithinShare(*place) && (inFlight_ == 0 || inFlight_ + CostOf(*place) <= capacity_);
}

void RequestBudget::Give(size_t cost, std::optional<uint32_t> account) {
  {
    const std::lock_guard lock(mutex_);
    inFlight_ -= cost;
    if (!account) {
      heldByOwn_ -= cost;
    } else {
      size_t& held = heldBy_[*account];
      held -= cost;
      if (held == 0) heldBy_.erase(*account);
    }
    ++givenBack_;
  }
  changed_.notify_all();
}

}  // namespace keldb::host
