#include "platform/Terminal.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace keldb::platform {
namespace {

std::atomic<int> stopEvent = kNoWaitHandle;

void SignalStop(int /*signal*/) {
  const int saved = errno;
  eventfd_write(stopEvent, 1);
  errno = saved;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::optional<std::string> AskSecret(const std::string& prompt) {
  // Without a terminal getpass would take the first line of the standard input.
  const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  close(terminal);
  const char* secret = getpass(prompt.c_str());
  return secret == nullptr ? std::nullopt : std::optional<std::string>(secret);
}

void SetEnvironmentValue(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

WaitHandle CatchStopSignals() {
  if (stopEvent == kNoWaitHandle) stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = SignalStop;
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return stopEvent;
}

}  // namespace keldb::platform
