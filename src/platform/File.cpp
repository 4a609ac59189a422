#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace keldb::platform {
namespace {

constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;

// No content lies at or beyond this offset. Shared locks on the bytes from here on announce what each open of the file
// does and what it denies to others: the access bit is the distance from kUses or kDenies.
constexpr uint64_t kOffsetLimit = std::numeric_limits<off_t>::max() - 16;
constexpr uint64_t kUses = kOffsetLimit;
constexpr uint64_t kDenies = kOffsetLimit + 4;

bool CheckRange(uint64_t offset, uint64_t size) {
  return (offset <= kOffsetLimit && size <= kOffsetLimit - offset) || Fail(kInvalidParameter);
}

struct flock Range(short type, uint64_t offset, uint64_t size) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(size);
  return range;
}

bool SetLock(int descriptor, short type, uint64_t offset, uint64_t size) {
  struct flock range = Range(type, offset, size);
  if (fcntl(descriptor, F_OFD_SETLK, &range) == 0) return true;
  return errno == EAGAIN || errno == EACCES ? Fail(kLockViolation) : FailWithErrno();
}

bool IsLockedByAnother(int descriptor, uint64_t offset) {
  struct flock range = Range(F_WRLCK, offset, 1);
  return fcntl(descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

int OpenFlags(Access access, Disposition disposition) {
  // A writer reads too, since shared locks need it. O_NONBLOCK keeps a FIFO from holding up the open that refuses it.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (Includes(access, Access::kWrite) ? O_RDWR : O_RDONLY);
  if (disposition != Disposition::kOpenExisting) flags |= O_CREAT;
  if (disposition == Disposition::kCreateNew) flags |= O_EXCL;
  return flags;
}

// Builds a file under a temporary name beside its target, so that the target is never seen half written.
template <class Fill>
bool BuildBeside(std::string_view target, Fill fill) {
  const std::string resolved = native::Resolve(target);
  if (resolved.empty()) return false;
  const std::optional<std::string> temporary = CreateUniqueFile(native::Parent(resolved), "new");
  if (!temporary) return false;
  File file;
  if (file.Open(*temporary, Access::kWrite) && fill(file, *temporary) && file.Sync() && file.Close() &&
      MoveOver(*temporary, resolved)) {
    return true;
  }
  unlink(temporary->c_str());
  return false;
}

}  // namespace

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    access_ = other.access_;
    holdsClaims_ = std::exchange(other.holdsClaims_, false);
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(std::string_view path, Access access, Disposition disposition, std::optional<Access> share) {
  Close();
  const std::string resolved = native::Resolve(path);
  if (resolved.empty()) return false;

  File opened;
  opened.access_ = access;
  opened.descriptor_ = open(resolved.c_str(), OpenFlags(access, disposition), kPrivateFile);
  if (!opened.isOpen()) {
    if (errno == EEXIST) return Fail(kFileExists);
    return errno == EISDIR ? Fail(kAccessDenied) : native::FailAt(resolved);
  }
  struct stat status {};
  if (fstat(opened.descriptor_, &status) != 0) return FailWithErrno();
  if (!S_ISREG(status.st_mode)) return Fail(kAccessDenied);
  if (Includes(access, Access::kWrite) && (status.st_mode & S_IWUSR) == 0) return Fail(kAccessDenied);
  if (share && !opened.ClaimSharing(*share)) return false;
  // Only now, so that a refused open destroys nothing.
  if (disposition == Disposition::kCreateOrTruncate && !opened.Truncate(0)) return false;
  *this = std::move(opened);
  return true;
}

bool File::OpenFolder(std::string_view folder) {
  Close();
  const std::string resolved = native::Resolve(folder);
  if (resolved.empty()) return false;
  access_ = Access::kNone;
  descriptor_ = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return isOpen() || native::FailAt(resolved);
}

bool File::ClaimSharing(Access share) {
  holdsClaims_ = true;
  // Announcing before looking means that of two clashing opens at least one sees the other.
  const auto claim = [this](uint64_t own, uint64_t clashing) {
    return SetLock(descriptor_, F_RDLCK, own, 1) &&
           (!IsLockedByAnother(descriptor_, clashing) || Fail(kSharingViolation));
  };
  for (Access kind : {Access::kRead, Access::kWrite}) {
    const auto bit = static_cast<uint64_t>(kind);
    if (Includes(access_, kind) && !claim(kUses + bit, kDenies + bit)) return false;
    if (!Includes(share, kind) && !claim(kDenies + bit, kUses + bit)) return false;
  }
  return true;
}

bool File::Close() {
  if (!isOpen()) return true;
  if (std::exchange(holdsClaims_, false)) {
    // A child that is just being started shares the open file until it executes, and would keep the claims alive.
    SetLock(descriptor_, F_UNLCK, kOffsetLimit, 0);
    flock(descriptor_, LOCK_UN);
  }
  return close(std::exchange(descriptor_, -1)) == 0 || errno == EINTR || FailWithErrno();
}

bool File::Require(Access access) const {
  if (!isOpen()) return Fail(kInvalidHandle);
  return Includes(access_, access) || Fail(kAccessDenied);
}

std::optional<size_t> File::Read(uint64_t offset, void* data, size_t size) const {
  if (!Require(Access::kRead) || !CheckRange(offset, size)) return std::nullopt;
  size_t done = 0;
  while (done < size) {
    const ssize_t count = pread(descriptor_, static_cast<char*>(data) + done, size - done, offset + done);
    if (count == 0) break;
    if (count > 0) {
      done += count;
    } else if (errno != EINTR) {
      FailWithErrno();
      return std::nullopt;
    }
  }
  return done;
}

bool File::ReadExactly(uint64_t offset, void* data, size_t size) const {
  const std::optional<size_t> count = Read(offset, data, size);
  return count && (*count == size || Fail(kEndOfFile));
}

bool File::Write(uint64_t offset, const void* data, size_t size) {
  if (!Require(Access::kWrite) || !CheckRange(offset, size)) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t count = pwrite(descriptor_, static_cast<const char*>(data) + done, size - done, offset + done);
    if (count == 0) return Fail(kDiskFull);
    if (count > 0) {
      done += count;
    } else if (errno != EINTR) {
      return FailWithErrno();
    }
  }
  return true;
}

std::optional<size_t> File::ReadLocked(uint64_t offset, void* data, size_t size) const {
  if (!LockRange(offset, size, Access::kRead)) return std::nullopt;
  const std::optional<size_t> count = Read(offset, data, size);
  return UnlockRange(offset, size) ? count : std::nullopt;
}

bool File::WriteLocked(uint64_t offset, const void* data, size_t size) {
  if (!LockRange(offset, size, Access::kWrite)) return false;
  const bool written = Write(offset, data, size);
  return UnlockRange(offset, size) && written;
}

std::optional<uint64_t> File::AppendLocked(const void* data, size_t size, uint64_t sizeLimit) {
  for (;;) {
    const std::optional<uint64_t> end = Size();
    if (!end) break;
    const uint64_t offset = *end;
    if (offset > sizeLimit || size > sizeLimit - offset) {
      Fail(kFileTooLarge);
      break;
    }
    if (!LockRange(offset, size, Access::kWrite)) break;
    const bool atEnd = Size() == offset;
    const bool written = atEnd && Write(offset, data, size);
    if (atEnd && !written) {
      [[maybe_unused]] const int ignored = ftruncate(descriptor_, static_cast<off_t>(offset));
    }
    if (!UnlockRange(offset, size) || atEnd != written) break;
    if (written) return offset;
    // Another append got in before the lock was taken: go to the new end.
  }
  return std::nullopt;
}

bool File::LockRange(uint64_t offset, uint64_t size, Access kind) const {
  if (!Require(kind) || !CheckRange(offset, size)) return false;
  return size == 0 || SetLock(descriptor_, kind == Access::kRead ? F_RDLCK : F_WRLCK, offset, size);
}

bool File::UnlockRange(uint64_t offset, uint64_t size) const {
  return Require(Access::kNone) && CheckRange(offset, size) &&
         (size == 0 || SetLock(descriptor_, F_UNLCK, offset, size));
}

bool File::CanLockContent() const {
  const std::optional<uint64_t> size = Size();
  return size && LockRange(0, *size, access_) && UnlockRange(0, *size);
}

bool File::TryLockExclusive() {
  if (!Require(Access::kNone)) return false;
  if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Fail(kLockViolation) : FailWithErrno();
  holdsClaims_ = true;
  return true;
}

std::optional<uint64_t> File::Size() const {
  struct stat status {};
  if (Require(Access::kNone) && (fstat(descriptor_, &status) == 0 || FailWithErrno())) return status.st_size;
  return std::nullopt;
}

bool File::Truncate(uint64_t size) {
  return Require(Access::kWrite) && CheckRange(size, 0) &&
         (ftruncate(descriptor_, static_cast<off_t>(size)) == 0 || FailWithErrno());
}

bool File::Reserve(uint64_t size) {
  if (!Require(Access::kWrite) || !CheckRange(size, 0)) return false;
  // It answers the error number rather than setting errno.
  const int result = posix_fallocate(descriptor_, 0, static_cast<off_t>(size));
  return result == 0 || (errno = result, FailWithErrno());
}

bool File::Sync() { return Require(Access::kNone) && (fdatasync(descriptor_) == 0 || FailWithErrno()); }

std::optional<std::string> ReadFile(std::string_view path) {
  File file;
  const std::optional<uint64_t> size = file.Open(path, Access::kRead) ? file.Size() : std::nullopt;
  if (!size) return std::nullopt;
  std::string content(*size, '\0');
  if (!file.ReadExactly(0, content.data(), content.size())) return std::nullopt;
  return content;
}

bool WriteFileAtomically(std::string_view path, std::string_view content, Readers readers) {
  const auto fill = [&](File& file, const std::string& temporary) {
    if (readers == Readers::kOwnerAndGroup && chmod(temporary.c_str(), kPrivateFile | S_IRGRP) != 0) {
      return FailWithErrno();
    }
    return file.Write(0, content.data(), content.size());
  };
  return BuildBeside(path, fill) && SyncFolder(native::Parent(native::Resolve(path)));
}

bool CopyFile(std::string_view source, std::string_view target) {
  File input;
  const std::optional<FileStatus> status = input.Open(source, Access::kRead) ? GetStatus(source) : std::nullopt;
  if (!status) return false;
  return BuildBeside(target, [&](File& output, const std::string& outputPath) {
    std::vector<char> chunk(size_t{1} << 18);
    for (uint64_t offset = 0;; offset += chunk.size()) {
      const std::optional<size_t> count = input.Read(offset, chunk.data(), chunk.size());
      if (!count || !output.Write(offset, chunk.data(), *count)) return false;
      if (*count < chunk.size()) break;
    }
    const timespec times[] = {{0, UTIME_OMIT}, {status->written, 0}};
    if (utimensat(AT_FDCWD, outputPath.c_str(), times, 0) != 0) return FailWithErrno();
    return SetReadOnly(outputPath, status->readOnly);
  });
}

}  // namespace keldb::platform
