#include "platform/Process.h"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/SystemError.h"

namespace keldb::platform {

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {
constexpr uint32_t kFirstStandIn = uint32_t{1} << 31;
}  // namespace

// The cap keeps the sum within 32 bits: account 1000 gives 2147484648, and 3000000000 gives
// 4294967295.
uint32_t AccountStandIn(uint32_t userId) { return kFirstStandIn + std::min(userId, ~kFirstStandIn); }

std::optional<uint32_t> AccountOfStandIn(uint32_t processId) {
  if (processId < kFirstStandIn) return std::nullopt;
  return processId - kFirstStandIn;
}

uint32_t AccountId() { return geteuid(); }

std::string ComputerName() {
  constexpr size_t kMaxLength = 15;
  // The spare zero byte ends the text even when gethostname fills all it was given.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, HOST_NAME_MAX) != 0) FailWithErrno();
  return std::string(name).substr(0, kMaxLength);
}

std::string AccountName(uint32_t userId) {
  passwd entry{};
  passwd* found = nullptr;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  constexpr size_t kUsualEntrySize = 1024;
  // The system's size is only a hint and may be -1, so the buffer doubles for as long as the entry
  // does not fit.
  std::vector<char> text(suggested > 0 ? static_cast<size_t>(suggested) : kUsualEntrySize);
  while (getpwuid_r(userId, &entry, text.data(), text.size(), &found) == ERANGE) text.resize(2 * text.size());
  return found != nullptr ? std::string(found->pw_name) : std::to_string(userId);
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) {
    FailWithErrno();
    return {};
  }
  // readlink writes no terminating null, so the length must be passed on.
  return {path, static_cast<size_t>(length)};
}

// Without a slash, rfind gives npos, and adding 1 wraps it to 0: an empty folder.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

bool LowerThreadPriority() {
  // On Linux the nice value belongs to the thread. SCHED_IDLE would go further, but such a thread can starve while it
  // holds a lock that ordinary ones wait for.
  constexpr int kNicest = 19;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNicest) == 0 || FailWithErrno();
}

}  // namespace keldb::platform
