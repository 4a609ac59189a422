#include "engine/FaultInjection.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace keldb::test {
namespace {

std::atomic<bool> armed = false;
Fault kind;
int callsLeft;

template <class... Args>
long Call(int error, long number, Args... args) {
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
  armed = true;
}

bool EndFault() {
  armed = false;
  return callsLeft < 0;
}

}  // namespace keldb::test

using keldb::test::Call;

#pragma GCC visibility push(default)
extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  return Call(ENOSPC, SYS_pwrite64, fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) { return pwrite(fd, data, size, at); }
ssize_t writev(int fd, const iovec* pieces, int count) { return Call(ENOSPC, SYS_writev, fd, pieces, count); }
int fsync(int fd) { return static_cast<int>(Call(EIO, SYS_fsync, fd)); }
int fdatasync(int fd) { return static_cast<int>(Call(EIO, SYS_fdatasync, fd)); }
int unlink(const char* path) noexcept { return static_cast<int>(Call(EIO, SYS_unlinkat, AT_FDCWD, path, 0)); }
}
#pragma GCC visibility pop
