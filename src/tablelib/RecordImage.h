#pragma once

// The working copy of a table's record buffer that one server call reads and writes, so that a call that fails leaves
// the buffer as it was. Records of the usual size are copied onto the stack: a copy on the heap cost every insert and
// every find an allocation and its release.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "tablelib/TableTypes.h"

namespace keldb {

class RecordImage {
 public:
  explicit RecordImage(ByteView record) : size_(record.size()) {
    if (size_ > kInlineSize) heap_.resize(size_);
    if (size_ != 0) std::memcpy(bytes().data(), record.data(), size_);
  }
  RecordImage(const RecordImage&) = delete;
  RecordImage& operator=(const RecordImage&) = delete;

  std::span<uint8_t> bytes() { return {size_ > kInlineSize ? heap_.data() : inline_.data(), size_}; }

 private:
  static constexpr size_t kInlineSize = 1024;

  size_t size_;
  std::array<uint8_t, kInlineSize> inline_;  // Left unset: the constructor writes all of it that is used.
  Bytes heap_;
};

}  // namespace keldb
