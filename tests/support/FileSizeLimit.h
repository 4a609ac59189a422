#pragma once

#include <sys/resource.h>

#include <csignal>

namespace keldb::test {

// While it lives, no file of this process can be written past `bytes`. Unlike a permission, this also stops root.
// The test's own output may be a file too, so check results only after the limit has gone.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  void (*handler_)(int);
  rlimit before_{};
};

// What `call` answers under such a limit.
template <typename Call>
auto WithFileSizeLimit(rlim_t bytes, Call call) {
  const FileSizeLimit limit(bytes);
  return call();
}

}  // namespace keldb::test
