#include "platform/Process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SystemError.h"

namespace keldb::platform {

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

// The owner of /proc/ID is no witness: a process that is not dumpable leaves it to root. Its status always tells.
bool RunsAsOwnAccount(uint32_t processId) {
  if (processId == 0) return false;
  const std::string path = "/proc/" + std::to_string(processId) + "/status";
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  std::string status;
  char chunk[4096];
  for (ssize_t got = 0; (got = read(descriptor, chunk, sizeof chunk)) > 0;)
    status.append(chunk, static_cast<size_t>(got));
  close(descriptor);

  unsigned real = 0;
  unsigned effective = 0;
  const size_t line = status.find("\nUid:");
  if (line == std::string::npos || std::sscanf(status.c_str() + line, "\nUid: %u %u", &real, &effective) != 2) {
    return false;
  }
  return effective == 0 || effective == geteuid();
}

std::string ComputerName() {
  constexpr size_t kMaxLength = 15;
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, HOST_NAME_MAX) != 0) FailWithErrno();
  return std::string(name).substr(0, kMaxLength);
}

std::string AccountName(uint32_t userId) {
  passwd entry{};
  passwd* found = nullptr;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  constexpr size_t kUsualEntrySize = 1024;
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
  return {path, static_cast<size_t>(length)};
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

bool LowerThreadPriority() {
  // On Linux the nice value belongs to the thread. SCHED_IDLE would go further, but such a thread can starve while it
  // holds a lock that ordinary ones wait for.
  constexpr int kNicest = 19;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNicest) == 0 || FailWithErrno();
}

}  // namespace keldb::platform
