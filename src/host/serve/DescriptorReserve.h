#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace keldb::host {

// File descriptors held back for when the process has none left, so that the host can still take a connection from
// the listener's queue: to answer it that there is no room, or to serve the server's own account in a kept place.
// Without them a full table leaves the listener signalled and the clients in its queue waiting for ever.
// One thread's alone.
class DescriptorReserve {
 public:
  explicit DescriptorReserve(size_t target);
  DescriptorReserve(const DescriptorReserve&) = delete;
  DescriptorReserve& operator=(const DescriptorReserve&) = delete;
  ~DescriptorReserve();

  size_t held() const { return held_.size(); }

  // Whether the process has `count` descriptors free beside those held.
  static bool AreFree(size_t count);

  // Gives one back to the process, if one is held.
  bool Release();
  // Takes descriptors again up to the target, as far as there are free ones. Costs nothing when it holds them all.
  void Refill() { RefillTo(target_); }
  // The same up to `count`, when the free ones are not all its to take.
  void RefillTo(size_t count);

  // The process's limit on open files; nothing when it has none.
  static std::optional<uint64_t> Limit();

 private:
  size_t target_;
  std::vector<int> held_;
};

}  // namespace keldb::host
