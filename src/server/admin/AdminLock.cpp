#include "server/admin/AdminLock.h"

#include "server/admin/CreationMark.h"
#include "server/admin/FileSwap.h"
#include "server/session/ErrorReport.h"
#include "server/session/ServerState.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

const std::string& DirectoryOf(const SlotLock& user) {
  ThrowIfFailed(user.status());
  if (user->dropped) Throw(kNoSuchService, user->alias);
  return user->dbPath;
}

}  // namespace

AdminLock::AdminLock(SrvSlot slot) : user_(slot), directory_(DirectoryOf(user_)) {
  // A login claims the directory for a moment too, and must not be taken for an administrator.
  const ServerLock logins;
  if (!logins) Throw(kTimeout);
  if (!claim_.OpenFolder(directory_.path())) Throw(kBadDirectory, directory_.path());
  if (!claim_.TryLockExclusive()) Throw(kDatabaseClosed, user_->alias);
  FileSwap::Recover(directory_);
}

ResultCode AdmitLogin(std::string_view dbPath) {
  platform::File claim;
  if (!claim.OpenFolder(dbPath)) return kOk;  // A missing directory shows when a dictionary is opened.
  if (!claim.TryLockExclusive() || CreationMark::KeepsOut(dbPath)) return kDatabaseClosed;
  return Attempt(kNoSuchUser, [&] { FileSwap::Recover(DatabaseDirectory(dbPath)); }) == kOk ? kOk : kDatabaseClosed;
}

ResultCode Attempt(SrvSlot slot, FunctionRef<void()> step) {
  try {
    step();
    return kOk;
  } catch (const KelFileExcept&) {
    ReportCurrentException(slot);
  } catch (const KelExceptSys&) {
    ReportCurrentException(slot);
  } catch (...) {
    return ReportCurrentException(slot);
  }
  return kFileWriteError;
}

}  // namespace keldb
