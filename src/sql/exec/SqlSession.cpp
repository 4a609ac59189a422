#include "sql/exec/SqlSession.h"

#include <utility>

#include "tablelib/KeConn.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

void OpenUsers(SqlSession::Login& login) { login.users.Open(login.databases, {.roles = true, .hidden = true}); }

}  // namespace

SqlSession::SqlSession() = default;

SqlSession::~SqlSession() = default;

void SqlSession::Attach(const DbDescMap& databases) {
  if (databases.GetHandle() != login.databases.GetHandle()) login.inTransaction = false;
  login.databases = databases;
  OpenUsers(login);
}

void SqlSession::EndTransaction(TransactionEnd end) {
  login.inTransaction = false;
  login.databases.EndTransactionChecked(end);
}

void SqlSession::Connect(std::unique_ptr<KeConn> connection, const DavSqlExec& executor) {
  Login next;
  next.databases.SetHandle(connection->GetUserHandle());
  if (!next.databases.ReadTablespaces()) Throw(kDatabaseClosed, kSysDbName);
  OpenUsers(next);

  connections_.push_back({std::move(connection), &executor, login});
  login = next;
}

void SqlSession::Disconnect() {
  if (connections_.empty()) return;
  login = connections_.back().before;
  connections_.pop_back();
}

void SqlSession::DisconnectIfOpenedBy(const DavSqlExec& executor) {
  if (!connections_.empty() && connections_.back().openedBy == &executor) Disconnect();
}

}  // namespace keldb
