#include "server/session/DatabasePaths.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/Path.h"
#include "server/session/SrvParamFile.h"
#include "server/session/UserTable.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

struct PathMacro {
  std::string_view name;
  std::string_view key;
  bool ofDatabase;
};

constexpr auto kPathMacros = std::to_array<PathMacro>({
    {"%DBHOME%", "dbhome", false},
    {"%ARCHIVEHOME%", "archivehome", false},
    {"%DBPATH%", "regdbpath", true},
    {"%ARCHIVEPATH%", "archivepath", true},
});

bool HasDrive(std::string_view path) { return path.starts_with('/') || (path.size() > 1 && path[1] == ':'); }

}  // namespace

bool StaysInside(std::string_view name) {
  return !HasDrive(name) && !name.starts_with('\\') && name.find("..") == std::string_view::npos;
}

std::string ExpandPathMacros(std::string_view path, SrvSlot slot) {
  if (HasDrive(path)) return std::string(path);
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) Throw(kNoSuchTask);

  for (const PathMacro& macro : kPathMacros) {
    if (!StartsWithNoCase(path, macro.name)) continue;
    SrvParamFile file = macro.ofDatabase ? SrvParamFile::Database(user->alias) : SrvParamFile::Server();
    std::string folder;
    if (file.Get(macro.key, folder) != kOk) Throw(kMissingParameter, macro.ofDatabase ? "databases" : macro.key);
    return platform::JoinPath(folder, path.substr(std::min(macro.name.size() + 1, path.size())));
  }
  if (path.starts_with('\\') && !path.starts_with("\\\\")) path.remove_prefix(1);
  return user->dbPath + std::string(path);
}

}  // namespace keldb
