#include "host/serve/Admission.h"

#include <string>

#include "platform/Process.h"
#include "utils/error/ResultCode.h"

namespace keldb::host {
namespace {

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kWarningLevel = 1;

}  // namespace

bool Admission::HasRoom(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  const auto held = byAccount_.find(account);
  return held == byAccount_.end() || held->second[seat] < limits_.waitingPerAccount;
}

void Admission::Add(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  ++byAccount_[account][seat];
}

void Admission::Leave(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  Held& held = byAccount_[account];
  --held[seat];
  if (held.connections == 0 && held.reservations == 0) byAccount_.erase(account);
}

uint32_t Admission::HeldBy(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  const auto held = byAccount_.find(account);
  return held == byAccount_.end() ? 0 : held->second[seat];
}

void Admission::LogRefusal(const Peer& peer, std::string_view what) const {
  const std::string line = "Account " + platform::AccountName(peer.userId) + " (process " +
                           std::to_string(peer.processId) + "): " + std::string(what);
  server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kWarningLevel, "host", line.c_str());
}

}  // namespace keldb::host
