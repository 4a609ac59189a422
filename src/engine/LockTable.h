#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

#include "engine/Types.h"

namespace keldb::engine {

// The record-type locks of one tablespace. Thread-safe. Types are indexes into the dictionary.
//
// Nearly every request is for a read lock that no writer wants. Such a reader only marks its own Holder and looks at a
// count that stands still, so readers on different cores share no cache line that is written. A writer raises the
// count and then looks at every mark. Both write before they look, so at least one of them sees the other.
class LockTable {
 public:
  class Holder;

  explicit LockTable(size_t typeCount) : types_(typeCount) {}

  // The requests for the type's lock that stand in line, the one being decided included: a request counts here from
  // the moment that those after it are granted behind it.
  size_t Waiting(size_t type);

 private:
  static constexpr size_t kCacheLine = 64;

  struct Request {
    const Holder* holder;
    LockMode mode;
  };

  struct alignas(kCacheLine) Type {
    std::atomic<int> writers = 0;  // Holding or waiting. Changed under mutex_.
    std::list<Request> queue;
    std::condition_variable changed;
  };

  bool CanGrant(size_t type, const Request& request) const;

  std::mutex mutex_;
  std::vector<Type> types_;
  std::vector<const Holder*> holders_;
};

// The locks of one task, freed with it. Used by one thread at a time.
class LockTable::Holder {
 public:
  explicit Holder(LockTable& table);
  ~Holder();

  LockMode Held(size_t type) const { return marks_[type].mode.load(); }
  LockTable& table() const { return table_; }

  // Waits up to `wait` for the lock, and answers whether it is held. Requests are granted in order of arrival, so
  // readers cannot starve a writer. Only an upgrade goes first: whoever waits before it would be waiting for it.
  [[nodiscard]] bool Acquire(size_t type, LockMode mode, std::chrono::milliseconds wait);
  void Release(size_t type);
  void ReleaseAll();

 private:
  struct alignas(kCacheLine) Mark {
    std::atomic<LockMode> mode = LockMode::kFree;
  };

  bool AcquireInTurn(size_t type, LockMode mode, std::chrono::milliseconds wait);

  LockTable& table_;
  std::vector<Mark> marks_;
};

}  // namespace keldb::engine
