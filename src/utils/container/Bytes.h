#pragma once

// Access to packed, unaligned data. Every stored format is little-endian, as the machine is.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace keldb {

static_assert(std::endian::native == std::endian::little);

template <class T>
T LoadUnaligned(const void* source) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, source, sizeof value);
  return value;
}

// The type is always spelled out, because it is the format: StoreUnaligned<uint16_t>(header + 4, count).
template <class T>
void StoreUnaligned(void* target, std::type_identity_t<T> value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(target, &value, sizeof value);
}

inline std::span<const uint8_t> AsBytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}
inline std::span<const uint8_t> AsBytes(std::string_view text) { return AsBytes(text.data(), text.size()); }

inline std::string_view AsText(const void* data, size_t size) { return {static_cast<const char*>(data), size}; }
inline std::string_view AsText(std::span<const uint8_t> bytes) { return AsText(bytes.data(), bytes.size()); }

}  // namespace keldb
