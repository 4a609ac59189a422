#include "server/session/UserTable.h"

#include <array>
#include <mutex>
#include <utility>

#include "platform/Memory.h"
#include "server/session/TimedMutex.h"
#include "server/task/DavTask.h"

namespace keldb {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kNestedWait = 30s;

// How long a release lets a running call go on undisturbed.
constexpr std::chrono::milliseconds kReleaseGrace = 100ms;

// A cache line each, so that calls on different slots share nothing.
struct alignas(64) Slot {
  std::recursive_timed_mutex mutex;
  uint32_t depth = 0;  // How often the holder has taken `mutex`.

  // Changed under both `mutex` and `tableMutex`, so either is enough to read it. The table owns the record. One that is
  // still here when the process exits is left alone, as a thread may still be using it.
  SrvUserRecord* record = nullptr;
  bool reserved = false;  // Under `tableMutex`.
};

constinit std::array<Slot, kMaxUsers> slots;

// A leaf lock over the slots' states and their records' identities.
constinit std::mutex tableMutex;
constinit bool tableAllocated = false;

constinit thread_local uint32_t slotLocksHeld = 0;
constinit thread_local SrvSlot failedLogin = kNoSuchUser;

}  // namespace

SlotLock::SlotLock(SrvSlot slot) { Acquire(slot, slotLocksHeld > 0 ? std::optional(kNestedWait) : std::nullopt); }

SlotLock::SlotLock(SrvSlot slot, std::chrono::milliseconds wait) { Acquire(slot, wait); }

SlotLock::SlotLock(SlotLock&& other) noexcept
    : record_(other.record_), slot_(other.slot_), status_(std::exchange(other.status_, kNoSuchUser)) {}

void SlotLock::Acquire(SrvSlot slot, std::optional<std::chrono::milliseconds> wait) {
  if (slot >= kMaxUsers) return;
  Slot& entry = slots[slot];
  if (!wait) {
    entry.mutex.lock();
  } else if (!TryLockFor(entry.mutex, *wait)) {
    status_ = kTimeout;
    return;
  }
  if (entry.record == nullptr) {
    entry.mutex.unlock();
    status_ = kNoSuchTask;
    return;
  }
  ++entry.depth;
  ++slotLocksHeld;
  failedLogin = kNoSuchUser;
  record_ = entry.record;
  slot_ = slot;
  status_ = kOk;
}

SlotLock::~SlotLock() {
  if (status_ != kOk) return;
  --slotLocksHeld;
  --slots[slot_].depth;
  slots[slot_].mutex.unlock();
}

bool SlotLock::isNested() const { return slots[slot_].depth > 1; }

std::optional<UserIdentity> DescribeUser(SrvSlot slot) {
  if (slot >= kMaxUsers) return std::nullopt;
  const std::lock_guard lock(tableMutex);
  if (slots[slot].record == nullptr) return std::nullopt;
  return *slots[slot].record;
}

std::vector<UserIdentity> ActiveUsers() {
  std::vector<UserIdentity> users;
  const std::lock_guard lock(tableMutex);
  for (const Slot& entry : slots) {
    if (entry.record != nullptr) users.push_back(*entry.record);
  }
  return users;
}

ResultCode SrvUserActiveCheck(SrvSlot slot) {
  if (slot >= kMaxUsers) return kNoSuchUser;
  const std::lock_guard lock(tableMutex);
  return slots[slot].record != nullptr ? kOk : kNoSuchTask;
}

bool IsInsideACall() { return slotLocksHeld > 0; }

bool IsSlotFree(SrvSlot slot) {
  const std::lock_guard lock(tableMutex);
  return slot >= kMaxUsers || (slots[slot].record == nullptr && !slots[slot].reserved);
}

std::unique_ptr<DavTask> ExchangeEngine(SrvUserRecord& user, std::unique_ptr<DavTask> engine) {
  const std::lock_guard lock(tableMutex);
  return std::exchange(user.engine, std::move(engine));
}

void SetUserDatabase(SrvUserRecord& user, uint32_t dbId) {
  const std::lock_guard lock(tableMutex);
  user.dbId = dbId;
}

void MarkUserDropped(SrvUserRecord& user) {
  const std::lock_guard lock(tableMutex);
  user.dbId = kNoSuchService;
  user.dropped = true;
}

ResultCode AllocUserTable(uint32_t users) {
  const std::lock_guard lock(tableMutex);
  tableAllocated = true;
  return users > kMaxUsers ? kTooManyUsers : kOk;
}

void FreeUserTable() {
  const std::lock_guard lock(tableMutex);
  tableAllocated = false;
  for (Slot& entry : slots) entry.reserved = false;
}

std::optional<SrvSlot> ReserveUserSlot() {
  failedLogin = kNoSuchUser;
  const std::lock_guard lock(tableMutex);
  for (SrvSlot slot = 0; tableAllocated && slot < kMaxUsers; ++slot) {
    if (slots[slot].record != nullptr || slots[slot].reserved) continue;
    slots[slot].reserved = true;
    return slot;
  }
  return std::nullopt;
}

SlotLock OccupyUserSlot(std::unique_ptr<SrvUserRecord> record) {
  const SrvSlot slot = record->slot;
  if (SrvUserActiveCheck(slot) != kNoSuchTask) return SlotLock(kNoSuchUser);

  // Nobody keeps the lock of a slot that is not active, so this wait is short whatever else the thread holds.
  Slot& entry = slots[slot];
  while (!TryLockFor(entry.mutex, kNestedWait)) {
  }
  const std::lock_guard slotLock(entry.mutex, std::adopt_lock);
  {
    const std::lock_guard lock(tableMutex);
    if (!tableAllocated) return SlotLock(kNoSuchUser);
    entry.record = record.release();
    entry.reserved = false;
  }
  return SlotLock(slot, 0ms);
}

SlotLock LockForRelease(SrvSlot slot) {
  if (SlotLock user(slot, kReleaseGrace); user.status() != kTimeout) return user;
  {
    const std::lock_guard lock(tableMutex);
    if (slots[slot].record != nullptr) slots[slot].record->engine->MarkReleasing();
  }
  return SlotLock(slot);
}

void VacateUserSlot(SrvUserRecord& user) {
  {
    const std::unique_ptr<SrvUserRecord> record(&user);  // Destroyed after the leaf lock is given up.
    const std::lock_guard lock(tableMutex);
    slots[user.slot].record = nullptr;
  }
  // What the user kept, texts, cursors and the task's buffers, goes back to the system rather than stay the process's.
  platform::ReturnFreedMemory();
}

void CancelReservation(SrvSlot slot) {
  const std::lock_guard lock(tableMutex);
  if (slot < kMaxUsers) slots[slot].reserved = false;
}

void NoteFailedLogin(SrvSlot slot) { failedLogin = slot; }

bool TakeFailedLogin(SrvSlot slot) {
  if (failedLogin != slot) return false;
  failedLogin = kNoSuchUser;
  return true;
}

}  // namespace keldb
