/*
 * Allocates with the malloc family throughout, so that std::free can end each block. Copy starts
 * from an empty buffer and grows it with Resize, which skips the zeroing.
 */
#include "utils/container/MallocBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Memory.h"

namespace keldb {

MallocBuffer::MallocBuffer(size_t size)
    : block_(static_cast<uint8_t*>(std::calloc(std::max<size_t>(size, 1), 1))), size_(size) {
  if (!block_) throw std::bad_alloc();
}

MallocBuffer MallocBuffer::Copy(const void* data, size_t size) {
  MallocBuffer buffer;
  buffer.Resize(size);
  if (size != 0) std::memcpy(buffer.data(), data, size);
  return buffer;
}

MallocBuffer MallocBuffer::CopyText(std::string_view text) {
  // The one byte that the copy does not reach is still zero from calloc and ends the text.
  MallocBuffer buffer(text.size() + 1);
  std::ranges::copy(text, buffer.data());
  return buffer;
}

MallocBuffer MallocBuffer::Adopt(void* block, size_t size) {
  MallocBuffer buffer;
  buffer.block_.reset(static_cast<uint8_t*>(block));
  buffer.size_ = block == nullptr ? 0 : size;
  return buffer;
}

void MallocBuffer::Resize(size_t size) {
  // realloc frees the old block itself when it succeeds, so ownership is let go first and taken
  // back on failure. A request for 0 bytes could return null without having failed, hence the
  // minimum of 1.
  uint8_t* old = block_.release();
  void* resized = std::realloc(old, std::max<size_t>(size, 1));
  if (resized == nullptr) {
    block_.reset(old);
    throw std::bad_alloc();
  }
  block_.reset(static_cast<uint8_t*>(resized));
  if (size > size_) platform::PreferHugePages(resized, size);
  size_ = size;
}

}  // namespace keldb
