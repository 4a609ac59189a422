#pragma once

namespace keldb::engine {

// The one T of the process. It is never destroyed, because tasks may end while the library unloads, after its statics
// have gone.
template <class T>
T& Immortal() {
  static union Holder {
    Holder() : value() {}
    ~Holder() {}
    T value;
  } holder;
  return holder.value;
}

}  // namespace keldb::engine
