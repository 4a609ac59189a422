#pragma once

#include <string_view>

#include "platform/File.h"
#include "server/admin/DatabaseDirectory.h"
#include "server/session/UserTable.h"
#include "utils/container/FunctionRef.h"

namespace keldb {

// The right to work on the files of a user's database. It keeps other administration and all logins away, also those
// of other processes, and it holds the user's slot. Taking it first undoes what a killed holder left half done.
class AdminLock {
 public:
  // Throws DbDescError: kDatabaseClosed when another holds it, kNoSuchService when the database was dropped,
  // kNoSuchTask, kTimeout.
  explicit AdminLock(SrvSlot slot);

  SrvUserRecord& user() const { return *user_; }
  const DatabaseDirectory& directory() const { return directory_; }

 private:
  SlotLock user_;
  DatabaseDirectory directory_;
  platform::File claim_;
};

// Called by every login, under the global server mutex. kDatabaseClosed while the directory is being administered or
// its creation is not finished, and when an interrupted operation cannot be undone.
ResultCode AdmitLogin(std::string_view dbPath);

// Runs one step of an administrative operation. What it throws is reported in the slot's user log and becomes the
// answer; the exceptions of the file functions become kFileWriteError.
ResultCode Attempt(SrvSlot slot, FunctionRef<void()> step);

}  // namespace keldb
