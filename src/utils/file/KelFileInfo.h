#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "utils/date/KelDateTime.h"
#include "utils/file/FileOperations.h"
#include "utils/file/keLongLong.h"

// Descriptions of files and listings of folders. Masks take '*' and '?' and ignore case; "*.*" matches every name.
// Listings append to the deque they are given, sorted by name, and never follow a symbolic link. A path that is not
// there answers false and raises nothing.
namespace keldb {

struct KelFileInfo {
  std::string name;
  std::string fullPath;
  kelDate::KelDateTime written;  // The times are UTC.
  kelDate::KelDateTime created;
  kelDate::KelDateTime accessed;
  keLongLong size;
  uint32_t attributes = 0;  // FileAttribute flags.

  const kelDate::KelDateTime& date() const { return written; }
};

// For a pattern, describes the first match.
bool FileGetInfo(std::string_view path, KelFileInfo& info);

// The matches in the folder, then those below each subfolder, whatever its name. True when anything matched and
// `entries` is not empty. What cannot be listed is passed over and sets `incomplete`.
bool DirListWalk(std::string_view folder, std::string_view mask, std::deque<KelFileInfo>& entries, bool recurse,
                 bool includeFolders, bool* incomplete = nullptr);

// Files only.
bool DirList(std::string_view folder, std::string_view mask, std::deque<KelFileInfo>& entries, bool recurse = false);
bool DirListPaths(std::string_view folder, std::string_view mask, std::deque<std::string>& paths, bool recurse = false);

// One level deep. True when anything matches the mask, folder or not.
bool DirListSubdirPaths(std::string_view folder, std::string_view mask, std::deque<std::string>& paths);

keLongLong SumFileSizes(const std::deque<KelFileInfo>& entries);
keLongLong DirSize(std::string_view folder, bool recurse);

// File times count 100-nanosecond intervals since 1601, UTC. What cannot be converted raises KelExceptSys.
kelDate::KelDateTime KelDateTimeFromFileTime(uint64_t fileTime);
uint64_t KelDateTimeToFileTime(const kelDate::KelDateTime& value);

}  // namespace keldb
