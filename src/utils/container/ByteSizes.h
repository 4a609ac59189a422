// The unit in which sizes of memory, requests and files are given.
#pragma once

#include <cstddef>

namespace keldb {

inline constexpr size_t kMebibyte = size_t{1} << 20;

}  // namespace keldb
