#pragma once

// The compressed block of the archives: the tag "Q7", the uncompressed length in four bytes, then a zlib stream.
// Every failure raises KelZLibExcept.

#include <cstddef>
#include <cstdint>
#include <span>

#include "utils/container/MallocBuffer.h"

namespace keldb {

inline constexpr size_t kMaxCompressInput = 0xA00000;

// `level` is zlib's, 0 to 9.
MallocBuffer KeZCompress(std::span<const uint8_t> input, int level);
MallocBuffer KeZUncompress(std::span<const uint8_t> block);

}  // namespace keldb
