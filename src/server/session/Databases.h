// Opening and closing served databases. A database is open while the session map holds its service session.
#pragma once

#include <cstdint>
#include <string_view>

namespace keldb {

// Opens the named database, under the global server mutex, and brings its SYSDB up to the dictionary that this library
// carries. Answers the new database id; kNoSuchService when no database was opened, because the name is not
// registered, its directory is served under another name already (which then answers to this one too), or the open
// failed.
uint32_t CheckSysdbDictionary(std::string_view name);

// Takes the database out of the map, ends its jobs and closes its session. kTimeout, and the database stays open, when
// the jobs do not end.
uint32_t CloseDatabase(uint32_t dbId);

// Logs the registered databases and starts the job timer. It opens none of them.
void InitDatabasesFromParamFile();

// Stops the timer and waits for the running jobs. The databases stay open.
void EndAllJobs();

void CloseAllDatabases();

}  // namespace keldb
