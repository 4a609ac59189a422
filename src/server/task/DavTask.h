#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "server/task/TaskLog.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

namespace keldb {

namespace engine {
class Task;
enum class Status : int32_t;
}  // namespace engine

class DbDesc;
class KelCountryTable;
class KeyDescriptor;
class RecordCursor;
enum class Direction;
struct DavDbSlot;
struct DboEntry;
struct RecTypeGroup;
struct RecTypeListEntry;
struct RelationRef;

struct TaskSettings {
  SrvSlot userIndex = kNoSuchUser;
  std::string userId = {};
  std::string dbPath = {};       // The database directory, ending in a separator.
  std::string openMode = "s";    // "s" or empty for shared, "x" for exclusive.
  std::string lockManager = {};  // May be empty in exclusive mode only.
  // The engine leaves caching to the system and has no use for these two.
  uint32_t dbPages = 0;
  uint32_t owlPages = 0;
  uint32_t connectVersion = 4;  // Before version 4, the field number that stands for "no key" is 1, not -1.
  TaskLog* log = nullptr;       // Optional. It must outlive the task.
};

// One user's way to the records: a task of the record engine with up to 100 open databases, each under a number that
// the user chooses. For every record type it keeps the defined key, the current record and the relation groups.
//
// Every operation checks its database number (kNoSuchDatabase, kDatabaseClosed, kLayoutChanged), its record type
// (kBadTableId, or kListError where noted), the size of its images (kBadRecordSize) and that a field belongs to the
// record type (kBadKeyId). A field number that the whole dictionary lacks raises DbDescError 2003. System record types
// refuse everything, and single-record types all but first, modify and delete (kSystemRecord). No record is kNotFound.
// A result buffer is set only when the answer is kOk.
//
// A read takes the record type's read lock, which outside a transaction it gives back at once. A write outside a
// transaction runs in an implicit one of its own.
//
// One thread at a time may use a task; only MarkReleasing may be called from another.
class DavTask {
 public:
  using Image = std::span<uint8_t>;
  using ConstImage = std::span<const uint8_t>;
  using LockRequests = std::span<const SrvLockRequest>;

  static constexpr int32_t kMaxDatabases = 100;
  static constexpr size_t kStatisticSize = 264;

  // kEnded: another ended the transaction for its user (a kill), who has not yet ended it himself.
  enum class TxState : uint32_t { kActive = 1, kIdle = 2, kEnded = 3, kUnopened = 5 };
  enum class TxEnd { kAbort, kCommit };
  enum class LockMode : char { kRead = 'r', kWrite = 'w' };

  // Whether an open reads the ".dbo" file, which marks the special record types and the automatically numbered fields.
  enum class Dbo { kIgnore, kUse };

  // What became of a database's records while it was closed.
  enum class Records { kUnchanged, kReplaced };

  // kBetween and kUpward count from the first bound up to the second. kDownward counts from the first bound down to the
  // second, which must be a key of some record.
  enum class CountMode : int32_t { kBetween = 0, kUpward = 1, kDownward = 2 };

  DavTask();
  DavTask(const DavTask&) = delete;
  DavTask& operator=(const DavTask&) = delete;
  ~DavTask();

  // Opening and closing.

  // Starts the engine task. After a failure the object is of no use.
  ResultCode Open(TaskSettings settings);
  // Aborts the transaction, closes every database and ends the engine task.
  void Close();
  // kNameTooLong, and a line in the log, for a name that is empty, over 15 characters or refused by the engine.
  ResultCode SetLockManager(std::string_view name);
  // How many seconds a lock request waits. Taken over at the next OpenDb when it is 1 to 19.
  void SetWaitCount(uint32_t seconds) { waitValue_ = seconds; }

  // Opens the dictionary `name` of the database directory; an open number stays as it is and answers kOk. A name is a
  // plain file name, so that a dictionary has only one: anything else is kNoSuchDatabase. kFileReadError without the
  // dictionary, kDatabaseClosed when the engine or the ".dbo" file refuses.
  ResultCode OpenDb(int32_t db, std::string_view name, Dbo dbo);
  // Closing a database that the transaction has written loses the transaction: its commit then fails. A database closed
  // for its new layout answers kOk, and is then closed as any other.
  ResultCode CloseDb(int32_t db);
  // Closes a database whose dictionary has been changed under this task. Until the number is opened again, or closed,
  // every call on it answers kLayoutChanged, so that nothing built on the old dictionary is read or written by the new.
  void CloseForNewLayout(int32_t db);

  // A copy of an open database's state, or null. CopyDbSlot puts it back once the database is open again under the same
  // number: keys and relation groups if the dictionary is the same, positions and change stamps if the records are too.
  std::shared_ptr<const DavDbSlot> DbSlot(int32_t db) const;
  void CopyDbSlot(const DavDbSlot& saved, int32_t db, Records records);

  // The task and its databases.

  bool IsDbClosed(int32_t db) const;
  // kOk for an open number; else kLayoutChanged after CloseForNewLayout, or kDatabaseClosed.
  ResultCode CheckOpen(int32_t db) const;
  // The highest number under which the name is open, whatever its case; -1 when it is not.
  int32_t FindDbByName(std::string_view name) const;
  // As given to OpenDb; empty unless the number is open.
  std::string CopyDbName(int32_t db) const;
  // The description of an open database, or null. Valid until the number is closed.
  const DbDesc* FindDbDesc(int32_t db) const;
  // kDatabaseClosed unless the number is open. The copy outlives the database.
  ResultCode GetDbDesc(int32_t db, DbDesc& description) const;

  const std::string& dbPath() const { return settings_.dbPath; }
  const std::string& userId() const { return settings_.userId; }
  bool IsShared() const { return settings_.openMode.starts_with('s'); }
  TxState TransactionState() const { return txState_; }
  // When the transaction began, in seconds since 1970; 0 outside one.
  int64_t TransactionBegun() const { return txBegun_; }
  // Null until the task is open.
  const KelCountryTable* CountryTable() const { return countryTable_.get(); }
  engine::Task* GetTaskHandle() const { return engine_.get(); }

  // The engine's status word for a user, or the code of its failure.
  uint32_t GetUserStatus(uint32_t user) const;
  // Answers the engine's own status.
  int32_t Statistic(std::span<uint8_t, kStatisticSize> buffer) const;

  // Makes every long walk, now and later, stop at its next record with kNoSuchUser (kNotFound in FindList and
  // FindRecPrev).
  void MarkReleasing() { releaseFlag_.store(true, std::memory_order_relaxed); }

  // The result code for a status of the engine. Result codes of the server pass unchanged.
  static ResultCode MapStatus(int32_t status);
  // The code for a failure of the files, or `otherwise`.
  static ResultCode FileFailure(engine::Status status, ResultCode otherwise);

  // Keys and positions.

  // The key of the record type's moves, finds and writes; "no key" selects physical order.
  ResultCode DefineKey(int32_t db, int32_t recType, int32_t field);
  // "No key" also for an unknown database or record type.
  int32_t DefinedKey(int32_t db, int32_t recType) const;
  // The address of the record type's current record; 0 when it has none.
  ResultCode GetCurrentAddr(int32_t db, int32_t recType, uint32_t& address) const;
  ResultCode SetCurrentAddr(int32_t db, int32_t recType, uint32_t address);
  ResultCode GetRecSize(int32_t db, int32_t recType, uint32_t& size) const;

  // Moves in the order of the defined key. The record reached becomes the current one.

  ResultCode FirstRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record);
  ResultCode LastRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record);
  ResultCode NextRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record);
  ResultCode PrevRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record);
  ResultCode ReadCurrentRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record);
  // Moves all the way or not at all.
  ResultCode StepToRelative(int32_t db, int32_t recType, int32_t steps);

  // Finds on the defined key (kBadKeyId without one), for its value in `image`, which the record found overwrites.

  // The first record of that value.
  ResultCode FindRec(int32_t db, int32_t recType, Image image);
  // The first record of that value, or else of the next greater.
  ResultCode FindRecNext(int32_t db, int32_t recType, Image image);
  // The last record of that value, or else of the next smaller.
  ResultCode FindRecPrev(int32_t db, int32_t recType, Image image);
  // As FindRec, for the bytes of the key alone.
  ResultCode FindByKey(int32_t db, int32_t recType, const void* keyValue, uint32_t size, MallocBuffer& record);

  // Lists: records back to back, in key order when the field is a key and otherwise in physical order. Search values
  // come as record images. The bounds of a compound key hold for each of its components. The current record stays.

  // Equal to any of the values, which lie back to back.
  ResultCode FindList(int32_t db, int32_t recType, int32_t field, ConstImage values, MallocBuffer& records);
  // At least, or at most, the value; a text with '%' or '_' is a pattern instead. FindLess walks its key downwards.
  ResultCode FindGreater(int32_t db, int32_t recType, int32_t field, ConstImage value, MallocBuffer& records);
  ResultCode FindLess(int32_t db, int32_t recType, int32_t field, ConstImage value, MallocBuffer& records);
  ResultCode FindBetween(int32_t db, int32_t recType, int32_t field, ConstImage low, ConstImage high,
                         MallocBuffer& records);
  // kListError for an unknown record type.
  ResultCode GetAllRec(int32_t db, int32_t recType, MallocBuffer& records);

  // Counts. A count of 0 is kNotFound.

  ResultCode GetCount(int32_t db, int32_t recType, uint32_t& count);
  // The records whose defined key lies between its values in the two images, both included.
  ResultCode GetConditionedCount(int32_t db, int32_t recType, ConstImage from, ConstImage to, CountMode mode,
                                 uint32_t& count);

  // Writes.

  // An automatically numbered field receives its number in `image`.
  ResultCode NewRec(int32_t db, int32_t recType, Image image);
  // These act on the first record whose defined key has the value in `image`, or without a key on the current record.
  // In a stamped record type, a record that another user changed since this one read it is kRecordChanged, once.
  ResultCode ModRec(int32_t db, int32_t recType, ConstImage image);
  ResultCode DelRec(int32_t db, int32_t recType, ConstImage image);
  // Reads into `stored` the record that ModRec or DelRec would act on. The current record and the stamps stay.
  ResultCode ReadWriteTarget(int32_t db, int32_t recType, ConstImage image, Image stored);
  // Adds one to an integer field of the record that the defined key finds, and reads the record into `image`.
  ResultCode IncFld(int32_t db, int32_t recType, int32_t field, Image image);
  // Adds one to a 32-bit integer field of the record type's first record. kListError for an unknown record type.
  ResultCode IncSysFld(int32_t db, int32_t recType, int32_t field, uint32_t& oldValue);

  // Transactions and record-type locks.

  // kTransactionActive inside another. When a lock fails, nothing is begun and the answer is kLockError, or
  // kLayoutChanged for a table of a database closed for its new layout.
  ResultCode BeginTransaction(std::string_view id, LockRequests locks);
  ResultCode AddToTransaction(LockRequests locks) { return LockRecords(locks); }
  // Frees every lock. Without a transaction it does nothing. A transaction that EndForUser ended is over afterwards: a
  // commit of it answers kTransactionEnded, an abort kOk.
  ResultCode EndTransaction(TxEnd end);
  // Aborts the transaction and frees every lock, for a user who is not there to do it. Until he ends the transaction
  // himself, all that would have worked inside it (reads, writes, locks, a new transaction) answers kTransactionEnded,
  // so that nothing he does next is taken for a part of what has gone.
  void EndForUser();
  // Begins a transaction, unless one is active, that the next write or EndImplicitTransaction ends.
  ResultCode BeginImplicitTransaction();
  // Leaves an explicit transaction alone.
  ResultCode EndImplicitTransaction(TxEnd end);

  // Stops at the first failure and keeps the locks taken so far.
  ResultCode LockRecords(LockRequests locks);
  // kTransactionActive inside a transaction.
  ResultCode UnlockRecords();
  // kTimeout, or kTransactionRequired for a write lock on a shared database outside a transaction. Reads take their
  // locks through here, so that a transaction that EndForUser ended refuses them too.
  ResultCode EnsureLock(int32_t db, int32_t recType, LockMode mode);
  // Only on a shared database outside a transaction.
  void FreeReadLock(int32_t db, int32_t recType);
  // While set, reads take no locks, so they never wait for a writer; they see what is committed.
  void SetLockFreeReads(bool lockFree) { lockFreeReads_ = lockFree; }
  bool lockFreeReads() const { return lockFreeReads_; }

  // Relation groups. While a group is selected for a record type, each move or find of that type also collects the
  // related records that the group names. An unknown record type or group is kListError.

  // Appends an empty group, to which AddParent and AddChild then add.
  ResultCode NewRelationGroup(int32_t db, int32_t recType);
  // Selects the last group and answers its number, 0 when there is none, or a result code.
  uint32_t AddRelationGroup(int32_t db, int32_t recType);
  // The related records are those whose `relatedField` equals the record's `ownField`. The relation is followed
  // only while `relatedDb` is open with the dictionary that it has now. The groups of a record type name at most
  // kMaxKeptObjects together; beyond, kOutOfMemory.
  ResultCode AddParent(int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db, int32_t recType,
                       int32_t ownField);
  ResultCode AddChild(int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db, int32_t recType,
                      int32_t ownField);
  // Groups count from 1, and 0 selects none. The record that was current when the group was left is current again.
  ResultCode SetRelationGroup(int32_t db, int32_t recType, uint16_t group);
  // The records of this type that were last collected as related ones.
  ResultCode GetList(int32_t db, int32_t recType, MallocBuffer& records) const;
  // The lists of the selected group, parents first, each behind its database (2 bytes), record type (2) and length (4).
  // Without a selected group the buffer stays null.
  ResultCode ReadRecEx(int32_t db, int32_t recType, MallocBuffer& lists) const;

  // The entries of database `name`'s ".dbo" file, which a dictionary of `recordTypes` record types must match:
  // kDboMissing when it cannot be read, kTableCountMismatch or kDboRecordSizeMismatch for a file that does not match.
  ResultCode ReadDboFile(std::string_view name, size_t recordTypes, std::vector<DboEntry>& entries) const;

 private:
  // Why a number that is not open is not: kLayoutChanged after CloseForNewLayout, else kDatabaseClosed.
  ResultCode WhyClosed(int32_t db) const;
  // What an operation is about to do, as far as the special record types care.
  enum class Access { kAny, kFirstOrChange, kOrdinary };
  enum class From { kEnd, kCurrentRecord };

  // Holds a record type's read lock as FreeReadLock would have it: for one read, or to the end of the transaction.
  class ReadLock {
   public:
    ReadLock(DavTask& task, const RecordCursor& cursor);
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    ~ReadLock();

    ResultCode result() const { return result_; }

   private:
    DavTask& task_;
    const RecordCursor& cursor_;
    ResultCode result_;
  };

  // Null unless the number is open.
  DavDbSlot* OpenSlot(int32_t db) const;
  ResultCode LoadRecordTypes(DavDbSlot& slot) const;

  // These point `cursor` at the record type. The second also checks the size of an image.
  ResultCode CheckDbSlot(int32_t db, int32_t recType, Access access, RecordCursor& cursor) const;
  ResultCode CheckRecordAccess(int32_t db, int32_t recType, Access access, size_t size, RecordCursor& cursor) const;
  // For the operations that answer kListError for an unknown record type.
  ResultCode CheckListed(int32_t db, int32_t recType, Access access, RecordCursor& cursor) const;
  ResultCode CheckKeyedAccess(int32_t db, int32_t recType, size_t size, RecordCursor& cursor) const;
  // Null for a field of another record type.
  static const KeyDescriptor* LoadKeyDescriptor(const RecordCursor& cursor, int32_t field);

  ResultCode EnsureLock(const RecordCursor& cursor, LockMode mode);
  void FreeReadLock(const RecordCursor& cursor);

  template <typename Position>
  ResultCode ReadAt(RecordCursor& cursor, uint8_t* image, Position position);
  ResultCode Move(int32_t db, int32_t recType, From from, Direction direction, uint32_t size, MallocBuffer& record);
  ResultCode FindNearest(int32_t db, int32_t recType, Image image, Direction direction);

  template <typename Collect>
  ResultCode Select(RecordCursor& cursor, MallocBuffer& records, Collect collect);
  ResultCode FindFromBound(int32_t db, int32_t recType, int32_t field, ConstImage value, Direction direction,
                           MallocBuffer& records);
  void WarnOfScan(const char* select, const RecordCursor& cursor, int32_t field) const;

  template <typename Work>
  ResultCode Write(RecordCursor& cursor, Work work);
  ResultCode AssignId(const RecordCursor& cursor, Image image);

  ResultCode AddReference(std::vector<RelationRef> RecTypeGroup::*list, int32_t db, int32_t recType,
                          RelationRef reference);
  bool FollowReference(const RelationRef& reference, RecordCursor& related) const;
  void LoadRelated(const RecTypeListEntry& entry, const uint8_t* record);
  void FillRelatedList(const RelationRef& reference, const RecTypeListEntry& owner, const uint8_t* record);

  TaskSettings settings_;
  int32_t noKey_ = 1;
  std::shared_ptr<const KelCountryTable> countryTable_;
  std::unique_ptr<engine::Task> engine_;
  std::array<std::unique_ptr<DavDbSlot>, kMaxDatabases> slots_;  // Each is made when its number is first opened.
  TxState txState_ = TxState::kUnopened;
  int64_t txBegun_ = 0;
  bool implicitTx_ = false;
  bool lockFreeReads_ = false;
  uint32_t waitValue_ = KELDB_DEFAULT_LOCK_WAIT;
  std::atomic<bool> releaseFlag_ = false;
};

}  // namespace keldb
