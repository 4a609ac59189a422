// The settings that come from the environment. Each call reads it anew; an empty variable counts as unset.
#pragma once

#include <optional>
#include <string>

namespace keldb::platform {

std::optional<std::string> EnvironmentValue(const char* name);

// KELDB_HOME, else the folder of the host executable, else "./". Always ends in a separator.
std::string HomeDirectory();

// KELDB_ADMIN_PASSWORD, the first password of a new database's SUPERVISOR, as the environment holds it. There is no
// default.
std::optional<std::string> AdminPassword();

// KELDB_SCRAMBLER_KEY, eight digits: the key of stored user names and passwords.
std::string ScramblerKey();

// KELDB_INTERNAL_KEY, ten digits: the key with which the server's own users connect.
std::string InternalKey();

// KELDB_LOCALE, the name of the locale that is current at the start; "C" by default.
std::string LocaleName();

}  // namespace keldb::platform
