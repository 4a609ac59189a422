#include "server/session/ServerState.h"

#include <mutex>

#include "platform/Process.h"
#include "platform/Settings.h"
#include "server/session/SrvParamFile.h"
#include "server/session/TimedMutex.h"

namespace keldb {
namespace {

struct ServerIdentity {
  std::string homeDir;
  std::string computerName;
  platform::ModuleHandle module = platform::kNoModule;
};

// Made on first use, since attach runs among the library's static initialisers.
ServerIdentity& Identity() {
  static ServerIdentity identity;
  return identity;
}

constinit std::recursive_timed_mutex serverMutex;

}  // namespace

const std::string& SrvHomeDir() { return Identity().homeDir; }
const std::string& SrvComputerName() { return Identity().computerName; }
platform::ModuleHandle SrvModuleHandle() { return Identity().module; }

// Asked each time, since a host may fork into the background after it has loaded the library.
uint32_t SrvProcessId() { return platform::ProcessId(); }

void InitServerIdentity(platform::ModuleHandle module) {
  Identity() = {.homeDir = platform::HomeDirectory(), .computerName = platform::ComputerName(), .module = module};
}

void ReadServerSettings() {
  SrvParamFile file = SrvParamFile::Server();
  const auto read = [&file](std::string_view key, uint32_t value) {
    file.GetNumber(key, value);
    return value;
  };
  SrvSettings.syncTimeout = read("synctimeout", ServerSettings::kDefaultSyncTimeout);
  SrvSettings.debugLog = read("debuglog", 0);
  SrvSettings.allowSameUid = read("allowsameuid", 0) != 0;
}

ServerLock::ServerLock() : held_(TryLockFor(serverMutex, SyncTimeout())) {}

ServerLock::~ServerLock() {
  if (held_) serverMutex.unlock();
}

}  // namespace keldb
