// The log writer. Each call appends one line, with a level word, the local time and a source name, to a file in a
// "kedblog" folder; a file that has passed 1 MiB is first moved aside under a time-stamped name, and kept.
//
// Thread-safe. The writer's lock is a leaf, so code may log whatever locks it holds. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"
#include "utils/text/VisibleText.h"

namespace keldb {

struct UserIdentity;

enum class LogTarget : uint32_t {
  kServer = 0,  // kedbsrv.dav under the home directory.
  kUser = 1,    // kedbsrv.dav under the directory of the slot's database.
  kDebug = 2,   // debug.dav beside the user log.
};

enum class LogLevel : uint32_t { kMessage = 0, kWarning = 1, kError = 2 };

// The work of SrvWriteDbLog. The line of a slot that is not an active user goes to the server log. A text that does
// not end in a line feed gets one.
ResultCode WriteDbLog(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                      std::string_view text) noexcept;

// An entry of two parts, as the engine's faults are logged: `fields` on the entry's first line, and then `message` on
// lines of its own, each line break inside it followed by a tab. Control characters of `fields`, and of `message` but
// its line breaks, are escaped, so no part can end the entry or start another.
ResultCode WriteDbLogEntry(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                           std::string_view fields, std::string_view message) noexcept;

// The same for a client, within its allowance (LogAllowance.h); a line over it answers kFileWriteError. The server's
// internal users have no allowance.
ResultCode WriteClientLog(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                          std::string_view text) noexcept;

// While it lives, the server's lines on this thread are written because of the call of `user`, and count against the
// allowance of his account (LogAllowance.h) when that is another than the server's own and root. Null changes nothing.
class CallLines {
 public:
  explicit CallLines(const UserIdentity* user) noexcept;
  CallLines(const CallLines&) = delete;
  CallLines& operator=(const CallLines&) = delete;
  ~CallLines();

 private:
  bool set_;
};

// The server's own lines, under the source name "keldb". A line that cannot be written changes nothing else.
void ServerLog(LogLevel level, std::string_view text) noexcept;
void UserLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept;
void DebugLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept;

}  // namespace keldb
