#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/exec/DavSqlBase.h"

namespace keldb {

class DavStoreTab;
class DavTable;
class DbDesc;

// Runs statements, one after the other, for the SQL object that owns it. docs/sql.md describes each statement.
class DavSqlExec : public DavSqlBase {
 public:
  explicit DavSqlExec(DavFileImport& owner) : DavSqlBase(owner) {}
  // Closes the connection that a CONNECT of this executor opened.
  ~DavSqlExec();

  // Runs the statement at `index` of the list, which the statements of its blocks share. A KelExceptBase ends the
  // statement and shows in the results. Any other exception passes.
  void Execute(const SqlStatementList& statements, size_t index);

  // The results of the last statement, as DavFileImport describes them.
  ResultCode GetResultCode() const { return resultCode_; }
  std::string GetResultText() const;
  const std::string& GetStatusText() const { return status_; }
  const std::string& GetFailureMessage() const { return failureMessage_; }
  const std::vector<ResultColumn>& GetResultRows() const { return resultRows_; }
  const std::shared_ptr<DavView>& GetView() const { return view_; }
  // Null when there is none.
  DavStoreTab* GetResultTable() const;

 private:
  // A handler starts on the token after the words that chose it, and stops on the first token that it does not use.
  using Handler = void (DavSqlExec::*)(Cursor&);

  struct Dispatch {
    std::string_view word;
    std::string_view secondWord;
    std::string_view kind;  // What the status text begins with.
    Handler handler;
  };

  struct ObjectDispatch {
    std::string_view word;
    Handler handler;
  };

  // One value of an INSERT: a lone literal as its token, anything else as an expression.
  struct InsertValue {
    Cursor literal = nullptr;
    Expression expression = {};
  };

  struct Assignment {
    DavFld* field;
    Expression value;
  };

  enum class Account { kUser, kRole };

  // The optional clauses of CREATE USER and ALTER USER, as the values of their fields.
  struct UserClauses {
    std::optional<std::string> password = {};
    std::optional<char> enabled = {};
    std::optional<char> type = {};
  };

  struct GrantClauses {
    std::vector<std::string> items;
    std::string object;
    int32_t grantee = -1;
    bool grantOption = false;
  };

  // Whom the statements of a block report to.
  enum class Report { kEverything, kErrorsOnly };

  void RunTokens();
  void Fail(const KelExceptBase& error);
  void Create(Cursor& cursor);
  void Alter(Cursor& cursor);
  void Drop(Cursor& cursor);
  void DispatchObject(Cursor& cursor, std::span<const ObjectDispatch> objects);

  // Steps past the word, or raises kBadStatementEnd with the complaint or, without one, the token that stands there.
  void Expect(Cursor& cursor, std::string_view word, std::string_view complaint = {}) const;
  // A copy, so that a statement leaves nothing behind in the buffers and lists of the map.
  DbDesc SystemDatabase() const;

  // DavSqlExecChanges.cpp
  void Insert(Cursor& cursor);
  void Delete(Cursor& cursor);
  void Update(Cursor& cursor);
  void ChangeRows(Cursor& cursor, std::string_view resultText, int32_t (DavSqlExec::*change)(DavStoreTab&, Cursor&));
  int32_t InsertRow(DavStoreTab& table, Cursor& cursor);
  int32_t DeleteRows(DavStoreTab& table, Cursor& cursor);
  static int32_t DeleteInPlace(DavStoreTab& table);
  int32_t UpdateRows(DavStoreTab& table, Cursor& cursor);
  int32_t UpdateSelection(DavStoreTab& table, const std::vector<Assignment>& assignments);
  std::vector<DavFld*> ParseInsertColumns(DavTable& table, Cursor& cursor) const;
  std::vector<InsertValue> ParseInsertValues(Cursor& cursor, size_t expected) const;
  std::vector<Assignment> ParseSetList(DavTable& table, Cursor& cursor) const;
  void ApplySetList(const std::vector<Assignment>& assignments, DavTable& record);
  void ParseChangeCondition(const DavTable& table, Cursor& cursor);
  void LockForChange(const DavTable& table) const;
  void SelectRowsToChange();
  DavStoreTab& OpenStatementView(Cursor& cursor);
  void EnsureTransaction(const DavTable& table) const;
  // The :NEW row. `leading` holds the table's first fields in its order, which need not be looked up again.
  void CollectNewValues(const DavTable& table, std::span<DavFld* const> leading) const;
  static void ClearKey(DavTable& table);

  // DavSqlExecUtility.cpp
  void Commit(Cursor& cursor);
  void Rollback(Cursor& cursor);
  void OpenSelectView();
  void Select(Cursor& cursor);
  void OrderBy(Cursor& cursor);
  void Describe(Cursor& cursor);
  void Truncate(Cursor& cursor);
  void Print(Cursor& cursor);
  void RunFile(Cursor& cursor);

  // DavSqlExecUsers.cpp
  void CreateUser(Cursor& cursor) { CreateAccount(cursor, Account::kUser); }
  void CreateRole(Cursor& cursor) { CreateAccount(cursor, Account::kRole); }
  void DropUser(Cursor& cursor) { DropAccount(cursor, Account::kUser); }
  void DropRole(Cursor& cursor) { DropAccount(cursor, Account::kRole); }
  void AlterUser(Cursor& cursor);
  void CreateAccount(Cursor& cursor, Account account);
  void DropAccount(Cursor& cursor, Account account);
  UserClauses ParseUserClauses(Cursor& cursor) const;
  static void ApplyUserClauses(const UserClauses& clauses, DavTable& users);
  // The id of a user or role. FindUser answers nothing where RequireUser raises kBadCondition.
  std::optional<int32_t> FindUser(std::string_view name) const;
  int32_t RequireUser(Cursor name) const;

  // DavSqlExecGrants.cpp
  void Grant(Cursor& cursor);
  void Revoke(Cursor& cursor);
  GrantClauses ParseGrant(Cursor& cursor, std::string_view preposition);
  std::string ResolveGrantObject(Cursor name) const;

  // DavSqlExecSequences.cpp
  void CreateSequence(Cursor& cursor);
  void AlterSequence(Cursor& cursor);
  void DropSequence(Cursor& cursor);
  void ParseSequenceOptions(Cursor& cursor, DavTable& sequences) const;

  // DavSqlExecDatabases.cpp
  void CreateDatabase(Cursor& cursor);
  void DropDatabase(Cursor& cursor);
  void AlterDatabase(Cursor& cursor);
  std::string ParseDatabaseClause(Cursor& cursor, std::string_view keyword) const;
  std::string AddBlobFile(Cursor& cursor, DavTable& files) const;
  std::string DropBlobFile(Cursor& cursor, DavTable& files) const;

  // DavSqlExecSettings.cpp
  void AlterSession(Cursor& cursor);
  void AlterSystem(Cursor& cursor);
  void AlterTrigger(Cursor& cursor);
  void AlterJob(Cursor& cursor);
  // CREATE and DROP of a trigger or a job, which are accepted and do nothing.
  void IgnoreStatement(Cursor& /*cursor*/) {}
  void SetLogLevel(Cursor& cursor, const std::string& name);
  void SetNetLock(Cursor& cursor, const std::string& name);
  int32_t ParseLogCategory(Cursor& cursor) const;
  bool ParseEnable(Cursor& cursor) const;
  void ExpectEquals(Cursor& cursor) const;

  // DavSqlExecSession.cpp
  void Exec(Cursor& cursor);
  void SetVariable(Cursor& cursor);
  void Connect(Cursor& cursor);
  void Disconnect(Cursor& cursor);
  std::string SelectOneValue(Cursor& cursor);

  // DavSqlExecBlocks.cpp
  void If(Cursor& cursor);
  void ForLoop(Cursor& cursor);
  void Block(Cursor& cursor);
  void CheckBlock(Cursor afterBlock) const;
  void RunBranch(Cursor first, Cursor last);
  void RunCountingLoop(const std::string& name, Cursor range, Cursor loop, Cursor endLoop);
  void RunQueryLoop(const std::string& name, Cursor query, Cursor loop, Cursor endLoop);
  void RunBlock(Cursor first, Cursor last, Report report = Report::kEverything);

  std::string status_;
  ResultCode resultCode_ = kOk;
  std::string failureMessage_;
};

}  // namespace keldb
