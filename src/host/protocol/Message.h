#pragma once

// The messages of the socket protocol. Numbers are little-endian.
//
//   request   u16 protocol version, u16 row of the export table, then for each argument that is read
//               a word:     u32
//               a pointer:  a field; that of an output which the server allocates is null or empty
//   reply     u32 result, then for each argument that the server may write, a field. A refusal has the result alone.
//   field     u32 length and that many bytes, or one of the marks below in place of the length

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/protocol/Export.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

namespace keldb::host {

using Message = std::vector<uint8_t>;

// A message to send in pieces: short parts are copied into it, and a long field is only pointed to, so that a large
// argument is never held twice on its way out. What it points to must outlive the sending.
class Pieces {
 public:
  static constexpr size_t kLongField = 16 * 1024;
  static constexpr size_t kMaxParts = 2 * kMaxArguments + 1;

  void Clear();
  void Append(std::span<const uint8_t> bytes);

  size_t size() const { return size_; }

  // The parts in order, valid until the next change.
  std::span<const std::span<const uint8_t>> Parts();

 private:
  // Bytes of the caller that come after this many of the message's own.
  struct Borrowed {
    size_t after;
    std::span<const uint8_t> bytes;
  };

  Message own_;
  std::array<Borrowed, kMaxArguments> borrowed_;  // A field per argument at most.
  size_t borrowedCount_ = 0;
  size_t size_ = 0;
  std::array<std::span<const uint8_t>, kMaxParts> parts_;
};

inline constexpr uint32_t kNullMark = 0xFFFFFFFF;       // The argument is null, or the output was left alone.
inline constexpr uint32_t kInnerNullMark = 0xFFFFFFFE;  // The pointer that the argument points to is null.

inline constexpr size_t kMaxRequestSize = size_t{1} << 30;

// The first bytes of a request, which name its export.
inline constexpr size_t kRequestHeadSize = 2 * sizeof(uint16_t);

// The export that a request which begins with these bytes calls; null when they name none.
const Export* CalledBy(std::span<const uint8_t> head);

// The client's side. The words are the caller's own arguments.

// False, before any of them is read, when the call's bytes would exceed kMaxRequestSize.
[[nodiscard]] bool EncodeRequest(uint16_t row, const Words& words, Message& request);
[[nodiscard]] bool EncodeRequest(uint16_t row, const Words& words, Pieces& request);

// Writes the outputs and answers the call's result. A malformed reply writes nothing and answers nothing.
std::optional<uint32_t> ApplyReply(const Export& called, const Words& words, std::span<const uint8_t> reply);

// The host's side: a call whose arguments point into this object.
class Request {
 public:
  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request();

  // Takes any bytes at all, once. After success each pointer is null or has as many bytes behind it as the other
  // arguments claim, and each text has a terminator.
  [[nodiscard]] bool Decode(std::span<const uint8_t> message);

  uint16_t row() const { return row_; }
  const Export& called() const;
  const Words& words() const { return words_; }

  // After the export has been called with words(). The long fields point into this object.
  void EncodeReply(uint32_t result, Pieces& reply) const;

  static void EncodeRefusal(ResultCode result, Pieces& reply);

 private:
  struct Storage {
    MallocBuffer bytes;
    uint32_t size = 0;
    void* inner = nullptr;  // What an argument with two stars points to.
  };

  bool SizesAgree() const;

  uint16_t row_ = 0;
  Words words_{};
  std::array<Storage, kMaxArguments> storage_;
  std::array<bool, kMaxArguments> receivesBlock_{};
};

}  // namespace keldb::host
