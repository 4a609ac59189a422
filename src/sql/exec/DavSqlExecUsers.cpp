// CREATE, ALTER and DROP of users and roles. Names and passwords are stored folded and scrambled.

#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbUser.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

std::string Stored(std::string_view text) { return ScrambleUserText(FoldUserText(text)); }

size_t FieldCapacity(const DbDesc& sysdb, std::string_view field) {
  return static_cast<size_t>(sysdb.GetFieldSize("dbuser", field, true));
}

// What DBUSER.NAME holds, and so the longest name that any statement takes.
size_t NameCapacity(const DbDesc& sysdb) { return FieldCapacity(sysdb, "name"); }

bool IsRole(const DavTable& users) { return DbUser::ReadRow(users).IsRole(); }

void DeleteRowsWith(DbDesc& sysdb, std::string_view tableName, std::string_view field, int32_t id) {
  DavTable table(&sysdb, tableName);
  table.FieldByName(field).SetLong(id);
  table.FindList(field);
  table.SetPrimaryKey();
  while (table.ListNext()) table.DelRec(IfMissing::kThrow);
}

}  // namespace

DavSqlExec::UserClauses DavSqlExec::ParseUserClauses(Cursor& cursor) const {
  UserClauses clauses;
  if (AcceptKeyword(cursor, "IDENTIFIED")) {
    if (!AcceptKeyword(cursor, "BY")) ThrowRowColumnError(kMissingIdentifiedBy, "", cursor);
    const Cursor password = cursor;
    const std::string text(TakeToken(cursor));
    // The field would refuse it too, but by its own name.
    if (const size_t capacity = FieldCapacity(databases().Get(kSysDbName), "psw"); text.size() > capacity) {
      ThrowRowColumnError(kBadFieldSize, FormatStr("a password has at most %zu characters", capacity), password);
    }
    clauses.password = Stored(text);
  }
  if (AcceptKeyword(cursor, "ACCOUNT")) {
    const bool locked = AcceptKeyword(cursor, "LOCK");
    if (!locked) Expect(cursor, "UNLOCK", "Missing LOCK or UNLOCK keyword after the ACCOUNT!");
    clauses.enabled = locked ? 0 : 1;
  }
  if (AcceptKeyword(cursor, "TYPE")) {
    const bool hidden = AcceptKeyword(cursor, "HIDDEN");
    if (!hidden) Expect(cursor, "VISIBLE", "Missing HIDDEN or VISIBLE keyword after the TYPE!");
    clauses.type = hidden ? DbUserEntry::kHidden : 0;
  }
  return clauses;
}

void DavSqlExec::ApplyUserClauses(const UserClauses& clauses, DavTable& users) {
  if (clauses.password) users.FieldByName("psw").SetText(*clauses.password);
  if (clauses.enabled) users.FieldByName("enabled").SetChar(*clauses.enabled);
  if (clauses.type) users.FieldByName("type").SetChar(*clauses.type);
}

void DavSqlExec::CreateAccount(Cursor& cursor, Account account) {
  const bool role = account == Account::kRole;
  SetResultText(role ? "Cannot create role: " : "Cannot create user: ");
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "Missing User or Role name!", cursor);
  const Cursor nameToken = cursor;
  const std::string name(TakeToken(cursor));
  resultText_ += name;
  const UserClauses clauses = role ? UserClauses{.type = DbUserEntry::kRole} : ParseUserClauses(cursor);
  ExpectEnd(cursor);

  DbDesc sysdb = SystemDatabase();
  DavTable users(&sysdb, "dbuser");
  // GRANT and REVOKE must be able to name every account that can be made.
  if (name.size() > NameCapacity(sysdb)) ThrowRowColumnError(kNameTooLong, "Username to long: " + name, nameToken);
  // The unique key would let in a name that an older row holds with an accented letter in another case.
  if (FindUserRow(users, name)) ThrowRowColumnError(kDuplicateKey, name, nameToken);
  users.ClearBuffer();
  users.FieldByName("name").SetText(Stored(name));
  users.FieldByName("enabled").SetChar(1);
  ApplyUserClauses(clauses, users);
  users.SetIdSequenceName("sysdb_dbuser");
  users.FieldByName("userid").SetLong(users.GetNextId());
  users.NewRec();
  SetResultText((role ? "Role " : "User ") + FoldUserText(name) + " created succesfuly!");
}

void DavSqlExec::AlterUser(Cursor& cursor) {
  SetResultText("Cannot alter user: ");
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "Missing User name!", cursor);
  const std::string name(TakeToken(cursor));
  resultText_ += name;
  const UserClauses clauses = ParseUserClauses(cursor);
  ExpectEnd(cursor);

  DbDesc sysdb = SystemDatabase();
  DavTable users(&sysdb, "dbuser");
  if (!FindUserRow(users, name)) ThrowRowColumnError(kNotFound, "Missing user: " + name, cursor);
  if (IsRole(users)) ThrowRowColumnError(kNotFound, "Can not alter role: " + name, cursor);
  ApplyUserClauses(clauses, users);
  users.ModRec(IfMissing::kThrow);
  SetResultText("User " + name + " altered!");
}

void DavSqlExec::DropAccount(Cursor& cursor, Account account) {
  const bool role = account == Account::kRole;
  SetResultText(role ? "Cannot drop role: " : "Cannot drop user: ");
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "", cursor);
  const std::string name(TakeToken(cursor));
  resultText_ += name;
  ExpectEnd(cursor);

  DbDesc sysdb = SystemDatabase();
  DavTable users(&sysdb, "dbuser");
  if (!FindUserRow(users, name) || IsRole(users) != role) {
    ThrowRowColumnError(kNotFound, (role ? "Missing role: " : "Missing user: ") + name, cursor);
  }
  const int32_t id = users.FieldByName("userid").AsLong();

  // The server judges each row by itself. One transaction makes its refusal of any, as of the built-in roles, keep all.
  sysdb.BeginTransaction("SQL", IfActive::kThrow);
  ScopeGuard rollback([&] { databases().EndTransaction(TransactionEnd::kRollback); });
  DeleteRowsWith(sysdb, "userlink", "userid", id);
  DeleteRowsWith(sysdb, "userlink", "roleid", id);
  DeleteRowsWith(sysdb, "sysprivilegs", "dbuserid", id);
  users.DelRec(IfMissing::kThrow);
  rollback.Dismiss();
  sysdb.EndTransaction(TransactionEnd::kCommit);
  SetResultText((role ? "Role " : "User ") + FoldUserText(name) + " dropped!");
}

std::optional<int32_t> DavSqlExec::FindUser(std::string_view name) const {
  DbDesc sysdb = SystemDatabase();
  DavTable users(&sysdb, "dbuser");
  if (name.size() > NameCapacity(sysdb) || !FindUserRow(users, name)) return std::nullopt;
  return users.FieldByName("userid").AsLong();
}

int32_t DavSqlExec::RequireUser(Cursor name) const {
  if (const std::optional<int32_t> id = FindUser(name->text)) return *id;
  const bool tooLong = name->text.size() > NameCapacity(databases().Get(kSysDbName));
  ThrowRowColumnError(kBadCondition, (tooLong ? "Username to long: " : "Missing username: ") + std::string(name->text),
                      name);
}

}  // namespace keldb
