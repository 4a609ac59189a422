#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/protocol/Socket.h"
#include "host/serve/ServerLibrary.h"

namespace keldb::host {

// The host's lines in the server's log about what it refuses an account or closes on it, at a bounded rate however
// fast the account is refused: of each minute of an account, counted from the line that starts it, the first
// kLinesAMinute are written as they come, and the rest as one line with their count once the minute is over. So one
// account adds at most kLinesAMinute + 1 lines a minute, and no other account's lines are spent on it. Thread-safe;
// its lock is a leaf, and the log is written outside it.
class RefusalLog {
 public:
  static constexpr uint32_t kLinesAMinute = 10;

  explicit RefusalLog(const ServerLibrary& server) : server_(server) {}
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  // Writes the counts that are left, so that none is lost as the host stops.
  ~RefusalLog();

  // One line naming the account and the process, or one more for the count of the account's minute.
  void Write(const Peer& peer, std::string_view what);

  // Writes the count of each minute that is over. Called often, so that a count is not held much beyond its minute.
  void WriteEndedMinutes();

 private:
  using Clock = std::chrono::steady_clock;

  struct Minute {
    Clock::time_point start;
    uint32_t written = 0;
    uint64_t unwritten = 0;
  };

  // Takes the accounts' minutes that are over, or all of them, with the line of each count.
  std::vector<std::string> TakeCounts(bool all);
  void Log(const std::string& line) const;

  const ServerLibrary& server_;
  std::mutex mutex_;
  std::map<uint32_t, Minute> byAccount_;
};

}  // namespace keldb::host
