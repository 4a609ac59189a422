#include <optional>
#include <string>

#include "server/services/ServiceSession.h"
#include "server/session/Log.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

struct Requester {
  std::string userName;
  std::string computerName;
};

// The requester as the server knows him, his user and computer as his login gave them, when he may kill the victim: a
// right to kill reaches the slots of the database in which it is held, and no other, so that an administrator of one
// database cannot log off another's. The server's internal users may kill anywhere. The block's names are the client's
// words, and name nobody.
std::optional<Requester> RequesterWhoMayKill(SrvSlot requesterSlot, const SrvUserRecord& victim) {
  const SlotLock requester(requesterSlot);
  if (!requester) return std::nullopt;
  const bool may = requester->internalUser || (requester->dbId == victim.dbId && victim.dbId != kNoSuchService &&
                                               CheckUserRight(*requester, {.op = Op::kKillUser}));
  if (!may) return std::nullopt;
  return Requester{.userName = requester->userName, .computerName = requester->computerName};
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
  if (user_.internalUser) return kAccessDenied;
  const std::optional<Requester> requester = RequesterWhoMayKill(request.requesterSlot, user_);
  if (!requester) return kAccessDenied;
  UserLog(user_.slot, LogLevel::kWarning,
          FormatStr(" Client %s\\%s in %s killed from %s by %s\n", user_.computerName.c_str(), user_.userName.c_str(),
                    user_.alias.c_str(), requester->computerName.c_str(), requester->userName.c_str()));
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
