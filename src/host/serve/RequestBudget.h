#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace keldb::host {

// The bytes of the large requests that the host holds at once, over all its connections. A request costs the host
// about twice its size while it is decoded and served, so this bounds the host's memory whatever its clients send.
// Room is granted in arrival order, so a large request cannot be starved by a stream of smaller ones. Thread-safe.
class RequestBudget {
 public:
  // The room of one request until it has been answered.
  class Grant {
   public:
    Grant(Grant&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    Grant& operator=(Grant&& other) noexcept {
      std::swap(budget_, other.budget_);
      std::swap(bytes_, other.bytes_);
      return *this;
    }
    ~Grant();

   private:
    friend class RequestBudget;
    Grant(RequestBudget* budget, size_t bytes) : budget_(budget), bytes_(bytes) {}

    RequestBudget* budget_;
    size_t bytes_;
  };

  explicit RequestBudget(size_t bytes) : capacity_(bytes) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  size_t capacity() const { return capacity_; }

  // Waits for room for `bytes` for as long as the requests in flight keep ending, and answers nothing once none has
  // ended for `patience`: the budget is then held by what does not move, such as a sender that stalls. A request larger
  // than the whole budget has room once nothing else is in flight: the limit of a single request is the host's other
  // bound.
  [[nodiscard]] std::optional<Grant> Take(size_t bytes, std::chrono::milliseconds patience);

 private:
  bool HasRoomFor(size_t bytes) const { return inFlight_ == 0 || inFlight_ + bytes <= capacity_; }
  void Give(size_t bytes);

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t inFlight_ = 0;
  uint64_t givenBack_ = 0;     // How many grants have ended.
  std::list<uint64_t> queue_;  // The tickets of the waiting requests, oldest first.
  uint64_t nextTicket_ = 0;
};

}  // namespace keldb::host
