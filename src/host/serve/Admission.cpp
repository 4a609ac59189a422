/*
 * Counts the seats that each account holds without a login, all under one mutex; an account's
 * entry goes once both its counts are zero.
 */
#include "host/serve/Admission.h"

namespace keldb::host {

bool Admission::HasRoom(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  const auto held = byAccount_.find(account);
  // With a limit of 4, a count of 3 has room and 4 has none.
  return held == byAccount_.end() || held->second[seat] < limits_.waitingPerAccount;
}

void Admission::Add(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  ++byAccount_[account][seat];
}

void Admission::Leave(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  Held& held = byAccount_[account];
  // Needs an earlier Add: the count is unsigned and would wrap below zero.
  --held[seat];
  if (held.connections == 0 && held.reservations == 0) byAccount_.erase(account);
}

uint32_t Admission::HeldBy(uint32_t account, Seat seat) {
  const std::lock_guard lock(mutex_);
  const auto held = byAccount_.find(account);
  return held == byAccount_.end() ? 0 : held->second[seat];
}

}  // namespace keldb::host
