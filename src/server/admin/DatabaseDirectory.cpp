/*
 * Gives access to the files of one database directory and decides which names in it belong to the
 * server. The constructor fixes path_ as a canonical path with a slash at its end, and PathOf
 * builds on that for nearly all other methods. Lists come back as names relative to the directory,
 * ready to be passed to PathOf again. The free functions at the end look through the registered
 * databases, for instance to find a directory that is registered under a second name.
 */
#include "server/admin/DatabaseDirectory.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "server/session/SrvParamFile.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::vector<platform::FileStatus> List(const std::string& folder, std::string_view mask) {
  std::optional<std::vector<platform::FileStatus>> entries = platform::ListFolder(folder, mask);
  // A folder that cannot be listed is an error, so that it is not taken for an empty one.
  if (!entries) Throw(kFileReadError, folder);
  return std::move(*entries);
}

}  // namespace

bool IsSimpleName(std::string_view name) {
  // Only ASCII letters, digits and the underscore pass: "db_1" does, "db-1" and the empty name do
  // not.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return c == '_' || IsAsciiDigit(c) || (ToUpperAscii(c) >= 'A' && ToUpperAscii(c) <= 'Z');
  });
}

void ThrowWriteFailure(const std::string& what) {
  // Reads the error that the platform call left behind, so this must be called right after the
  // failure, before another platform call can replace it.
  if (platform::LastError() == platform::kDiskFull) Throw<DiskFullError>(kFileWriteError, what + ": the disk is full");
  Throw(kFileWriteError, what);
}

DatabaseDirectory::DatabaseDirectory(std::string_view path) : path_(PathAddSlash(platform::CanonicalPath(path))) {
  // The error carries the path as it was given, since the canonical one is empty here.
  if (path_.empty()) Throw(kBadDirectory, path);
}

bool DatabaseDirectory::IsReserved(std::string_view relative) {
  const std::string plain = platform::AbsolutePath("/" + std::string(relative));
  // Takes the first part of the path: "/a/b.dat" has its second slash at 2, which gives "a".
  // Without a second slash the count becomes huge and substr stops at the end, so "/a" gives "a"
  // too. Everything below a reserved folder is therefore reserved with it.
  const std::string first = plain.substr(1, plain.find('/', 1) - 1);
  return IsBackupFolder(first) ||
         std::ranges::any_of(
             std::initializer_list<std::string_view>{kLogFolder, kCommitLogFolder, kConversionFolder, kRestoreFolder,
                                                     kSwapFolder, kRestoreLog, kCreationMark, kActivityFile},
             [&](std::string_view name) { return EqualsNoCase(first, name); });
}

bool DatabaseDirectory::IsServerFileName(std::string_view name) {
  // A home's own names are kept out of every folder, since a database may lie outside the home, and a file of such a
  // name beside its data would be taken for a home's.
  return std::ranges::any_of(
             std::initializer_list<std::string_view>{kDictionaryMask, kOptionsMask, "*.ctb", "kedata?.dat", "kel.ini"},
             [name](std::string_view mask) { return platform::MatchesMask(mask, name); }) ||
         std::ranges::any_of(platform::kHomeFileNames,
                             [name](std::string_view own) { return EqualsNoCase(own, name); });
}

std::string DatabaseDirectory::BackupFolderName(const platform::CalendarTime& at) {
  // The fixed widths put each part where IsBackupFolder looks for it: month at 4, day at 6, hour
  // at 8, minute at 10 and second at 12. A change here needs the same change there.
  return FormatStr("%04i%02i%02i%02i%02i%02i", at.year, at.month, at.day, at.hour, at.minute, at.second);
}

// Only a time that a clock can show counts, so that other names of fourteen digits stay free for other folders.
bool DatabaseDirectory::IsBackupFolder(std::string_view name) {
  // Has to come first, because part takes characters up to index 13 for digits without a check.
  if (!HasBackupStampShape(name)) return false;
  const auto part = [name](size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
  const int month = part(4);
  const int day = part(6);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && part(8) <= 23 && part(10) <= 59 && part(12) <= 59;
}

std::string DatabaseDirectory::PathOf(std::string_view relative) const {
  // A path that starts with a slash comes back unchanged, and an empty one gives the directory
  // itself.
  return (relative.starts_with('/') ? "" : path_) + std::string(relative);
}

DbStruct DatabaseDirectory::LoadDictionary(std::string_view tablespace) const {
  const std::string path = DictionaryPath(tablespace);
  const std::optional<std::string> image = platform::ReadFile(path);
  if (!image) Throw(kFileReadError, path);
  DbStruct dictionary;
  try {
    dictionary.FromImage(*image);
  } catch (const DbDescError&) {
    // A malformed dictionary and an unreadable one look the same to the caller: kFileReadError
    // with the path.
    Throw(kFileReadError, path);
  }
  return dictionary;
}

void DatabaseDirectory::RequireSoundDictionary(std::string_view tablespace) const {
  const std::string path = DictionaryPath(tablespace);
  const std::optional<std::string> image = platform::ReadFile(path);
  // Unlike LoadDictionary, this passes over a file that cannot be read, and a malformed one keeps
  // its own error code, with the path put before the message.
  if (!image) return;
  try {
    DbStruct().FromImage(*image);
  } catch (const DbDescError& error) {
    Throw(error.GetCode(), path + ": " + error.what());
  }
}

std::vector<std::string> DatabaseDirectory::Tablespaces() const {
  std::vector<std::string> names;
  for (const std::string& file : Files(kDictionaryMask)) {
    // The work database outlives its restructure only when the server was killed.
    if (std::string name = PathChangeExtension(file, ""); !EqualsNoCase(name, kWorkDatabase)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> DatabaseDirectory::Files(std::string_view mask) const {
  std::vector<std::string> names;
  for (const platform::FileStatus& entry : List(path_, mask)) {
    // The mask goes by the name alone, so a folder that matches it has to be sorted out here.
    if (platform::IsFile(PathOf(entry.name))) names.push_back(entry.name);
  }
  return names;
}

std::vector<std::string> DatabaseDirectory::FilesBelow(std::string_view subfolder) const {
  std::vector<std::string> files;
  for (const platform::FileStatus& entry : List(PathOf(subfolder), "*")) {
    // The subfolder stays in front at each level, so "c.dat" in folder "b" below "a" comes out as
    // "a/b/c.dat".
    const std::string relative = subfolder.empty() ? entry.name : std::string(subfolder) + '/' + entry.name;
    if (entry.kind == platform::FileKind::kFile) files.push_back(relative);
    // Entries that are neither file nor folder are left out. A folder further down that cannot be
    // listed fails the whole call.
    if (entry.kind == platform::FileKind::kFolder) std::ranges::move(FilesBelow(relative), std::back_inserter(files));
  }
  return files;
}

DatabaseDirectory DatabaseDirectory::MakeEmptyFolder(std::string_view subfolder) const {
  const std::string folder = PathOf(subfolder);
  // Deletes whatever the folder holds. The subfolder must not be empty, since PathOf would then
  // name the database directory itself.
  if (!platform::RemoveTree(folder) || !platform::CreateFolders(folder)) Throw(kBadDirectory, folder);
  return DatabaseDirectory(folder);
}

void DatabaseDirectory::Write(std::string_view relative, std::string_view content) const {
  // The failure is reported at once, while the platform still has the error of this write.
  if (!platform::WriteFileAtomically(PathOf(relative), content)) ThrowWriteFailure(PathOf(relative));
}

std::vector<Registration> RegisteredDatabases() {
  std::vector<std::string> names;
  ThrowIfFailed(SrvParamFile::Server().GetDatabaseNames(names));
  std::vector<Registration> databases;
  for (const std::string& name : names) {
    // The reference holds for the whole turn, as the vector grows only at the start of the next
    // one.
    Registration& database = databases.emplace_back();
    database.name = name;
    SrvParamFile file = SrvParamFile::Database(name);
    file.Get("regdbpath", database.dbPath);
    file.Get("archivepath", database.archivePath);
    file.Get("reglmgrname", database.lockManager);
  }
  return databases;
}

std::optional<std::string> OtherNameOf(std::string_view name, std::string_view dbPath) {
  for (const Registration& other : RegisteredDatabases()) {
    // The database's own entry is skipped, so it does not collide with itself, and so is an entry
    // without a path, which points to no directory. Both paths are made canonical, so that two
    // spellings of one directory can match. The first match in the order of registration is
    // returned.
    if (!EqualsNoCase(other.name, name) && !other.dbPath.empty() &&
        EqualsNoCase(platform::CanonicalPath(other.dbPath), platform::CanonicalPath(dbPath))) {
      return other.name;
    }
  }
  return std::nullopt;
}

}  // namespace keldb
