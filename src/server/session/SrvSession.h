#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "server/services/RightsRequest.h"
#include "server/session/Call.h"
#include "server/session/SrvUserRecord.h"
#include "server/task/TaskLog.h"
#include "utils/container/FunctionRef.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// Whether the user may do this: an internal user always, any other as the database's privilege test says.
bool CheckUserRight(SrvUserRecord& user, const RightsRequest& request);

// The same for a slot whose lock the caller does not hold. A slot that is not active has no rights.
bool CheckUserRight(SrvSlot slot, Op op);

// Writes the exception that is being handled to the server log.
void LogUnhandledException(const char* function) noexcept;

// Logs a fault that the record engine has reported during a call. Without a user the line goes to the server log.
void DavKernelErrorHandler(int32_t number, std::string_view text, const UserIdentity* user = nullptr,
                           const Call& call = Call(Op::kNone)) noexcept;

// Serves the requests of one user. Every request runs inside Run, the call frame. The work of most is a single
// operation of the engine task or the service session; the others have a member here. Used under the slot's lock.
class SrvSession final : public TaskLog {
 public:
  using Work = FunctionRef<ResultCode(SrvSession&)>;

  explicit SrvSession(SrvUserRecord& user) : user_(user) {}

  // Tests the call's conditions and does its work, between two lines of the debug log when its category is on. An
  // exception is logged and answered with kUnhandledException, unless the call says otherwise. Calls may nest.
  ResultCode Run(const Call& call, Work work) noexcept;

  // Requests that the server also makes of itself. They bring their own frame.

  // Fires the logoff triggers. The slot stays as it is.
  ResultCode Logoff() noexcept;
  // Sets `changed` when a dictionary was replaced. The caller holds the global server mutex.
  ResultCode Restructure(const char* dictionary, const void* image, uint32_t size, bool& changed) noexcept;

  // The rest is for the work inside a frame.

  SrvUserRecord& user() const { return user_; }
  DavTask& engine() const { return *user_.engine; }
  // Throws DbDescError kNoSuchService when the database has been closed since the frame found it open.
  ServiceSession& service() const;
  ResultCode CheckDb(int32_t db) const;
  // The cause of the refusal of the slot's call before this one, in the server's words; empty when it had none. Kept
  // by the frame of a client's call, not of those that run inside one.
  const std::string& PreviousRefusal() const { return refusal_; }
  // Not after a drop: the directory may be another database's by now.
  bool MayOpenDatabases() const { return !user_.dropped; }

  // Reading records. Whatever leaves the server goes through one of these, which hide what the user may not see.

  bool MayRead(int32_t db, int32_t recType);
  bool MayCompare(int32_t db, int32_t field);
  void Screen(int32_t db, int32_t recType, std::span<uint8_t> images);
  // Screens the records and makes them the caller's. `size` may be null.
  ResultCode HandOut(int32_t db, int32_t recType, MallocBuffer& records, void** result, uint32_t* size = nullptr);
  // Hands out the lists of the selected relation group; without one it only sets the size to 0.
  ResultCode HandOutRelated(int32_t db, int32_t recType, uint32_t* size, void** related);

  // Writing records.

  // kNewRec, kModRec or kDelRec, with its privilege test, its triggers and the notice to the service session.
  ResultCode ChangeRecord(Op op, int32_t db, int32_t recType, std::span<uint8_t> image);
  // Gives the service session the notice of a write whose result is kOk. Answers that result.
  ResultCode NoteChange(ResultCode result, Op op, int32_t db, int32_t recType, const void* image = nullptr);

  // The `bytes / 9` requests, with each that names an open blob database replaced by those for all its record types.
  std::vector<SrvLockRequest> CollectBlobRecords(const SrvLockRequest* requests, uint32_t bytes) const;
  // Whether the user may take every lock of the list, as the privilege test judges each (LockUse). Asked before any
  // of them is taken, so that a refusal leaves none behind.
  bool MayLock(Op op, std::span<const SrvLockRequest> locks);

  // Users, parameters and administration.

  ResultCode Kill(const SrvKillRequest& request);
  ResultCode GetServerParam(std::string_view key, std::string& value);
  ResultCode SetServerParam(std::string_view key, std::string_view value);
  ResultCode Archive();
  ResultCode Restore(const char* archiveName);
  ResultCode Reindex(int32_t db);
  ResultCode DropDatabase(const std::string& name);

  // What the engine task reports goes to the user log.
  void Error(std::string_view text) override;
  bool PerformanceWarningsWanted() const override;
  void Warning(std::string_view text) override;
  void EngineError(int32_t number, std::string_view text) override;

 private:
  ResultCode Admit(const Call& call);
  ResultCode Perform(const Call& call, Work work);
  void Trace(const Call& call) const;
  void Finish(const Call& call, ResultCode result, std::chrono::steady_clock::duration elapsed) const;

  bool IsJudgedByRow(int32_t db) const;
  ResultCode JudgeStoredRow(Op op, int32_t db, int32_t recType, std::span<const uint8_t> image);
  ResultCode ChangeWithTriggers(Op op, int32_t db, int32_t recType, std::span<uint8_t> image, bool judgeRow);
  ResultCode Write(Op op, int32_t db, int32_t recType, std::span<uint8_t> image, bool judgeRow);

  SrvUserRecord& user_;
  const Call* current_ = nullptr;  // The innermost running call.
  uint32_t depth_ = 0;             // Of the calls running, one inside the other.
  std::string refusal_;            // Of the last client's call that has ended.
};

}  // namespace keldb
