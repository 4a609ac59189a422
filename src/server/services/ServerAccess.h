#pragma once

#include <utility>

namespace keldb {

// Marks the calling thread's requests as the server's own, made on a user's behalf: while the mark is set, they pass
// the privilege test whatever the user's rights. The mark is not an argument of any export, so no client can carry
// it, and it is lifted around every call into a plug-in.
class ServerAccess {
 public:
  enum Mark : bool { kLifted = false, kSet = true };

  explicit ServerAccess(Mark mark = kSet) : before_(std::exchange(set_, mark)) {}
  ~ServerAccess() { set_ = before_; }
  ServerAccess(const ServerAccess&) = delete;
  ServerAccess& operator=(const ServerAccess&) = delete;

  static bool IsSet() { return set_; }

 private:
  static inline thread_local bool set_ = false;
  bool before_;
};

}  // namespace keldb
