#include "server/blob/DataAllowance.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "platform/Immortal.h"
#include "server/session/AllowanceWindow.h"

namespace keldb {
namespace {

constexpr std::chrono::hours kDay(24);

constinit std::mutex allowanceMutex;

// By account; a window whose day has ended is let go as a new account comes.
platform::Immortal<std::unordered_map<uint32_t, AllowanceWindow>> windows;

}  // namespace

bool TakeDataAllowance(const UserIdentity& user, size_t size) {
  if (!user.account) return true;
  const AllowanceWindow::Clock::time_point now = AllowanceWindow::Clock::now();
  const std::lock_guard lock(allowanceMutex);
  auto found = windows->find(*user.account);
  if (found == windows->end()) {
    std::erase_if(*windows, [&](const auto& entry) { return now - entry.second.start >= kDay; });
    found = windows->emplace(*user.account, AllowanceWindow{.start = now}).first;
  }
  return found->second.Take(now, kDay, kDailyDataAllowance, size);
}

}  // namespace keldb
