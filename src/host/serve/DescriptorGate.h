#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "host/serve/DescriptorReserve.h"

namespace keldb::host {

// Descriptors held back for the work of the server's own account and root, for when another account has taken all the
// others: a login, the open of a database and what they read need files. Only they get them. While the process has
// fewer free than the reserve holds, as the host last saw, each call of theirs has the reserve for its length, and
// meanwhile no call of another account starts, nor does the host take a connection; the calls of others that run are
// let end first, for a while. As the call ends, the reserve takes back what the call freed. Thread-safe.
class DescriptorGate {
 public:
  // What a call of another account, or the host's own work, holds while it runs; or the reserve, for the call of
  // the server's own account or root that has it.
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), kind_(other.kind_) {}
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    friend class DescriptorGate;
    enum class Kind { kOther, kReserve, kFree };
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
  // are free; nothing while the reserve is given out. Called before each connection is taken and a few times a
  // second, so that a call of the owner's finds out without a look of its own, which would cost every call.
  void Refill();

 private:
  // As long as the reserve waits for the calls of others that run; one that takes longer may meet the reserve's
  // descriptors in use.
  static constexpr std::chrono::seconds kPatience{5};

  void Leave(Pass::Kind kind);

  std::mutex mutex_;
  std::condition_variable changed_;
  DescriptorReserve reserve_;
  const size_t size_;
  bool isGivenOut_ = false;
  std::atomic<bool> isShort_ = false;
  size_t othersRunning_ = 0;
};

}  // namespace keldb::host
