#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "server/blob/FileBlobHandler.h"
#include "server/services/LinkPassword.h"
#include "server/services/PluginManager.h"
#include "server/services/RightsRequest.h"
#include "server/services/SrvLockTable.h"
#include "server/services/SrvTrigger.h"
#include "server/session/Op.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class DclModule;
class JobList;
class SequenceCache;
class TriggerTable;

// The resident administrator of one served database. It is logged on to the database as an internal user, and owns
// what all the database's users share: privileges, record locks, triggers, sequences, jobs, and file blobs.
//
// Thread-safe, but Open, Close and Restart must not overlap each other. Whoever passes a SrvUserRecord holds that
// slot's lock. A session must be owned by a shared pointer, because a running job keeps it alive.
class ServiceSession : public std::enable_shared_from_this<ServiceSession> {
 public:
  // Whether cached sequences give back the unused rest of their blocks. After a restore they must not: the rows are no
  // longer those from which the blocks were reserved.
  enum class Sequences : bool { kDiscard, kWriteBack };

  // What an audit row holds in DATE and TIME, when that is not the current time and 0.
  struct EventTimes {
    int32_t date = 0;
    int32_t time = 0;
  };

  // Whether running jobs are left to finish their work, or told to stop because their packages are about to go.
  enum class RunningJobs { kAwait, kEnd };

  // While it lives no job of the database starts. See PauseJobs.
  class JobPause {
   public:
    explicit JobPause(std::shared_ptr<ServiceSession> session, RunningJobs running = RunningJobs::kAwait);
    ~JobPause();
    JobPause(const JobPause&) = delete;
    JobPause& operator=(const JobPause&) = delete;

    // kOk, or kTimeout when a job is still running. A job can wait for the others, but cannot end itself.
    ResultCode status() const { return status_; }

   private:
    std::shared_ptr<ServiceSession> session_;
    ResultCode status_ = kTimeout;
  };

  ServiceSession();
  ~ServiceSession();

  // Logs the session's own user on and loads what SYSDB defines. The caller holds the global server mutex. A failure
  // is written to the server log and leaves the session closed.
  ResultCode Open(uint32_t dbId, std::string_view name);

  // Ends the jobs, unloads everything and logs the session's user off. kTimeout, and nothing is closed, when a job does
  // not end.
  ResultCode Close(Sequences sequences);

  // Loads everything anew, after the database's files were replaced. The id, the names and the slot stay, so users
  // who are logged on never find the session missing.
  ResultCode Restart(Sequences sequences);

  // A tablespace that an administration closed for the session and could not open again, on a full disk say. Whoever
  // passes it holds the session's slot. The next login opens it again, so that the database is served once the cause
  // has gone, without a restart.
  void NoteNotReopened(int32_t db, std::string name, bool useDbo);

  // Opens what NoteNotReopened left closed. kOk when the session has all of it back; else the first failure, and what
  // still fails waits for the next call. The caller may hold the lock of his own slot, not of the session's.
  ResultCode ReopenTablespaces();

  // Asks the running jobs to end and waits for them. The session stays open.
  void Terminate();

  // Waits for the running jobs to end. Call it before taking the locks of slots, which a job may need in order to end.
  [[nodiscard]] JobPause PauseJobs() { return JobPause(shared_from_this()); }

  uint32_t GetDatabaseId() const { return dbId_; }      // kNoSuchService while the session is closed.
  SrvSlot GetUserSlot() const { return slot_; }         // kNoSuchUser while the session is closed.
  ResultCode GetDamageCode() const { return damage_; }  // kStructureDamaged when a trigger could not be loaded.

  // The database directory in its canonical spelling; empty while the session is closed.
  std::string UserPath() const;

  // A database answers to every name under which its directory is registered, in any case.
  bool FindDatabaseName(std::string_view name) const;
  void SetDatabaseName(std::string_view name);

  // Logon and logoff of ordinary users, under the global server mutex.

  // Checks the user's name and password, and stores the user's id in the record. kNoSuchUser (also for a role),
  // kUserDisabled or kWrongPassword.
  ResultCode LogonCheck(SrvUserRecord& user, std::string_view password);

  // After LogonCheck: answers the damage code to anyone but a DBA, and otherwise tells the plug-ins of the user.
  ResultCode UserLogon(const SrvUserRecord& user);

  // Frees the user's record locks, and forgets what the user's open transaction had changed. For internal users too.
  void UserLogoff(const UserIdentity& user);

  // Adds an audit row to EVENTS. A failure is also written to the user log.
  ResultCode WriteEvent(SrvSlot slot, std::string_view userName, Op event, std::optional<EventTimes> times = {});

  // Rights. Internal users and the server's own accesses (ServerAccess) have them all.

  // Never throws: an error is logged and refuses.
  bool CheckRight(const SrvUserRecord& user, const RightsRequest& request);

  // Stored passwords can be unscrambled by anyone, so other users' are hidden from a user without ALTER_USER. Every
  // image that is read for a user goes through HidePasswords: `images` holds `size` bytes of whole records. The
  // passwords of data links are hidden the same way, and given in the clear to whoever may see them, since that is
  // what a client writes.
  void HidePasswords(const SrvUserRecord& user, int32_t db, int32_t recType, void* images, size_t size);

  // Before a row of SYSDB is stored, for every user: kFileWriteError, logged, when it would register a blob file that
  // may not be used (PlaceBlobFile). `image` holds one record of its type.
  ResultCode CheckStoredRow(const SrvUserRecord& user, int32_t db, int32_t recType, std::span<const uint8_t> image);

  // Gives the password in a client's new or changed data link its stored form while the seal lives. One who may not
  // see the stored password cannot change it either: his modify keeps it.
  LinkPasswordSeal SealLinkWrite(const SrvUserRecord& user, Op op, int32_t db, int32_t recType,
                                 std::span<uint8_t> image);

  // False when searching, counting or relating records by this field would disclose such a password.
  bool MayCompareField(const SrvUserRecord& user, int32_t db, int32_t field);

  // Triggers.

  // Those of the table that the user has open under these numbers.
  TriggerList CollectTriggers(const SrvUserRecord& user, int32_t db, int32_t recType) const;

  // Calls the enabled triggers of one kind in order, up to the first that fails, and answers that one's result or kOk.
  // Nothing when there is no such trigger. It sets the kind in `data`.
  std::optional<ResultCode> FireTriggers(const TriggerList& triggers, TriggerKind kind, TriggerData& data);

  // The same for kOnUserLogon and kOnUserLogoff; kOk when there is none.
  ResultCode FireUserTriggers(SrvSlot slot, TriggerKind kind);

  // Notices.

  // After every successful kNewRec, kModRec, kDelRec, kIncFld, kIncSysFld or kTruncateFile, on any database. Keeps what
  // is cached of SYSDB in step. `image` is null where the operation has none.
  void OnRecordHook(const SrvUserRecord& user, Op op, int32_t db, int32_t recType, const void* image);

  // After a tablespace has got a new dictionary, and before any user works with it: a grant's table may now have
  // another record type, and its old one may be another table's.
  void OnDictionaryChange();

  // After every end of an explicit transaction, whether it committed, aborted or failed.
  void OnEndTransaction(SrvSlot slot);

  // Throws DbDescError: kNotFound for an unknown sequence, kIdGenerationFailed for one that is used up.
  int32_t NextSequenceValue(std::string_view name);

  // One tick of the timer.
  void RunDueJobs();

  SrvLockTable& recordLocks() { return recordLocks_; }

  // Data files and blob streams, as FileBlobHandler describes them.

  ResultCode FindFileData(const SrvUserRecord& user, DataFileId file, uint32_t offset, uint32_t size,
                          MallocBuffer& data) {
    return fileBlobs_.FindData(user, file, offset, size, data);
  }
  ResultCode WriteFileData(const SrvUserRecord& user, DataFileId file, std::span<uint8_t> data, uint32_t& offset) {
    return fileBlobs_.WriteData(user, file, data, offset);
  }
  std::vector<std::string> FileBlobsForArchive() const { return fileBlobs_.ListFiles(); }
  ResultCode FileBlobLookup(std::string_view alias, std::string& size) const { return fileBlobs_.Lookup(alias, size); }
  ResultCode BlobStreamCreate(const SrvUserRecord& user, int32_t fileId, int32_t& headId) {
    return fileBlobs_.CreateBlob(user, fileId, headId);
  }
  ResultCode BlobStreamWrite(const SrvUserRecord& user, int32_t headId, std::span<const uint8_t> data) {
    return fileBlobs_.Write(user, headId, data);
  }
  ResultCode BlobStreamRead(const SrvUserRecord& user, int32_t headId, MallocBuffer& data) {
    return fileBlobs_.Read(user, headId, data);
  }
  ResultCode BlobStreamClose(const SrvUserRecord& user, int32_t headId, bool save) {
    return fileBlobs_.Close(user, headId, save);
  }
  ResultCode BlobStreamDestroy(const SrvUserRecord& user, int32_t headId) { return fileBlobs_.Destroy(user, headId); }
  void DropBlobStreams(const SrvUserRecord& user) { fileBlobs_.DropStreams(user.slot); }

 private:
  // What the session caches of SYSDB, as bits.
  enum Cache : uint32_t { kPrivileges = 1, kFileBlobs = 2, kJobs = 4 };

  ResultCode LogOn(uint32_t dbId, std::string_view name);
  void LogOff();
  ResultCode Load();
  void Unload(Sequences sequences);
  void OnSysDbChange(const SrvUserRecord& user, Op op, std::string_view table, const void* image);
  void Refresh(uint32_t caches, SrvSlot reader);

  std::atomic<uint32_t> dbId_ = kNoSuchService;
  std::atomic<SrvSlot> slot_ = kNoSuchUser;
  std::atomic<ResultCode> damage_ = kOk;

  mutable std::mutex namesMutex_;
  std::vector<std::string> names_;

  struct Closed {
    std::string name;
    bool useDbo = false;
  };
  std::mutex closedMutex_;
  std::map<int32_t, Closed> closed_;  // By the number under which the session had the tablespace open.

  // By slot: the caches whose tables the slot's open transaction has written.
  std::vector<std::atomic<uint32_t>> uncommitted_;

  PluginManager plugins_;
  SrvLockTable recordLocks_;
  const std::unique_ptr<DclModule> privileges_;
  const std::unique_ptr<TriggerTable> triggers_;
  const std::unique_ptr<SequenceCache> sequences_;
  FileBlobHandler fileBlobs_;
  const std::unique_ptr<JobList> jobs_;
};

}  // namespace keldb
