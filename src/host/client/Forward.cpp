#include "host/client/Forward.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "host/protocol/Message.h"
#include "host/protocol/Socket.h"
#include "platform/Immortal.h"
#include "platform/Settings.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::host {
namespace {

using Kind = Export::Kind;

// Every output of one call at its largest.
constexpr size_t kMaxReplySize = kMaxArguments * size_t{UINT32_MAX};

Socket ConnectToServer() {
  const std::optional<std::string> home = platform::ServerHomeDirectory();
  return home ? Socket::Connect(*home) : Socket();
}

class Link {
 public:
  uint32_t Call(uint16_t row, const Words& words) {
    // The caller's long arguments are sent from where they lie.
    Pieces request;
    if (!EncodeRequest(row, words, request)) return kBadRecordSize;

    const std::lock_guard lock(mutex_);
    // After half an exchange the two ends no longer agree on whose turn it is.
    ScopeGuard hangUp([&] { socket_ = Socket(); });
    // A server that refuses the connection answers it and closes it without reading the request, which may then
    // fail to go: its answer is read all the same. Told that no more of the request comes, a server that still reads
    // it ends the exchange, and nobody waits for ever.
    if (socket_ && !socket_.Send(request.Parts())) socket_.StopSending();
    const auto reply = socket_ ? socket_.Receive(kMaxReplySize) : std::nullopt;
    const auto result = reply ? ApplyReply(kExports[row], words, *reply) : std::nullopt;
    if (result) hangUp.Dismiss();
    return result.value_or(kBadConnection);
  }

 private:
  std::mutex mutex_;
  Socket socket_ = ConnectToServer();
};

// The link of each slot that this process has reserved.
class Links {
 public:
  std::shared_ptr<Link> Find(SrvSlot slot) {
    if (slot >= kSlotCount) return nullptr;
    const std::lock_guard lock(mutex_);
    return links_[slot];
  }

  void Add(SrvSlot slot, std::shared_ptr<Link> link) {
    const std::lock_guard lock(mutex_);
    if (slot < kSlotCount) links_[slot] = std::move(link);
  }

  // Another thread may have been given the slot since the server freed it.
  void Remove(SrvSlot slot, const std::shared_ptr<Link>& link) {
    const std::lock_guard lock(mutex_);
    if (slot < kSlotCount && links_[slot] == link) links_[slot] = nullptr;
  }

 private:
  std::mutex mutex_;
  std::array<std::shared_ptr<Link>, kSlotCount> links_;
};

// A program's static objects may still log off while it exits.
constinit platform::Immortal<Links> links;

// A failed login may free its slot, and callers release the slot after it all the same. By then the number may be
// another thread's, with another link, and that release must leave it alone.
struct FailedLogin {
  SrvSlot slot = kNoSuchUser;
  const Link* link = nullptr;  // Only ever compared.
};
thread_local FailedLogin failedLogin;

uint32_t Route(uint16_t row, const Words& words) {
  const Export& called = kExports[row];
  const SrvSlot slot = called.SlotOf(words).first;
  const FailedLogin previous = std::exchange(failedLogin, {});
  std::shared_ptr<Link> link = links->Find(slot);
  if (called.kind == Kind::kLogoff && previous.slot == slot && previous.link != link.get()) return kNoSuchUser;
  if (!link) link = std::make_shared<Link>();

  const uint32_t result = link->Call(row, words);
  if (called.kind == Kind::kReserve && result == kOk) links->Add(*FromWord<SrvSlot*>(words[0]), link);
  if (called.kind == Kind::kLogin && result != kOk) failedLogin = {slot, link.get()};
  if (called.kind == Kind::kLogoff && result != kTimeout) links->Remove(slot, link);
  return result;
}

}  // namespace

uint32_t ForwardWords(uint16_t row, const Words& words) noexcept {
  try {
    return Route(row, words);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

}  // namespace keldb::host
