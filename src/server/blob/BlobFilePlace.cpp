#include "server/blob/BlobFilePlace.h"

#include <algorithm>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Settings.h"
#include "server/admin/DatabaseDirectory.h"
#include "server/session/DatabasePaths.h"
#include "server/session/Log.h"
#include "server/session/SrvParamFile.h"
#include "server/session/UserTable.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// `relative` has '/' separators and leads from the database directory of `user` to a file.
bool IsServersOwn(const UserIdentity& user, const DatabaseDirectory& directory, std::string_view relative,
                  BlobFileCheck check) {
  const std::string_view name = relative.substr(relative.find_last_of('/') + 1);
  const std::string_view first = relative.substr(0, relative.find('/'));
  if (name.empty() || DatabaseDirectory::IsReserved(relative) || DatabaseDirectory::IsServerFileName(name)) return true;
  // A tablespace keeps its records in the folder of its name.
  if (first != relative && platform::Exists(directory.DictionaryPath(first))) return true;
  if (check == BlobFileCheck::kName) return false;

  // Names match without regard to case, also those of files that do not exist yet.
  const std::string path = platform::CanonicalPath(directory.PathOf(relative));
  // The company data file is handed to every client as it is.
  std::string company;
  if (SrvParamFile::Database(user.alias).Get("regcompdatafname", company) == kOk && !company.empty() &&
      EqualsNoCase(platform::CanonicalPath(directory.PathOf(company)), path)) {
    return true;
  }
  for (const std::string& tablespace : directory.Tablespaces()) {
    const DbStruct dictionary = directory.LoadDictionary(tablespace);
    for (const FileEntry& file : dictionary.GetFileTable()) {
      if (EqualsNoCase(platform::CanonicalPath(directory.PathOf(file.fileName())), path)) return true;
    }
  }
  return false;
}

// Where a link inside the directory may not lead.
bool IsForbiddenTarget(const std::string& target, BlobFileCheck check) {
  if (platform::IsWithin(platform::HomeDirectory(), target)) return true;
  if (check == BlobFileCheck::kName) return false;
  return std::ranges::any_of(RegisteredDatabases(), [&](const Registration& database) {
    return (!database.dbPath.empty() && platform::IsWithin(database.dbPath, target)) ||
           (!database.archivePath.empty() && platform::IsWithin(database.archivePath, target));
  });
}

}  // namespace

std::string PlaceBlobFile(std::string_view fileName, SrvSlot slot, BlobFileCheck check) {
  const auto refuse = [fileName] { Throw(kFileWriteError, std::string(fileName)); };
  if (fileName.find("..") != std::string_view::npos || (!fileName.starts_with('%') && !StaysInside(fileName))) {
    refuse();
  }
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) Throw(kNoSuchTask);
  std::string path = ExpandPathMacros(fileName, slot);

  // As text first, so that a macro cannot point elsewhere.
  const DatabaseDirectory directory(user->dbPath);
  const std::string folder = WithSlash(platform::AbsolutePath(platform::ResolvePath(user->dbPath)));
  const std::string spelt = platform::AbsolutePath(platform::ResolvePath(path));
  if (!spelt.starts_with(folder) || IsServersOwn(*user, directory, spelt.substr(folder.size()), check)) refuse();

  // Then where the links lead.
  const std::string target = platform::CanonicalPath(path);
  const std::string canonicalFolder = WithSlash(directory.path());
  if (target.empty()) refuse();
  if (target.starts_with(canonicalFolder)) {
    if (IsServersOwn(*user, directory, target.substr(canonicalFolder.size()), check)) refuse();
  } else if (IsForbiddenTarget(target, check)) {
    refuse();
  }
  return path;
}

ResultCode CheckBlobFile(std::string_view fileName, SrvSlot slot, BlobFileCheck check, std::string& path) {
  try {
    path = PlaceBlobFile(fileName, slot, check);
    return kOk;
  } catch (const KelExceptBase& error) {
    const std::string name(fileName);
    UserLog(slot, LogLevel::kError,
            FormatStr("Blob file %s refused: it must lie inside the database directory and be none of the server's "
                      "files. (Code: %i - %s)\n",
                      name.c_str(), error.GetCode(), error.what()));
    return kFileWriteError;
  }
}

}  // namespace keldb
