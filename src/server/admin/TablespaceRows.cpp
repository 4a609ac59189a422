/*
 * Adds tablespace rows to the system database and decides which tablespace names are acceptable.
 * Add numbers a row and remembers the number, and the destructor deletes the rows still
 * remembered, so a caller that succeeds has to call Keep first.
 */
#include "server/admin/TablespaceRows.h"

#include <algorithm>

#include "platform/Clock.h"
#include "server/admin/AdminLock.h"
#include "server/services/LinkPassword.h"
#include "server/services/SysDb.h"
#include "server/task/DavTask.h"
#include "tablelib/DbDescMap.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr std::string_view kTable = "tablespace";
constexpr size_t kMaxNameLength = 32;

struct Version {
  int32_t major;
  int32_t sub;
};

void Insert(SysDb& sysDb, std::string_view name, int32_t number, Version version) {
  DavTable row = sysDb.Table(kTable);
  row.ClearBuffer();
  row.FieldByName("name").SetText(name);
  row.FieldByName("dbid").SetLong(number);
  row.FieldByName("vermajor").SetLong(version.major);
  row.FieldByName("versub").SetLong(version.sub);
  row.FieldByName("createdate").SetLong(static_cast<int32_t>(platform::CurrentTime()));
  row.NewRec();
}

}  // namespace

// Rows are found again by number. The row from AddSysDb is not in added_ and therefore stays.
TablespaceRows::~TablespaceRows() {
  for (const int32_t number : added_) {
    Attempt(slot_, [&] {
      SysDb sysDb(slot_);
      DavTable row = sysDb.Table(kTable);
      row.FieldByName("dbid").SetLong(number);
      if (row.FindRecByKey("dbid")) row.DelRec(IfMissing::kAnswer);
    });
  }
}

void TablespaceRows::AddSysDb() {
  SysDb sysDb(slot_);
  Insert(sysDb, kSysDbName, kSysDbNumber, {.major = 2, .sub = kSealedLinksVersionSub});
}

bool TablespaceRows::Add(std::string_view name) {
  SysDb sysDb(slot_);
  int32_t highest = -1;
  // The scan serves both the duplicate check, which ignores case, and the search for the highest
  // number. Gaps are not filled: rows 0, 1 and 4 lead to 5.
  for (DavTable rows = sysDb.AllRows(kTable); rows.ListNext();) {
    if (EqualsNoCase(rows.FieldByName("name").AsText(), name)) return false;
    highest = std::max(highest, rows.FieldByName("dbid").AsInt());
  }
  if (highest < 0) Throw(kNotFound, kTable);
  // Numbers run up to kMaxDatabases - 1.
  if (highest + 1 >= DavTask::kMaxDatabases) Throw(kNoSuchDatabase, name);
  Insert(sysDb, name, highest + 1, {.major = 1, .sub = 0});
  // Recorded only after the insert, so that a failed one leaves the destructor nothing to delete.
  added_.push_back(highest + 1);
  return true;
}

void CheckTablespaceName(std::string_view name) {
  if (!IsSimpleName(name)) Throw(kNoSuchService, name);
  // A name of 32 characters passes, one of 33 does not.
  if (name.size() > kMaxNameLength) Throw(kNameTooLong, name);
  // Taken, as callers have always been told, though by a folder of the server's and not by a tablespace.
  if (DatabaseDirectory::IsReserved(name) || EqualsNoCase(name, DatabaseDirectory::kWorkDatabase)) {
    Throw(kDuplicateKey, std::string(name) + " names a folder of the server's own");
  }
}

void CheckNotServersOwn(const UserIdentity& user, std::string_view tablespace) {
  // Internal users leave before the names are compared; for others the comparison ignores case, so
  // another spelling does not get past it.
  if (user.internalUser) return;
  if (EqualsNoCase(tablespace, kSysDbName) || EqualsNoCase(tablespace, kBlobDbName)) {
    Throw(kAccessDenied, std::string(tablespace) + " is the server's own tablespace");
  }
}

}  // namespace keldb
