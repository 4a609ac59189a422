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

inline constexpr uint32_t kNullMark = 0xFFFFFFFF;       // The argument is null, or the output was left alone.
inline constexpr uint32_t kInnerNullMark = 0xFFFFFFFE;  // The pointer that the argument points to is null.

inline constexpr size_t kMaxRequestSize = size_t{1} << 30;

// The client's side. The words are the caller's own arguments.

// False, before any of them is read, when the call's bytes would exceed kMaxRequestSize.
[[nodiscard]] bool EncodeRequest(uint16_t row, const Words& words, Message& request);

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

  // After the export has been called with words().
  void EncodeReply(uint32_t result, Message& reply) const;

  static void EncodeRefusal(ResultCode result, Message& reply);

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
