/*
 * Keeps, per holder key, how much was logged in the current minute and day, and decides whether
 * the next line may be written. The caller first gets a holder from the user, then passes it with
 * each line's size. The map outlives single connections, so a new login with the same key goes on
 * with the same windows.
 */
#include "server/session/LogAllowance.h"

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/Immortal.h"
#include "platform/Process.h"
#include "server/session/AllowanceWindow.h"
#include "tablelib/DbUser.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

using Clock = AllowanceWindow::Clock;
using Window = AllowanceWindow;

struct Holding {
  Window minute;
  Window day;
  bool daily = false;
};

constexpr std::chrono::minutes kMinute(1);
constexpr std::chrono::hours kDay(24);

constinit std::mutex allowanceMutex;

// Holders whose windows have ended are let go as new ones come. A client may still log while the process exits.
platform::Immortal<std::unordered_map<std::string, Holding>> holdings;

// Forgetting a daily holder after its minute alone would give it a fresh day's allowance, so both
// windows must have ended.
bool HasEnded(const Holding& holding, Clock::time_point now) {
  return now - holding.minute.start >= kMinute && (!holding.daily || now - holding.day.start >= kDay);
}

}  // namespace

LogHolder LogAllowanceHolder(const std::optional<UserIdentity>& user, LogWriter writer) {
  // The suffix keeps two counts for one user: account 1001 has the key "account\n1001" for its
  // client and "account\n1001\ninside" for triggers.
  const std::string inside = writer == LogWriter::kInsideACall ? "\ninside" : "";
  if (user && user->account) {
    const std::string account = platform::AccountName(*user->account);
    return {.key = "account\n" + std::to_string(*user->account) + inside,
            .name = "the users of the account " + account,
            .otherAccount = true};
  }
  if (!user) return {.key = "\n" + inside, .name = "callers without a user"};
  return {.key = user->canonicalPath + '\n' + FoldUserText(user->userName) + inside, .name = user->userName};
}

LogAllowance TakeLogAllowance(const LogHolder& holder, size_t size) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(allowanceMutex);
  auto found = holdings->find(holder.key);
  if (found == holdings->end()) {
    // The sweep runs only when a new key comes, before its insertion, so that it cannot invalidate
    // `found`.
    std::erase_if(*holdings, [&](const auto& entry) { return HasEnded(entry.second, now); });
    found = holdings->emplace(holder.key, Holding{.minute = {.start = now}, .day = {.start = now}}).first;
  }
  Holding& holding = found->second;
  holding.daily = holder.otherAccount;
  // Tested before the minute's window, so the notice for the day is not followed by others for
  // each new minute.
  if (holding.daily && now - holding.day.start < kDay && holding.day.saidFull) return LogAllowance::kDrop;
  // The minute is asked first: a line that it refuses uses up nothing of the day.
  if (!holding.minute.Take(now, kMinute, kLogAllowance, size)) {
    return std::exchange(holding.minute.saidFull, true) ? LogAllowance::kDrop : LogAllowance::kSayDropped;
  }
  if (holding.daily && !holding.day.Take(now, kDay, kDailyLogAllowance, size)) {
    holding.day.saidFull = true;
    return LogAllowance::kSayDroppedForADay;
  }
  return LogAllowance::kWrite;
}

}  // namespace keldb
