#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/Memory.h"

namespace keldb {

// Reserves for `count` more elements that are about to be added. Unlike reserve it may be called again and again at
// no more than linear cost, and a large vector gets huge pages.
template <class T>
void MakeRoom(std::vector<T>& vector, size_t count) {
  if (count <= vector.capacity() - vector.size()) return;
  vector.reserve(vector.size() + std::max(count, vector.size()));
  platform::PreferHugePages(vector.data(), vector.capacity() * sizeof(T));
}

}  // namespace keldb
