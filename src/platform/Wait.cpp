#include "platform/Wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

uint32_t WaitFailed(SystemError error) {
  Fail(error);
  return kWaitFailed;
}

}  // namespace

uint32_t WaitFor(std::span<const WaitHandle> handles, bool waitAll, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  if (handles.empty()) return WaitFailed(kInvalidParameter);
  std::vector<pollfd> pending;
  for (const WaitHandle handle : handles) pending.push_back({.fd = handle, .events = POLLIN, .revents = 0});

  const auto deadline = Clock::now() + timeout;
  while (!pending.empty()) {
    const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = poll(pending.data(), pending.size(), static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
    if (ready < 0 && errno != EINTR) return WaitFailed(ErrorFromErrno(errno));
    if (ready == 0 && Clock::now() >= deadline) return kWaitTimeout;
    if (ready <= 0) continue;

    const auto closed = [](const pollfd& entry) { return (entry.revents & POLLNVAL) != 0; };
    const auto signalled = [](const pollfd& entry) { return entry.revents != 0; };
    if (std::ranges::any_of(pending, closed)) return WaitFailed(kInvalidHandle);
    if (!waitAll) return static_cast<uint32_t>(std::ranges::find_if(pending, signalled) - pending.begin());
    std::erase_if(pending, signalled);
  }
  return 0;
}

}  // namespace keldb::platform
