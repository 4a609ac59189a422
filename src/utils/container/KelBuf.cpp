#include "utils/container/KelBuf.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

constexpr size_t kMaxSize = std::numeric_limits<uint32_t>::max();

}  // namespace

KelBuf::KelBuf(KelBuf&& other) noexcept { *this = std::move(other); }

KelBuf& KelBuf::operator=(const KelBuf& other) {
  CopyFrom(other);
  return *this;
}

KelBuf& KelBuf::operator=(KelBuf&& other) noexcept {
  block_ = std::move(other.block_);
  size_ = std::exchange(other.size_, 0);
  position_ = std::exchange(other.position_, 0);
  return *this;
}

void KelBuf::Clear() { *this = KelBuf(); }

void KelBuf::Assign(const void* bytes, size_t length) { *this = KelBuf(bytes, length); }

void KelBuf::Assign(uint8_t fill, size_t count) { *this = KelBuf(fill, count); }

void KelBuf::CopyFrom(const KelBuf& other) {
  const uint32_t position = other.position_;
  Assign(other.data(), other.size_);
  position_ = position;
}

void KelBuf::Append(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  // Growing may move the block, and the buffer's own bytes with it.
  const auto* source = static_cast<const uint8_t*>(bytes);
  const std::less<const uint8_t*> before;
  const bool own = !before(source, data()) && before(source, data() + size_);
  const size_t offset = own ? source - data() : 0;
  uint8_t* target = Extend(length);
  std::memcpy(target, own ? data() + offset : source, length);
}

void KelBuf::Append(uint8_t fill, size_t count) {
  if (count != 0) std::memset(Extend(count), fill, count);
}

uint8_t* KelBuf::Extend(size_t count) {
  if (count > kMaxSize - size_) Throw<KelExceptBaseArg>(kValueTooLarge, count);
  const size_t size = size_ + count;
  if (size > block_.size()) block_.Resize(std::clamp(2 * block_.size(), size, kMaxSize));
  position_ = 0;
  return data() + std::exchange(size_, static_cast<uint32_t>(size));
}

MallocBuffer KelBuf::Detach() {
  MallocBuffer block = MallocBuffer::Adopt(block_.Release(), size_);
  Clear();
  return block;
}

void KelBuf::Attach(MallocBuffer block) {
  if (block.size() > kMaxSize) Throw<KelExceptBaseArg>(kValueTooLarge, block.size());
  Clear();
  if (block.empty()) return;
  size_ = static_cast<uint32_t>(block.size());
  block_ = std::move(block);
}

bool KelBuf::CheckInside(uint32_t offset, uint32_t length, bool throwOnError) const {
  const bool inside = offset <= size_ && length <= size_ - offset;
  if (!inside && throwOnError) Throw<KelExceptBaseArg>(kValueNotAllowed, size_, offset);
  return inside;
}

bool KelBuf::WriteAt(uint32_t offset, const void* bytes, uint32_t length, bool throwOnError) {
  if (!CheckInside(offset, length, throwOnError)) return false;
  if (length != 0) std::memmove(data() + offset, bytes, length);
  return true;
}

bool KelBuf::ReadAt(MallocBuffer& out, uint32_t offset, uint32_t length, bool throwOnError) const {
  if (!CheckInside(offset, length, throwOnError)) return false;
  out = MallocBuffer::Copy(data() + offset, length == 0 ? size_ - offset : length);
  return true;
}

void KelBuf::SetPos(uint32_t position) {
  if (position > size_) Throw<KelExceptBaseArg>(kValueTooLarge, position);
  position_ = position;
}

uint32_t KelBuf::Seek(int32_t delta, bool throwOnError) {
  const int64_t wanted = int64_t{position_} + delta;
  const int64_t reached = std::clamp<int64_t>(wanted, 0, size_);
  if (reached != wanted && throwOnError) Throw<KelExceptBaseArg>(wanted < 0 ? kValueTooSmall : kValueTooLarge, delta);
  return position_ = static_cast<uint32_t>(reached);
}

bool KelBuf::operator==(const KelBuf& other) const { return std::ranges::equal(bytes(), other.bytes()); }

bool KelBuf::operator==(const void* other) const {
  if (other == nullptr || IsEmpty()) return other == nullptr && IsEmpty();
  return std::memcmp(data(), other, size_) == 0;
}

}  // namespace keldb
