#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"

namespace keldb {

class DavSqlExec;
class DavView;
class KeConn;

// Raised when blocks and scripts lie too deep inside each other. No statement but the outermost catches it, since a
// script that calls itself twice would otherwise go on for ever.
class NestingTooDeep : public std::exception {};

// What the statements of one SQL object share: whose login they run under, and the values they leave for each other.
class SqlSession {
 public:
  // A user's view of a database, and whether SQL has begun a transaction for that user.
  struct Login {
    DbDescMap databases;
    DbUser users;
    bool inTransaction = false;
  };

  // By upper-case name.
  template <class Value>
  using ByName = std::map<std::string, Value, std::less<>>;

  SqlSession();
  ~SqlSession();

  void Attach(const DbDescMap& databases);

  // Commits or rolls back whatever transaction the user has, whoever began it. It is over even when this raises.
  void EndTransaction(TransactionEnd end);

  // Puts the current login aside for that of the open connection. A failure changes nothing.
  void Connect(std::unique_ptr<KeConn> connection, const DavSqlExec& executor);

  // After a statement refused with 10074: the current login's descriptions of the tablespaces whose layout has changed
  // are loaded anew, so that the next statement is built on the new layout, and their names are kept in `reloaded`
  // (which the caller empties). A failure is left for the next statement to meet.
  void ReloadChangedTablespaces();

  // Close the latest connection and go back to the login before it. Work that it has not committed is lost.
  void Disconnect();
  void DisconnectIfOpenedBy(const DavSqlExec& executor);

  Login login;
  ByName<std::string> variables;
  ByName<std::shared_ptr<DavView>> loopViews;
  // The texts of the fields of the record inserted last, by upper-case name in the table's order. A list rather than a
  // map, so that each insert overwrites the entries of the one before in place.
  std::vector<std::pair<std::string, std::string>> newValues;
  std::vector<std::string> reloaded;  // By the last ReloadChangedTablespaces.
  bool found = false;
  int32_t rowCount = 0;
  int depth = 0;  // The number of statement lists that are running inside each other.

 private:
  struct Connection {
    std::unique_ptr<KeConn> connection;
    const DavSqlExec* openedBy;
    Login before;
  };

  std::vector<Connection> connections_;
};

}  // namespace keldb
