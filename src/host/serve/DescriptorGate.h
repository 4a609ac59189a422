#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "host/serve/DescriptorReserve.h"

namespace keldb::host {

// Descriptors held back for the work of the server's own account and root, for when another account has taken all the
// others: a login, the open of a database and what they read need files. Only they get them. While the process has
// fewer free than the reserve holds, as the host last saw, a call of theirs gives the reserve out for its length, and
// every call of theirs that starts meanwhile shares it: one of theirs may be waiting for what another does, such as a
// table lock that the other's transaction holds, so none of theirs ever waits for another to end. While it is given
// out no call of another account starts, nor does the host take a connection on a descriptor that is not its own; the
// calls of others that run are let end first, for a while. The reserve is taken back as the last of the calls that
// share it ends, or as soon as the shortage has passed, so that calls of theirs without a pause keep no one else
// waiting. Thread-safe.
class DescriptorGate {
 public:
  // What a call of another account, or the host's own work, holds while it runs; or a share of the reserve, for a
  // call of the server's own account or root.
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), kind_(other.kind_) {}
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    friend class DescriptorGate;
    enum class Kind : uint8_t { kOther, kReserve, kFree };
    Pass(DescriptorGate& gate, Kind kind) : gate_(&gate), kind_(kind) {}

    DescriptorGate* gate_;
    Kind kind_;
  };

  explicit DescriptorGate(size_t size) : reserve_(size), size_(size) {}
  DescriptorGate(const DescriptorGate&) = delete;
  DescriptorGate& operator=(const DescriptorGate&) = delete;

  size_t size() const { return size_; }

  // For the length of a call; another account's waits while the reserve is given out.
  [[nodiscard]] Pass Enter(bool isOwnAccount);
  // For the host's own work that may take descriptors: nothing while the reserve is given out.
  [[nodiscard]] std::optional<Pass> TryEnter();

  // Takes descriptors again up to the reserve's size, as far as there are free ones, and sees whether as many again
  // are free; while the reserve is given out, takes it back only when both are free. Called before each connection
  // is taken and a few times a second, so that a call of the owner's finds out without a look of its own, which
  // would cost every call.
  void Refill();

 private:
  enum class State : uint8_t {
    kHeld,       // All the reserve's descriptors are the gate's.
    kReleasing,  // A call of the owner's waits for the calls of others to end before it gives them out.
    kGivenOut,   // Given back to the process for the calls of the owner's that share them.
  };

  // As long as the reserve waits for the calls of others that run; one that takes longer may meet the reserve's
  // descriptors in use.
  static constexpr std::chrono::seconds kPatience{5};

  void GiveOut(std::unique_lock<std::mutex>& lock);
  // The reserve is the gate's again.
  void TakeBack();
  void Leave(Pass::Kind kind);

  std::mutex mutex_;
  std::condition_variable changed_;
  DescriptorReserve reserve_;
  const size_t size_;
  State state_ = State::kHeld;
  std::atomic<bool> isShort_ = false;
  size_t othersRunning_ = 0;
  size_t ownersSharing_ = 0;  // Calls of the owner's that have entered while the reserve is given out.
};

}  // namespace keldb::host
