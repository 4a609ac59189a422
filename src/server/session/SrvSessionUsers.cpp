#include "server/services/ServiceSession.h"
#include "server/session/Log.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "utils/text/Format.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// A right to kill reaches the slots of the database in which it is held, and no other: an administrator of one
// database must not log off another's. The server's internal users may kill anywhere.
bool MayKill(SrvSlot requesterSlot, const SrvUserRecord& victim) {
  const SlotLock requester(requesterSlot);
  if (!requester) return false;
  if (requester->internalUser) return true;
  return requester->dbId == victim.dbId && victim.dbId != kNoSuchService &&
         CheckUserRight(*requester, {.op = Op::kKillUser});
}

}  // namespace

static_assert(sizeof(SrvKillRequest) == 100);

ResultCode SrvSession::Logoff() noexcept {
  return Run(Call(Op::kLogoffUser, "SrvLogoffUser"), [this](SrvSession&) {
    ServiceSession* service = user_.Service();
    if (user_.internalUser || service == nullptr) return kOk;
    // The user leaves, and with him what a kill left of his transaction, which would refuse his triggers' work.
    if (user_.engine->TransactionState() == DavTask::TxState::kEnded)
      user_.engine->EndTransaction(DavTask::TxEnd::kAbort);
    return service->FireUserTriggers(user_.slot, TriggerKind::kOnUserLogoff);
  });
}

ResultCode SrvSession::Kill(const SrvKillRequest& request) {
  if (user_.internalUser || !MayKill(request.requesterSlot, user_)) return kAccessDenied;
  const std::string computer(ReadTextField(request.computerName));
  const std::string requester(ReadTextField(request.userName));
  UserLog(user_.slot, LogLevel::kWarning,
          FormatStr(" Client %s\\%s in %s killed from %s by %s\n", user_.computerName.c_str(), user_.userName.c_str(),
                    user_.alias.c_str(), computer.c_str(), requester.c_str()));
  const ResultCode result = Logoff();
  // What the victim holds would block the others until he came back. A kill from inside one of his own calls, by a
  // trigger or plug-in, ends nothing: that call still works in the transaction.
  if (depth_ == 1) {
    user_.engine->EndForUser();
    if (ServiceSession* service = user_.Service()) service->UserLogoff(user_);
  }
  return result;
}

}  // namespace keldb
