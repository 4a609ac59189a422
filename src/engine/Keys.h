#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/Types.h"
#include "utils/container/Bytes.h"

// Everything that is stored lies in trees of byte strings, ordered by memcmp.
//
//   a record type's tree:  address                 -> stamp, image
//   a key's tree:          encoded value, address  -> nothing
//
// Addresses are big-endian there. So every tree key ends in the address of a record and is unique, and a place in a
// tree is just a byte string, which no write can invalidate.

namespace keldb::engine {

using TreeId = uint32_t;

// One less than LMDB allows, to leave room for a successor.
inline constexpr size_t kMaxTreeKeySize = 510;

// A tree key, or a bound between two.
class TreeKey {
 public:
  TreeKey() = default;
  explicit TreeKey(std::string_view bytes) { Assign(bytes); }
  explicit TreeKey(Address address) { Append(address); }

  void Assign(std::string_view bytes) { size_ = bytes.copy(bytes_.data(), bytes_.size()); }
  void Append(Address address) {
    StoreUnaligned<uint32_t>(bytes_.data() + size_, __builtin_bswap32(address));
    size_ += sizeof address;
  }
  // Replaces the content by what `write` puts from the pointer it gets up to the pointer it answers.
  template <class Write>
  void Fill(Write write) {
    size_ = write(bytes_.data()) - bytes_.data();
  }

  std::string_view view() const { return {bytes_.data(), size_}; }
  // The least byte string that is greater.
  std::string_view Successor() {
    bytes_[size_] = '\0';
    return {bytes_.data(), size_ + 1};
  }
  void AssignSuccessorOf(std::string_view key) {
    Assign(key);
    size_ = Successor().size();
  }

 private:
  size_t size_ = 0;
  std::array<char, kMaxTreeKeySize + 1> bytes_;
};

// Bounds below and above every tree key.
inline constexpr std::string_view kTreeStart = "";  // NOLINT(readability-redundant-string-init): not null
inline constexpr auto kTreeEndBytes = [] {
  std::array<char, kMaxTreeKeySize + 1> bytes{};
  bytes.fill('\xFF');
  return bytes;
}();
inline constexpr std::string_view kTreeEnd = {kTreeEndBytes.data(), kTreeEndBytes.size()};

// The two parts of a tree key.
inline std::string_view AddressBytesOf(std::string_view key) { return key.substr(key.size() - sizeof(Address)); }
inline std::string_view EncodedValueOf(std::string_view key) { return key.substr(0, key.size() - sizeof(Address)); }
inline Address AddressOf(std::string_view key) {
  return __builtin_bswap32(LoadUnaligned<uint32_t>(AddressBytesOf(key).data()));
}

// The two parts of a stored record.
inline Stamp StampOf(std::string_view record) { return LoadUnaligned<Stamp>(record.data()); }
inline const char* ImageOf(std::string_view record) { return record.data() + sizeof(Stamp); }

// What a search of a tree found.
struct Hit {
  explicit operator bool() const { return !key.empty(); }

  std::string_view key;
  std::string_view record;
};

}  // namespace keldb::engine
