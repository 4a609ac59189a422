#include "host/serve/RequestBudget.h"

namespace keldb::host {

RequestBudget::Grant::~Grant() {
  if (budget_ != nullptr) budget_->Give(bytes_);
}

std::optional<RequestBudget::Grant> RequestBudget::Take(size_t bytes, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  const auto place = queue_.insert(queue_.end(), ticket);
  const bool granted = changed_.wait_for(lock, wait, [&] { return queue_.front() == ticket && HasRoomFor(bytes); });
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
  }
  changed_.notify_all();
}

}  // namespace keldb::host
