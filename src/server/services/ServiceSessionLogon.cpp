// Logon, logoff and audit events.

#include <chrono>

#include "server/services/DclModule.h"
#include "server/services/ServiceSession.h"
#include "server/services/SysDb.h"
#include "server/session/Log.h"
#include "tablelib/DbUser.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

int32_t SecondsSince1970() {
  return static_cast<int32_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace

ResultCode ServiceSession::LogonCheck(SrvUserRecord& user, std::string_view password) {
  try {
    SysDb sysDb(slot_);
    DavTable rows = sysDb.AllRows("dbuser");
    while (rows.ListNext()) {
      const DbUserEntry account = DbUser::ReadRow(rows);
      if (!IsStoredUserText(account.name, user.userName)) continue;
      if (account.IsRole()) return kNoSuchUser;
      if (!account.enabled) return kUserDisabled;
      if (!IsStoredUserText(account.password, password)) return kWrongPassword;
      user.userId = static_cast<uint32_t>(account.userId);
      return kOk;
    }
    return kNoSuchUser;
  } catch (const KelExceptBase& error) {
    return error.GetCode();
  }
}

ResultCode ServiceSession::UserLogon(const SrvUserRecord& user) {
  if (const ResultCode damage = damage_; damage != kOk) {
    if (!privileges_->IsDbaMember(user)) return damage;
    UserLog(user.slot, LogLevel::kWarning, "Connect granted with DBA option.\n");
  }
  plugins_.NotifyLogon(user.slot);
  return kOk;
}

void ServiceSession::UserLogoff(const UserIdentity& user) {
  recordLocks_.ReleaseByOwner(user.internalId);
  OnEndTransaction(user.slot);
}

ResultCode ServiceSession::WriteEvent(SrvSlot slot, std::string_view userName, Op event,
                                      std::optional<EventTimes> times) {
  try {
    const int32_t eventId = NextSequenceValue("sysdb_event");
    SysDb sysDb(slot_);
    DavTable events = sysDb.Table("events");
    events.FieldByName("eventid").SetLong(eventId);
    events.FieldByName("eventcode").SetLong(static_cast<int32_t>(event));
    events.FieldByName("userid").SetText(userName);
    events.FieldByName("date").SetLong(times ? times->date : SecondsSince1970());
    events.FieldByName("time").SetLong(times ? times->time : 0);
    events.NewRec();
    return kOk;
  } catch (const KelExceptBase& error) {
    UserLog(slot, LogLevel::kError, FormatStr("Cannot write audit (%i - %s)\n", error.GetCode(), error.what()));
    return error.GetCode();
  }
}

}  // namespace keldb
