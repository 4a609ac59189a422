/*
 * Limits each account's log lines with one record per account, guarded by the mutex, of the lines
 * written and those only counted in its current minute. Write first collects the records that are
 * over, then decides about its own line, and logs both after the lock is released. No timer runs
 * here: an ended record stays until the next Write or WriteEndedMinutes, or until the destructor
 * takes them all.
 */
#include "host/serve/RefusalLog.h"

#include <utility>

#include "platform/Process.h"
#include "utils/error/ResultCode.h"
#include "utils/file/LogFiles.h"

namespace keldb::host {
namespace {

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kWarningLevel = 1;
constexpr std::chrono::minutes kMinute(1);

std::string AccountWords(uint32_t userId) { return "Account " + platform::AccountName(userId); }

}  // namespace

RefusalLog::~RefusalLog() {
  for (const std::string& line : TakeCounts(true)) Log(line);
}

void RefusalLog::Write(const Peer& peer, std::string_view what) {
  const Clock::time_point now = Clock::now();
  std::vector<std::string> counts = TakeCounts(false);
  bool isWritten = false;
  {
    const std::lock_guard lock(mutex_);
    // Finds the running minute or starts one at `now`. TakeCounts has just erased an ended one, so
    // old counters do not carry over.
    Minute& minute = byAccount_.try_emplace(peer.userId, Minute{.start = now}).first->second;
    isWritten = minute.written < kLinesAMinute;
    // Of 13 refusals in one minute, 10 are written and 3 add to `unwritten`, which the later count
    // line reports.
    isWritten ? ++minute.written : ++minute.unwritten;
  }
  for (const std::string& line : counts) Log(line);
  if (isWritten) {
    Log(AccountWords(peer.userId) + " (process " + std::to_string(peer.processId) + "): " + std::string(what));
  }
}

void RefusalLog::WriteEndedMinutes() {
  for (const std::string& line : TakeCounts(false)) Log(line);
}

std::vector<std::string> RefusalLog::TakeCounts(bool all) {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<uint32_t, uint64_t>> ended;
  {
    const std::lock_guard lock(mutex_);
    for (auto minute = byAccount_.begin(); minute != byAccount_.end();) {
      if (!all && now - minute->second.start < kMinute) {
        ++minute;
        continue;
      }
      // A minute that stayed within the limit is dropped without a line, so quiet accounts do not
      // pile up in the map.
      if (minute->second.unwritten > 0) ended.emplace_back(minute->first, minute->second.unwritten);
      minute = byAccount_.erase(minute);
    }
  }
  // The account's name is looked up outside the lock, as it may read files.
  std::vector<std::string> lines;
  lines.reserve(ended.size());
  for (const auto& [account, unwritten] : ended) {
    lines.push_back(AccountWords(account) +
                    ": refusals and closings in a minute not logged one by one: " + std::to_string(unwritten));
  }
  return lines;
}

void RefusalLog::Log(const std::string& line) const {
  server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kWarningLevel, kHostSource.data(), line.c_str());
}

}  // namespace keldb::host
