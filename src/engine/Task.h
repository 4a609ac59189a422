#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Status.h"
#include "engine/Types.h"
#include "keldb/keldb.h"

namespace keldb::engine {

class AbortedStamps;
class Workspace;
enum class Move;

// "x" is exclusive; anything else, the empty text too, is shared.
inline OpenMode ParseOpenMode(std::string_view mode) {
  return mode.starts_with('x') ? OpenMode::kExclusive : OpenMode::kShared;
}

// There is nothing to set for caches or logs: pages are cached by the system, and commits log into TRLOG under
// `directory`, where the next open looks for them.
struct TaskOptions {
  static constexpr uint32_t kNoUser = UINT32_MAX;

  // Holds the dictionaries; the names of their files are relative to it.
  std::string directory = {};
  // Holds the character table, when that is not `directory`.
  std::string characterTableDirectory = {};
  // The number under which Task::GetUserStatus reports this task.
  uint32_t userNumber = kNoUser;
  // Told the details of every failure of the files or the machine, before the call answers its status.
  std::function<void(Status status, const std::string& message)> onError = {};
};

// One user's way into the record engine: open tablespaces, positions, locks and at most one transaction.
// docs/storage.md describes what lies beneath.
//
// A task is used by one thread at a time; different tasks run side by side. No call throws. `db` is the number of an
// open tablespace, `type` and `field` are the dictionary's numbers, and an image has the record type's image size.
//
// Reads see what is committed and the task's own writes. They do not demand the read lock; it is what keeps several
// reads consistent. Whatever is committed is in the data file, so there is nothing to flush.
class Task {
 public:
  explicit Task(TaskOptions options);
  // Aborts, frees every lock and closes every tablespace.
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Locks are managed inside the process, so the name is only checked: letters, digits and '_', or kBadName.
  [[nodiscard]] static Status CheckLockManagerName(std::string_view name);
  // How long a lock request waits; 10 seconds at first.
  void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

  // Tablespaces are numbered from 0 in the order of opening, and those above a closed one move down.

  // Opens the dictionary `name` + ".dbd" under the number openCount(). A tablespace whose data file is missing opens,
  // and answers kNoDataFile until it is initialised. One that is open in this task already gets a second number for
  // the same positions, locks and writes.
  [[nodiscard]] Status Open(std::string_view name, OpenMode mode);
  // Closing a tablespace that the transaction wrote aborts it: writes and Commit answer kAborted until it is ended.
  Status Close(int db);
  void CloseAll();
  int openCount() const { return static_cast<int>(open_.size()); }

  // Moves make the record they reach current. A move that fails changes nothing, except that a failed FindKey stands
  // where the value would be, and that a step past either end can be reversed.

  // Physical order. Next and previous go on from the type's current record or, after that was deleted, from its place.
  [[nodiscard]] Status FirstRecord(int db, int32_t type);
  [[nodiscard]] Status LastRecord(int db, int32_t type);
  [[nodiscard]] Status NextRecord(int db, int32_t type);
  [[nodiscard]] Status PrevRecord(int db, int32_t type);
  [[nodiscard]] Status CountRecords(int db, int32_t type, uint32_t* count);

  // Key order, equal values by address. Each key has a position of its own, which only these calls, SyncKeys and
  // Delete move; a key that has none yet steps to its first or last entry.
  // `value` is the field's bytes or, for a compound key, each component's bytes at its offset.
  [[nodiscard]] Status FindKey(int db, int32_t field, const void* value);
  [[nodiscard]] Status FirstKey(int db, int32_t field);
  [[nodiscard]] Status LastKey(int db, int32_t field);
  [[nodiscard]] Status NextKey(int db, int32_t field);
  [[nodiscard]] Status PrevKey(int db, int32_t field);

  // The current record of a tablespace. Calls that name a type or a field answer kWrongRecordType when it is of
  // another, kNoCurrentRecord when there is none, and kDeleted when another task has deleted it.

  [[nodiscard]] Status GetAddress(int db, Address* address);
  [[nodiscard]] Status GetRecordType(int db, int32_t* type);
  // kNotFound when `type` has no record at the address.
  [[nodiscard]] Status SetCurrent(int db, int32_t type, Address address);
  // Moves every key of the current record's type to that record.
  [[nodiscard]] Status SyncKeys(int db);
  // The type of the record at `address` and the index of that type's data file. Moves nothing.
  [[nodiscard]] Status Locate(int db, Address address, int32_t* type, int16_t* file);
  // Reads the record at `address` without making it current.
  [[nodiscard]] Status ReadAt(int db, int32_t type, Address address, void* image);
  [[nodiscard]] Status Read(int db, int32_t type, void* image);
  // Copies the field's whole length.
  [[nodiscard]] Status ReadField(int db, int32_t field, void* value);

  // The change test. CheckStamp answers kOk, kChanged or kDeleted for a stamp taken earlier from the current record.
  // A rewrite that this task itself rolled back is no change.
  [[nodiscard]] Status GetStamp(int db, Stamp* stamp);
  [[nodiscard]] Status CheckStamp(int db, Stamp stamp);

  // Writes need a transaction and the type's write lock. One that answers kDuplicate changes nothing.

  // The new record becomes current.
  [[nodiscard]] Status Insert(int db, int32_t type, const void* image);
  [[nodiscard]] Status Rewrite(int db, int32_t type, const void* image);
  [[nodiscard]] Status WriteField(int db, int32_t field, const void* value);
  // Leaves no current record; next and previous, by any key too, go on from its place.
  [[nodiscard]] Status Delete(int db, int32_t type);

  // Record-type locks: shared for reading, exclusive for writing, granted in order of arrival.

  // What this task holds; kFree for an unknown tablespace or type, which Lock then refuses.
  LockMode HeldLock(int db, int32_t type) const;
  // How many requests of the process's tasks stand in line for the type's lock; 0 for an unknown tablespace or type.
  size_t LockWaiters(int db, int32_t type) const;
  // kOk at once when the task holds as much already; kUnavailable when the wait runs out.
  [[nodiscard]] Status Lock(int db, int32_t type, LockMode mode);
  // Both answer kInTransaction inside a transaction, which keeps its locks to its end.
  Status Unlock(int db, int32_t type);
  Status UnlockAll();

  // Transactions. Commit and Abort end the transaction and free every lock, whatever they answer.

  [[nodiscard]] Status Begin();
  // kOk means that every write is on disk. After any other answer but kInDoubt, none is.
  [[nodiscard]] Status Commit();
  Status Abort();

  // Administration, on a tablespace opened with OpenMode::kExclusive and outside a transaction. Each call is atomic.

  // Creates the tablespace's files and their folders, or empties them.
  [[nodiscard]] Status Initialize(int db);
  // A data file: empties the record types that it holds. A key file: rebuilds its keys, since every record is always
  // in every key of its type.
  [[nodiscard]] Status InitializeFile(int db, int file);
  [[nodiscard]] Status EmptyRecordType(int db, int32_t type);
  // Builds every key anew from the records, and creates missing marker files.
  [[nodiscard]] Status RebuildKeys(int db);

  // What the task with this TaskOptions::userNumber is doing. Thread-safe.
  static UserStatus GetUserStatus(uint32_t userNumber);
  [[nodiscard]] Status GetStatistics(Statistics* statistics);

 private:
  enum class Transaction { kNone, kActive, kAborted };

  // Runs `call`, turning what it throws into a status and a report.
  template <typename Call>
  Status Guard(Call call);
  template <typename Call>
  Status InWorkspace(int db, Call call);
  template <typename Call>
  Status Write(int db, int32_t type, uint64_t& counter, Call call);
  template <typename Call>
  Status Administer(int db, Call call);
  Status Report(const std::exception& error) const;
  Workspace* WorkspaceAt(int db) const;
  Status StepRecord(int db, int32_t type, Move move);
  Status StepKey(int db, int32_t field, Move move);
  Status StoreWrites();
  void RollBack();
  void EndTransaction();

  TaskOptions options_;
  std::chrono::milliseconds lockWait_ = std::chrono::seconds(KELDB_DEFAULT_LOCK_WAIT);
  // By dictionary name. They outlive a close, as the stamps that the caller remembers do.
  std::map<std::string, std::unique_ptr<AbortedStamps>> abortedStamps_;
  std::vector<std::unique_ptr<Workspace>> workspaces_;
  std::vector<Workspace*> open_;  // By number; a workspace may be there twice.
  Transaction transaction_ = Transaction::kNone;
  std::atomic<UserStatus> userStatus_ = UserStatus::kIdle;
  Statistics statistics_{};
};

}  // namespace keldb::engine
