#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace keldb {

// Owns a block from malloc: the form in which a buffer crosses to a caller, who gives it back with SrvFreePtr.
// Allocation failure throws std::bad_alloc. An allocated buffer is never null, even when its size is 0.
class MallocBuffer {
 public:
  MallocBuffer() = default;
  explicit MallocBuffer(size_t size);  // Filled with zeros.

  MallocBuffer(MallocBuffer&& other) noexcept : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
  MallocBuffer& operator=(MallocBuffer&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  static MallocBuffer Copy(const void* data, size_t size);
  static MallocBuffer Copy(std::span<const uint8_t> bytes) { return Copy(bytes.data(), bytes.size()); }

  // The text and a terminator, which the size includes.
  static MallocBuffer CopyText(std::string_view text);

  // Takes over a block that malloc made, or null.
  static MallocBuffer Adopt(void* block, size_t size);

  uint8_t* data() { return block_.get(); }
  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<uint8_t> bytes() { return {data(), size_}; }
  std::span<const uint8_t> bytes() const { return {data(), size_}; }

  // Keeps the content; added bytes are not initialised. A failure leaves the buffer as it was.
  void Resize(size_t size);

  // Hands the block to the caller and becomes null.
  template <class T = void>
  [[nodiscard]] T* Release() {
    size_ = 0;
    return static_cast<T*>(static_cast<void*>(block_.release()));
  }

  // Frees a block that Release() handed out.
  static void Free(void* block) { std::free(block); }

 private:
  struct Deleter {
    void operator()(uint8_t* block) const { Free(block); }
  };

  std::unique_ptr<uint8_t, Deleter> block_;
  size_t size_ = 0;
};

}  // namespace keldb
