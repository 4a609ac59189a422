// Opening and closing served databases. A database is open while the session map holds its service session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "utils/error/ResultCode.h"

namespace keldb {

class ServiceSession;

// The session that serves this directory, however it is spelled; null when there is none.
std::shared_ptr<ServiceSession> FindDatabaseByPath(std::string_view path);

// Opens the named database, under the global server mutex, and brings its SYSDB up to the dictionary that this library
// carries. Answers the new database id; kNoSuchService when no database was opened, because the name is not
// registered, its directory is served under another name already (which then answers to this one too), or the open
// failed; then `openFailure`, when given, has the code of the failed open.
uint32_t CheckSysdbDictionary(std::string_view name, ResultCode* openFailure = nullptr);

// Ends the database's jobs, closes its session and takes it out of the map. kTimeout, and the database stays open, when
// the jobs do not end.
ResultCode CloseDatabase(uint32_t dbId);

// Unregisters and deletes a database with its archives, after its users' logoff and the end of its service; they keep
// their slots and can only log off. It reads nothing of the database, so that no damage to it can keep it. `by` names
// who asked, for the server's log. The caller holds the global server mutex and has checked the caller's right.
ResultCode DropDatabase(const std::string& name, std::string_view by);

// Logs the registered databases and starts the job timer. It opens none of them.
void InitDatabasesFromParamFile();

// Stops the timer and waits for the running jobs. The databases stay open.
void EndAllJobs();

void CloseAllDatabases();

}  // namespace keldb
