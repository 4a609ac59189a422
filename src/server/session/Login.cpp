#include "server/session/Login.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "server/admin/AdminLock.h"
#include "server/blob/InDbBlob.h"
#include "server/services/PluginManager.h"
#include "server/services/ServiceSession.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/session/Databases.h"
#include "server/session/Log.h"
#include "server/session/Logoff.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "server/task/OpenBarrier.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Recode.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

static_assert(sizeof(SrvInitBlock) == 251);

constexpr uint32_t kBlockVersion = 4;
constexpr uint32_t kInternalTimeout = KELDB_DEFAULT_LOCK_WAIT;

// Sizes with a terminator: each text is shorter.
constexpr size_t kNameSize = 16;
constexpr size_t kAliasSize = 32;
constexpr size_t kLmgrNameSize = 32;
constexpr size_t kPathSize = 260;
constexpr size_t kOpenModeSize = 2;

constinit uint32_t connections = 0;  // Under the global server mutex.

bool IsInternal(const SrvInitBlock& block) {
  return block.processId == SrvProcessId() && EqualsNoCase(ReadTextField(block.computerName), SrvComputerName());
}

// Only a caller inside this process is known to run under the server's account: one that logs in as an ordinary user
// gives no process id or this process's. A host gives 0 for a peer whose socket showed the server's account or root as
// it connected. Another process's id proves nothing, since that process may have changed its account since.
bool RunsAsOwnAccount(const SrvInitBlock& block) { return block.processId == 0 || block.processId == SrvProcessId(); }

bool TextsAreTerminated(const SrvInitBlock& block) {
  for (const auto* text : {&block.userName, &block.computerName, &block.serverName, &block.database, &block.keyDigits,
                           &block.openMode, &block.password}) {
    if (ReadTextField(*text).size() == sizeof *text) return false;
  }
  return true;
}

// A registered name that is too long gives way to the content of kel.ini in the database directory.
std::string ReadUserLmgrName(const std::string& dbPath) {
  const std::string name = platform::ReadFile(dbPath + "kel.ini").value_or("");
  return name.size() < kLmgrNameSize ? name.substr(0, name.find('\0')) : "";
}

// Takes from the parameter file what it says about the user's database.
ResultCode ReadRegistration(SrvUserRecord& user) {
  SrvParamFile file = SrvParamFile::Database(user.alias);
  // Settings that the server has no descriptor left to read do not mean that there is no such database.
  if (const ResultCode result = file.Get("regdbpath", user.dbPath); result != kOk) {
    return result == kTooManyUsers ? result : kNoSuchService;
  }
  if (file.Get("reglmgrname", user.lmgrName) != kOk) return kTransactionTableNameClash;
  std::string companyFile;
  file.Get("regcompdatafname", companyFile);

  user.dbPath = platform::JoinPath(user.dbPath, "");
  user.canonicalPath = platform::CanonicalPath(user.dbPath);
  user.compDataPath = user.dbPath + companyFile;
  if (user.lmgrName.size() >= kLmgrNameSize) user.lmgrName = ReadUserLmgrName(user.dbPath);
  if (user.alias.empty()) user.alias = user.dbPath.substr(0, kAliasSize - 1);
  if (const auto service = SrvDatabaseMap::Instance().FindDatabaseByName(user.alias)) {
    user.dbId = service->GetDatabaseId();
  }
  return kOk;
}

std::unique_ptr<SrvUserRecord> NewUserRecord(SrvSlot slot, const SrvInitBlock& block) {
  auto user = std::make_unique<SrvUserRecord>();
  user->slot = slot;
  user->internalId = FormatStr("IDBU_%u", slot);
  user->userName = ReadTextField(block.userName);
  user->computerName = ReadTextField(block.computerName);
  user->alias = ReadTextField(block.database);
  user->internalUser = IsInternal(block);
  user->ownAccount = user->internalUser || RunsAsOwnAccount(block);
  if (!user->ownAccount) user->account = platform::AccountOfStandIn(block.processId);
  user->keyDigits = ReadTextField(block.keyDigits);
  user->openMode = ReadTextField(block.openMode);
  user->useLock = block.useLock != 0;
  user->useBlob = block.useBlob != 0;
  user->enableEvents = block.enableEvents != 0;
  user->dbPages = block.dbPages;
  user->owlPages = block.owlPages;
  user->timeout = block.timeout;
  user->version = block.version;
  user->cookie = ++connections;

  user->session = std::make_unique<SrvSession>(*user);
  user->scrambler = std::make_unique<KelScrambler>(user->keyDigits.size(), user->keyDigits.c_str());
  user->engine = std::make_unique<DavTask>();
  user->plugins = std::make_unique<PluginManager>();
  return user;
}

ResultCode CheckNameLengths(const SrvUserRecord& user) {
  const bool fit = user.userName.size() < kNameSize && user.computerName.size() < kNameSize &&
                   user.keyDigits.size() < kNameSize && user.compDataPath.size() < kPathSize &&
                   user.openMode.size() < kOpenModeSize;
  return fit ? kOk : kNameTooLong;
}

void LogConflict(std::string_view heading, const UserIdentity& a, const UserIdentity& b) {
  const auto& [first, second] = a.slot < b.slot ? std::tie(a, b) : std::tie(b, a);
  ServerLog(LogLevel::kError,
            FormatStrPrefixed(heading, ":\r\n\t%s a(z) %s\r\n\t%s a(z) %s\r\n", first.lmgrName.c_str(),
                              first.dbPath.c_str(), second.lmgrName.c_str(), second.dbPath.c_str()));
}

// A lock-manager name and a directory must go together wherever they appear, and a user connects to a directory once.
ResultCode CheckUserConflicts(const UserIdentity& user) {
  for (const UserIdentity& other : ActiveUsers()) {
    if (other.dropped) continue;
    const bool sameManager = EqualsNoCase(other.lmgrName, user.lmgrName);
    const bool sameDirectory = other.canonicalPath == user.canonicalPath;
    if (sameManager && !sameDirectory) {
      LogConflict(Utf8ToAnsi("RegLmgrName paraméterek ütköznek"), user, other);
      return kTransactionTableNameClash;
    }
    if (!sameManager && sameDirectory) {
      LogConflict(Utf8ToAnsi("RegLmgrName azonos adatbázisokban eltérő"), user, other);
      return kMultipleTransactionTables;
    }
    if (sameDirectory && !SrvSettings.allowSameUid && FoldUserText(other.userName) == FoldUserText(user.userName)) {
      return kUserNameClash;
    }
  }
  return kOk;
}

ResultCode OpenEngineTask(SrvUserRecord& user) {
  const ResultCode result = user.engine->Open({.userIndex = user.slot,
                                               .userId = user.internalId,
                                               .dbPath = user.dbPath,
                                               .openMode = user.openMode,
                                               .lockManager = user.lmgrName,
                                               .dbPages = user.dbPages,
                                               .owlPages = user.owlPages,
                                               .connectVersion = user.version,
                                               .log = user.session.get()});
  if (result != kOk) return kTaskNotCreated;
  user.engine->SetWaitCount(user.timeout);
  return kOk;
}

// The attempt is audited whether or not it succeeds. The password comes before the state of the database, because
// only a known user can be let into a damaged one as its administrator.
ResultCode LoginUserToDatabase(SrvUserRecord& user, std::string_view password) {
  ServiceSession* service = user.Service();
  if (service == nullptr) return kBadDatabaseId;
  // An administration may have left the session without SYSDB, on a full disk say; the answer then says why.
  const ResultCode reopened = service->ReopenTablespaces();
  service->UserLogoff(user);
  service->WriteEvent(user.slot, user.userName, Op::kUserLogon);
  const ResultCode result = service->LogonCheck(user, password);
  if (result == kDatabaseClosed && reopened != kOk) return reopened;
  return result != kOk ? result : service->UserLogon(user);
}

ResultCode InitUserSession(SrvUserRecord& user, std::string_view password) {
  // A user can work without the blob database and without plug-ins, so their failures show only when they are used.
  if (user.useBlob) user.loginBlobOpen = SrvOpenBlob(user.slot, kBlobDbNumber, kBlobDbName);
  user.plugins->Init(user.slot, SrvModuleHandle());

  const ResultCode result = user.internalUser ? kOk : LoginUserToDatabase(user, password);
  user.loggedOn = result == kOk;
  return result;
}

// Fills the slot and logs its user on, or leaves the slot free.
ResultCode InitUserSlot(std::unique_ptr<SrvUserRecord> record, std::string_view password) {
  const SrvSlot slot = record->slot;
  ScopeGuard noteRelease([slot] { NoteFailedLogin(slot); });

  ResultCode result = CheckNameLengths(*record);
  if (result == kOk) result = AdmitLogin(record->dbPath);
  if (result == kOk) result = CheckUserConflicts(*record);
  if (result != kOk) {
    CancelReservation(slot);
    return result;
  }

  const SlotLock user = OccupyUserSlot(std::move(record));
  if (!user) return user.status();
  ScopeGuard vacate([&user] { VacateUserSlot(*user); });
  if (result = OpenEngineTask(*user); result != kOk) return result;
  vacate.Dismiss();

  ScopeGuard logoff([&user] { EndConnection(*user); });
  if (result = InitUserSession(*user, password); result != kOk) return result;
  logoff.Dismiss();
  noteRelease.Dismiss();

  // A failing trigger is the caller's answer, but the user is logged on.
  return user->internalUser ? kOk : user->Service()->FireUserTriggers(slot, TriggerKind::kOnUserLogon);
}

bool IsBeingAdministered(const SrvInitBlock& block) {
  const auto service = SrvDatabaseMap::Instance().FindDatabaseByName(ReadTextField(block.database));
  return service != nullptr && OpenBarrier::Blocks(service->UserPath());
}

ResultCode RefuseLogin(SrvSlot slot, ResultCode reason) {
  CancelReservation(slot);
  NoteFailedLogin(slot);
  return reason;
}

}  // namespace

ResultCode LoginUser(SrvSlot slot, const SrvInitBlock& block) {
  // Some administration holds the global mutex all along, so it is not waited for.
  if (SrvUserActiveCheck(slot) == kNoSuchTask && IsBeingAdministered(block)) return RefuseLogin(slot, kDatabaseClosed);
  const ServerLock lock;
  if (!lock) return IsBeingAdministered(block) ? kDatabaseClosed : kTimeout;
  if (SrvUserActiveCheck(slot) == kOk) return kNoSuchUser;
  if (block.version != kBlockVersion) return kVersionMismatch;
  if (SrvUserIndexCheck(slot) != kOk) return kTooManyUsers;
  if (!TextsAreTerminated(block)) return RefuseLogin(slot, kNameTooLong);

  std::unique_ptr<SrvUserRecord> user = NewUserRecord(slot, block);
  uint32_t opened = kNoSuchService;
  ResultCode openFailure = kOk;
  if (!user->internalUser && SrvDatabaseMap::Instance().FindDatabaseByName(user->alias) == nullptr) {
    opened = CheckSysdbDictionary(user->alias, &openFailure);
  }
  ResultCode result = ReadRegistration(*user);
  if (result == kOk) result = InitUserSlot(std::move(user), ReadTextField(block.password));
  // A database that did not open shows where the login looks for it, after the checks of the login itself. A full
  // disk, or a server without file descriptors or address space, is told as such there; a damaged dictionary stays a
  // database whose opening failed, and the log names the file.
  if (result == kBadDatabaseId &&
      (openFailure == kFileWriteError || openFailure == kTooManyUsers || openFailure == kOutOfMemory)) {
    result = openFailure;
  }
  // Only its SYSDB can tell whether the user may log in, so the database was opened for him. A login that fails must
  // not keep it, with the slot of its own: failed logins to many databases would take the slots from everyone. The
  // user is in, though his logon trigger may have failed, when his slot is active.
  if (opened != kNoSuchService && SrvUserActiveCheck(slot) != kOk) CloseDatabase(opened);
  return result;
}

ResultCode LoginInternalUser(const InternalLogin& login, SrvSlot& slot) {
  SrvInitBlock block{};
  block.size = sizeof block;
  block.version = kBlockVersion;
  block.processId = SrvProcessId();
  block.timeout = kInternalTimeout;
  block.dbPages = login.dbPages;
  block.owlPages = login.owlPages;
  WriteTextField(block.computerName, SrvComputerName());
  WriteTextField(block.serverName, SrvComputerName());
  WriteTextField(block.keyDigits, platform::InternalKey());
  WriteTextField(block.openMode, "s");
  if (!WriteTextField(block.userName, login.userName) || !WriteTextField(block.database, login.database)) {
    return kNameTooLong;
  }

  const std::optional<SrvSlot> reserved = ReserveUserSlot();
  if (!reserved) return kTooManyUsers;
  ScopeGuard cancel([&reserved] {
    if (!TakeFailedLogin(*reserved)) CancelReservation(*reserved);
  });
  const ResultCode result = LoginUser(*reserved, block);
  if (result != kOk) return result;
  cancel.Dismiss();
  slot = *reserved;
  return kOk;
}

}  // namespace keldb
