#pragma once

#include <set>
#include <string>

#include "host/command/Backend.h"
#include "host/command/Commands.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/KeConn.h"
#include "utils/container/FunctionRef.h"

namespace keldb::host {

// The command's database name, as the server takes it.
std::string DatabaseName(const Options& options);

// Registers the connection entry by which the command logs in to the database. Raises KelExceptBase.
void WriteConnectionEntry(const std::string& database);

// The folders directly in `folder`, by name; none when it cannot be listed. Archives and backups are such folders.
std::set<std::string> FoldersIn(const std::string& folder);

// The command's user, logged in to the command's database.
class Session {
 public:
  // Asks for the password and logs in. Raises KelExceptBase or CommandError.
  explicit Session(const Options& options);

  const KeConn& connection() const { return connection_; }
  std::string Parameter(const std::string& key) const { return databases_.GetServerParam(key); }
  // The server's cause of this connection's last refused call, which it keeps for the next call only; empty where it
  // kept none, as when another administration holds the database, or cannot say it.
  std::string RefusalCause() const;
  // Runs `call`; its refusal is raised again with the server's cause in its words, where the server kept one, since
  // the answer carries only the code.
  void WithRefusalCause(FunctionRef<void()> call) const;

  // Raises DbDescError kDatabaseClosed when they cannot be read.
  const DbDescMap& OpenTablespaces();

 private:
  std::string password_;  // Asked for first, so that nothing is held while the user types.
  Backend backend_;
  KeConn connection_;
  DbDescMap databases_;
};

}  // namespace keldb::host
