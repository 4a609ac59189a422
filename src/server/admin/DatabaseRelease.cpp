#include "server/admin/DatabaseRelease.h"

#include "platform/Clock.h"
#include "server/admin/FileSwap.h"
#include "server/session/Databases.h"
#include "server/session/Log.h"
#include "server/session/ServerState.h"
#include "server/task/DavDbSlot.h"
#include "server/task/DavTask.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// A user left out would stay without the database for good, so this wait has no end. It cannot deadlock: whoever waits
// for a second slot while holding this one gives up.
SlotLock AwaitSlot(SrvSlot slot) {
  while (true) {
    if (SlotLock user(slot); user.status() != kTimeout) return user;
  }
}

bool SameDictionary(const DavTask& engine, int32_t db, const DavDbSlot& saved) {
  const DbDesc* reopened = engine.FindDbDesc(db);
  return reopened != nullptr && reopened->dictionary().ToImage() == saved.desc.dictionary().ToImage();
}

}  // namespace

ResultCode CheckNoTransaction(const SrvUserRecord& user) {
  if (user.engine->TransactionState() != DavTask::TxState::kActive) return kOk;
  const platform::CalendarTime begun = platform::LocalTime(user.engine->TransactionBegun());
  ServerLog(LogLevel::kWarning,
            FormatStr("Administration of %s waits for a transaction: %s on slot %u has had one open since "
                      "%i.%02i.%02i %02i:%02i:%02i\n",
                      user.alias.c_str(), user.userName.c_str(), user.slot, begun.year, begun.month, begun.day,
                      begun.hour, begun.minute, begun.second));
  return kTransactionActive;
}

ResultCode LockUsersOf(const std::string& directory, const ServiceSession* service, OpenTransactions transactions,
                       std::vector<SlotLock>& users) {
  for (const UserIdentity& identity : ActiveUsers()) {
    if (identity.dropped || identity.canonicalPath != directory) continue;
    if (service != nullptr && identity.slot == service->GetUserSlot()) continue;
    if (!users.emplace_back(identity.slot)) return users.back().status();
    if (transactions != OpenTransactions::kRefuse) continue;
    if (const ResultCode refusal = CheckNoTransaction(*users.back()); refusal != kOk) return refusal;
  }
  return kOk;
}

DatabaseRelease::DatabaseRelease(const AdminLock& lock)
    : lock_(lock), service_(FindDatabaseByPath(lock.directory().path())) {}

void DatabaseRelease::Run(const AdminLock& lock, FunctionRef<void(DatabaseRelease&)> work) {
  DatabaseRelease release(lock);
  release.CloseUserDatabases();
  ScopeGuard reopen([&] { Attempt(lock.user().slot, [&] { ThrowIfFailed(release.ReopenUserDatabases()); }); });
  work(release);
  reopen.Dismiss();
  ThrowIfFailed(release.ReopenUserDatabases());
}

void DatabaseRelease::NoteReplaced(std::string_view tablespace) { replaced_.insert(ToUpper(tablespace)); }

void DatabaseRelease::CloseUserDatabases() {
  // Others may be waiting for the locks of the caller's transaction, and would be waited for in vain.
  ThrowIfFailed(CheckNoTransaction(lock_.user()));
  if (service_ != nullptr) ThrowIfFailed(jobPause_.emplace(service_).status());
  const ServerLock logins;
  if (!logins) Throw(kTimeout);

  // The service session's slot comes last, because the users' calls take it while they hold their own.
  std::vector<SlotLock> users;
  ThrowIfFailed(LockUsersOf(lock_.user().canonicalPath, service_.get(), OpenTransactions::kRefuse, users));
  if (service_ != nullptr) ThrowIfFailed(users.emplace_back(service_->GetUserSlot()).status());

  for (size_t i = users.size(); i-- > 0;) {
    const SlotLock& user = users[i];
    ThrowIfFailed(CheckNoTransaction(*user));
    UserEntry& entry = users_.emplace_back(UserEntry{user->slot, {}});
    for (int32_t db = 0; db < DavTask::kMaxDatabases; ++db) {
      if (!user->engine->IsDbClosed(db)) entry.databases[db] = user->engine->DbSlot(db);
    }
  }
  barrier_.emplace(lock_.directory().path());
  for (const SlotLock& user : users) {
    for (int32_t db = 0; db < DavTask::kMaxDatabases; ++db) user->engine->CloseDb(db);
  }
}

ResultCode DatabaseRelease::ReopenUserDatabases() {
  // A mixture of old and new files must never be opened.
  FileSwap::Recover(lock_.directory());

  ResultCode first = kOk;
  const auto note = [&first](ResultCode result) { first = first != kOk ? first : result; };
  for (const UserEntry& entry : users_) {
    note(Reopen(entry));
    if (restart_ && service_ != nullptr && entry.slot == service_->GetUserSlot()) note(service_->Restart(*restart_));
  }
  return first;
}

ResultCode DatabaseRelease::Reopen(const UserEntry& entry) const {
  // The user may have left. Nobody can have taken the slot for the same database, since logins are refused.
  const SlotLock user = AwaitSlot(entry.slot);
  if (!user || user->dropped || user->canonicalPath != lock_.user().canonicalPath) return kOk;

  // A stream's segments and its id belong to the files and the sequence that have gone.
  if (allReplaced_ && service_ != nullptr) service_->DropBlobStreams(*user);

  ResultCode first = kOk;
  for (const auto& [db, saved] : entry.databases) {
    const ResultCode result =
        user->engine->OpenDb(db, saved->name, saved->useDbo ? DavTask::Dbo::kUse : DavTask::Dbo::kIgnore);
    // Every login needs the service session's SYSDB, and nothing else would open it again: the next login does. A
    // tablespace that a restore took away is not looked for again.
    if (result != kOk && result != kFileReadError && service_ != nullptr && entry.slot == service_->GetUserSlot()) {
      service_->NoteNotReopened(db, saved->name, saved->useDbo);
    }
    // A user's program knows the records by the dictionary that it was given at the open, and sends and reads them by
    // it: a record of the same size in the old layout would be taken for one in the new. So the database stays closed
    // for him, and tells him why, until he opens it again and is given the new dictionary. The caller of the operation
    // chose the new dictionary and goes on where he was; the service session reads the new one itself.
    if (result == kOk && !KnowsTheChange(entry.slot) && !SameDictionary(*user->engine, db, *saved)) {
      user->engine->CloseForNewLayout(db);
      continue;
    }
    const bool replaced = allReplaced_ || replaced_.contains(ToUpper(saved->name));
    user->engine->CopyDbSlot(*saved, db, replaced ? DavTask::Records::kReplaced : DavTask::Records::kUnchanged);
    // A restore can take a tablespace away.
    if (first == kOk && result != kFileReadError) first = result;
  }
  return first;
}

bool DatabaseRelease::KnowsTheChange(SrvSlot slot) const {
  return slot == lock_.user().slot || (service_ != nullptr && slot == service_->GetUserSlot());
}

}  // namespace keldb
