#include "platform/Settings.h"

#include <atomic>
#include <cstdlib>

#include "platform/Process.h"

namespace keldb::platform {
namespace {

// Keys made of the digits 1, 2 and 9 never scramble two capitals into the two cases of one letter, so scrambled names
// stay distinct under a character table that ignores case.
constexpr char kDefaultScramblerKey[] = "19221291";
constexpr char kDefaultInternalKey[] = "2911292119";

std::atomic<bool> isClientOfServer = false;

}  // namespace

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

std::string HomeDirectory() {
  if (const auto home = EnvironmentValue("KELDB_HOME")) {
    return home->ends_with('/') || home->ends_with('\\') ? *home : *home + '/';
  }
  if (const auto server = isClientOfServer.load() ? ServerHomeDirectory() : std::nullopt) return *server;
  const std::string folder = FolderOf(ExecutablePath());
  return folder.empty() ? "./" : folder;
}

std::optional<std::string> ServerHomeDirectory() {
  if (EnvironmentValue("KELDB_HOME")) return HomeDirectory();
  if (const auto user = EnvironmentValue("HOME")) return *user + "/.local/share/keldb/";
  return std::nullopt;
}

void BecomeClientOfServer() { isClientOfServer = true; }

std::optional<std::string> AdminPassword() { return EnvironmentValue("KELDB_ADMIN_PASSWORD"); }

std::string ScramblerKey() { return EnvironmentValue("KELDB_SCRAMBLER_KEY").value_or(kDefaultScramblerKey); }

std::string InternalKey() { return EnvironmentValue("KELDB_INTERNAL_KEY").value_or(kDefaultInternalKey); }

std::string LocaleName() { return EnvironmentValue("KELDB_LOCALE").value_or("C"); }

}  // namespace keldb::platform
