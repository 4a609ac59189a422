#include "server/session/LogAllowance.h"

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/Immortal.h"
#include "tablelib/DbUser.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::minutes kWindow(1);

struct Minute {
  Clock::time_point start;
  size_t written = 0;
  bool saidDropped = false;
};

constinit std::mutex allowanceMutex;

// Holders whose minute has ended are let go as new ones come. A client may still log while the process exits.
platform::Immortal<std::unordered_map<std::string, Minute>> minutes;

}  // namespace

LogAllowance TakeLogAllowance(const std::string& holder, size_t size) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(allowanceMutex);
  auto found = minutes->find(holder);
  if (found == minutes->end()) {
    std::erase_if(*minutes, [&](const auto& entry) { return now - entry.second.start >= kWindow; });
    found = minutes->emplace(holder, Minute{.start = now}).first;
  } else if (now - found->second.start >= kWindow) {
    found->second = {.start = now};
  }

  Minute& minute = found->second;
  if (!minute.saidDropped && size <= kLogAllowance - minute.written) {
    minute.written += size;
    return LogAllowance::kWrite;
  }
  return std::exchange(minute.saidDropped, true) ? LogAllowance::kDrop : LogAllowance::kSayDropped;
}

std::string LogAllowanceHolder(const std::string& canonicalPath, const std::string& userName, LogWriter writer) {
  return canonicalPath + '\n' + FoldUserText(userName) + (writer == LogWriter::kInsideACall ? "\ninside" : "");
}

}  // namespace keldb
