// File descriptors with an owner.
#pragma once

#include <utility>

namespace keldb::platform {

// Closes its descriptor when it goes. A close that fails is not reported: an owner that must know, because the close
// can lose written data, closes through File instead.
class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
  UniqueDescriptor(UniqueDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
    Reset(std::exchange(other.descriptor_, -1));
    return *this;
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
  ~UniqueDescriptor() { Reset(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

  // Closes the descriptor held, and holds `descriptor` instead.
  void Reset(int descriptor = -1) noexcept;

 private:
  int descriptor_ = -1;
};

// Both ends close at an exec.
struct Pipe {
  UniqueDescriptor reading;
  UniqueDescriptor writing;
};

// Answers 0 or an errno value.
int OpenPipe(Pipe& pipe);

}  // namespace keldb::platform
