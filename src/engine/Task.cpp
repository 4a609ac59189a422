/*
 * Carries a user's calls to the Workspace behind a tablespace number and answers with a status.
 * Reads and lock requests pass the checks of InWorkspace, writes also those of Write, and
 * administrative calls those of Administer, while Guard turns exceptions beneath them into
 * statuses. Writes gather in the workspaces until Commit stores them together. A write cut short,
 * or closing a written tablespace, leads to RollBack, which leaves the transaction aborted until
 * Commit or Abort ends it. The process's tasks stand in one list behind a mutex, where
 * GetUserStatus finds them from any thread.
 */
#include "engine/Task.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "engine/SpanningCommit.h"
#include "engine/Workspace.h"
#include "platform/Immortal.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Strings.h"

namespace keldb::engine {
namespace {

struct RunningTasks {
  std::mutex mutex;
  std::vector<const Task*> tasks;
};

RunningTasks& Running() {
  static platform::Immortal<RunningTasks> instance;
  return *instance;
}

}  // namespace

Task::Task(TaskOptions options) : options_(std::move(options)) {
  // Entered after options_ is set, since another thread may read the user number as soon as the
  // mutex is free.
  auto& running = Running();
  const std::lock_guard lock(running.mutex);
  running.tasks.push_back(this);
}

Task::~Task() {
  // Closing comes first, while the task is still listed; leaving the list under the mutex then
  // waits for a GetUserStatus that may be reading this task.
  CloseAll();
  auto& running = Running();
  const std::lock_guard lock(running.mutex);
  std::erase(running.tasks, this);
}

template <typename Call>
Status Task::Guard(Call call) {
  try {
    return call();
  } catch (const std::exception& error) {
    return Report(error);
  }
}

// A Failure brings its own status, a std::bad_alloc becomes kNoMemory and anything else, such as a
// std::system_error, kIoError. Also serves as the workspaces' error callback, where the status is
// dropped and onError alone hears of the failure.
Status Task::Report(const std::exception& error) const {
  const auto* failure = dynamic_cast<const Failure*>(&error);
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
  const Status status = failure != nullptr ? failure->status() : outOfMemory ? Status::kNoMemory : Status::kIoError;
  try {
    if (options_.onError) options_.onError(status, error.what());
  } catch (const std::exception&) {
    // The status matters more than the report of it.
  }
  return status;
}

// With two open tablespaces, 0 and 1 are found, while -1 and 2 give null. The pointer is borrowed
// and ends with the Close of its last number.
Workspace* Task::WorkspaceAt(int db) const { return db >= 0 && db < openCount() ? open_[db] : nullptr; }

// An unknown number is answered without telling onError. The health check stands inside Guard, so
// a failure that it throws becomes the answer and `call` is not run.
template <typename Call>
Status Task::InWorkspace(int db, Call call) {
  Workspace* workspace = WorkspaceAt(db);
  if (workspace == nullptr) return Status::kBadDatabase;
  return Guard([&] {
    workspace->tablespace().RequireHealth();
    return call(*workspace);
  });
}

Status Task::CheckLockManagerName(std::string_view name) {
  const auto isAllowed = [](char c) {
    return (ToUpperAscii(c) >= 'A' && ToUpperAscii(c) <= 'Z') || IsAsciiDigit(c) || c == '_';
  };
  return std::ranges::all_of(name, isAllowed) ? Status::kOk : Status::kBadName;
}

Status Task::Open(std::string_view name, OpenMode mode) {
  return Guard([&] {
    TablespaceId id = TablespaceId::Find(options_.directory, name);
    // Makes room first, so that push_back below cannot throw. Otherwise a workspace could be added
    // without a number through which Close could reach it.
    open_.reserve(open_.size() + 1);
    auto workspace = std::ranges::find_if(workspaces_, [&](const auto& other) { return other->lease().id() == id; });
    if (workspace == workspaces_.end()) {
      // The entry is made before its object, so a failed allocation leaves a null pointer that the
      // next Open of this name fills. The name is read here because `id` is moved away below.
      std::unique_ptr<AbortedStamps>& stamps = abortedStamps_[id.name];
      if (!stamps) stamps = std::make_unique<AbortedStamps>();
      workspace = workspaces_.insert(
          workspace, std::make_unique<Workspace>(std::move(id), mode, options_.characterTableDirectory, *stamps,
                                                 [this](const std::exception& error) { Report(error); }));
    } else if (mode == OpenMode::kExclusive && !(*workspace)->lease().MakeExclusive()) {
      // A repeated open can raise the lease to exclusive but does not lower it: asking for shared
      // use of an exclusive workspace just adds a number.
      return Status::kUnavailable;
    }
    open_.push_back(workspace->get());
    ++statistics_.tablespacesOpened;
    return Status::kOk;
  });
}

Status Task::Close(int db) {
  const Workspace* workspace = WorkspaceAt(db);
  if (workspace == nullptr) return Status::kBadDatabase;
  // With A, B and A open, Close(0) leaves B as 0 and A as 1, and A's workspace lives on because
  // one number still names it.
  open_.erase(open_.begin() + db);
  if (std::ranges::count(open_, workspace) == 0) {
    // Must precede the erase, as RollBack works through workspaces_. It undoes the writes in the
    // other tablespaces too, since a transaction is kept whole or not at all.
    if (workspace->isWritten()) RollBack();
    std::erase_if(workspaces_, [&](const auto& owned) { return owned.get() == workspace; });
  }
  return Status::kOk;
}

void Task::CloseAll() {
  while (!open_.empty()) Close(openCount() - 1);
}

Status Task::StepRecord(int db, int32_t type, Move move) {
  ++statistics_.recordSteps;
  return InWorkspace(db, [&](Workspace& w) { return w.StepRecord(type, move); });
}

Status Task::FirstRecord(int db, int32_t type) { return StepRecord(db, type, Move::kFirst); }
Status Task::LastRecord(int db, int32_t type) { return StepRecord(db, type, Move::kLast); }
Status Task::NextRecord(int db, int32_t type) { return StepRecord(db, type, Move::kNext); }
Status Task::PrevRecord(int db, int32_t type) { return StepRecord(db, type, Move::kPrev); }

Status Task::CountRecords(int db, int32_t type, uint32_t* count) {
  return InWorkspace(db, [&](Workspace& w) { return w.CountRecords(type, count); });
}

Status Task::FindKey(int db, int32_t field, const void* value) {
  ++statistics_.keyFinds;
  return InWorkspace(db, [&](Workspace& w) { return w.FindKey(field, value); });
}

Status Task::StepKey(int db, int32_t field, Move move) {
  ++statistics_.keySteps;
  return InWorkspace(db, [&](Workspace& w) { return w.StepKey(field, move); });
}

Status Task::FirstKey(int db, int32_t field) { return StepKey(db, field, Move::kFirst); }
Status Task::LastKey(int db, int32_t field) { return StepKey(db, field, Move::kLast); }
Status Task::NextKey(int db, int32_t field) { return StepKey(db, field, Move::kNext); }
Status Task::PrevKey(int db, int32_t field) { return StepKey(db, field, Move::kPrev); }

Status Task::GetAddress(int db, Address* address) {
  return InWorkspace(db, [&](Workspace& w) { return w.GetAddress(address); });
}

Status Task::GetRecordType(int db, int32_t* type) {
  return InWorkspace(db, [&](Workspace& w) { return w.GetRecordType(type); });
}

Status Task::SetCurrent(int db, int32_t type, Address address) {
  return InWorkspace(db, [&](Workspace& w) { return w.SetCurrent(type, address); });
}

Status Task::SyncKeys(int db) {
  return InWorkspace(db, [&](Workspace& w) { return w.SyncKeys(); });
}

Status Task::Locate(int db, Address address, int32_t* type, int16_t* file) {
  return InWorkspace(db, [&](Workspace& w) { return w.Locate(address, type, file); });
}

Status Task::ReadAt(int db, int32_t type, Address address, void* image) {
  const Status status = InWorkspace(db, [&](Workspace& w) { return w.ReadAt(type, address, image); });
  if (status == Status::kOk) ++statistics_.recordsRead;
  return status;
}

Status Task::Read(int db, int32_t type, void* image) {
  const Status status = InWorkspace(db, [&](Workspace& w) { return w.Read(type, image); });
  if (status == Status::kOk) ++statistics_.recordsRead;
  return status;
}

Status Task::ReadField(int db, int32_t field, void* value) {
  return InWorkspace(db, [&](Workspace& w) { return w.ReadField(field, value); });
}

Status Task::GetStamp(int db, Stamp* stamp) {
  return InWorkspace(db, [&](Workspace& w) { return w.GetStamp(stamp); });
}

Status Task::CheckStamp(int db, Stamp stamp) {
  return InWorkspace(db, [&](Workspace& w) { return w.CheckStamp(stamp); });
}

template <typename Call>
Status Task::Write(int db, int32_t type, uint64_t& counter, Call call) {
  return InWorkspace(db, [&](Workspace& workspace) {
    if (workspace.layout().FindRecord(type) == nullptr) return Status::kBadRecordType;
    if (transaction_ == Transaction::kNone) return Status::kNeedsTransaction;
    if (transaction_ == Transaction::kAborted) return Status::kAborted;
    if (HeldLock(db, type) != LockMode::kWrite) return Status::kNotLocked;
    // A write that is cut short may have reached some keys and not others, and must never be committed.
    ScopeGuard halfDone([this] { RollBack(); });
    const Status status = call(workspace);
    // Reached whenever `call` returns, so a refusal such as kDuplicate leaves the transaction
    // active. An exception skips it, and the rollback is done before Guard makes a status of it.
    halfDone.Dismiss();
    if (status == Status::kOk) ++counter;
    return status;
  });
}

Status Task::Insert(int db, int32_t type, const void* image) {
  return Write(db, type, statistics_.recordsInserted, [&](Workspace& w) { return w.Insert(type, image); });
}

Status Task::Rewrite(int db, int32_t type, const void* image) {
  return Write(db, type, statistics_.recordsRewritten, [&](Workspace& w) { return w.Rewrite(type, image); });
}

Status Task::WriteField(int db, int32_t field, const void* value) {
  return Write(db, RecordTypeOfField(field), statistics_.recordsRewritten,
               [&](Workspace& w) { return w.WriteField(field, value); });
}

Status Task::Delete(int db, int32_t type) {
  return Write(db, type, statistics_.recordsDeleted, [&](Workspace& w) { return w.Delete(type); });
}

LockMode Task::HeldLock(int db, int32_t type) const {
  Workspace* workspace = WorkspaceAt(db);
  const RecordLayout* record = workspace != nullptr ? workspace->layout().FindRecord(type) : nullptr;
  return record == nullptr ? LockMode::kFree : workspace->locks().Held(record->tree);
}

size_t Task::LockWaiters(int db, int32_t type) const {
  Workspace* workspace = WorkspaceAt(db);
  const RecordLayout* record = workspace != nullptr ? workspace->layout().FindRecord(type) : nullptr;
  return record == nullptr ? 0 : workspace->locks().table().Waiting(record->tree);
}

Status Task::Lock(int db, int32_t type, LockMode mode) {
  return InWorkspace(db, [&](Workspace& workspace) {
    const RecordLayout* record = workspace.layout().FindRecord(type);
    if (record == nullptr) return Status::kBadRecordType;
    // Under an exclusive lease no other task shares the tablespace, so a write lock may be taken
    // before Begin. Write still demands a transaction.
    if (mode == LockMode::kWrite && transaction_ == Transaction::kNone &&
        workspace.lease().mode() == OpenMode::kShared) {
      return Status::kNeedsTransaction;
    }
    // The first try does not wait, so an immediate grant touches neither lockWaits nor the user
    // status. A request that waits and is granted adds one to lockWaits and one to locksGranted;
    // one that runs out adds one to lockWaits and one to lockTimeouts.
    if (!workspace.locks().Acquire(record->tree, mode, {})) {
      ++statistics_.lockWaits;
      // Puts back the status from before, kInTransaction for instance, on a grant, a timeout or an
      // exception alike.
      const ScopeGuard done(
          [this, before = userStatus_.exchange(UserStatus::kWaitingForLock)] { userStatus_ = before; });
      if (!workspace.locks().Acquire(record->tree, mode, lockWait_)) {
        ++statistics_.lockTimeouts;
        return Status::kUnavailable;
      }
    }
    ++statistics_.locksGranted;
    return Status::kOk;
  });
}

// Goes past InWorkspace, so a lock can be given back even when the tablespace fails its health
// check.
Status Task::Unlock(int db, int32_t type) {
  Workspace* workspace = WorkspaceAt(db);
  if (workspace == nullptr) return Status::kBadDatabase;
  const RecordLayout* record = workspace->layout().FindRecord(type);
  if (record == nullptr) return Status::kBadRecordType;
  if (transaction_ != Transaction::kNone) return Status::kInTransaction;
  workspace->locks().Release(record->tree);
  return Status::kOk;
}

Status Task::UnlockAll() {
  if (transaction_ != Transaction::kNone) return Status::kInTransaction;
  for (const auto& workspace : workspaces_) workspace->locks().ReleaseAll();
  return Status::kOk;
}

Status Task::Begin() {
  if (transaction_ != Transaction::kNone) return Status::kInTransaction;
  transaction_ = Transaction::kActive;
  userStatus_ = UserStatus::kInTransaction;
  ++statistics_.transactionsBegun;
  return Status::kOk;
}

Status Task::Commit() {
  if (transaction_ == Transaction::kNone) return Status::kNoTransaction;
  // An aborted transaction must not reach StoreWrites. It is ended by the Abort below, whose own
  // answer is dropped in favour of this status.
  const Status status =
      transaction_ == Transaction::kAborted ? Status::kAborted : Guard([this] { return StoreWrites(); });
  if (status != Status::kOk) {
    Abort();
    return status;
  }
  // Comes after every store has succeeded and before EndTransaction frees the locks. Workspaces
  // without writes are told as well.
  for (const auto& workspace : workspaces_) workspace->NoteCommit();
  ++statistics_.commits;
  EndTransaction();
  return Status::kOk;
}

Status Task::StoreWrites() {
  std::vector<TablespaceChanges> written;
  for (const auto& workspace : workspaces_) {
    if (workspace->isWritten()) written.push_back({&workspace->tablespace(), workspace.get()});
  }
  // With nothing written both tests are false and the commit succeeds. One tablespace commits by
  // itself; two or more go to CommitSpanning as one set, because separate commits could be cut off
  // in between and leave some stored and others not.
  if (written.size() == 1) written.front().tablespace->Commit(*written.front().changes);
  if (written.size() > 1) CommitSpanning(std::move(written));
  return Status::kOk;
}

Status Task::Abort() {
  if (transaction_ == Transaction::kNone) return Status::kNoTransaction;
  RollBack();
  ++statistics_.aborts;
  EndTransaction();
  return Status::kOk;
}

// The transaction stays open, so that its owner learns of the loss at the latest from Commit.
void Task::RollBack() {
  for (const auto& workspace : workspaces_) {
    // The workspace is told before its locks go, as a waiting task may be granted them at once.
    workspace->NoteAbort();
    workspace->locks().ReleaseAll();
  }
  transaction_ = Transaction::kAborted;
}

void Task::EndTransaction() {
  // Must come before UnlockAll, which refuses while a transaction is open and would leave every
  // lock held.
  transaction_ = Transaction::kNone;
  userStatus_ = UserStatus::kIdle;
  UnlockAll();
}

// `call` answers nothing, so it reports trouble by throwing. There is no RequireHealth here,
// unlike in InWorkspace: a tablespace that lacks its data file must still be open to Initialize.
template <typename Call>
Status Task::Administer(int db, Call call) {
  Workspace* workspace = WorkspaceAt(db);
  if (workspace == nullptr) return Status::kBadDatabase;
  if (workspace->lease().mode() != OpenMode::kExclusive) return Status::kNotExclusive;
  if (transaction_ != Transaction::kNone) return Status::kInTransaction;
  workspace->Reset();
  return Guard([&] {
    call(workspace->tablespace());
    return Status::kOk;
  });
}

Status Task::Initialize(int db) {
  return Administer(db, [](Tablespace& tablespace) { tablespace.Initialize(); });
}

Status Task::InitializeFile(int db, int file) {
  return Administer(db, [file](Tablespace& tablespace) {
    const std::vector<FileEntry>& files = tablespace.layout().dictionary().GetFileTable();
    if (file < 0 || file >= std::ssize(files)) throw Failure(Status::kBadFile, tablespace.name());
    // Rebuilds the keys of the whole tablespace, not just those in this file.
    if (files[file].kind == FileKind::kKey) return tablespace.RebuildKeys();
    std::vector<const RecordLayout*> held;
    for (const RecordLayout& record : tablespace.layout().records()) {
      if (record.entry.file == file) held.push_back(&record);
    }
    tablespace.EmptyRecordTypes(held);
  });
}

Status Task::EmptyRecordType(int db, int32_t type) {
  return Administer(db, [type](Tablespace& tablespace) {
    const RecordLayout* record = tablespace.layout().FindRecord(type);
    if (record == nullptr) throw Failure(Status::kBadRecordType, tablespace.name());
    tablespace.EmptyRecordTypes({record});
  });
}

Status Task::RebuildKeys(int db) {
  return Administer(db, [](Tablespace& tablespace) { tablespace.RebuildKeys(); });
}

// An administrative call may run a second task under its user's number; the busier one speaks for both.
UserStatus Task::GetUserStatus(uint32_t userNumber) {
  UserStatus status = UserStatus::kAbsent;
  // Tasks without a number all carry kNoUser, so a search for it would mix them up.
  if (userNumber == TaskOptions::kNoUser) return status;
  auto& running = Running();
  const std::lock_guard lock(running.mutex);
  for (const Task* task : running.tasks) {
    // Relies on the order of UserStatus, from kAbsent up to the busiest: an idle task and one in a
    // transaction give kInTransaction. The load is atomic because the owner changes its status
    // without taking this mutex.
    if (task->options_.userNumber == userNumber) status = std::max(status, task->userStatus_.load());
  }
  return status;
}

Status Task::GetStatistics(Statistics* statistics) {
  return Guard([&] {
    *statistics = statistics_;
    // Counts numbers, while the sizes below are added by workspace: a tablespace opened twice
    // counts as 2 here, and its sizes go in once.
    statistics->tablespacesOpen = open_.size();
    for (const auto& workspace : workspaces_) workspace->AddSizes(*statistics);
    return Status::kOk;
  });
}

}  // namespace keldb::engine
