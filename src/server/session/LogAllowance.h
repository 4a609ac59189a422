// How much one user may add to the logs through SrvWriteDbLog: kLogAllowance bytes in each minute. A minute begins
// with the user's first line after the last one ended. The allowance belongs to the login name in its database, not
// to a slot, so that logging in again or opening more slots does not renew it. What triggers and plug-ins write for
// the user inside his calls has an allowance of its own, so that neither can use up the other's.
//
// Thread-safe. Its lock is a leaf.
#pragma once

#include <cstddef>
#include <string>

namespace keldb {

inline constexpr size_t kLogAllowance = size_t{1} << 20;

enum class LogAllowance {
  kWrite,       // The line fits.
  kSayDropped,  // The first line over the allowance: its place goes to one saying that lines are being dropped.
  kDrop,        // Every later line of the same minute, however short.
};

// Counts a line of `size` bytes for the holder (LogAllowanceHolder), unless it does not fit.
LogAllowance TakeLogAllowance(const std::string& holder, size_t size);

// Who writes a line: the client, or code of the server's inside one of his calls.
enum class LogWriter { kClient, kInsideACall };

// The name under which a user's lines are counted: the database directory and the login name, blind to case as
// logins are, and the writer. Lines without a user share the name of no user.
std::string LogAllowanceHolder(const std::string& canonicalPath, const std::string& userName, LogWriter writer);

}  // namespace keldb
