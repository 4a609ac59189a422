#include "host/protocol/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/SystemError.h"
#include "utils/container/Bytes.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

constexpr size_t kHeadSize = sizeof(uint64_t);
constexpr size_t kUsualInboxSize = 16 * 1024;
constexpr mode_t kOwnerAndGroup = 0660;

// Connections that the host has not taken yet. The queue is first come, first served, so a client that connects waits
// for the host to take every connection ahead of it, however few are its own; a short queue keeps that wait short
// while one account floods it. A client that finds it full waits in connect, and is not refused.
constexpr int kWaitingConnections = 16;

// Waking a thread that sleeps in recv costs tens of microseconds on a machine with idle cores, several times what a
// usual call takes to be answered. So a receiver asks without waiting for this long before it sleeps: it spends that
// much time at most, and only when the other end is slower.
constexpr auto kPollBeforeSleeping = std::chrono::microseconds(20);

// The socket's address. An address holds about a hundred characters, so a longer path goes through an open descriptor
// of its folder.
class Address {
 public:
  explicit Address(const std::string& home) {
    const std::string folder = platform::ResolvePath(home);
    const std::string name = '/' + std::string(kSocketName);
    if (WriteTextField(address_.sun_path, folder + name)) return;
    folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    WriteTextField(address_.sun_path, "/proc/self/fd/" + std::to_string(folder_) + name);
  }

  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;

  ~Address() {
    if (folder_ >= 0) close(folder_);
  }

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  const char* path() const { return address_.sun_path; }

 private:
  sockaddr_un address_ = {.sun_family = AF_UNIX, .sun_path = {}};
  int folder_ = -1;
};

template <class Call>
auto Uninterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  if (result < 0) platform::FailWithErrno();
  return result;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(inbox_, other.inbox_);
  std::swap(filled_, other.filled_);
  std::swap(expected_, other.expected_);
  return *this;
}

Socket::~Socket() {
  if (descriptor_ >= 0) close(descriptor_);
}

Socket Socket::Connect(const std::string& home) {
  const Address address(home);
  Socket client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (Uninterrupted([&] { return connect(client.descriptor_, address.get(), sizeof(sockaddr_un)); }) < 0) return {};
  return client;
}

Socket Socket::Listen(const std::string& home) {
  RemoveListener(home);
  const Address address(home);
  Socket listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Nobody can connect before listen, so the socket is never open to more than it should be.
  if (bind(listener.descriptor_, address.get(), sizeof(sockaddr_un)) != 0 ||
      chmod(address.path(), kOwnerAndGroup) != 0 || listen(listener.descriptor_, kWaitingConnections) != 0) {
    platform::FailWithErrno();
    return {};
  }
  return listener;
}

void Socket::RemoveListener(const std::string& home) { unlink(Address(home).path()); }

Socket Socket::Accept() const {
  return Socket(Uninterrupted([&] { return accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC); }));
}

std::optional<Peer> Socket::peer() const {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(descriptor_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return Peer{static_cast<uint32_t>(credentials.pid), static_cast<uint32_t>(credentials.uid),
              credentials.uid == 0 || credentials.uid == geteuid()};
}

bool Socket::HasClosedUnheard() const {
  uint8_t byte = 0;
  return recv(descriptor_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool Socket::Send(std::span<const std::span<const uint8_t>> parts) const {
  uint64_t length = 0;
  for (const auto& part : parts) length += part.size();
  if (parts.size() > kMaxParts) return false;

  // The head, then the parts; a short send leaves `next` at the first vector that still has bytes to go.
  std::array<iovec, kMaxParts + 1> vectors;
  size_t count = 0;
  vectors[count++] = {&length, kHeadSize};
  for (const auto& part : parts) {
    if (!part.empty()) vectors[count++] = {const_cast<uint8_t*>(part.data()), part.size()};
  }
  for (size_t next = 0; next < count;) {
    msghdr header{};
    header.msg_iov = &vectors[next];
    header.msg_iovlen = count - next;
    const ssize_t result = Uninterrupted([&] { return sendmsg(descriptor_, &header, MSG_NOSIGNAL); });
    if (result < 0) return false;
    auto sent = static_cast<size_t>(result);
    for (; next < count && sent >= vectors[next].iov_len; ++next) sent -= vectors[next].iov_len;
    if (next < count) {
      vectors[next].iov_base = static_cast<uint8_t*>(vectors[next].iov_base) + sent;
      vectors[next].iov_len -= sent;
    }
  }
  return true;
}

std::optional<size_t> Socket::ReceiveLength(size_t limit) {
  if (inbox_.size() != kUsualInboxSize) inbox_ = std::vector<uint8_t>(kUsualInboxSize);
  filled_ = 0;
  while (filled_ < kHeadSize) {
    if (!ReceiveSome()) return std::nullopt;
  }
  const auto length = LoadUnaligned<uint64_t>(inbox_.data());
  if (length > limit) return std::nullopt;
  expected_ = kHeadSize + length;
  // Whatever came after the message was sent out of turn.
  if (filled_ > expected_) return std::nullopt;
  return length;
}

std::optional<std::span<const uint8_t>> Socket::ReceiveStart(size_t count) {
  const size_t until = std::min(kHeadSize + count, expected_);
  while (filled_ < until) {
    if (!ReceiveSome()) return std::nullopt;
  }
  return std::span(inbox_).subspan(kHeadSize, until - kHeadSize);
}

std::optional<std::span<const uint8_t>> Socket::ReceiveBody() {
  while (filled_ < expected_) {
    if (filled_ == inbox_.size()) inbox_.resize(std::min(2 * filled_, expected_));
    if (!ReceiveSome()) return std::nullopt;
  }
  if (filled_ != expected_) return std::nullopt;
  return std::span(inbox_).subspan(kHeadSize, expected_ - kHeadSize);
}

bool Socket::ReceiveBodyInto(std::span<uint8_t> body) {
  if (body.size() != expected_ - kHeadSize) return false;
  const size_t arrived = filled_ - kHeadSize;
  std::copy_n(&inbox_[kHeadSize], arrived, body.data());
  for (size_t done = arrived; done < body.size();) {
    const ssize_t count = Uninterrupted([&] { return recv(descriptor_, &body[done], body.size() - done, 0); });
    if (count <= 0) return false;
    done += count;
  }
  return true;
}

bool Socket::SkipBody() {
  for (size_t left = expected_ - filled_; left > 0;) {
    const ssize_t count =
        Uninterrupted([&] { return recv(descriptor_, inbox_.data(), std::min(left, inbox_.size()), 0); });
    if (count <= 0) return false;
    left -= count;
  }
  return true;
}

bool Socket::ReceiveSome() {
  const auto receive = [&](int flags) { return recv(descriptor_, &inbox_[filled_], inbox_.size() - filled_, flags); };
  const auto isEarly = [](ssize_t count) { return count < 0 && (errno == EAGAIN || errno == EINTR); };
  ssize_t count = receive(MSG_DONTWAIT);
  for (const auto until = std::chrono::steady_clock::now() + kPollBeforeSleeping;
       isEarly(count) && std::chrono::steady_clock::now() < until;) {
    // The kernel often runs the other end on this core, where it would wait for the polling to end.
    sched_yield();
    count = receive(MSG_DONTWAIT);
  }
  if (isEarly(count)) {
    count = Uninterrupted([&] { return receive(0); });
  } else if (count < 0) {
    platform::FailWithErrno();
  }
  if (count <= 0) return false;
  filled_ += count;
  return true;
}

void Socket::Interrupt() const { shutdown(descriptor_, SHUT_RDWR); }

void Socket::StopSending() const { shutdown(descriptor_, SHUT_WR); }

bool Socket::HoldUntil(std::chrono::steady_clock::time_point until) const {
  // Asking for no event, poll still tells a hang-up: the other end's, or this end's after Interrupt.
  pollfd events = {.fd = descriptor_, .events = 0, .revents = 0};
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int result =
        poll(&events, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
    if (result > 0) return false;
    if (result < 0 && errno != EINTR) return false;
  }
  return true;
}

ResultCode CheckHostName(const char* name) {
  if (name == nullptr) return kBadPointer;
  const bool isLocal = *name == '\0' || EqualsNoCase(name, "localhost") || EqualsNoCase(name, platform::ComputerName());
  return isLocal ? kOk : kNoSuchService;
}

}  // namespace keldb::host
