#include "server/session/DllMain.h"

#include <string>

#include "server/session/Log.h"
#include "server/session/ServerState.h"
#include "server/session/UserTable.h"
#include "tablelib/FunctionLoader.h"

namespace keldb {
namespace {

void LogSeparator() { ServerLog(LogLevel::kMessage, std::string(67, '-')); }

}  // namespace

bool DllMain(platform::ModuleHandle module, DllReason reason) noexcept try {
  if (reason == DllReason::kProcessDetach) {
    ServerLog(LogLevel::kMessage, "Server stopped.\n");
    LogSeparator();
    return true;
  }
  ServerFunctions().Resolve(module);
  InitServerIdentity(module);
  LogSeparator();
  ServerLog(LogLevel::kMessage, "Server started.\n");
  ReadServerSettings();
  return AllocUserTable(0) == kOk;
} catch (...) {
  return false;
}

}  // namespace keldb
