#include "host/serve/DescriptorReserve.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace keldb::host {

DescriptorReserve::DescriptorReserve(size_t target) : target_(target) {
  held_.reserve(target_);
  Refill();
}

DescriptorReserve::~DescriptorReserve() {
  while (Release()) {
  }
}

bool DescriptorReserve::AreFree(size_t count) {
  const std::optional<uint64_t> limit = Limit();
  if (!limit) return true;
  // Counted, not taken to see: a call that opens a file meanwhile must find them.
  const std::unique_ptr<DIR, int (*)(DIR*)> open(opendir("/proc/self/fd"), closedir);
  if (!open) return false;
  uint64_t entries = 0;
  // A listing cut short by an error would count too few.
  errno = 0;
  while (readdir(open.get()) != nullptr) ++entries;
  if (errno != 0) return false;
  // Beside the dot and the dot-dot, the listing names the descriptor that reads it.
  constexpr uint64_t kNotOpenElsewhere = 3;
  return entries - std::min(entries, kNotOpenElsewhere) + count <= *limit;
}

bool DescriptorReserve::Release() {
  if (held_.empty()) return false;
  close(held_.back());
  held_.pop_back();
  return true;
}

void DescriptorReserve::RefillTo(size_t count) {
  while (held_.size() < std::min(count, target_)) {
    const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    held_.push_back(descriptor);
  }
}

std::optional<uint64_t> DescriptorReserve::Limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

}  // namespace keldb::host
