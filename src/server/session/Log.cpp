#include "server/session/Log.h"

#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/session/ServerState.h"
#include "server/session/UserTable.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

constexpr uint64_t kRotationSize = 0x100000;
constexpr std::string_view kOwnSource = "keldb";
constexpr std::string_view kExtension = ".dav";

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

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

// Anyone may log, so a text must not be able to end its line and start one that looks like the server's own. Control
// characters are written as C escapes; backslashes stay, since paths are full of them and none of them breaks a line.
void AppendVisibly(std::string& line, std::string_view text) {
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (!IsControl(byte)) {
      line += character;
    } else if (byte == '\n') {
      line += "\\n";
    } else if (byte == '\r') {
      line += "\\r";
    } else if (byte == '\t') {
      line += "\\t";
    } else {
      line += FormatStr("\\x%02X", byte);
    }
  }
}

namespace {

// One call, one line. The text's own line end, "\n" or "\r\n", ends it; without one, "\n" does.
std::string FormatLogLine(LogLevel level, std::string_view source, std::string_view text) {
  const std::string_view end = text.ends_with("\r\n") ? "\r\n" : "\n";
  if (text.ends_with(end)) text.remove_suffix(end.size());
  const platform::CalendarTime now = platform::LocalTime();
  std::string line = FormatStr("%s %i.%02i.%02i %02i:%02i:%02i SRC:", LevelWord(level), now.year, now.month, now.day,
                               now.hour, now.minute, now.second);
  AppendVisibly(line, source);
  line += " - ";
  AppendVisibly(line, text);
  line += end;
  return line;
}

// A log that fills twice within a second takes the next free second's name.
std::string MovedAsideName(const std::string& stem) {
  for (int64_t seconds = platform::CurrentTime();; ++seconds) {
    const platform::CalendarTime time = platform::LocalTime(seconds);
    std::string name = FormatStrPrefixed(stem, "_%i%02i%02i_%02i%02i%02i", time.year, time.month, time.day, time.hour,
                                         time.minute, time.second);
    name += kExtension;
    if (!platform::Exists(name)) return name;
  }
}

bool OpenLog(platform::File& file, const std::string& path) {
  return file.Open(path, platform::Access::kReadWrite, platform::Disposition::kOpenOrCreate);
}

ResultCode AppendToLogFile(std::string_view line, const std::string& folder, std::string_view name) {
  const std::string stem = platform::JoinPath(folder, name);
  const std::string path = stem + std::string(kExtension);

  const std::lock_guard lock(writerMutex);
  platform::File file;
  if (!OpenLog(file, path) && (!platform::CreateFolders(folder) || !OpenLog(file, path))) return kFileReadError;

  if (file.Size() > kRotationSize) {
    file.Close();
    if (!platform::Move(path, MovedAsideName(stem))) return platform::LastError();
    if (!OpenLog(file, path)) return kFileReadError;
  }
  return file.AppendLocked(line.data(), line.size(), std::numeric_limits<int64_t>::max()) ? kOk : kFileWriteError;
}

}  // namespace

ResultCode WriteDbLog(SrvSlot slot, LogTarget target, LogLevel level, std::string_view source,
                      std::string_view text) noexcept try {
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) target = LogTarget::kServer;
  if (target > LogTarget::kDebug) return kValueNotAllowed;

  // A user who outlives his database must not bring its directory back by logging.
  if (target != LogTarget::kServer && !platform::IsFolder(user->dbPath)) target = LogTarget::kServer;

  const std::string folder = platform::JoinPath(target == LogTarget::kServer ? SrvHomeDir() : user->dbPath, "kedblog");
  return AppendToLogFile(FormatLogLine(level, source, text), folder, target == LogTarget::kDebug ? "debug" : "kedbsrv");
} catch (...) {
  return kOutOfMemory;
}

void ServerLog(LogLevel level, std::string_view text) noexcept {
  WriteDbLog(kNoSuchUser, LogTarget::kServer, level, kOwnSource, text);
}

void UserLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept {
  WriteDbLog(slot, LogTarget::kUser, level, kOwnSource, text);
}

void DebugLog(SrvSlot slot, LogLevel level, std::string_view text) noexcept {
  WriteDbLog(slot, LogTarget::kDebug, level, kOwnSource, text);
}

}  // namespace keldb
