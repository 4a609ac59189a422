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
#include "utils/file/PathNames.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// What a place is judged for. A blob file may not be the company data file, which every user is given.
enum class Placed : bool { kBlobFile, kCompanyData };

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// A line break in a name would start a line of its own in the logs that name it.
bool HasControlCharacter(std::string_view name) {
  return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Whether a dictionary's file keeps `path` for the engine: the file itself, what the engine keeps beside it under
// names that start with its own (its lock file), and, when the file lies in a subfolder, all of that folder.
bool IsTablespaceFile(const DatabaseDirectory& directory, const FileEntry& file, const std::string& path) {
  const std::string own = platform::CanonicalPath(directory.PathOf(file.fileName()));
  if (StartsWithNoCase(path, own)) return true;
  const std::string folder = PathDirectory(own);
  return !EqualsNoCase(folder, directory.path()) && platform::IsWithin(folder, path);
}

// `relative` has '/' separators and leads from the database directory of `user` to a file.
bool IsServersOwn(const UserIdentity& user, const DatabaseDirectory& directory, std::string_view relative,
                  BlobFileCheck check, Placed placed) {
  const std::string_view name = relative.substr(relative.find_last_of('/') + 1);
  const std::string_view first = relative.substr(0, relative.find('/'));
  if (name.empty() || DatabaseDirectory::IsReserved(relative) || DatabaseDirectory::IsServerFileName(name)) return true;
  if (first != relative) {
    // A tablespace keeps its records in the folder of its name.
    if (platform::Exists(directory.DictionaryPath(first))) return true;
  }
  if (check == BlobFileCheck::kName) return false;

  // Names match without regard to case, also those of files that do not exist yet.
  const std::string path = platform::CanonicalPath(directory.PathOf(relative));
  // The company data file is handed to every client as it is.
  std::string company;
  if (placed == Placed::kBlobFile && SrvParamFile::Database(user.alias).Get("regcompdatafname", company) == kOk &&
      !company.empty() && EqualsNoCase(platform::CanonicalPath(directory.PathOf(company)), path)) {
    return true;
  }
  for (const std::string& tablespace : directory.Tablespaces()) {
    const DbStruct dictionary = directory.LoadDictionary(tablespace);
    if (std::ranges::any_of(dictionary.GetFileTable(),
                            [&](const FileEntry& file) { return IsTablespaceFile(directory, file, path); })) {
      return true;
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

// Throws kFileWriteError with `fileName` unless `path`, which it names, may be handed to a client as it is.
void CheckPlace(const UserIdentity& user, std::string_view fileName, const std::string& path, BlobFileCheck check,
                Placed placed) {
  const auto refuse = [fileName] { Throw(kFileWriteError, std::string(fileName)); };

  // As text first, so that a macro cannot point elsewhere.
  const DatabaseDirectory directory(user.dbPath);
  const std::string folder = WithSlash(platform::AbsolutePath(platform::ResolvePath(user.dbPath)));
  const std::string spelt = platform::AbsolutePath(platform::ResolvePath(path));
  if (!spelt.starts_with(folder) || IsServersOwn(user, directory, spelt.substr(folder.size()), check, placed)) refuse();

  // Then where the links lead.
  const std::string target = platform::CanonicalPath(path);
  const std::string canonicalFolder = WithSlash(directory.path());
  if (target.empty()) refuse();
  if (target.starts_with(canonicalFolder)) {
    if (IsServersOwn(user, directory, target.substr(canonicalFolder.size()), check, placed)) refuse();
  } else if (IsForbiddenTarget(target, check)) {
    refuse();
  }
  // A folder cannot be read or archived as a file. What does not exist yet is created as a plain file.
  const std::optional<platform::FileStatus> status = platform::GetStatus(target);
  if (status && status->kind != platform::FileKind::kFile) refuse();
}

}  // namespace

std::string PlaceBlobFile(std::string_view fileName, SrvSlot slot, BlobFileCheck check) {
  if (fileName.find("..") != std::string_view::npos || (!fileName.starts_with('%') && !StaysInside(fileName)) ||
      HasControlCharacter(fileName)) {
    Throw(kFileWriteError, std::string(fileName));
  }
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) Throw(kNoSuchTask);
  std::string path = ExpandPathMacros(fileName, slot);
  CheckPlace(*user, fileName, path, check, Placed::kBlobFile);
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

ResultCode CheckCompanyDataFile(const SrvUserRecord& user) {
  const std::string_view fileName = std::string_view(user.compDataPath).substr(user.dbPath.size());
  if (fileName.empty()) return kFileReadError;  // The database has none.
  try {
    if (!StaysInside(fileName) || HasControlCharacter(fileName)) Throw(kFileWriteError, std::string(fileName));
    CheckPlace(user, fileName, user.compDataPath, BlobFileCheck::kWithDictionaries, Placed::kCompanyData);
    return kOk;
  } catch (const KelExceptBase& error) {
    const std::string name(fileName);
    UserLog(user.slot, LogLevel::kError,
            FormatStr("Company data file %s refused: it must lie inside the database directory and be none of the "
                      "server's files. (Code: %i - %s)\n",
                      name.c_str(), error.GetCode(), error.what()));
    return kFileWriteError;
  }
}

}  // namespace keldb
