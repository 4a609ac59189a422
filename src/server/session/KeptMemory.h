#pragma once

#include <cstddef>
#include <mutex>

namespace keldb {

// The bytes that the slots of accounts other than the server's own and root keep between their calls, such as a
// stored SQL text. Together they keep at most the memory budget that KELDB_REQUEST_BUDGET sets, and one slot at most
// half of it. The requests in flight have a budget of their own in the host. Thread-safe.
class KeptMemory {
 public:
  // What one slot keeps, given back as it ends.
  class Share {
   public:
    Share() = default;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share();

    // Lets the slot keep `bytes` in place of what it kept: false, keeping the old, when the slot's half or the
    // budget has no room for them.
    [[nodiscard]] bool Resize(size_t bytes);

   private:
    size_t bytes_ = 0;
  };

  static KeptMemory& Instance();

  size_t capacity() const { return capacity_; }

 private:
  explicit KeptMemory(size_t capacity) : capacity_(capacity) {}

  // Whether a slot's `from` may become `to`, which it always may when it shrinks; if so, it is counted.
  bool Exchange(size_t from, size_t to);

  const size_t capacity_;
  std::mutex mutex_;
  size_t kept_ = 0;
};

}  // namespace keldb
