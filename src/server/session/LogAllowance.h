// How much may be added to the logs through SrvWriteDbLog: kLogAllowance bytes in each minute, and for the connections
// of each OS account other than the server's own and root, kDailyLogAllowance bytes in each day. A window begins with
// the holder's first line after the last one ended. The server's account and root are counted by login name in its
// database, any other OS account as one, whatever its user names and databases, so that logging in again, as another
// user or on more slots renews nothing, and what other accounts add in a day has a bound that the log's rotation keeps
// room for. What triggers and plug-ins write inside the calls has an allowance of its own, so that neither can use up
// the other's.
//
// Thread-safe. Its lock is a leaf.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server/session/SrvUserRecord.h"

namespace keldb {

inline constexpr size_t kLogAllowance = size_t{1} << 20;
inline constexpr size_t kDailyLogAllowance = size_t{16} << 20;

enum class LogAllowance {
  kWrite,       // The line fits.
  kSayDropped,  // The first line over the minute's allowance: its place goes to one saying that lines are dropped.
  kSayDroppedForADay,  // The same, for the day's allowance.
  kDrop,               // Every later line of the same window, however short.
};

// Who writes a line: the client, or code of the server's inside one of his calls.
enum class LogWriter { kClient, kInsideACall };

// Under whom lines are counted.
struct LogHolder {
  std::string key;
  std::string name;  // For the line that says that lines are dropped.
  bool otherAccount = false;
};

// The holder of the lines of `user`, or of the callers without a user, who share one.
LogHolder LogAllowanceHolder(const std::optional<UserIdentity>& user, LogWriter writer);

// Counts a line of `size` bytes for the holder, unless it does not fit.
LogAllowance TakeLogAllowance(const LogHolder& holder, size_t size);

}  // namespace keldb
