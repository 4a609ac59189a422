#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/DbStruct.h"
#include "platform/Clock.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/file/LogFiles.h"

namespace keldb {

// Letters, digits and '_' only, and at least one. Such a name cannot change what a path means.
bool IsSimpleName(std::string_view name);

// Raises kFileWriteError for what could not be written; a DiskFullError that says so when the last system error is a
// full disk, as the administrator is then to free room rather than look into the files.
[[noreturn]] void ThrowWriteFailure(const std::string& what);

// The layout of one database's directory (docs/administration.md). Failures raise DbDescError.
class DatabaseDirectory {
 public:
  // What the server keeps there for its own work.
  static constexpr std::string_view kLogFolder = keldb::kLogFolder;
  static constexpr std::string_view kCommitLogFolder = keldb::kCommitLogFolder;
  static constexpr std::string_view kConversionFolder = "new";
  static constexpr std::string_view kRestoreFolder = "restore.tmp";
  static constexpr std::string_view kSwapFolder = "swap.tmp";
  static constexpr std::string_view kRestoreLog = "restore.log";
  static constexpr std::string_view kCreationMark = "create.tmp";
  static constexpr std::string_view kWorkDatabase = "dbwork";
  // Left by the tools of an older engine; a restructure deletes it.
  static constexpr std::string_view kActivityFile = "rirer.taf";

  // kBadDirectory for a text that cannot name a folder.
  explicit DatabaseDirectory(std::string_view path);

  // Whether a relative path starts with one of the names above or with a backup folder's, so that no data may be kept
  // there: the server makes, empties or deletes them, and the administrator is told that he may delete backups.
  static bool IsReserved(std::string_view relative);

  // Whether a file of this name, in any folder, means something to the server, which may create it at any time.
  static bool IsServerFileName(std::string_view name);

  // The folder, directly in the directory, where a restructure keeps the files that it replaced: the local time as
  // fourteen digits, such as 20261229101256. The server names no other folder so, and nothing removes these folders.
  static std::string BackupFolderName(const platform::CalendarTime& at);
  static bool IsBackupFolder(std::string_view name);

  // Canonical, with a trailing separator.
  const std::string& path() const { return path_; }

  // An absolute path stays as it is.
  std::string PathOf(std::string_view relative) const;
  std::string DictionaryPath(std::string_view tablespace) const { return PathOf(tablespace) + kDictionaryExtension; }

  // kFileReadError when it is missing, unreadable or damaged.
  DbStruct LoadDictionary(std::string_view tablespace) const;

  // Raises the dictionary's own code, kDatabaseDamaged, with what is wrong, when it is there and does not hold: what
  // every user who opens the tablespace is told. One that cannot be read is left to the open.
  void RequireSoundDictionary(std::string_view tablespace) const;

  // The names of the dictionaries, sorted.
  std::vector<std::string> Tablespaces() const;

  // The files directly in the directory that match the mask.
  std::vector<std::string> Files(std::string_view mask) const;

  // Every file below a subfolder, or below the directory itself, by its path from the directory.
  std::vector<std::string> FilesBelow(std::string_view subfolder = {}) const;

  // Leaves the subfolder there and empty, and answers it. kBadDirectory.
  DatabaseDirectory MakeEmptyFolder(std::string_view subfolder) const;

  // Creates or replaces a file, durably. kFileWriteError.
  void Write(std::string_view relative, std::string_view content) const;

 private:
  std::string path_;
};

// Where a database that the parameter file names keeps its files. A path that is not registered is empty.
struct Registration {
  std::string name;
  std::string dbPath;
  std::string archivePath;
  std::string lockManager;
};

// Raises the parameter file's code when that cannot be read.
std::vector<Registration> RegisteredDatabases();

// Another name that the parameter file gives the data folder `dbPath` of the database `name`; nothing when there is
// none. The two are one database, whose files a drop of the one name must leave to the other.
std::optional<std::string> OtherNameOf(std::string_view name, std::string_view dbPath);

}  // namespace keldb
