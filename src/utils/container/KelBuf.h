#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "utils/container/MallocBuffer.h"

namespace keldb {

// An owned run of bytes with a position. Appending takes amortised constant time for each byte. Whatever changes the
// size puts the position back to 0; whatever fails leaves the buffer as it was. The size stays below 4 GiB: asking for
// more raises kValueTooLarge.
class KelBuf {
 public:
  KelBuf() = default;
  KelBuf(const void* bytes, size_t length) { Append(bytes, length); }
  KelBuf(uint8_t fill, size_t count) { Append(fill, count); }
  KelBuf(const KelBuf& other) { CopyFrom(other); }
  KelBuf(KelBuf&& other) noexcept;
  KelBuf& operator=(const KelBuf& other);
  KelBuf& operator=(KelBuf&& other) noexcept;

  // Null exactly when the buffer is empty.
  uint8_t* data() { return block_.data(); }
  const uint8_t* data() const { return block_.data(); }
  std::span<const uint8_t> bytes() const { return {data(), size_}; }
  uint32_t Size() const { return size_; }
  bool IsEmpty() const { return size_ == 0; }

  // The bytes given may be the buffer's own. Null counts as no bytes.
  void Clear();
  void Assign(const void* bytes, size_t length);
  void Assign(uint8_t fill, size_t count);
  void Append(const void* bytes, size_t length);
  void Append(const KelBuf& other) { Append(other.data(), other.size_); }
  void Append(uint8_t fill, size_t count);
  void CopyFrom(const KelBuf& other);  // The position as well.

  MallocBuffer Detach();
  void Attach(MallocBuffer block);

  // Access to [offset, offset + length). A range that leaves the buffer answers false or raises kValueNotAllowed.
  // For ReadAt a length of 0 means up to the end.
  bool WriteAt(uint32_t offset, const void* bytes, uint32_t length, bool throwOnError = true);
  bool ReadAt(MallocBuffer& out, uint32_t offset, uint32_t length, bool throwOnError = true) const;

  // A position outside the buffer raises kValueTooSmall or kValueTooLarge; Seek can stop at the edge instead.
  uint32_t GetPos() const { return position_; }
  void SetPos(uint32_t position);
  uint32_t Seek(int32_t delta, bool throwOnError = true);

  bool operator==(const KelBuf& other) const;

  // Compares Size() bytes. An empty buffer equals null and nothing else.
  bool operator==(const void* other) const;

 private:
  // Adds `count` uninitialised bytes and answers where they start.
  uint8_t* Extend(size_t count);
  bool CheckInside(uint32_t offset, uint32_t length, bool throwOnError) const;

  MallocBuffer block_;  // Its size is the capacity.
  uint32_t size_ = 0;
  uint32_t position_ = 0;
};

}  // namespace keldb
