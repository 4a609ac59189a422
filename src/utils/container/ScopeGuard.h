#pragma once

#include <utility>

namespace keldb {

// Runs an action, which must not throw, when the scope is left by any road.
//
//   ScopeGuard rollback([&] { task.Abort(); });
//   ...
//   rollback.Dismiss();
template <class Action>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  ~ScopeGuard() {
    if (armed_) action_();
  }

  void Dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace keldb
