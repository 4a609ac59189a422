/*
 * Brings the shared services of one database up and down around the logon of an internal user.
 * Open logs on and loads, Close unloads and logs off, and Restart replaces what is loaded while
 * the logon stays. Close and Restart hold a JobPause throughout, since unloading takes away the
 * packages that jobs run in. Tablespaces that could not be reopened wait in a map of their own
 * until a later call succeeds.
 */
#include "server/services/ServiceSession.h"

#include <algorithm>
#include <utility>

#include "server/services/DclModule.h"
#include "server/services/JobList.h"
#include "server/services/SequenceCache.h"
#include "server/services/SysDb.h"
#include "server/services/TriggerTable.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "server/session/Login.h"
#include "server/session/ServerState.h"
#include "server/task/DavTask.h"
#include "tablelib/FunctionLoader.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Hands the code back unchanged, so that a caller can log and return in one statement.
ResultCode ReportOpenError(ResultCode code, std::string_view name) {
  ServerLog(LogLevel::kError, FormatStr("Cannot create service session on %s (%i - %s)\n", std::string(name).c_str(),
                                        code, DbDescError(code, {}).what()));
  return code;
}

// After a restore, a number may stand for another tablespace than before.
void CloseTablespaces(SrvSlot slot) {
  const SlotLock user(slot);
  if (!user) return;
  for (int32_t db = 0; db < DavTask::kMaxDatabases; ++db) {
    // SYSDB is passed over here; Load opens it itself.
    if (db != kSysDbNumber && !user->engine->IsDbClosed(db)) user->engine->CloseDb(db);
  }
}

}  // namespace

ServiceSession::JobPause::JobPause(std::shared_ptr<ServiceSession> session, RunningJobs running)
    : session_(std::move(session)) {
  JobList& jobs = *session_->jobs_;
  // Starts are stopped before the wait, or a new job could begin while the old ones are awaited.
  jobs.Pause();
  if (running == RunningJobs::kEnd) {
    // A job that got here would be waiting for its own end. It returns with status_ still
    // kTimeout, and no other job is asked to stop.
    if (jobs.IsCallerAJob()) return;
    jobs.AskJobsToEnd(session_->slot_, JobList::Jobs::kRunning);
  }
  if (jobs.WaitForJobs(session_->slot_)) status_ = kOk;
}

// Undoes the constructor's Pause whatever the status was, so a timed-out attempt does not keep
// jobs from starting.
ServiceSession::JobPause::~JobPause() { session_->jobs_->Resume(); }

// The triggers and jobs are given plugins_, which must stay declared before them so that it is
// built earlier and destroyed later. uncommitted_ gets its full size here, because a vector of
// atomics cannot grow.
ServiceSession::ServiceSession()
    : uncommitted_(kMaxUsers),
      privileges_(std::make_unique<DclModule>()),
      triggers_(std::make_unique<TriggerTable>(plugins_)),
      sequences_(std::make_unique<SequenceCache>()),
      jobs_(std::make_unique<JobList>(plugins_)) {}

// Defined here, where the classes behind the unique pointers are complete; the header only
// declares them.
ServiceSession::~ServiceSession() = default;

ResultCode ServiceSession::Open(uint32_t dbId, std::string_view name) {
  // Runs on every way out but success, exceptions included, so a half-opened session is taken down
  // again.
  ScopeGuard close([this] {
    Unload(Sequences::kDiscard);
    LogOff();
  });
  SetDatabaseName(name);
  ResultCode result = LogOn(dbId, name);
  if (result == kOk) result = Load();
  if (result != kOk) return ReportOpenError(result, name);
  close.Dismiss();
  return kOk;
}

ResultCode ServiceSession::Close(Sequences sequences) {
  const JobPause pause(shared_from_this(), RunningJobs::kEnd);
  if (pause.status() != kOk) return pause.status();
  Unload(sequences);
  LogOff();
  return kOk;
}

ResultCode ServiceSession::Restart(Sequences sequences) {
  const JobPause pause = PauseJobs();
  if (pause.status() != kOk) return pause.status();
  Unload(sequences);
  // Must come before Load, which opens the tablespaces again by way of the triggers.
  CloseTablespaces(slot_);
  const ResultCode result = Load();
  if (result == kOk) return kOk;

  // Users are still logged on, and their writes would now pass the triggers by.
  damage_ = kStructureDamaged;
  return ReportOpenError(result, DescribeUser(slot_).value_or(UserIdentity()).alias);
}

void ServiceSession::NoteNotReopened(int32_t db, std::string name, bool useDbo) {
  const std::lock_guard lock(closedMutex_);
  closed_.insert_or_assign(db, Closed{std::move(name), useDbo});
}

ResultCode ServiceSession::ReopenTablespaces() {
  {
    const std::lock_guard lock(closedMutex_);
    if (closed_.empty()) return kOk;
  }
  // The slot is locked before closedMutex_, the order in which NoteNotReopened's callers take
  // them. Keeping the mutex from the test above while waiting for the slot could deadlock.
  const SlotLock user(slot_);
  if (!user) return user.status();
  const std::lock_guard lock(closedMutex_);
  ResultCode first = kOk;
  for (auto entry = closed_.begin(); entry != closed_.end();) {
    const auto& [db, closed] = *entry;
    const ResultCode result =
        user->engine->OpenDb(db, closed.name, closed.useDbo ? DavTask::Dbo::kUse : DavTask::Dbo::kIgnore);
    if (result == kOk) {
      entry = closed_.erase(entry);
      continue;
    }
    // Entries are tried by ascending number: if 3 and 5 both fail, the answer is 3's code, and
    // both stay in the map.
    if (first == kOk) first = result;
    ++entry;
  }
  return first;
}

void ServiceSession::Terminate() {
  jobs_->AskJobsToEnd(slot_, JobList::Jobs::kAll);
  jobs_->WaitForJobs(slot_);
}

ResultCode ServiceSession::LogOn(uint32_t dbId, std::string_view name) {
  SrvSlot slot = kNoSuchUser;
  const InternalLogin login = {.userName = "SYS_SRV01", .database = name, .dbPages = 5, .owlPages = 3};
  if (const ResultCode result = LoginInternalUser(login, slot); result != kOk) return result;
  // Set before the steps that can still fail, so that LogOff can find the user and end the logon.
  slot_ = slot;
  dbId_ = dbId;

  const SlotLock user(slot);
  if (!user) return kNoSuchTask;
  SetUserDatabase(*user, dbId);
  return plugins_.Init(slot, SrvModuleHandle());
}

void ServiceSession::LogOff() {
  if (const auto user = DescribeUser(slot_)) {
    // Frees the user's record locks while the slot is still his; LogoffUser then gives the slot
    // up.
    UserLogoff(*user);
    LogoffUser(slot_);
  }
  dbId_ = kNoSuchService;
  slot_ = kNoSuchUser;
  const std::lock_guard lock(namesMutex_);
  names_.clear();
}

ResultCode ServiceSession::Load() {
  // Everything below reads SYSDB, so this failure is the one that Load returns. Trouble with
  // triggers goes into damage_ instead, and the session opens all the same.
  if (const ResultCode result = ServerFunctions().pfOpenDbExA(slot_, kSysDbNumber, kSysDbName, 0); result != kOk) {
    return result;
  }
  try {
    SealStoredLinkPasswords(slot_);
  } catch (...) {
    ReportCurrentException(slot_);  // They stay as they are, and so does the mark, so the next opening tries again.
  }
  privileges_->LoadPrivileges(slot_);
  fileBlobs_.Load(slot_);                    // It logs a failure, after which only the reserved files can be reached.
  damage_ = triggers_->LoadTriggers(slot_);  // This also opens every tablespace for the slot.
  jobs_->ReadJobs(slot_);
  sequences_->LoadSequences(slot_);
  return kOk;
}

// Jobs and triggers are cleared before the packages they call into are unloaded. Saving sequences
// still needs the slot, so this has to run before LogOff.
void ServiceSession::Unload(Sequences sequences) {
  jobs_->Clear();
  triggers_->Clear();
  plugins_.UnloadAll(slot_);
  if (sequences == Sequences::kWriteBack) sequences_->SaveSequences(slot_);
  sequences_->Clear();
  fileBlobs_.Reset();
  privileges_->Invalidate();
  damage_ = kOk;
}

std::string ServiceSession::UserPath() const { return DescribeUser(slot_).value_or(UserIdentity()).canonicalPath; }

bool ServiceSession::FindDatabaseName(std::string_view name) const {
  const std::lock_guard lock(namesMutex_);
  return std::ranges::any_of(names_, [&](const std::string& known) { return EqualsNoCase(known, name); });
}

void ServiceSession::SetDatabaseName(std::string_view name) {
  const std::lock_guard lock(namesMutex_);
  names_.push_back(ToUpper(name));
}

int32_t ServiceSession::NextSequenceValue(std::string_view name) { return sequences_->NextSequenceValue(slot_, name); }

void ServiceSession::RunDueJobs() {
  // The slot is read once, so the test and the call see the same value even if LogOff resets it in
  // between.
  if (const SrvSlot slot = slot_; slot != kNoSuchUser) jobs_->RunDueJobs(slot, shared_from_this());
}

}  // namespace keldb
