#pragma once

#include <string>
#include <string_view>
#include <thread>

namespace keldb {

// While it lives, only the thread that made it may open the dictionaries of a database directory. Thread-safe.
class OpenBarrier {
 public:
  explicit OpenBarrier(std::string_view directory);
  ~OpenBarrier();
  OpenBarrier(const OpenBarrier&) = delete;
  OpenBarrier& operator=(const OpenBarrier&) = delete;

  // Whether the calling thread has to stay out of the directory.
  static bool Blocks(std::string_view directory);

 private:
  const std::string directory_;
  const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace keldb
