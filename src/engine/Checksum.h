#pragma once

#include <zlib.h>

#include <cstdint>
#include <string_view>

namespace keldb::engine {

// The CRC-32 of `bytes`, continuing the one of whatever came before them.
inline uint32_t Checksum(std::string_view bytes, uint32_t before = 0) {
  return static_cast<uint32_t>(crc32_z(before, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace keldb::engine
