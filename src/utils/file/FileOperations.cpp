/*
 * Tests, creates, deletes and describes files and folders, and gives the sizes and names that go
 * with them. Existence is decided by FindEntries, so a path may end in a mask, while attributes
 * are read from the one path given. Most operations take `throwOnError` and otherwise answer
 * false, an empty text or kAttributesUnreadable.
 */
#include "utils/file/FileOperations.h"

#include <limits>

#include "platform/Path.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"
#include "utils/file/FileLookup.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

// Must directly follow the platform call that failed, because it reads that call's error number.
uint32_t AttributesFailed(bool throwOnError) {
  if (throwOnError) Throw<KelExceptSys>(platform::LastError());
  return kAttributesUnreadable;
}

bool EnsureFolder(const std::string& folder, bool throwOnError) {
  if (platform::IsFolder(folder) || platform::CreateFolder(folder)) return true;
  // Kept before the second IsFolder, which may replace the last error with its own.
  const uint32_t error = platform::LastError();
  if (platform::IsFolder(folder)) return true;  // Another thread was faster.
  if (throwOnError) Throw<KelFileExcept>(kDirNotCreated, folder, KelExceptSys(error, StrVector(folder)).what());
  return false;
}

}  // namespace

bool FileExists(std::string_view path, bool throwOnError) {
  if (!FindEntries(path).empty()) return true;
  if (throwOnError) Throw<KelFileExcept>(kPathMissing, PathRemoveSlash(path));
  return false;
}

bool DirExists(std::string_view path, bool throwOnError) {
  const std::vector<platform::FileStatus> found = FindEntries(path);
  // Only the first entry counts. For a mask it decides alone, even if a folder comes later in the
  // list.
  if (!found.empty() && found.front().kind == platform::FileKind::kFolder) return true;
  if (throwOnError) Throw<KelFileExcept>(kPathMissing, path);
  return false;
}

bool DirListNames(std::string_view pattern, std::deque<std::string>& names) {
  const std::vector<platform::FileStatus> found = FindEntries(pattern);
  for (const platform::FileStatus& entry : found) names.push_back(entry.name);
  return !found.empty();
}

uint32_t FileGetAttributes(std::string_view path, bool throwOnError) {
  const std::optional<platform::FileStatus> status = platform::GetStatus(path);
  return status ? AttributesOf(*status) : AttributesFailed(throwOnError);
}

uint32_t FileSetAttributes(std::string_view path, uint32_t flags, bool set, bool throwOnError) {
  const uint32_t before = FileGetAttributes(path, throwOnError);
  // Only the read-only flag can be changed; a call without it just reads. The answer is the state
  // before the change, which lets a caller restore it.
  if (before == kAttributesUnreadable || (flags & kAttributeReadOnly) == 0) return before;
  return platform::SetReadOnly(path, set) ? before : AttributesFailed(throwOnError);
}

bool FileHasAttribute(std::string_view path, uint32_t flag) {
  const uint32_t flags = FileGetAttributes(path);
  // The unreadable mark is a whole value, not a set of flags, so it is ruled out before any bit is
  // tested.
  return flags != kAttributesUnreadable && (flags & flag) != 0;
}

std::string PathResolve(std::string_view base, std::string_view name) {
  // A base that is a file stands for its folder: "b.txt" against "data/a.txt" is looked for beside
  // a.txt. An absolute name ignores the base.
  const std::string folder = base.empty() || FileIsDirectory(base) ? std::string(base) : PathDirectory(base);
  return PathIsRelative(name, true) ? platform::JoinPath(folder, name) : std::string(name);
}

std::string PathDirectoryOf(std::string_view path, bool withSeparator, bool keepRelative) {
  // A last name that is no existing folder is taken for a file's, and the answer is then its
  // folder, or empty when that does not exist either.
  if (PathEndsWithName(path) && !DirExists(path)) {
    const bool exists = DirExists(PathDirectory(path, true, keepRelative));
    return exists ? PathDirectory(path, withSeparator, keepRelative) : "";
  }
  return !keepRelative && PathIsRelative(path) ? GetFullPath(path, true) : std::string(path);
}

std::string PathFileNameOnly(std::string_view path, bool withExtension) {
  return PathEndsWithSeparator(path) || DirExists(path) ? "" : PathFileName(path, withExtension);
}

bool FileDelete(std::string_view path, bool clearReadOnly, bool throwOnError) {
  // A missing file is success, even with `throwOnError`.
  if (!FileExists(path)) return true;
  if (clearReadOnly) FileSetAttributes(path, kAttributeReadOnly, false);
  if (platform::RemoveFile(path)) return true;
  if (throwOnError) Throw<KelFileExcept>(kFileNotDeleted, PathRemoveSlash(path));
  return false;
}

bool DirCreate(std::string_view folder, bool throwOnError) {
  if (platform::CreateFolder(folder)) return true;
  if (throwOnError) Throw<KelExceptSys>(platform::LastError(), folder);
  return false;
}

bool DirCreatePath(std::string_view folder, bool throwOnError) {
  if (folder.empty()) return false;
  if (platform::IsFolder(folder)) return true;
  const std::string whole = PathRemoveSlash(folder);
  size_t position = 0;
  // Creates the parents from the outermost inwards, since a folder needs its parent first; the
  // whole path follows after the loop. Folders made before a failure stay.
  for (std::string prefix; !(prefix = PathNextPrefix(whole, position)).empty();) {
    if (!EnsureFolder(prefix, throwOnError)) return false;
  }
  return EnsureFolder(whole, throwOnError);
}

void DiskSpaceInfo(std::string_view path, keLongLong* available, keLongLong* total, keLongLong* totalFree) {
  // A failed query is not reported: the caller gets the values of an empty DiskSpace.
  const platform::DiskSpace space = platform::GetDiskSpace(path).value_or(platform::DiskSpace{});
  if (available != nullptr) *available = space.available;
  if (total != nullptr) *total = space.total;
  if (totalFree != nullptr) *totalFree = space.free;
}

keLongLong DiskFreeSpace(std::string_view path) {
  keLongLong totalFree;
  DiskSpaceInfo(path, nullptr, nullptr, &totalFree);
  return totalFree;
}

std::string FormatSize(keLongLong size) {
  constexpr uint64_t kKilobyte = 1024;
  constexpr uint64_t kGigabyte = kKilobyte * kKilobyte * kKilobyte;
  // 1610612736 bytes give 1 gigabyte and a rest of 536870912, hence "1 Gb + 524288 Kb". Kilobytes
  // are rounded down, so 1023 bytes give "0 Kb". The first size refused is 2 to the power of 62.
  const uint64_t gigabytes = size.value() / kGigabyte;
  if (gigabytes > std::numeric_limits<uint32_t>::max()) {
    Throw<KelExceptBaseArg>(kValueNotAllowed, size.high(), size.low());
  }
  const std::string rest = std::to_string(size.value() % kGigabyte / kKilobyte) + " Kb";
  return gigabytes == 0 ? rest : std::to_string(gigabytes) + " Gb + " + rest;
}

std::string GetTempDir() { return platform::TempFolder(); }

std::string TempFileName(std::string_view prefix, std::string_view extension, bool useTempDir, bool unique,
                         bool throwOnError) {
  const std::string folder = useTempDir ? GetTempDir() : GetCurrentDir(throwOnError);
  while (const std::optional<std::string> created = platform::CreateUniqueFile(folder, prefix)) {
    // The file served only to obtain a name. With another extension that name may already be
    // taken, and then `unique` sends the loop round for a new one; the loop ends without a name
    // when no file can be created.
    platform::RemoveFile(*created);
    std::string name = extension.empty() ? *created : PathChangeExtension(*created, extension);
    if (!unique || !FileExists(name)) return name;
  }
  if (throwOnError) Throw<KelExceptSys>(platform::LastError());
  return {};
}

}  // namespace keldb
