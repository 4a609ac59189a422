#include "host/serve/ServerLibrary.h"

#include "platform/Process.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb::host {

ServerLibrary::ServerLibrary() : module_(platform::kServerModuleName) {
  if (!module_) Throw<KelExceptSys>(platform::LastError(), "libkeldb.so");
  for (const Export& row : kExports) functions_.push_back(Find(std::string(row.name)));
  terminateDepends_ = FindStep("SrvTerminateDepends");
  terminate_ = FindStep("SrvTerminate");
  FindStep("SrvInitSessions")();
}

ServerLibrary::~ServerLibrary() {
  terminateDepends_();
  terminate_();
}

void* ServerLibrary::Find(const std::string& name) const {
  void* function = platform::FindSymbol(module_.handle(), name);
  if (function == nullptr) Throw<KelExceptSys>(platform::LastError(), name);
  return function;
}

uint32_t OrdinaryProcessId(uint32_t clientId) { return clientId == platform::ProcessId() ? 0 : clientId; }

}  // namespace keldb::host
