/*
 * Serves the client calls that take, extend, end and list locks, along two separate paths.
 * Transactions and table locks arrive as a block of SrvLockRequest records, which the session
 * turns into a vector, MayLock judges and the engine carries out. Locks on single records go to
 * the service session's recordLocks instead and name their record by db, recType and address. Each
 * export runs its lambda through Serve, so the slot's lock is held from the rights check to the
 * end of the work.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "server/exports/Serve.h"
#include "server/services/ServiceSession.h"
#include "server/task/DavTask.h"

using namespace keldb;

// SrvGetRecLocks copies these rows to the client as raw bytes, so the size is part of the
// interface: a new field or changed padding must stop the build here.
static_assert(sizeof(SrvLockRow) == 28);

SrvResult SrvBeginTransaction(SrvSlot slot, const char* id, uint32_t bytes, const SrvLockRequest* locks) {
  return Serve(slot, Call(Op::kBeginTransaction).Text(id).Needs(id).WithService(), [&](SrvSession& session) {
    // The size counts bytes, not records. The rights check and the engine both get this one
    // vector, so what was judged is also what gets locked.
    const std::vector<SrvLockRequest> requests = session.CollectBlobRecords(locks, bytes);
    if (!session.MayLock(Op::kBeginTransaction, requests)) return kAccessDenied;
    return session.engine().BeginTransaction(id, requests);
  });
}

SrvResult SrvAddToTransaction(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks) {
  return Serve(slot, Call(Op::kAddToTransaction), [&](SrvSession& session) {
    const std::vector<SrvLockRequest> requests = session.CollectBlobRecords(locks, bytes);
    if (!session.MayLock(Op::kAddToTransaction, requests)) return kAccessDenied;
    return session.engine().AddToTransaction(requests);
  });
}

SrvResult SrvEndTransaction(SrvSlot slot, uint32_t commit) {
  // Any value but 0 commits: 1 and 7 both do, and are both noted as "true".
  const Call call = Call(Op::kEndTransaction).Text(commit != 0 ? "true" : "false").WithService();
  return Serve(slot, call, [&](SrvSession& session) {
    ServiceSession& service = session.service();
    // The engine's answer is kept while the service is told, because OnEndTransaction runs after a
    // failed commit or abort as well. The client then gets the engine's code.
    const ResultCode result =
        session.engine().EndTransaction(commit != 0 ? DavTask::TxEnd::kCommit : DavTask::TxEnd::kAbort);
    service.OnEndTransaction(slot);
    return result;
  });
}

SrvResult SrvLockRecords(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks) {
  return Serve(slot, Call(Op::kLockRecords), [&](SrvSession& session) {
    const std::vector<SrvLockRequest> requests = session.CollectBlobRecords(locks, bytes);
    if (!session.MayLock(Op::kLockRecords, requests)) return kAccessDenied;
    return session.engine().LockRecords(requests);
  });
}

SrvResult SrvUnlockRecords(SrvSlot slot) {
  return Serve(slot, Call(Op::kUnlockRecords), [](SrvSession& session) { return session.engine().UnlockRecords(); });
}

SrvResult SrvLockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address) {
  const Call call = Call(Op::kLockRecord).On(db, recType, address).WithService(kDatabaseClosed);
  return Serve(slot, call, [&](SrvSession& session) {
    // Clients that agree through the record's lock wait for it as for a write lock of its table.
    const SrvLockRequest lock = {db, recType, static_cast<char>(DavTask::LockMode::kWrite)};
    // The single lock is passed as a list of one, so that a record lock goes through the same
    // check as the table locks above.
    if (!session.MayLock(Op::kLockRecord, {&lock, 1})) return kAccessDenied;
    const SrvUserRecord& user = session.user();
    return session.service().recordLocks().LockRecord(user.internalId, user.userName, {db, recType, address});
  });
}

SrvResult SrvUnlockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address) {
  const Call call = Call(Op::kUnlockRecord).On(db, recType, address).WithService(kDatabaseClosed);
  return Serve(slot, call, [&](SrvSession& session) {
    return session.service().recordLocks().UnlockRecord({db, recType, address});
  });
}

SrvResult SrvWhoMadeLock(SrvSlot slot, int32_t db, int32_t recType, int32_t address, char* owner) {
  const Call call = Call(Op::kWhoMadeLock).Needs(owner).On(db, recType, address).WithService(kDatabaseClosed);
  return Serve(slot, call, [&](SrvSession& session) {
    const std::optional<std::string> name = session.service().recordLocks().WhoMadeLock({db, recType, address});
    // Without a lock on the record, owner is left unwritten.
    if (!name) return kNotFound;
    // The extra one takes the terminating zero along, so a name of 15 characters writes 16 bytes
    // and owner must have room for them.
    std::copy_n(name->c_str(), name->size() + 1, owner);  // A user name has at most 15 characters.
    return kOk;
  });
}

SrvResult SrvGetRecLocks(SrvSlot slot, uint32_t* bytes, SrvLockRow** rows) {
  return Serve(slot, Call(Op::kGetRecLocks).Needs(bytes, rows).WithService(), [&](SrvSession& session) {
    const std::vector<SrvLockRow> locks = session.service().recordLocks().GetRecLocks();
    // The size handed out is in bytes: three locks give 3 * 28 = 84. The block is then the
    // caller's to give back.
    return HandOver(MallocBuffer::Copy(locks.data(), locks.size() * sizeof(SrvLockRow)), rows, bytes);
  });
}
