#include "server/session/Logoff.h"

#include "server/services/PluginManager.h"
#include "server/services/ServiceSession.h"
#include "server/session/ServerState.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "sql/DavFileImport.h"
#include "utils/container/ScopeGuard.h"

namespace keldb {
namespace {

void ReleaseUserRecord(SrvUserRecord& user) {
  const ScopeGuard vacate([&user] { VacateUserSlot(user); });

  // These two call the exports as they end, so they go while the slot still answers.
  user.plugins->UnloadAll(user.slot);
  user.sql.reset();

  // The audit row is written by another slot, which must not have to wait for this one's locks.
  AbandonWork(user);
  ServiceSession* service = user.Service();
  if (service != nullptr && !user.internalUser) service->WriteEvent(user.slot, user.userName, Op::kLogoffUser);
}

}  // namespace

void AbandonWork(SrvUserRecord& user) {
  user.engine->EndTransaction(DavTask::TxEnd::kAbort);
  user.engine->UnlockRecords();
  if (ServiceSession* service = user.Service()) {
    service->UserLogoff(user);
    service->DropBlobStreams(user);
  }
}

ResultCode EndConnection(SrvUserRecord& user) noexcept {
  const ResultCode result = user.session->Logoff();
  try {
    ReleaseUserRecord(user);
  } catch (...) {
    LogUnhandledException("SrvLogoffUser");
  }
  return result;
}

ResultCode LogoffUser(SrvSlot slot) {
  if (TakeFailedLogin(slot)) return kNoSuchUser;
  const ServerLock lock;
  if (!lock) return kTimeout;
  const SlotLock user = LockForRelease(slot);
  if (user.status() == kTimeout) return kTimeout;
  if (!user) {
    CancelReservation(slot);
    return kNoSuchUser;
  }
  // A trigger or plug-in cannot release the slot on which it runs: that would wait for its own call to end.
  return user.isNested() ? kTimeout : EndConnection(*user);
}

void LogoffAllUsers(Users which) {
  for (const UserIdentity& identity : ActiveUsers()) {
    if (identity.internalUser && which == Users::kOrdinary) continue;
    const SlotLock user = LockForRelease(identity.slot);
    if (user && !user.isNested()) ReleaseUserRecord(*user);
  }
}

}  // namespace keldb
