#pragma once

#include <optional>
#include <string>

namespace keldb::host {

// The home directory in which `keldb serve` listens and where its clients look for it: KELDB_HOME, else
// ~/.local/share/keldb. It ends in a separator. Nothing when neither variable is set.
//
// A program that runs the server in its own process has the platform's home instead (KELDB_HOME, else its own folder),
// since it has no command to share its databases with.
std::optional<std::string> ServerHome();

}  // namespace keldb::host
