#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Descriptor.h"
#include "platform/File.h"
#include "platform/NativePath.h"
#include "platform/Path.h"

namespace keldb::platform {
namespace {

std::optional<FileStatus> Describe(const std::string& resolved, int flags) {
  struct statx raw {};
  if (statx(AT_FDCWD, resolved.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &raw) != 0) {
    native::FailAt(resolved);
    return std::nullopt;
  }
  FileStatus status;
  status.name = resolved.substr(resolved.rfind('/') + 1);
  if (S_ISREG(raw.stx_mode)) {
    status.kind = FileKind::kFile;
    status.size = raw.stx_size;
  } else if (S_ISDIR(raw.stx_mode)) {
    status.kind = FileKind::kFolder;
  }
  status.readOnly = (raw.stx_mode & S_IWUSR) == 0;
  status.owner = raw.stx_uid;
  status.othersMayWrite = (raw.stx_mode & (S_IWGRP | S_IWOTH)) != 0;
  status.written = raw.stx_mtime.tv_sec;
  status.created = (raw.stx_mask & STATX_BTIME) != 0 ? raw.stx_btime.tv_sec : status.written;
  status.accessed = raw.stx_atime.tv_sec;
  return status;
}

bool HasKind(std::string_view path, FileKind kind) {
  const std::optional<FileStatus> status = GetStatus(path);
  return status && status->kind == kind;
}

// Answers the first failure, or kNoError.
uint32_t RemoveResolvedTree(const std::string& resolved) {
  const std::optional<FileStatus> status = Describe(resolved, AT_SYMLINK_NOFOLLOW);
  if (!status) return LastError() == kFileNotFound || LastError() == kPathNotFound ? kNoError : LastError();
  if (status->kind != FileKind::kFolder) return unlink(resolved.c_str()) == 0 ? kNoError : ErrorFromErrno(errno);

  if (status->readOnly) chmod(resolved.c_str(), S_IRWXU);
  std::vector<std::string> names;
  uint32_t first = native::ReadNames(resolved, names) ? kNoError : ErrorFromErrno(errno);
  for (const std::string& name : names) {
    const uint32_t error = RemoveResolvedTree(resolved + '/' + name);
    if (first == kNoError) first = error;
  }
  if (rmdir(resolved.c_str()) != 0 && first == kNoError) first = ErrorFromErrno(errno);
  return first;
}

bool MoveBetweenVolumes(const std::string& source, const std::string& target) {
  const std::optional<FileStatus> status = Describe(source, AT_SYMLINK_NOFOLLOW);
  if (!status) return false;
  if (status->kind != FileKind::kFile) return Fail(kNotSameDevice);
  return CopyFile(source, target) && SyncFolder(native::Parent(target)) &&
         (unlink(source.c_str()) == 0 || FailWithErrno());
}

bool DescribeVolume(std::string_view path, struct statvfs& volume) {
  const std::string resolved = native::Resolve(path);
  return !resolved.empty() && (statvfs(resolved.c_str(), &volume) == 0 || native::FailAt(resolved));
}

}  // namespace

std::optional<FileStatus> GetStatus(std::string_view path) {
  const std::string resolved = native::Resolve(path);
  return resolved.empty() ? std::nullopt : Describe(resolved, 0);
}

bool Exists(std::string_view path) {
  const std::string resolved = native::Resolve(path);
  return !resolved.empty() && Describe(resolved, AT_SYMLINK_NOFOLLOW);
}

bool IsFile(std::string_view path) { return HasKind(path, FileKind::kFile); }

bool IsFolder(std::string_view path) { return HasKind(path, FileKind::kFolder); }

bool IsLink(std::string_view path) {
  struct stat status {};
  return lstat(ResolvePath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<std::vector<FileStatus>> ListFolder(std::string_view folder, std::string_view mask, bool* incomplete) {
  const std::string resolved = native::Resolve(folder);
  std::vector<std::string> names;
  if (resolved.empty() || !(native::ReadNames(resolved, names) || native::FailAt(resolved))) return std::nullopt;
  std::vector<FileStatus> entries;
  for (const std::string& name : names) {
    if (!MatchesMask(mask, name)) continue;
    if (std::ranges::any_of(name, IsSeparator)) {
      if (incomplete != nullptr) *incomplete = true;
    } else if (std::optional<FileStatus> status = Describe(resolved + '/' + name, AT_SYMLINK_NOFOLLOW)) {
      entries.push_back(std::move(*status));
    } else if (LastError() != kFileNotFound) {  // An entry that has just been removed is no failure.
      return std::nullopt;
    }
  }
  return entries;
}

bool CreateFolder(std::string_view folder) {
  const std::string resolved = native::Resolve(folder);
  if (resolved.empty()) return false;
  if (mkdir(resolved.c_str(), S_IRWXU) == 0) return true;
  return errno == EEXIST ? Fail(kAlreadyExists) : native::FailAt(resolved);
}

bool CreateFolders(std::string_view folder) {
  const std::string resolved = native::Resolve(folder);
  if (resolved.empty()) return false;
  if (IsFolder(resolved)) return true;
  const std::string parent = native::Parent(resolved);
  if (parent != resolved && !CreateFolders(parent)) return false;
  // Another thread may have made it meanwhile.
  if (!CreateFolder(resolved)) return LastError() == kAlreadyExists && IsFolder(resolved);
  return SyncFolder(parent);
}

bool RemoveFile(std::string_view path) {
  const std::string resolved = native::Resolve(path);
  const std::optional<FileStatus> status = resolved.empty() ? std::nullopt : Describe(resolved, AT_SYMLINK_NOFOLLOW);
  if (!status) return false;
  if (status->readOnly || status->kind == FileKind::kFolder) return Fail(kAccessDenied);
  return unlink(resolved.c_str()) == 0 || native::FailAt(resolved);
}

bool RemoveFolder(std::string_view folder) {
  const std::string resolved = native::Resolve(folder);
  return !resolved.empty() && (rmdir(resolved.c_str()) == 0 || native::FailAt(resolved));
}

bool RemoveTree(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  const uint32_t error = resolved.empty() ? kNoError : RemoveResolvedTree(resolved);
  return error == kNoError || Fail(error);
}

bool Move(std::string_view source, std::string_view target) {
  const std::string from = native::Resolve(source);
  const std::string to = native::Resolve(target);
  if (from.empty() || to.empty()) return false;
  if (Exists(to)) return Fail(kAlreadyExists);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Some file systems cannot refuse an existing target themselves; the test above has to do for them.
  if (errno == EINVAL && rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EXDEV) return MoveBetweenVolumes(from, to);
  return errno == EEXIST ? Fail(kAlreadyExists) : native::FailAt(to);
}

bool MoveOver(std::string_view source, std::string_view target) {
  const std::string from = native::Resolve(source);
  const std::string to = native::Resolve(target);
  if (from.empty() || to.empty()) return false;
  const std::optional<FileStatus> old = Describe(to, AT_SYMLINK_NOFOLLOW);
  if (old && old->readOnly) return Fail(kAccessDenied);
  return rename(from.c_str(), to.c_str()) == 0 || native::FailAt(to);
}

bool SyncFolder(std::string_view folder) {
  const std::string resolved = native::Resolve(folder);
  if (resolved.empty()) return false;
  const UniqueDescriptor directory(open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return native::FailAt(resolved);
  return fsync(directory.get()) == 0 || FailWithErrno();
}

bool SetReadOnly(std::string_view path, bool readOnly) {
  const std::string resolved = native::Resolve(path);
  if (resolved.empty()) return false;
  struct stat status {};
  if (lstat(resolved.c_str(), &status) != 0) return native::FailAt(resolved);
  // A link has no mode of its own, and what it points to may lie outside the tree that the caller is working on.
  if (S_ISLNK(status.st_mode)) return !readOnly || Fail(kNotSupported);
  const mode_t mode = readOnly ? status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : status.st_mode | S_IWUSR;
  return chmod(resolved.c_str(), mode & ~S_IFMT) == 0 || FailWithErrno();
}

std::optional<uint32_t> GetVolumeSerial(std::string_view path) {
  struct statvfs volume {};
  if (!DescribeVolume(path, volume)) return std::nullopt;
  return static_cast<uint32_t>(volume.f_fsid ^ (volume.f_fsid >> 32));
}

std::optional<DiskSpace> GetDiskSpace(std::string_view path) {
  struct statvfs volume {};
  if (!DescribeVolume(path, volume)) return std::nullopt;
  return DiskSpace{.available = volume.f_bavail * volume.f_frsize,
                   .total = volume.f_blocks * volume.f_frsize,
                   .free = volume.f_bfree * volume.f_frsize};
}

std::optional<std::string> CreateUniqueFile(std::string_view folder, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  std::string path = native::Resolve(folder);
  if (path.empty()) return std::nullopt;
  if (path.back() != '/') path += '/';
  path.append(prefix).append("XXXXXX").append(kSuffix);
  const UniqueDescriptor created(mkostemps(path.data(), kSuffix.size(), O_CLOEXEC));
  if (!created) {
    native::FailAt(path);
    return std::nullopt;
  }
  return path;
}

}  // namespace keldb::platform
