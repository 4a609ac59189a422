#include "host/command/Home.h"

#include <string_view>

#include "host/command/Console.h"
#include "keldb/keldb.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ServerSettings.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Recode.h"
#include "utils/text/Strings.h"

namespace keldb::resources {

std::string_view CharacterTableList();

}  // namespace keldb::resources

namespace keldb::host {
namespace {

[[noreturn]] void ThrowFileError(const std::string& path) {
  const uint32_t error = platform::LastError();
  Throw<KelExceptSys>(error, Utf8ToAnsi(path));
}

// Every command logs in as SUPERVISOR unless told otherwise, so one user must be able to log in twice.
std::string FirstParameters(const std::string& home) {
  const std::string folder = ReplaceStr(ReplaceStr(ReplaceStr(home, "&", "&amp;"), "<", "&lt;"), "\"", "&quot;");
  return FormatStr(R"(<serverparams>
    <diruzi synctimeout="%u" debuglog="0" allowsameuid="1" dbhome="%sdb" archivehome="%sarchive" />
    <databases />
</serverparams>
)",
                   KELDB_DEFAULT_SYNC_TIMEOUT, folder.c_str(), folder.c_str());
}

// A server takes its settings, plug-ins and databases from the home and follows the links there, so an account that
// may write in it could plant any of them; and what a server of another account wrote there would no longer be
// that account's.
void RequirePrivateHome(const std::string& home) {
  const std::optional<platform::FileStatus> status = platform::GetStatus(home);
  if (!status) ThrowFileError(home);
  if (status->owner != platform::AccountId()) {
    const std::string owner = platform::AccountName(status->owner);
    throw CommandError("the home directory " + home + " belongs to another account, " + owner +
                       ", and no server listens there: run the command as " + owner + ", or let " + owner +
                       " start `keldb serve`");
  }
  if (status->othersMayWrite) {
    throw CommandError("the home directory " + home +
                       " is not private: others may write in it, and could plant settings or plug-ins; `chmod go-w " +
                       home + "` keeps them out");
  }
}

// A server started on settings that it cannot understand would answer every login as though its databases were gone.
void RequireSoundSettings(const std::string& home) {
  std::optional<std::string> damage = platform::ServerSettingsDamage(home);
  if (!damage) damage = platform::RegistryDamage();
  if (damage) throw CommandError(*damage + "; mend it first: no server starts on damaged settings");
}

void CreateUnlessPresent(const std::string& path, std::string_view content) {
  if (!platform::Exists(path) && !platform::WriteFileAtomically(path, content)) ThrowFileError(path);
}

}  // namespace

std::string ChooseHome(const std::string& option, HomeUse use) {
  const std::optional<std::string> home = option.empty() ? platform::ServerHomeDirectory() : option;
  if (!home) throw CommandError("there is no home directory: give --home, or set KELDB_HOME");
  platform::SetEnvironmentValue("KELDB_HOME", platform::AbsolutePath(*home));
  std::string chosen = platform::HomeDirectory();
  // The path with its trailing separator names no file, only a folder.
  if (const std::string path = TrimCharRight(chosen, '/'); platform::Exists(path) && !platform::IsFolder(path)) {
    throw CommandError(path + " is not a directory, so it cannot be the home directory; give another with --home");
  }
  // A mistyped --home would otherwise become a home of its own, empty, and the command would answer as if all were
  // well.
  if (use == HomeUse::kExisting && !platform::IsFolder(chosen)) {
    throw CommandError("there is no home directory " + chosen +
                       "; `keldb create NAME` makes one with a database, and `keldb serve` an empty one");
  }
  return chosen;
}

std::string CharacterTableListOf(const std::string& home) {
  return platform::ReadFile(platform::JoinPath(home, platform::kCharacterTableFile))
      .value_or(std::string(resources::CharacterTableList()));
}

std::optional<HomeClaim> HomeClaim::Take(const std::string& home) {
  if (!platform::CreateFolders(home)) ThrowFileError(home);
  RequirePrivateHome(home);
  HomeClaim claim;
  const std::string lockPath = platform::JoinPath(home, platform::kHomeLockFile);
  if (!claim.lock_.Open(lockPath, platform::Access::kReadWrite, platform::Disposition::kOpenOrCreate))
    ThrowFileError(lockPath);
  if (!claim.lock_.TryLockExclusive()) return std::nullopt;
  CreateUnlessPresent(platform::JoinPath(home, platform::kServerSettingsFile), FirstParameters(home));
  CreateUnlessPresent(platform::JoinPath(home, platform::kCharacterTableFile), resources::CharacterTableList());
  RequireSoundSettings(home);
  return claim;
}

}  // namespace keldb::host
