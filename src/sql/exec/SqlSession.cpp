#include "sql/exec/SqlSession.h"

#include <algorithm>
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

void SqlSession::ReloadChangedTablespaces() {
  try {
    const std::vector<std::string> names = login.databases.ReloadChanged();
    // A block that holds the refused statement fails after it, and then finds nothing more to load.
    if (!names.empty()) reloaded = names;
    // The accounts are read from the system database's description.
    if (std::ranges::find(names, kSysDbName) != names.end()) OpenUsers(login);
  } catch (const KelExceptBase&) {
    // The tablespace stays changed on the server, which refuses the next statement in the same way.
  }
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
