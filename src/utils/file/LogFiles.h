#pragma once

// Where the server keeps its logs: in a folder of the home directory for the server's own, and of each database's
// directory for the database's, each log one file that grows, beside the files moved aside from it. The server writes
// them; the command reads a database's to tell why the server refused a change.

#include <string>
#include <string_view>

namespace keldb {

inline constexpr std::string_view kLogFolder = "kedblog";
inline constexpr std::string_view kLogName = "kedbsrv";  // The server's log, and each database's.
inline constexpr std::string_view kDebugLogName = "debug";
inline constexpr std::string_view kLogExtension = ".dav";

// The source name of the server's own lines. No client's line carries it.
inline constexpr std::string_view kServerSource = "keldb";

// The log of that name, relative to the home or database directory that keeps it.
inline std::string LogFilePath(std::string_view name = kLogName) {
  return std::string(kLogFolder) + '/' + std::string(name) + std::string(kLogExtension);
}

}  // namespace keldb
