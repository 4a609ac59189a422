// Which privilege each request needs.

#include <algorithm>
#include <initializer_list>
#include <string>

#include "server/blob/InDbBlob.h"
#include "server/services/DclModule.h"
#include "server/services/PrivilegeReader.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Who may do something with a table of SYSDB.
enum class Who {
  kAnyone,
  kAlterDatabase,
  kAlterUser,
  kByRow,  // It depends on what the row would give or take.
  kNobody,
};

struct SystemTableRule {
  std::string_view table;
  Who read;
  Who write;
};

// Nobody may touch a table that is not listed. Every description that a client builds reads TABLES and FIELDS.
constexpr SystemTableRule kSystemTableRules[] = {
    {"TABLESPACE", Who::kAnyone, Who::kAlterDatabase},
    {"TABLES", Who::kAnyone, Who::kAlterDatabase},
    {"FIELDS", Who::kAnyone, Who::kAlterDatabase},
    {"FILEBLOBS", Who::kAnyone, Who::kAlterDatabase},
    {"SEQUENCIES", Who::kAlterDatabase, Who::kAlterDatabase},
    {"EXTDLL", Who::kAlterDatabase, Who::kAlterDatabase},
    {"EXTFUNC", Who::kAlterDatabase, Who::kAlterDatabase},
    {"TRIGGERLIST", Who::kAlterDatabase, Who::kAlterDatabase},
    {"JOBS", Who::kAlterDatabase, Who::kAlterDatabase},
    {"DATABASELINK", Who::kAlterDatabase, Who::kAlterDatabase},
    {"TABLEDATALINK", Who::kAlterDatabase, Who::kAlterDatabase},
    {"DBUSER", Who::kAnyone, Who::kByRow},
    {"USERLINK", Who::kAlterUser, Who::kByRow},
    {"SYSPRIVILEGS", Who::kAlterUser, Who::kByRow},
    {"SYSPRIVILEGDICT", Who::kAlterUser, Who::kNobody},
    // The audit: rows that nobody may forge or wipe, and that nobody without the right may keep from being written.
    {"EVENTS", Who::kAnyone, Who::kAlterDatabase},
};

bool IsRead(Op op) { return CategoryOf(op) == kLogQuery || op == Op::kFindBetween; }

bool IsIncrement(Op op) { return op == Op::kIncFld || op == Op::kIncSysFld; }

// Empty for an operation that no privilege allows on a table.
std::string_view TablePrivilege(Op op) {
  if (IsRead(op)) return privilege::kSelect;
  if (op == Op::kNewRec) return privilege::kInsert;
  if (op == Op::kModRec || IsIncrement(op)) return privilege::kUpdate;
  if (op == Op::kDelRec) return privilege::kDelete;
  return {};
}

bool RecordPrivilege(Op op, GrantScope table, const PrivilegeSet& held) {
  const std::string_view needed = TablePrivilege(op);
  return !needed.empty() && (held.HasPrivilege(needed, table) || held.HasPrivilege(privilege::kAll, table));
}

// A write lock serves whichever write the holder may make.
bool TableLockPrivilege(LockUse lock, GrantScope table, const PrivilegeSet& held) {
  if (lock == LockUse::kRead) return RecordPrivilege(Op::kFindRec, table, held);
  return std::ranges::any_of(std::initializer_list<Op>{Op::kNewRec, Op::kModRec, Op::kDelRec},
                             [&](Op write) { return RecordPrivilege(write, table, held); });
}

bool MayDraw(std::string_view sequence, const PrivilegeSet& held) {
  if (held.HasPrivilegeOnName(privilege::kUsage, sequence) || held.HasPrivilegeOnName(privilege::kAll, sequence)) {
    return true;
  }
  return StartsWithNoCase(sequence, "SYSDB_") &&
         (held.HasPrivilege(privilege::kAlterUser) || held.HasPrivilege(privilege::kAlterDatabase));
}

bool IsBuiltInRole(PrivilegeReader& reader, int32_t userId) {
  const std::string name = reader.FindUser(userId).name;
  return name == ScrambleUserText(kDbaRole) || name == ScrambleUserText(kResourceRole);
}

// `row` holds a row of DBUSER, USERLINK or SYSPRIVILEGS.
bool MayWriteAccountRow(const DavTable& row, const PrivilegeSet& held, PrivilegeReader& reader) {
  if (row.GetName() == "DBUSER") {
    return held.HasPrivilege(privilege::kAlterUser) && !IsBuiltInRole(reader, row.FieldByName("userid").AsLong());
  }
  if (row.GetName() == "USERLINK") {
    const int32_t roleId = row.FieldByName("roleid").AsLong();
    const DbUserEntry role = reader.FindUser(roleId);
    // An id that nobody has yet holds nothing, but would hand over whatever its future owner is given.
    if (role.userId == DbUserEntry::kNoUser) Throw(kNotFound, "role_id=" + std::to_string(roleId));
    // So would a role that holds nothing yet, and a user: whoever later grants them something would widen the link
    // without seeing it. Only an account manager may make such a link.
    const PrivilegeSet granted = reader.LoadUserPrivileges(roleId);
    if ((!role.IsRole() || granted.IsEmpty()) && !held.HasPrivilege(privilege::kAlterUser)) return false;
    return held.CanGrantRole(granted);
  }
  return !IsBuiltInRole(reader, row.FieldByName("dbuserid").AsLong()) && held.CanGrant(reader.ReadGrant(row));
}

}  // namespace

bool DclModule::CheckPrivilege(const SrvUserRecord& user, const RightsRequest& request) {
  if (user.internalUser || ServerAccess::IsSet()) return true;
  try {
    if (request.lock != LockUse::kNone) return LockPrivilege(user, request);
    if (request.blob != BlobUse::kNone) return BlobPrivilege(user, request);
    if (request.recType == -1 || request.op == Op::kTruncateFile) return SystemPrivilege(user, request);

    const DbStruct* dictionary = OpenDictionary(user, request.db);
    if (dictionary == nullptr) return false;
    if (IsSysDb(*dictionary)) return RequiredPrivilege(user, request, *dictionary);
    return RecordPrivilege(request.op, {dictionary->GetName(), request.recType}, PrivilegesOf(user));
  } catch (...) {
    ReportCurrentException(user.slot);
    return false;
  }
}

bool DclModule::MaySeePasswords(const SrvUserRecord& user) {
  if (user.internalUser || ServerAccess::IsSet()) return true;
  try {
    return PrivilegesOf(user).HasPrivilege(privilege::kAlterUser);
  } catch (...) {
    ReportCurrentException(user.slot);
    return false;
  }
}

bool DclModule::SystemPrivilege(const SrvUserRecord& user, const RightsRequest& request) {
  switch (request.op) {
    case Op::kFindData:
    case Op::kWriteData:
    case Op::kStatistic:
    case Op::kGetServiceNames:
      return true;
    case Op::kGetServerParam:
      return !StartsWithNoCase(request.name, "checktsp") ||
             PrivilegesOf(user).HasPrivilege(privilege::kControlDatabase);
    case Op::kArchiveDb:
    case Op::kRestoreArchive:
    case Op::kDropDatabase:
    case Op::kReindex:
    case Op::kKillUser:
    case Op::kSetServerParam:
      return PrivilegesOf(user).HasPrivilege(privilege::kControlDatabase);
    case Op::kCreateTablespace:
    case Op::kRestructure:
    case Op::kTruncateFile:
      return PrivilegesOf(user).HasPrivilege(privilege::kAlterDatabase);
    case Op::kGetNextId:
      return MayDraw(request.name, PrivilegesOf(user));
    default:
      return false;
  }
}

bool DclModule::RequiredPrivilege(const SrvUserRecord& user, const RightsRequest& request, const DbStruct& sysDb) {
  const auto* rule =
      std::ranges::find(kSystemTableRules, sysDb.GetRecordName(request.recType), &SystemTableRule::table);
  if (rule == std::end(kSystemTableRules)) return false;

  Who who = IsRead(request.op) ? rule->read : rule->write;
  // A lock names no row, so where rows are judged one by one it takes the right to write any of them.
  if (who == Who::kByRow && request.lock != LockUse::kNone) who = Who::kAlterUser;
  switch (who) {
    case Who::kAnyone:
      return true;
    case Who::kAlterDatabase:
      return PrivilegesOf(user).HasPrivilege(privilege::kAlterDatabase);
    case Who::kAlterUser:
      return PrivilegesOf(user).HasPrivilege(privilege::kAlterUser);
    case Who::kByRow:
      return MayWriteAccountRows(user, request, sysDb);
    case Who::kNobody:
      break;
  }
  return false;
}

// A lock is judged as the reads or writes that it holds off. The record types of an open blob database take the
// rights of blobs, since blob calls lock them all. SYSDB is read without locks, so a read lock there holds nothing.
bool DclModule::LockPrivilege(const SrvUserRecord& user, const RightsRequest& request) {
  const bool write = request.lock == LockUse::kWrite;
  if (const InDbBlob* blobs = user.FindOpenBlob(request.db); blobs != nullptr && blobs->HasBlobLayout()) {
    const auto may = [&](BlobUse use) {
      return BlobPrivilege(user, {.op = request.op, .db = request.db, .blob = use});
    };
    return write ? may(BlobUse::kStore) || may(BlobUse::kDelete) : may(BlobUse::kRead);
  }
  const DbStruct* dictionary = OpenDictionary(user, request.db);
  if (dictionary == nullptr) return false;
  if (IsSysDb(*dictionary)) return !write || RequiredPrivilege(user, request, *dictionary);
  return TableLockPrivilege(request.lock, {dictionary->GetName(), request.recType}, PrivilegesOf(user));
}

bool DclModule::MayWriteAccountRows(const SrvUserRecord& user, const RightsRequest& request, const DbStruct& sysDb) {
  // An increment would turn a row that may be written into one that nobody has judged.
  if (IsIncrement(request.op)) return false;
  const std::string& table = sysDb.GetRecordName(request.recType);
  if (request.image == nullptr) {
    if (table == "SYSPRIVILEGS") ServerLog(LogLevel::kMessage, "no rec data in grant\n");
    return false;
  }

  const PrivilegeSet& held = PrivilegesOf(user);
  PrivilegeReader reader(sessionSlot_);
  // The reader's own finds would overwrite a row that stood in its buffers.
  DbDesc rows = *reader.sysDb().Table(table).GetDbDesc();
  const auto mayWrite = [&](const void* image) {
    rows.SetRecordBuffer(AsBytes(image, sysDb.GetRecordEntry(request.recType).imageSize()), table);
    return MayWriteAccountRow(DavTable(&rows, table), held, reader);
  };

  return mayWrite(request.image) && (request.stored == nullptr || mayWrite(request.stored));
}

}  // namespace keldb
