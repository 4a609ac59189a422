#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace keldb::host {

// The bytes of the large requests that the host holds at once, over all its connections. A request costs the host
// about twice its size while it is decoded and served, so this bounds the host's memory whatever its clients send.
// Room is granted in arrival order, so a large request cannot be starved by a stream of smaller ones. What a request
// costs is its size, or more for one that the server copies more often (Export::BudgetCost).
//
// An account other than the server's own and root holds at most its share, half the budget, and a request that waits
// only for its own account's share lets the requests of other accounts pass. So whatever one account sends and then
// withholds, the others keep the other half.
//
// The server's own account and root have a budget as large kept for them: their requests wait only for each other's,
// so that no other account's, stalled or not, ever holds theirs up. What they hold counts in the others' budget too,
// so the others hold no more while they do. Thread-safe.
class RequestBudget {
 public:
  // The room of one request until it has been answered.
  class Grant {
   public:
    Grant(Grant&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)),
          cost_(std::exchange(other.cost_, 0)),
          account_(other.account_) {}
    Grant& operator=(Grant&& other) noexcept {
      std::swap(budget_, other.budget_);
      std::swap(cost_, other.cost_);
      std::swap(account_, other.account_);
      return *this;
    }
    ~Grant();

   private:
    friend class RequestBudget;
    Grant(RequestBudget* budget, size_t cost, std::optional<uint32_t> account)
        : budget_(budget), cost_(cost), account_(account) {}

    RequestBudget* budget_;
    size_t cost_;
    std::optional<uint32_t> account_;
  };

  explicit RequestBudget(size_t bytes) : capacity_(bytes), share_(bytes / 2) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  size_t capacity() const { return capacity_; }
  // The requests in line for room: one counts from the moment that those after it must wait behind it.
  size_t waiting() const;

  // Waits for room for `bytes` of `account`, a peer's user id, or of the server's own account and root when it is
  // empty. It waits for as long as the requests in flight keep ending, and answers nothing once none has ended for
  // `patience` while the server's own account and root, or the waiter's own account, hold any: the budget is then held
  // by what may not move, such as a sender of their own that stalls. The caller ends every other account's grant in
  // time, so what they alone hold is waited for.
  //
  // A request larger than the whole budget has room once nothing else is in flight, or nothing else of the server's
  // own account and root for one of theirs: the limit of a single request is the host's other bound. So does one of
  // an account that is larger than its share, which then counts as the share alone, so that the others keep their half
  // while it is held: other accounts have the host hold at most the budget and one request.
  [[nodiscard]] std::optional<Grant> Take(size_t bytes, std::optional<uint32_t> account,
                                          std::chrono::milliseconds patience);

 private:
  struct Waiter {
    size_t bytes;
    std::optional<uint32_t> account;
  };
  using Place = std::list<Waiter>::const_iterator;

  size_t CostOf(const Waiter& waiter) const { return waiter.account ? std::min(waiter.bytes, share_) : waiter.bytes; }
  size_t HeldBy(uint32_t account) const;
  // Whether its account lets it have room; one that it does not let waits on without keeping others waiting.
  bool IsWithinShare(const Waiter& waiter) const;
  bool MayGo(Place place) const;
  // Whether what holds room may keep it without end, as far as this waiter is concerned.
  bool MayStall(const Waiter& waiter) const;
  void Give(size_t cost, std::optional<uint32_t> account);

  const size_t capacity_;
  const size_t share_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t inFlight_ = 0;                // What the grants cost together.
  std::map<uint32_t, size_t> heldBy_;  // The same for each account that has a share, while it holds any.
  size_t heldByOwn_ = 0;               // And for the server's own account and root.
  uint64_t givenBack_ = 0;             // How many grants have ended.
  std::list<Waiter> queue_;            // The waiting requests, oldest first.
};

}  // namespace keldb::host
