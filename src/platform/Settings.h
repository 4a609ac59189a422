// The settings that come from the environment. Each call reads it anew; an empty variable counts as unset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keldb::platform {

std::optional<std::string> EnvironmentValue(const char* name);

// The variable's number in [lowest, highest], or `fallback` when it is unset. `unit` names what it counts, if anything.
// Raises std::invalid_argument, naming the variable, for a value that is not a whole number in its range.
uint32_t WholeNumberSetting(const char* variable, uint32_t lowest, uint32_t highest, uint32_t fallback,
                            std::string_view unit = {});

// KELDB_REQUEST_BUDGET, in MiB: what `keldb serve` holds at once for the large requests of its clients, and as much
// for what the slots of accounts other than its own keep between their calls. Raises as WholeNumberSetting does.
inline constexpr uint32_t kDefaultMemoryBudget = 512;
uint32_t MemoryBudget();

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
