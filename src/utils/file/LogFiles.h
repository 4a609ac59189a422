#pragma once

// Where the server keeps its logs: in a folder of the home directory for the server's own, and of each database's
// directory for the database's, each log one file that grows, beside the files moved aside from it. The server writes
// them; nothing reads its words back, which others' calls write as well.

#include <array>
#include <string>
#include <string_view>

namespace keldb {

inline constexpr std::string_view kLogFolder = "kedblog";
inline constexpr std::string_view kLogName = "kedbsrv";  // The server's log, and each database's.
inline constexpr std::string_view kDebugLogName = "debug";
inline constexpr std::string_view kLogExtension = ".dav";

// The source names of the lines that the server, the record engine and the socket host write. A client's line never
// carries one of them: given by a client, it is marked as his.
inline constexpr std::string_view kServerSource = "keldb";
inline constexpr std::string_view kEngineSource = "dav-kernel";
inline constexpr std::string_view kHostSource = "host";
inline constexpr std::array<std::string_view, 3> kReservedSources = {kServerSource, kEngineSource, kHostSource};

// The log of that name, relative to the home or database directory that keeps it.
inline std::string LogFilePath(std::string_view name = kLogName) {
  return std::string(kLogFolder) + '/' + std::string(name) + std::string(kLogExtension);
}

}  // namespace keldb
