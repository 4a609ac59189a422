#pragma once

#include <utility>

namespace keldb::platform {

// A static that is never destroyed. The server shuts down while the process exits, after the destructors of statics
// made later than itself have run, and still needs its tables then.
template <class T>
class Immortal {
 public:
  constexpr Immortal() : value_() {}
  explicit Immortal(T value) : value_(std::move(value)) {}
  ~Immortal() {}

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace keldb::platform
