#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "utils/file/keLongLong.h"

// Questions about one file or folder, and changes to it. With `throwOnError` a failure raises the KelFileExcept code
// that is named, or else KelExceptSys.
namespace keldb {

// Only read-only can be changed. A name that starts with a dot is hidden, every file has the archive flag, and none
// is a system file.
enum FileAttribute : uint32_t {
  kAttributeFolder = 1,
  kAttributeHidden = 2,
  kAttributeReadOnly = 4,
  kAttributeSystem = 8,
  kAttributeArchive = 16,
};

inline constexpr uint32_t kAttributesUnreadable = 65535;

// Whether anything, file or folder, matches the path, whose last name may be a mask. kPathMissing.
bool FileExists(std::string_view path, bool throwOnError = false);
bool DirExists(std::string_view path, bool throwOnError = false);

// Appends every name that matches a pattern such as "folder\*.dbd", "." and ".." included. False when none does.
bool DirListNames(std::string_view pattern, std::deque<std::string>& names);

uint32_t FileGetAttributes(std::string_view path, bool throwOnError = false);

// Sets or clears the flags and answers those from before the change.
uint32_t FileSetAttributes(std::string_view path, uint32_t flags, bool set, bool throwOnError = false);

bool FileHasAttribute(std::string_view path, uint32_t flag);
inline bool FileIsDirectory(std::string_view path) { return FileHasAttribute(path, kAttributeFolder); }
inline bool FileIsNotDirectory(std::string_view path) { return !FileIsDirectory(path); }
inline bool FileIsReadOnly(std::string_view path) { return FileHasAttribute(path, kAttributeReadOnly); }

// A relative name made absolute against `base`, or against its folder when the base is no folder itself.
std::string PathResolve(std::string_view base, std::string_view name);

// The path itself when it ends with a separator or is a folder; otherwise its folder, or empty when that is missing.
std::string PathDirectoryOf(std::string_view path, bool withSeparator = true, bool keepRelative = false);

// PathFileName, but empty for a folder.
std::string PathFileNameOnly(std::string_view path, bool withExtension = true);

// True when the file is gone, also when it never was there. kFileNotDeleted.
bool FileDelete(std::string_view path, bool clearReadOnly = false, bool throwOnError = false);

bool DirCreate(std::string_view folder, bool throwOnError = false);

// Creates every missing folder of the path. kDirNotCreated.
bool DirCreatePath(std::string_view folder, bool throwOnError = false);

// All 0 when the system cannot tell. Any of the outputs may be null.
void DiskSpaceInfo(std::string_view path, keLongLong* available, keLongLong* total, keLongLong* totalFree);
keLongLong DiskFreeSpace(std::string_view path);

// "3 Kb", or "1 Gb + 5 Kb".
std::string FormatSize(keLongLong size);

// With a trailing separator. Never fails.
std::string GetTempDir();

// A name in the temporary or the current folder that was free when it was chosen; no file is left behind. Without
// `unique` only the name before its extension was changed is known to have been free. Empty on failure.
std::string TempFileName(std::string_view prefix, std::string_view extension, bool useTempDir, bool unique,
                         bool throwOnError = false);

}  // namespace keldb
