#include "host/command/Session.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/command/Console.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "tablelib/DatabaseName.h"
#include "tablelib/ServerCall.h"
#include "utils/file/LogFiles.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

constexpr uint32_t kLockWaitSeconds = KELDB_DEFAULT_LOCK_WAIT;
constexpr const char* kPasswordVariable = "KELDB_PASSWORD";

// The registry's file takes the blame only when it is there and cannot be read or parsed.
void RequireSoundRegistry() {
  if (const std::optional<std::string> damage = platform::RegistryDamage()) Throw(kFileReadError, *damage);
}

}  // namespace

void WriteConnectionEntry(const std::string& database) {
  SrvInitBlock entry{};
  WriteTextField(entry.database, database);
  WriteTextField(entry.serverName, "localhost");
  WriteTextField(entry.openMode, "s");
  entry.useBlob = 1;
  entry.timeout = kLockWaitSeconds;
  if (KeConn().WriteRegistry(database, entry)) return;
  RequireSoundRegistry();
  Throw(kFileWriteError, platform::kRegistryFile);
}

namespace {

// A database that a program has created has no connection entry until someone makes one.
void EnsureConnectionEntry(const std::string& database) {
  KeConn probe;
  if (SrvInitBlock entry; probe.ReadRegistry(database, entry)) return;
  RequireSoundRegistry();
  const auto isIt = [&](const std::string& name) { return EqualsNoCase(name, database); };
  if (std::ranges::none_of(probe.GetServiceNames(), isIt)) Throw(kNoSuchService, database, "no such database");
  WriteConnectionEntry(database);
}

}  // namespace

std::string DatabaseName(const Options& options) { return ToServerText(options.database, "the database name"); }

std::set<std::string> FoldersIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : platform::ListFolder(folder).value_or(std::vector<platform::FileStatus>())) {
    if (entry.kind == platform::FileKind::kFolder) names.insert(entry.name);
  }
  return names;
}

Session::Session(const Options& options)
    : password_(ToServerText(ReadPassword(kPasswordVariable, "Password of " + options.user + ": "), "the password")),
      backend_(options.home) {
  const std::string database = DatabaseName(options);
  EnsureConnectionEntry(database);
  try {
    if (!connection_.Open(database, ToServerText(options.user, "the user name"), password_)) {
      // A variable set for one database is easily forgotten at the next, where it is not asked for.
      Throw(kBadConnectParameters, platform::EnvironmentValue(kPasswordVariable)
                                       ? "the user is unknown or disabled, or the password in KELDB_PASSWORD is wrong"
                                       : "the user is unknown or disabled, or the password is wrong");
    }
  } catch (const DbDescError& error) {
    if (error.GetCode() != kBadDatabaseId || !backend_.isInProcess()) throw;
    Throw(kBadDatabaseId,
          "the database cannot be opened: if another process holds it, share it through `keldb serve`; "
          "otherwise see " +
              LogFilePath() + " in the home directory");
  }
  databases_.SetHandle(connection_.GetUserHandle());
}

std::string Session::RefusalCause() const {
  try {
    return Parameter("lastcause");
  } catch (const DbDescError&) {
    // A server that cannot say why leaves the refusal as it came: its own code must not give way to this one's.
    return {};
  }
}

void Session::WithRefusalCause(FunctionRef<void()> call) const {
  try {
    call();
  } catch (const DbDescError& error) {
    const std::string cause = RefusalCause();
    if (cause.empty()) throw;
    Throw(error.GetCode(), cause);
  }
}

const DbDescMap& Session::OpenTablespaces() {
  if (!databases_.ReadTablespaces()) Throw(kDatabaseClosed);
  return databases_;
}

}  // namespace keldb::host
