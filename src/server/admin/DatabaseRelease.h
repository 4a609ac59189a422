#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin/AdminLock.h"
#include "server/services/ServiceSession.h"
#include "server/task/OpenBarrier.h"
#include "utils/container/FunctionRef.h"

namespace keldb {

struct DavDbSlot;

// The locks of the slots that are connected to a directory, given by its canonical path, but for the slot of its
// service session, which may be null. They are appended to `users`, waiting for the running calls. The caller holds
// the global server mutex, so that nobody comes or goes.
//
// A transaction is refused (kTransactionActive) as soon as it is met: the next slot's call may be waiting for its
// locks, which it cannot give up while its own slot is held.
enum class OpenTransactions { kAccept, kRefuse };

// kTransactionActive when the user is inside a transaction, after a line in the server's log that names the user, his
// slot and the time at which the transaction began, so that the administrator knows whom to end (SrvKillUser).
ResultCode CheckNoTransaction(const SrvUserRecord& user);

ResultCode LockUsersOf(const std::string& directory, const ServiceSession* service, OpenTransactions transactions,
                       std::vector<SlotLock>& users);

// Takes a database away from its users for as long as its files are being worked on. They keep their slots, their
// calls answer kDatabaseClosed meanwhile, and afterwards they go on where they were; but a tablespace whose dictionary
// has changed stays closed for each of them but the caller (kLayoutChanged) until he opens it again.
class DatabaseRelease {
 public:
  // Closes the database in every task, runs `work` and reopens it, whatever `work` throws. Raises the first failure as
  // DbDescError. When a user is inside a transaction (kTransactionActive), or a call or a job does not end
  // (kTimeout), nothing is closed and `work` does not run.
  static void Run(const AdminLock& lock, FunctionRef<void(DatabaseRelease&)> work);

  // For `work` to tell what it has done. Positions in replaced records are forgotten at the reopen.
  void NoteReplaced(std::string_view tablespace);
  void NoteAllReplaced() { allReplaced_ = true; }

  // Has the service session load everything anew, before any user gets the database back.
  void RestartService(ServiceSession::Sequences sequences) { restart_ = sequences; }

  // Null when the database has no service session.
  ServiceSession* service() const { return service_.get(); }

 private:
  struct UserEntry {
    SrvSlot slot;
    std::map<int32_t, std::shared_ptr<const DavDbSlot>> databases;
  };

  explicit DatabaseRelease(const AdminLock& lock);

  void CloseUserDatabases();
  ResultCode ReopenUserDatabases();
  ResultCode Reopen(const UserEntry& entry) const;
  // The caller of the operation and the service session, which need not open a changed tablespace again.
  bool KnowsTheChange(SrvSlot slot) const;

  const AdminLock& lock_;
  const std::shared_ptr<ServiceSession> service_;
  std::optional<ServiceSession::JobPause> jobPause_;
  std::optional<OpenBarrier> barrier_;
  std::vector<UserEntry> users_;  // The service session's comes first.

  std::set<std::string> replaced_;  // In capitals.
  bool allReplaced_ = false;
  std::optional<ServiceSession::Sequences> restart_;
};

}  // namespace keldb
