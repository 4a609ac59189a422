/*
 * Tests KELDB_HOME only for presence, since the platform resolves it, and ends the HOME path in a
 * separator itself.
 */
#include "host/protocol/ServerHome.h"

#include "platform/Settings.h"

namespace keldb::host {

std::optional<std::string> ServerHome() {
  if (platform::EnvironmentValue("KELDB_HOME")) return platform::HomeDirectory();
  if (const auto user = platform::EnvironmentValue("HOME")) return *user + "/.local/share/keldb/";
  return std::nullopt;
}

}  // namespace keldb::host
