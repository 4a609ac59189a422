// The table of user slots. A slot is free, reserved for a client that has not logged in yet, or active: it then holds
// a user record.
//
// Each slot has a recursive lock, which every call on the slot holds from start to end. It comes after the global
// server mutex and before a service session's own locks. A slot is filled and released under both the global mutex and
// its own lock. Everything here is thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "keldb/keldb.h"
#include "server/session/SrvUserRecord.h"
#include "utils/error/ResultCode.h"

namespace keldb {

inline constexpr uint32_t kMaxUsers = KELDB_SLOT_COUNT;

// Holds a slot's lock, and with it the right to use the slot's record.
//
//   SlotLock user(slot);
//   if (!user) return user.status();
//   user->engine->...
class SlotLock {
 public:
  // Waits for the running call, if any. A thread that holds another slot's lock already gives up after half a minute,
  // since slots have no order among themselves.
  explicit SlotLock(SrvSlot slot);
  SlotLock(SrvSlot slot, std::chrono::milliseconds wait);
  SlotLock(SlotLock&& other) noexcept;
  SlotLock& operator=(SlotLock&&) = delete;
  ~SlotLock();

  // kOk; kNoSuchUser for a number that is no slot; kNoSuchTask when the slot is not active; kTimeout.
  ResultCode status() const { return status_; }
  explicit operator bool() const { return status_ == kOk; }

  // Whether this thread held the lock already, as it does when a trigger or plug-in calls back into the server.
  bool isNested() const;

  SrvUserRecord& operator*() const { return *record_; }
  SrvUserRecord* operator->() const { return record_; }

 private:
  void Acquire(SrvSlot slot, std::optional<std::chrono::milliseconds> wait);

  SrvUserRecord* record_ = nullptr;
  SrvSlot slot_ = 0;
  ResultCode status_ = kNoSuchUser;
};

// These do not wait for running calls and may be called under any lock. Unless the caller holds the global server
// mutex or the slot's lock, an answer may be out of date when it arrives.
std::optional<UserIdentity> DescribeUser(SrvSlot slot);  // Nothing when the slot is not active.
std::vector<UserIdentity> ActiveUsers();                 // In slot order.
ResultCode SrvUserActiveCheck(SrvSlot slot);             // kOk, kNoSuchUser or kNoSuchTask, as for SlotLock.
bool IsSlotFree(SrvSlot slot);                           // Also true for a number that is no slot.
// Whether this thread is inside a call that the server serves, as triggers, plug-ins and the SQL object are when they
// call the exports.
bool IsInsideACall();
inline ResultCode SrvUserIndexCheck(SrvSlot slot) { return slot < kMaxUsers ? kOk : kNoSuchUser; }

// Ties an internal user who logged in before its database was open to that database.
void SetUserDatabase(SrvUserRecord& user, uint32_t dbId);

// Gives the user another engine context and hands back the one it had.
std::unique_ptr<DavTask> ExchangeEngine(SrvUserRecord& user, std::unique_ptr<DavTask> engine);

// Cuts a user off from a database that is being dropped, so that its name and directory are free for a new one.
void MarkUserDropped(SrvUserRecord& user);

// Makes the table usable, at attach and after FreeUserTable. kTooManyUsers when `users` do not fit.
ResultCode AllocUserTable(uint32_t users);

// Drops the reservations and refuses new ones.
void FreeUserTable();

// Reserves the first free slot; nothing when there is none.
std::optional<SrvSlot> ReserveUserSlot();

// Makes the record's slot active and answers its lock, which no other call can have had in between. The caller holds
// the global server mutex. The lock's status is kNoSuchUser, and the record is dropped, when the slot is active
// already.
SlotLock OccupyUserSlot(std::unique_ptr<SrvUserRecord> record);

// The lock of a slot that is about to be released. A long call that holds it is told to stop early.
SlotLock LockForRelease(SrvSlot slot);

// Frees the slot, whose lock the caller holds, and destroys its record.
void VacateUserSlot(SrvUserRecord& user);

// Frees a slot that is only reserved.
void CancelReservation(SrvSlot slot);

// Some failures of a login free the slot and others do not, and the result code does not always tell which. So a
// caller frees the slot after any failure, by which time it may be another client's. To make that harmless, a login
// that has freed its slot leaves a note for the thread. The note lasts until the thread next reserves or uses a slot.
void NoteFailedLogin(SrvSlot slot);
bool TakeFailedLogin(SrvSlot slot);

}  // namespace keldb
