#include "server/exports/Serve.h"
#include "server/session/Databases.h"
#include "server/session/Login.h"

using namespace keldb;

namespace {

// The host can do nothing about a failure to start or stop, so it hears of none.
SrvResult AlwaysOk(void (*step)(), const char* name = __builtin_FUNCTION()) {
  try {
    step();
  } catch (...) {
    LogUnhandledException(name);
  }
  return kOk;
}

}  // namespace

SrvResult SrvInitUserTable(uint32_t users) { return AllocUserTable(users); }

SrvResult SrvInitSessions() { return AlwaysOk(InitDatabasesFromParamFile); }

SrvResult SrvTerminateDepends() { return AlwaysOk(EndAllJobs); }

SrvResult SrvTerminate() {
  return AlwaysOk([] {
    LogoffAllUsers(Users::kOrdinary);
    CloseAllDatabases();
    LogoffAllUsers(Users::kAll);
    FreeUserTable();
  });
}

SrvResult SrvInitDataLinks() { return kOk; }

SrvResult SrvCloseDataLinks() { return kOk; }

// Inside the server there is no other host to connect to.
SrvResult SrvConnect(SrvSlot, const char*) { return kFunctionUnavailable; }
