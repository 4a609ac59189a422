#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace keldb::platform {

// Something to wait for: a descriptor, such as a pipe or an eventfd, which is signalled while it can be read.
using WaitHandle = int;
inline constexpr WaitHandle kNoWaitHandle = -1;

inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// Waits until one handle is signalled and answers its index, or until all have been and answers 0. An empty list or a
// closed handle answers kWaitFailed and leaves the thread's last error.
uint32_t WaitFor(std::span<const WaitHandle> handles, bool waitAll, std::chrono::milliseconds timeout);

}  // namespace keldb::platform
