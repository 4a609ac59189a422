#include "server/session/Log.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/session/LogAllowance.h"
#include "server/session/ServerState.h"
#include "server/session/UserTable.h"
#include "utils/file/LogFiles.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr uint64_t kRotationSize = 0x100000;

constinit std::mutex writerMutex;

const char* LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::kMessage:
      return "[M]";
    case LogLevel::kWarning:
      return "[W]";
    case LogLevel::kError:
      return "[E]";
  }
  return "[U]";
}

// A client names the source of its lines, and must not pass for the server, the engine or the host: an administrator
// takes their lines for their words. Without a user only the server's account and root may log, and the host among
// them, under its own name.
std::string ClientSource(std::string_view source, bool hasUser) {
  const auto isReserved = [&](std::string_view reserved) {
    return StartsWithNoCase(source, reserved) && (hasUser || reserved != kHostSource);
  };
  return std::ranges::any_of(kReservedSources, isReserved) ? "client " + std::string(source) : std::string(source);
}

// The level word, the local time and the source, which start every entry.
std::string LinePrefix(LogLevel level, std::string_view source) {
  const platform::CalendarTime now = platform::LocalTime();
  std::string line = FormatStr("%s %i.%02i.%02i %02i:%02i:%02i SRC:", LevelWord(level), now.year, now.month, now.day,
                               now.hour, now.minute, now.second);
  AppendVisibly(line, source);
  line += " - ";
  return line;
}

// One call, one line. The text's own line end, "\n" or "\r\n", ends it; without one, "\n" does.
std::string FormatLogLine(LogLevel level, std::string_view source, std::string_view text) {
  const std::string_view end = text.ends_with("\r\n") ? "\r\n" : "\n";
  if (text.ends_with(end)) text.remove_suffix(end.size());
  std::string line = LinePrefix(level, source);
  AppendVisibly(line, text);
  line += end;
  return line;
}

std::string FormatLogEntry(LogLevel level, std::string_view source, std::string_view fields, std::string_view message) {
  std::string entry = LinePrefix(level, source);
  AppendVisibly(entry, fields);
  entry += "\r\n";
  AppendContinued(entry, message);
  entry += "\r\n";
  return entry;
}

// The logs moved aside from the one of this name, oldest first: each one's name sorts after every earlier one's.
std::vector<platform::FileStatus> MovedAsideLogs(const std::string& folder, std::string_view name) {
  const std::string mask = std::string(name) + "_????????_??????" + std::string(kLogExtension);
  return platform::ListFolder(folder, mask).value_or(std::vector<platform::FileStatus>{});
}

// The name of the current second, or of the first after the newest log moved aside, when logs filled faster than one
// a second. Then a removed old log cannot give its name to a new one. After the clock has gone back by more than an
// hour, which daylight saving never does, the first free name from now on is taken.
std::string MovedAsideName(const std::string& stem, const std::string& newest) {
  constexpr int64_t kLongestCatchUp = 3600;
  const int64_t now = platform::CurrentTime();
  for (int64_t seconds = now;; ++seconds) {
    const platform::CalendarTime time = platform::LocalTime(seconds);
    std::string name = FormatStrPrefixed(stem, "_%i%02i%02i_%02i%02i%02i", time.year, time.month, time.day, time.hour,
                                         time.minute, time.second);
    name += kLogExtension;
    if ((name > newest || seconds - now > kLongestCatchUp) && !platform::Exists(name)) return name;
  }
}

// Moves the log aside. The server deletes none of those moved aside: they are its history, which only the
// administrator may prune (docs/administration.md says how large they may grow).
bool MoveAside(const std::string& folder, std::string_view name, const std::string& path) {
  const std::vector<platform::FileStatus> logs = MovedAsideLogs(folder, name);
  const std::string stem = platform::JoinPath(folder, name);
  return platform::Move(path, MovedAsideName(stem, logs.empty() ? "" : platform::JoinPath(folder, logs.back().name)));
}

bool OpenLog(platform::File& file, const std::string& path) {
  return file.Open(path, platform::Access::kReadWrite, platform::Disposition::kOpenOrCreate);
}

ResultCode AppendToLogFile(std::string_view line, const std::string& folder, std::string_view name) {
  const std::string stem = platform::JoinPath(folder, name);
  const std::string path = stem + std::string(kLogExtension);

  const std::lock_guard lock(writerMutex);
  platform::File file;
  if (!OpenLog(file, path) && (!platform::CreateFolders(folder) || !OpenLog(file, path))) return kFileReadError;

  if (file.Size() > kRotationSize) {
    file.Close();
    if (!MoveAside(folder, name, path)) return platform::LastError();
    if (!OpenLog(file, path)) return kFileReadError;
  }
  return file.AppendLocked(line.data(), line.size(), std::numeric_limits<int64_t>::max()) ? kOk : kFileWriteError;
}

ResultCode AppendLine(const std::optional<UserIdentity>& user, LogTarget target, std::string_view line) {
  if (!user) target = LogTarget::kServer;
  if (target > LogTarget::kDebug) return kValueNotAllowed;

  // A user who outlives his database must not bring its directory back by logging.
  if (target != LogTarget::kServer && !platform::IsFolder(user->dbPath)) target = LogTarget::kServer;

  const std::string folder = platform::JoinPath(target == LogTarget::kServer ? SrvHomeDir() : user->dbPath, kLogFolder);
  return AppendToLogFile(line, folder, target == LogTarget::kDebug ? kDebugLogName : kLogName);
}

// The identity of the client whose call this thread serves, when he is of another account.
constinit thread_local const UserIdentity* callersLines = nullptr;

// Writes the line within the holder's allowance. Over it, the first line gives its place to one that says so, and
// the rest are dropped, answered `dropped`.
ResultCode AppendCounted(const std::optional<UserIdentity>& user, LogTarget target, const std::string& line,
                         const LogHolder& holder, const char* whose, ResultCode dropped) {
  const auto sayDropped = [&](const std::string& what) {
    AppendLine(user, target,
               FormatLogLine(LogLevel::kWarning, kServerSource,
                             "Lines " + std::string(whose) + " " + holder.name + " " + what));
  };
  switch (TakeLogAllowance(holder, line.size())) {
    case LogAllowance::kWrite:
      return AppendLine(user, target, line);
    case LogAllowance::kSayDropped:
      sayDropped(FormatStr("dropped for the rest of the minute: %zu bytes were logged", kLogAllowance));
      return dropped;
    case LogAllowance::kSayDroppedForADay:
      sayDropped(FormatStr("dropped for the rest of the day: %zu bytes were logged", kDailyLogAllowance));
      return dropped;
    case LogAllowance::kDrop:
      return dropped;
  }
  return dropped;
}

// A line that another account's call makes the server write is his to pay for, as his own are.
ResultCode AppendServersLine(const std::optional<UserIdentity>& user, LogTarget target, const std::string& line) {
  if (callersLines == nullptr) return AppendLine(user, target, line);
  return AppendCounted(user, target, line, LogAllowanceHolder(*callersLines, LogWriter::kClient),
                       "written for the calls of", kFileWriteError);
}

}  // namespace

CallLines::CallLines(const UserIdentity* user) noexcept : set_(user != nullptr && user->account.has_value()) {
  if (set_) callersLines = user;
}

CallLines::~CallLines() {
  if (set_) callersLines = nullptr;
}

ResultCode WriteDbLog(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                      std::string_view text) noexcept try {
  return AppendServersLine(DescribeUser(slot), target, FormatLogLine(level, source, text));
} catch (...) {
  return kOutOfMemory;
}

ResultCode WriteDbLogEntry(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                           std::string_view fields, std::string_view message) noexcept try {
  return AppendServersLine(DescribeUser(slot), target, FormatLogEntry(level, source, fields, message));
} catch (...) {
  return kOutOfMemory;
}

ResultCode WriteClientLog(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                          std::string_view text) noexcept try {
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (user && user->internalUser) return AppendLine(user, target, FormatLogLine(level, source, text));
  if (user && target > LogTarget::kDebug) return kValueNotAllowed;

  // A trigger or plug-in that logs for the user inside his call does so after, or while, the call does its work. Its
  // line is dropped as the user's are, but the answer is no failure, which would fail a call whose change is stored.
  const LogWriter writer = IsInsideACall() ? LogWriter::kInsideACall : LogWriter::kClient;
  const std::string line = FormatLogLine(level, ClientSource(source, user.has_value()), text);
  return AppendCounted(user, target, line, LogAllowanceHolder(user, writer),
                       writer == LogWriter::kInsideACall ? "that triggers and plug-ins wrote for" : "of",
                       writer == LogWriter::kInsideACall ? kOk : kFileWriteError);
} catch (...) {
  return kOutOfMemory;
}

void ServerLog(LogLevel level, std::string_view text) noexcept {
  WriteDbLog(kNoSuchUser, LogTarget::kServer, level, kServerSource, text);
}

void UserLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept {
  WriteDbLog(slot, LogTarget::kUser, level, kServerSource, text);
}

void DebugLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept {
  WriteDbLog(slot, LogTarget::kDebug, level, kServerSource, text);
}

}  // namespace keldb
