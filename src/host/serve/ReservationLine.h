#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "host/protocol/Socket.h"
#include "utils/container/FunctionRef.h"

namespace keldb::host {

// The reservations that found no slot free, waiting for one in turn. A slot that comes free goes first to the server's
// own account and root, then to the account that holds the fewest reserved slots that are not logged in, counting those
// it waits for, and of those to the one that came first. Every slot that another account reserves without logging in
// is freed within the login time-out, so a reservation that waits a little longer finds its turn however many accounts
// keep reconnecting, as long as those that already hold such a slot do not wait (their caller's rule). Every call
// needs SlotOwners::handover held alone, but SlotFreed and Close.
class ReservationLine {
 public:
  // Waits in line, with `lock` (on SlotOwners::handover) released meanwhile, and calls `attempt` under it whenever this
  // reservation is first and a slot may have come free, until `attempt` answers true (it has settled the reservation
  // either way), `patience` has passed, or the line is closed. `heldBy` answers an account's reserved slots that are
  // not logged in. False when `attempt` never answered true.
  bool Wait(std::unique_lock<std::shared_mutex>& lock, const Peer& peer, std::chrono::milliseconds patience,
            FunctionRef<bool()> attempt, FunctionRef<uint32_t(uint32_t)> heldBy);

  // From any thread: a slot may have come free.
  void SlotFreed() { changed_.notify_all(); }

  // From any thread: every waiter gives up, and none waits from now on, so that the host can end.
  void Close();

 private:
  struct Waiter {
    uint32_t account;
    bool isOwnAccount;
    uint64_t arrival;
  };
  using Place = std::list<Waiter>::const_iterator;

  bool IsFirst(Place place, FunctionRef<uint32_t(uint32_t)> heldBy) const;

  std::condition_variable_any changed_;
  std::atomic<bool> isClosed_ = false;
  std::list<Waiter> waiters_;
  std::map<uint32_t, uint32_t> waitingBy_;  // Of each account that has a waiter.
  uint64_t arrivals_ = 0;
};

}  // namespace keldb::host
