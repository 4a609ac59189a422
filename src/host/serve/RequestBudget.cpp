#include "host/serve/RequestBudget.h"

namespace keldb::host {

RequestBudget::Grant::~Grant() {
  if (budget_ != nullptr) budget_->Give(bytes_);
}

std::optional<RequestBudget::Grant> RequestBudget::Take(size_t bytes, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  const auto place = queue_.insert(queue_.end(), ticket);
  uint64_t seen = givenBack_;
  auto deadline = Clock::now() + patience;
  bool granted = true;
  while (queue_.front() != ticket || !HasRoomFor(bytes)) {
    const bool timedOut = changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    if (givenBack_ != seen) {
      seen = givenBack_;
      deadline = Clock::now() + patience;
    } else if (timedOut) {
      granted = false;
      break;
    }
  }
  queue_.erase(place);
  // The next in line may have room now, whether this one took its room or gave up its place.
  changed_.notify_all();
  if (!granted) return std::nullopt;
  inFlight_ += bytes;
  return Grant(this, bytes);
}

void RequestBudget::Give(size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    inFlight_ -= bytes;
    ++givenBack_;
  }
  changed_.notify_all();
}

}  // namespace keldb::host
