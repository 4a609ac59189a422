/*
 * Grants read and write locks on record types. A reader marks its holder and is done if the type
 * has no writer; otherwise it takes the mark back and stands in the queue, as writers do at once.
 * Releases and abandoned requests wake the queue, and each waiter then decides for itself through
 * CanGrant.
 */
#include "engine/LockTable.h"

#include <algorithm>

namespace keldb::engine {
namespace {

bool Conflict(LockMode a, LockMode b) {
  return a != LockMode::kFree && b != LockMode::kFree && (a == LockMode::kWrite || b == LockMode::kWrite);
}

}  // namespace

bool LockTable::CanGrant(size_t type, const Request& request) const {
  // Whoever holds a read lock already is upgrading and need not heed the queue. For others the
  // loop ends at the request itself, which must therefore be in the queue.
  if (request.holder->Held(type) == LockMode::kFree) {
    for (auto earlier = types_[type].queue.begin(); &*earlier != &request; ++earlier) {
      if (Conflict(earlier->mode, request.mode)) return false;
    }
  }
  return std::ranges::none_of(holders_, [&](const Holder* other) {
    return other != request.holder && Conflict(other->Held(type), request.mode);
  });
}

size_t LockTable::Waiting(size_t type) {
  const std::lock_guard lock(mutex_);
  return types_[type].queue.size();
}

LockTable::Holder::Holder(LockTable& table) : table_(table), marks_(table.types_.size()) {
  const std::lock_guard lock(table_.mutex_);
  table_.holders_.push_back(this);
}

LockTable::Holder::~Holder() {
  // Comes before the lock, since Release may take the same mutex, which is not recursive.
  ReleaseAll();
  const std::lock_guard lock(table_.mutex_);
  std::erase(table_.holders_, this);
}

bool LockTable::Holder::Acquire(size_t type, LockMode mode, std::chrono::milliseconds wait) {
  const LockMode held = Held(type);
  if (mode == LockMode::kFree || held == mode || held == LockMode::kWrite) return true;
  if (mode == LockMode::kRead) {
    marks_[type].mode = LockMode::kRead;
    if (table_.types_[type].writers == 0) return true;
    // A mark left standing would block the writer and make the queued request look like an
    // upgrade.
    Release(type);
  }
  return AcquireInTurn(type, mode, wait);
}

bool LockTable::Holder::AcquireInTurn(size_t type, LockMode mode, std::chrono::milliseconds wait) {
  Type& state = table_.types_[type];
  const int asWriter = mode == LockMode::kWrite ? 1 : 0;
  std::unique_lock lock(table_.mutex_);
  const bool isUpgrade = Held(type) == LockMode::kRead;
  const auto request = state.queue.insert(isUpgrade ? state.queue.begin() : state.queue.end(), {this, mode});
  // Must precede canGrant: a reader that marks itself after that look finds the count raised and
  // queues.
  state.writers += asWriter;

  const auto canGrant = [&] { return table_.CanGrant(type, *request); };
  const bool granted = canGrant() || (wait.count() > 0 && state.changed.wait_for(lock, wait, canGrant));
  state.queue.erase(request);
  if (granted) {
    marks_[type].mode = mode;
  } else {
    // Those behind this request may have waited for it alone, so they are woken. A failed upgrade
    // keeps its read lock.
    state.writers -= asWriter;
    state.changed.notify_all();
  }
  return granted;
}

void LockTable::Holder::Release(size_t type) {
  Type& state = table_.types_[type];
  const LockMode held = Held(type);
  if (held == LockMode::kFree) return;
  marks_[type].mode = LockMode::kFree;
  // Without a writer nobody waits for this mark. It was cleared before the count is read, so a
  // writer arriving later sees it free.
  if (state.writers == 0) return;

  // Under the mutex the notice cannot fall between a waiter's check and its sleep.
  const std::lock_guard lock(table_.mutex_);
  if (held == LockMode::kWrite) --state.writers;
  state.changed.notify_all();
}

void LockTable::Holder::ReleaseAll() {
  for (size_t type = 0; type < marks_.size(); ++type) Release(type);
}

}  // namespace keldb::engine
