#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemError.h"

// Names in folders. Paths are as platform/Path.h describes them. A failure answers false or nothing, and leaves its
// reason in LastError().
namespace keldb::platform {

enum class FileKind : uint8_t { kFile, kFolder, kOther };

struct FileStatus {
  std::string name;  // As spelled on disk, without the folder.
  FileKind kind = FileKind::kOther;
  bool readOnly = false;
  uint32_t owner = 0;           // The user id of the account that owns it.
  bool othersMayWrite = false;  // Its group, or everyone, may write to it.
  uint64_t size = 0;            // Of a regular file; otherwise 0.
  int64_t written = 0;          // The times are seconds since 1970, UTC.
  int64_t created = 0;
  int64_t accessed = 0;
};

// Describes what the path leads to, through symbolic links.
std::optional<FileStatus> GetStatus(std::string_view path);

bool Exists(std::string_view path);
bool IsFile(std::string_view path);
bool IsFolder(std::string_view path);
bool IsLink(std::string_view path);

// The entries of the folder that match the mask, sorted by name, without "." and "..". A symbolic link is listed as
// kOther, so a walk never leaves its tree. For the same reason a name that holds a backslash is left out, since a path
// made of it would lead elsewhere; that sets `incomplete`.
std::optional<std::vector<FileStatus>> ListFolder(std::string_view folder, std::string_view mask = "*",
                                                  bool* incomplete = nullptr);

// Creates one folder, private to its owner; fails when the name is taken.
[[nodiscard]] bool CreateFolder(std::string_view folder);

// Creates the folder and its missing parents, durably. An existing folder is no error.
[[nodiscard]] bool CreateFolders(std::string_view folder);

// Removes a file or a symbolic link. A read-only file is refused.
bool RemoveFile(std::string_view path);

// Removes an empty folder.
bool RemoveFolder(std::string_view folder);

// Removes a file, or a folder with all it holds, read-only or not, never following a symbolic link. Goes on after a
// failure and reports the first. A missing path is no error.
bool RemoveTree(std::string_view path);

// Renames a file or folder; fails when the target exists. A file also moves between volumes, as a synced copy.
[[nodiscard]] bool Move(std::string_view source, std::string_view target);

// Renames within one volume, atomically replacing a target file.
[[nodiscard]] bool MoveOver(std::string_view source, std::string_view target);

// Returns when the names created, renamed or removed in the folder are on disk.
[[nodiscard]] bool SyncFolder(std::string_view folder);

[[nodiscard]] bool SetReadOnly(std::string_view path, bool readOnly);

struct DiskSpace {
  uint64_t available = 0;  // To this process.
  uint64_t total = 0;
  uint64_t free = 0;
};

std::optional<DiskSpace> GetDiskSpace(std::string_view path);

// A number that tells the volume which holds the path from other volumes.
std::optional<uint32_t> GetVolumeSerial(std::string_view path);

// Creates an empty file in the folder, named by the prefix, random characters and ".tmp", and answers its path.
std::optional<std::string> CreateUniqueFile(std::string_view folder, std::string_view prefix);

}  // namespace keldb::platform
