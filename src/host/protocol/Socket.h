#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HomeFiles.h"
#include "platform/Wait.h"
#include "utils/error/ResultCode.h"

namespace keldb::host {

inline constexpr std::string_view kSocketName = platform::kSocketFile;

// What the kernel knows of the process at the other end, as it was when it connected: nothing that the process does
// afterwards changes it.
struct Peer {
  uint32_t processId;
  uint32_t userId;    // Effective.
  bool isOwnAccount;  // It connected under this process's account, or as root.
};

// One end of the Unix socket in a home directory, or the listener there. It carries messages, each behind its length as
// a u64, and the two ends take turns. A failure answers false or a closed socket, leaves the thread's last error and
// never raises a signal. Only Interrupt may be called from a second thread.
class Socket {
 public:
  Socket() = default;
  Socket(Socket&& other) noexcept { *this = std::move(other); }
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  static Socket Connect(const std::string& home);

  // Replaces whatever has the socket's name, so the caller must hold the home directory. Only the owner and the group
  // may connect.
  static Socket Listen(const std::string& home);
  static void RemoveListener(const std::string& home);

  // Never waits.
  Socket Accept() const;

  explicit operator bool() const { return descriptor_ >= 0; }
  platform::WaitHandle handle() const { return descriptor_; }
  std::optional<Peer> peer() const;

  // Whether the other end has closed its side without sending a byte, so that nothing can ever arrive. Never waits.
  bool HasClosedUnheard() const;

  [[nodiscard]] bool Send(std::span<const uint8_t> message) const { return Send(std::span(&message, 1)); }

  // One message made of these parts, which are sent as they lie. At most kMaxParts of them.
  [[nodiscard]] bool Send(std::span<const std::span<const uint8_t>> parts) const;
  static constexpr size_t kMaxParts = 24;

  // The next message, valid until the next call. Nothing when the other end has gone, announces more than `limit`
  // bytes or speaks out of turn. Memory is taken as the bytes arrive, not as they are announced.
  std::optional<std::span<const uint8_t>> Receive(size_t limit) {
    return ReceiveLength(limit) ? ReceiveBody() : std::nullopt;
  }

  // Receive in two steps, for a receiver that must find room for a large message before it takes the bytes. First
  // the announced length, refused as Receive refuses it; then the message by one of the three calls after it.
  std::optional<size_t> ReceiveLength(size_t limit);

  // The first `count` bytes of the message, or all of a shorter one, in the inbox; they are received again by the
  // call that takes the message. Nothing when the other end has gone.
  std::optional<std::span<const uint8_t>> ReceiveStart(size_t count);

  // In the inbox, as Receive answers it.
  std::optional<std::span<const uint8_t>> ReceiveBody();

  // Straight into `body`, which has the announced length, so that the message is never held twice.
  [[nodiscard]] bool ReceiveBodyInto(std::span<uint8_t> body);

  // Read and dropped in pieces, so that the other end's turn ends without the bytes being held.
  [[nodiscard]] bool SkipBody();

  // Makes every present and future transfer fail.
  void Interrupt() const;
  // Tells the other end that nothing more comes, while what it has sent can still be received.
  void StopSending() const;

  // Waits until `until`, and answers true then; false as soon as the socket is interrupted or the other end has gone.
  // What arrives meanwhile is left for the next receive.
  [[nodiscard]] bool HoldUntil(std::chrono::steady_clock::time_point until) const;

 private:
  explicit Socket(int descriptor) : descriptor_(descriptor) {}

  // Reads what has arrived into the inbox after the bytes already there. False when the other end has gone.
  bool ReceiveSome();

  int descriptor_ = -1;
  std::vector<uint8_t> inbox_;
  size_t filled_ = 0;    // Bytes of the inbox that hold what was received.
  size_t expected_ = 0;  // The head and the message that it announces.
};

// There is no network: kOk for an empty name, "localhost" and this computer's name, and kNoSuchService for any other.
ResultCode CheckHostName(const char* name);

}  // namespace keldb::host
