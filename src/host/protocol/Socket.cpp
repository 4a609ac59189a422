#include "host/protocol/Socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
      chmod(address.path(), kOwnerAndGroup) != 0 || listen(listener.descriptor_, SOMAXCONN) != 0) {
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
  return Peer{static_cast<uint32_t>(credentials.pid), credentials.uid == 0 || credentials.uid == geteuid(),
              credentials.uid};
}

bool Socket::Send(std::span<const uint8_t> message) const {
  const uint64_t length = message.size();
  std::span<const uint8_t> head = AsBytes(&length, kHeadSize);
  while (!head.empty() || !message.empty()) {
    iovec parts[] = {{const_cast<uint8_t*>(head.data()), head.size()},
                     {const_cast<uint8_t*>(message.data()), message.size()}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = std::size(parts);
    const ssize_t sent = Uninterrupted([&] { return sendmsg(descriptor_, &header, MSG_NOSIGNAL); });
    if (sent < 0) return false;
    const size_t ofHead = std::min<size_t>(sent, head.size());
    head = head.subspan(ofHead);
    message = message.subspan(sent - ofHead);
  }
  return true;
}

std::optional<std::span<const uint8_t>> Socket::Receive(size_t limit) {
  if (inbox_.size() != kUsualInboxSize) inbox_ = std::vector<uint8_t>(kUsualInboxSize);
  size_t expected = kHeadSize;
  size_t filled = 0;
  while (filled < expected) {
    if (filled == inbox_.size()) inbox_.resize(std::min(2 * filled, expected));
    const ssize_t count = Uninterrupted([&] { return recv(descriptor_, &inbox_[filled], inbox_.size() - filled, 0); });
    if (count <= 0) return std::nullopt;
    filled += count;
    if (filled < kHeadSize) continue;
    const auto length = LoadUnaligned<uint64_t>(inbox_.data());
    if (length > limit) return std::nullopt;
    expected = kHeadSize + length;
  }
  if (filled != expected) return std::nullopt;
  return std::span(inbox_).subspan(kHeadSize, expected - kHeadSize);
}

void Socket::Interrupt() const { shutdown(descriptor_, SHUT_RDWR); }

ResultCode CheckHostName(const char* name) {
  if (name == nullptr) return kBadPointer;
  const bool isLocal = *name == '\0' || EqualsNoCase(name, "localhost") || EqualsNoCase(name, platform::ComputerName());
  return isLocal ? kOk : kNoSuchService;
}

}  // namespace keldb::host
