#include "host/serve/DescriptorReserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace keldb::host {

DescriptorReserve::DescriptorReserve(size_t target) : target_(target) {
  held_.reserve(target_);
  Refill();
}

DescriptorReserve::~DescriptorReserve() {
  while (Release()) {
  }
}

bool DescriptorReserve::AreFree(size_t count) const {
  std::vector<int> taken;
  taken.reserve(count);
  while (taken.size() < count) {
    // A copy costs less than an open.
    const int descriptor =
        held_.empty() ? open("/dev/null", O_RDONLY | O_CLOEXEC) : fcntl(held_.front(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) break;
    taken.push_back(descriptor);
  }
  const bool areFree = taken.size() == count;
  for (const int descriptor : taken) close(descriptor);
  return areFree;
}

bool DescriptorReserve::Release() {
  if (held_.empty()) return false;
  close(held_.back());
  held_.pop_back();
  return true;
}

void DescriptorReserve::Refill() {
  while (held_.size() < target_) {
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
