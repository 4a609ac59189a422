/*
 * Looks up the exports by name once, so that later calls go through stored pointers, and ties the
 * server's start and end to the object's life.
 */
#include "host/serve/ServerLibrary.h"

#include "platform/Process.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb::host {

ServerLibrary::ServerLibrary() {
  platform::LoadedModule library(platform::kServerModuleName);
  if (!library) Throw<KelExceptSys>(platform::LastError(), "libkeldb.so");
  module_ = library.handle();
  // A job that outlasts the shut-down's wait is still running the library's code.
  library.KeepLoaded();
  // Kept in table order, since Invoke uses one row number for both kExports and functions_.
  for (const Export& row : kExports) functions_.push_back(Find(std::string(row.name)));
  terminateDepends_ = FindStep("SrvTerminateDepends");
  terminate_ = FindStep("SrvTerminate");
  // Comes last, so that a missing export raises before this call is made.
  FindStep("SrvInitSessions")();
}

ServerLibrary::~ServerLibrary() {
  terminateDepends_();
  terminate_();
}

void* ServerLibrary::Find(const std::string& name) const {
  void* function = platform::FindSymbol(module_, name);
  if (function == nullptr) Throw<KelExceptSys>(platform::LastError(), name);
  return function;
}

uint32_t OrdinaryProcessId(uint32_t clientId) { return clientId == platform::ProcessId() ? 0 : clientId; }

}  // namespace keldb::host
