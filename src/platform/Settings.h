// The settings that come from the environment. Each call reads it anew; an empty variable counts as unset.
#pragma once

#include <optional>
#include <string>

namespace keldb::platform {

std::optional<std::string> EnvironmentValue(const char* name);

// KELDB_HOME, else the folder of the host executable, else "./"; in a client of `keldb serve`, ServerHomeDirectory
// takes the place of that folder. Always ends in a separator.
std::string HomeDirectory();

// KELDB_HOME, else ~/.local/share/keldb: where `keldb serve` listens, and where the command and the client library look
// for it. Always ends in a separator. Nothing when neither variable is set.
std::optional<std::string> ServerHomeDirectory();

// From now on this process is a client of `keldb serve`, and its own settings, such as the connection entries of the
// registry, are those of the server's home directory.
void BecomeClientOfServer();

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
