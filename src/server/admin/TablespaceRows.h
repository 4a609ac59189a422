#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "server/session/SrvUserRecord.h"

namespace keldb {

// Additions to the TABLESPACE table of SYSDB, through a slot that has it open. They are committed at once, whatever
// transaction the slot is in, and taken back when the object goes, unless they are kept. A row comes before its files
// because one without them is harmless and a second attempt completes it. Failures raise DbDescError.
class TablespaceRows {
 public:
  explicit TablespaceRows(SrvSlot slot) : slot_(slot) {}
  ~TablespaceRows();
  TablespaceRows(const TablespaceRows&) = delete;
  TablespaceRows& operator=(const TablespaceRows&) = delete;

  // The first row of a new database.
  void AddSysDb();

  // Gives the name the number after the highest. False when it has a row already, in any case. kNotFound when the
  // table is empty, kNoSuchDatabase when the numbers are used up.
  bool Add(std::string_view name);

  void Keep() { added_.clear(); }

 private:
  SrvSlot slot_;
  std::vector<int32_t> added_;  // Database numbers.
};

// Raises kNoSuchService for a name that is not simple, kNameTooLong, or kDuplicateKey for one that the server needs for
// its own folders, saying so.
void CheckTablespaceName(std::string_view name);

// Raises kAccessDenied when a client would restructure or empty a tablespace that the server keeps for itself: SYSDB
// holds every account and right, BLOBDB every blob, so no one right may replace or wipe them. An internal user is the
// server itself, which keeps SYSDB current when it opens a database.
void CheckNotServersOwn(const UserIdentity& user, std::string_view tablespace);

}  // namespace keldb
