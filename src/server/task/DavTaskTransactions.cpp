// Transactions and record-type locks.
#include "engine/Task.h"
#include "platform/Clock.h"
#include "server/task/DavTask.h"
#include "server/task/RecordCursor.h"

namespace keldb {
namespace {

using engine::Status;

ResultCode CodeOfLockRequest(Status status) {
  switch (status) {
    case Status::kOk:
      return kOk;
    case Status::kUnavailable:
      return kTimeout;
    case Status::kBadRecordType:
      return kBadTableId;
    case Status::kNeedsTransaction:
      return kTransactionRequired;
    default:
      return kUnknownCode;
  }
}

}  // namespace

// The engine's transaction starts first and the locks are taken inside it, so one refused lock
// undoes the whole call. The caller then sees kLockError whatever the cause, such as a timeout,
// except for kLayoutChanged.
ResultCode DavTask::BeginTransaction(std::string_view /*id*/, LockRequests locks) {
  if (txState_ == TxState::kActive) return kTransactionActive;
  if (txState_ == TxState::kEnded) return kTransactionEnded;
  if (engine_ == nullptr || engine_->Begin() != Status::kOk) return kBeginTransactionFailed;
  // The state must be active before LockRecords runs, because EnsureLock refuses a write lock on a
  // shared task outside a transaction.
  txState_ = TxState::kActive;
  txBegun_ = platform::CurrentTime();
  const ResultCode locked = LockRecords(locks);
  if (locked == kOk) return kOk;
  EndTransaction(TxEnd::kAbort);
  // Whoever locks a table of a layout that has gone must open it again before any wait could help him.
  return locked == kLayoutChanged ? kLayoutChanged : kLockError;
}

// After EndForUser has ended a user's transaction, the first call here acknowledges it: a commit
// gets kTransactionEnded because its work is gone, an abort gets kOk, and both make the task idle
// again.
ResultCode DavTask::EndTransaction(TxEnd end) {
  if (txState_ == TxState::kEnded) {
    txState_ = TxState::kIdle;
    return end == TxEnd::kCommit ? kTransactionEnded : kOk;
  }
  if (txState_ != TxState::kActive) return kOk;
  // The state is cleared before the engine answers, so the task is idle even when the commit
  // fails.
  txState_ = TxState::kIdle;
  txBegun_ = 0;
  implicitTx_ = false;
  const Status status = end == TxEnd::kCommit ? engine_->Commit() : engine_->Abort();
  return status == Status::kNoTransaction ? kOk : MapStatus(static_cast<int32_t>(status));
}

void DavTask::EndForUser() {
  // This must be read before EndTransaction, which clears both the state and implicitTx_.
  const bool explicitTx = txState_ == TxState::kActive && !implicitTx_;
  EndTransaction(TxEnd::kAbort);
  if (engine_ != nullptr) engine_->UnlockAll();
  // Until the user ends the transaction himself, BeginTransaction, UnlockRecords and EnsureLock
  // answer kTransactionEnded, so he cannot go on unaware.
  if (explicitTx) txState_ = TxState::kEnded;
}

ResultCode DavTask::BeginImplicitTransaction() {
  // Inside a user's transaction implicitTx_ stays false, which makes EndImplicitTransaction leave
  // that transaction alone.
  if (txState_ == TxState::kActive) return kOk;
  const ResultCode result = BeginTransaction("Implicit Transact", {});
  implicitTx_ = result == kOk;
  return result;
}

ResultCode DavTask::EndImplicitTransaction(TxEnd end) { return implicitTx_ ? EndTransaction(end) : kOk; }

// Stops at the first refusal and does not give back the locks before it; that is left to the
// caller.
ResultCode DavTask::LockRecords(LockRequests locks) {
  for (const SrvLockRequest& lock : locks) {
    const ResultCode result = EnsureLock(lock.db, lock.recType, static_cast<LockMode>(lock.mode));
    if (result != kOk) return result;
  }
  return kOk;
}

ResultCode DavTask::UnlockRecords() {
  if (txState_ == TxState::kActive) return kTransactionActive;
  if (txState_ == TxState::kEnded) return kTransactionEnded;
  if (engine_ != nullptr) engine_->UnlockAll();
  return kOk;
}

ResultCode DavTask::EnsureLock(int32_t db, int32_t recType, LockMode mode) {
  // The mode may be a plain number cast from a request, so other values are refused here.
  if (mode != LockMode::kRead && mode != LockMode::kWrite) return kLockError;
  RecordCursor cursor;
  const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor);
  return result == kOk ? EnsureLock(cursor, mode) : result;
}

ResultCode DavTask::EnsureLock(const RecordCursor& cursor, LockMode mode) {
  if (txState_ == TxState::kEnded) return kTransactionEnded;
  const bool write = mode == LockMode::kWrite;
  if (!write && (lockFreeReads_ || cursor.slot().readsTakeNoLock)) return kOk;
  if (write && IsShared() && txState_ != TxState::kActive) return kTransactionRequired;
  return CodeOfLockRequest(engine_->Lock(cursor.slot().engineDbNo, cursor.recType(),
                                         write ? engine::LockMode::kWrite : engine::LockMode::kRead));
}

void DavTask::FreeReadLock(int32_t db, int32_t recType) {
  RecordCursor cursor;
  if (CheckDbSlot(db, recType, Access::kAny, cursor) == kOk) FreeReadLock(cursor);
}

void DavTask::FreeReadLock(const RecordCursor& cursor) {
  // In a transaction, or on a task that is not shared, the lock stays after the read.
  if (IsShared() && txState_ != TxState::kActive) engine_->Unlock(cursor.slot().engineDbNo, cursor.recType());
}

DavTask::ReadLock::ReadLock(DavTask& task, const RecordCursor& cursor)
    : task_(task), cursor_(cursor), result_(task.EnsureLock(cursor, LockMode::kRead)) {}

DavTask::ReadLock::~ReadLock() {
  // A refused lock must not be given back.
  if (result_ == kOk) task_.FreeReadLock(cursor_);
}

}  // namespace keldb
