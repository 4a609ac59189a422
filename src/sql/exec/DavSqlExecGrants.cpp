// GRANT and REVOKE. The items are written one by one, so those before a failing item stay.

#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// The words between the commas, joined by blanks.
std::vector<std::string> SplitItems(Cursor first, Cursor end) {
  std::vector<std::string> items(1);
  for (Cursor token = first; token != end; ++token) {
    if (token->Is(",")) {
      items.emplace_back();
    } else {
      items.back().append(items.back().empty() ? "" : " ").append(token->text);
    }
  }
  if (items.back().empty()) items.pop_back();
  return items;
}

// Makes the row of a privilege or of a role membership in the buffer of its table.
class GrantRows {
 public:
  GrantRows(const DbDesc& sysdb, int32_t grantee, bool grantOption)
      : sysdb_(sysdb), grantee_(grantee), grantOption_(grantOption) {
    dictionary_.FindList("");
  }

  // Null when no privilege has that name.
  DavTable* Privilege(std::string_view name, std::string_view object) {
    if (!dictionary_.ListFind("spname", name)) return nullptr;
    Start(privileges_, "dbuserid");
    privileges_.FieldByName("spid").SetLong(dictionary_.FieldByName("spid").AsLong());
    privileges_.FieldByName("sp_object").SetText(object);
    return &privileges_;
  }

  DavTable* Role(std::optional<int32_t> role) {
    if (!role) return nullptr;
    Start(links_, "userid");
    links_.FieldByName("roleid").SetLong(*role);
    return &links_;
  }

 private:
  void Start(DavTable& table, std::string_view granteeField) const {
    table.ClearBuffer();
    table.FieldByName(granteeField).SetLong(grantee_);
    table.FieldByName("grantoption").SetShort(grantOption_ ? 1 : 0);
  }

  DbDesc sysdb_;
  int32_t grantee_;
  bool grantOption_;
  DavTable dictionary_{&sysdb_, "sysprivilegdict"};
  DavTable privileges_{&sysdb_, "sysprivilegs"};
  DavTable links_{&sysdb_, "userlink"};
};

std::string UnknownItem(const std::string& item) {
  return "Following system-privilege or role not found: " + item + "\n";
}

// Deletes the privilege whose row is in the buffer. Its object is stored as it was written but holds in any letter
// case, so every spelling must go, or the right would outlast its revocation.
void DeletePrivilege(DavTable& privileges) {
  const FieldConditions wanted = {{"spid", privileges.FieldByName("spid").AsString()},
                                  {"sp_object", privileges.FieldByName("sp_object").AsString()}};
  privileges.SetKey("uid_sp_obj");
  if (!privileges.FindList("dbuserid") || !privileges.ListFindWhere(wanted)) Throw(kNotFound);
  do {
    privileges.DelRec(IfMissing::kThrow);
  } while (privileges.ListFindWhere(wanted, privileges.ListPos() + 1));
}

void DeleteMembership(DavTable& links) {
  links.SetKey("userlinkkey");
  links.DelRec(IfMissing::kThrow);
}

}  // namespace

DavSqlExec::GrantClauses DavSqlExec::ParseGrant(Cursor& cursor, std::string_view preposition) {
  WithErrorPosition(cursor, [&] { session().EndTransaction(TransactionEnd::kCommit); });
  const Cursor first = cursor;
  const Cursor to = FindNamedItem(first, end_, preposition);
  if (to == end_) ThrowRowColumnError(kBadStatementEnd, std::string(preposition) + " keyword is missing!", cursor);

  GrantClauses clauses;
  cursor = to + 1;
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "Username not found!", cursor);
  clauses.grantee = RequireUser(cursor++);
  if (!cursor->Is(";")) {
    constexpr std::string_view kNoEnd = "Missing ';' from end of command!";
    Expect(cursor, "WITH", kNoEnd);
    Expect(cursor, "GRANT", "Missing 'GRANT' after 'WITH'!");
    Expect(cursor, "OPTION", "Missing 'OPTION' after 'GRANT'!");
    if (!cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, kNoEnd, cursor);
    clauses.grantOption = true;
  }

  const Cursor on = FindNamedItem(first, to, "ON");
  if (on != to) {
    if (on + 1 == to) ThrowRowColumnError(kBadStatementEnd, "Object name not found after ON clausure.", to);
    if (on + 2 != to) ThrowRowColumnError(kUnknownToken, on[2].text, on + 2);
    clauses.object = ResolveGrantObject(on + 1);
  }
  clauses.items = SplitItems(first, on);
  if (clauses.items.empty()) ThrowRowColumnError(kBadStatementEnd, "Privileg not found!", first);
  return clauses;
}

std::string DavSqlExec::ResolveGrantObject(Cursor name) const {
  if (EqualsNoCase(name->text, kBlobDbName)) return kBlobDbName;
  if (databases().Contains(name->text)) return std::string(name->text);
  if (const SoleMatch<SqlTableName> table = MatchTables(Tokenize(name->text)); table.IsOne()) {
    return table.first->tablespace + "." + table.first->table;
  }
  DbDesc sysdb = SystemDatabase();
  DavTable sequences(&sysdb, "sequencies");
  if (sequences.FindList("") && sequences.ListFind("seq_name", name->text)) return std::string(name->text);
  ThrowRowColumnError(kBadStatementEnd, "Unknown object.", name);
}

void DavSqlExec::Grant(Cursor& cursor) {
  const GrantClauses clauses = ParseGrant(cursor, "TO");
  GrantRows rows(SystemDatabase(), clauses.grantee, clauses.grantOption);
  for (const std::string& item : clauses.items) {
    DavTable* const privilege = rows.Privilege(item, clauses.object);
    DavTable* const row = privilege != nullptr ? privilege : rows.Role(FindUser(item));
    if (row == nullptr) ThrowRowColumnError(kBadStatementEnd, UnknownItem(item), cursor);
    try {
      row->NewRec();
    } catch (const KelExceptBase& error) {
      if (error.GetCode() != kDuplicateKey) ThrowRowColumnError(error.GetCode(), item, cursor);
      const char* held = privilege != nullptr ? "User alredy have privileg: " : "User alredy have role: ";
      ThrowRowColumnError(kBadStatementEnd, held + item, cursor);
    }
  }
  SetResultText("Role(s) granted.");
}

void DavSqlExec::Revoke(Cursor& cursor) {
  const GrantClauses clauses = ParseGrant(cursor, "FROM");
  GrantRows rows(SystemDatabase(), clauses.grantee, clauses.grantOption);
  for (const std::string& item : clauses.items) {
    DavTable* const privilege = rows.Privilege(item, clauses.object);
    DavTable* const row = privilege != nullptr ? privilege : rows.Role(FindUser(item));
    if (row == nullptr) ThrowRowColumnError(kBadCondition, UnknownItem(item), cursor);
    try {
      if (privilege != nullptr) {
        DeletePrivilege(*row);
      } else {
        DeleteMembership(*row);
      }
    } catch (const KelExceptBase& error) {
      const char* lacked = privilege != nullptr ? "User have not privileg: " : "User have not role: ";
      ThrowRowColumnError(error.GetCode(), lacked + item + ". Can't revoke.\n", cursor);
    }
  }
  SetResultText("Role(s) revoked.");
}

}  // namespace keldb
