/*
 * Stands between the storage code and the kernel: the C functions at the end take the place of the
 * C library's and enter the kernel through syscall. Writes, syncs and removals pass through Call,
 * which strikes when the count set by InjectFault runs out. Reads are not failed, but HoldIfNamed
 * can stop one until ReleaseReads.
 */
#include "engine/FaultInjection.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace keldb::test {
namespace {

std::atomic<bool> armed = false;
Fault kind;
int callsLeft;

struct HeldReads {
  std::mutex mutex;
  std::condition_variable changed;
  std::string suffix;  // Empty when no read is to be held.
  bool held = false;
};

// Built on first use, so a read made while other globals are still being constructed finds the
// mutex and the suffix ready.
HeldReads& Holding() {
  static HeldReads holding;
  return holding;
}

void HoldIfNamed(int fd) {
  HeldReads& holding = Holding();
  std::unique_lock lock(holding.mutex);
  if (holding.suffix.empty() || holding.held) return;
  char path[4096];
  // readlink writes no closing zero, so the path is taken by its length. If it fails, the read
  // goes ahead unheld.
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (length < 0 || !std::string_view(path, length).ends_with(holding.suffix)) return;
  holding.held = true;
  holding.changed.notify_all();
  // The wait gives up the mutex, so other reads get in, find `held` set and pass. Reader and test
  // wait on the same condition variable for different things, hence notify_all on both sides.
  holding.changed.wait(lock, [&] { return holding.suffix.empty(); });
}

template <class... Args>
long Call(int error, long number, Args... args) {
  // With `calls` at 2 the counter goes 1, 0, -1, so the third call is struck. From -2 on,
  // kFailOnce lets calls pass again and kFailAlways goes on failing. While disarmed nothing is
  // counted.
  if (armed && --callsLeft < 0 && (callsLeft == -1 || kind == Fault::kFailAlways)) {
    if (kind == Fault::kKill) raise(SIGKILL);
    errno = error;
    return -1;
  }
  return syscall(number, args...);
}

}  // namespace

void InjectFault(Fault fault, int calls) {
  kind = fault;
  callsLeft = calls;
  // Set last, so a thread that sees it set also sees the new kind and count.
  armed = true;
}

bool EndFault() {
  armed = false;
  return callsLeft < 0;
}

void HoldReadsOf(std::string suffix) {
  const std::lock_guard lock(Holding().mutex);
  Holding().suffix = std::move(suffix);
  Holding().held = false;
}

void WaitUntilReadIsHeld() {
  std::unique_lock lock(Holding().mutex);
  Holding().changed.wait(lock, [] { return Holding().held; });
}

void ReleaseReads() {
  const std::lock_guard lock(Holding().mutex);
  Holding().suffix.clear();
  Holding().changed.notify_all();
}

}  // namespace keldb::test

using keldb::test::Call;
using keldb::test::HoldIfNamed;

#pragma GCC visibility push(default)
extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  return Call(ENOSPC, SYS_pwrite64, fd, data, size, at);
}
// Goes through pwrite, so one write counts once under either name.
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) { return pwrite(fd, data, size, at); }
ssize_t writev(int fd, const iovec* pieces, int count) { return Call(ENOSPC, SYS_writev, fd, pieces, count); }
int fsync(int fd) { return static_cast<int>(Call(EIO, SYS_fsync, fd)); }
int fdatasync(int fd) { return static_cast<int>(Call(EIO, SYS_fdatasync, fd)); }
ssize_t pread(int fd, void* data, size_t size, off_t at) {
  HoldIfNamed(fd);
  return syscall(SYS_pread64, fd, data, size, at);
}
ssize_t pread64(int fd, void* data, size_t size, off_t at) { return pread(fd, data, size, at); }
int unlink(const char* path) noexcept { return static_cast<int>(Call(EIO, SYS_unlinkat, AT_FDCWD, path, 0)); }
}
#pragma GCC visibility pop
