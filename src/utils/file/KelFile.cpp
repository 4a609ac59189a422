#include "utils/file/KelFile.h"

#include <limits>
#include <optional>

#include "utils/error/KelExcept.h"
#include "utils/file/FileOperations.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

using platform::Access;
using platform::Disposition;

constexpr uint64_t kSizeLimit = KelFile::kInvalidSize - 1;

struct OpenMode {
  Access access = Access::kNone;
  Access share = Access::kNone;
  std::optional<Disposition> disposition;
};

OpenMode ParseMode(std::string_view text) {
  OpenMode mode;
  for (size_t i = 0; i < text.size(); ++i) {
    const char letter = text[i];
    const bool plus = text.substr(i + 1).starts_with('+');
    const Access reading = plus ? Access::kReadWrite : Access::kRead;
    const Access writing = plus ? Access::kReadWrite : Access::kWrite;
    const bool truncates = mode.disposition == Disposition::kCreateOrTruncate;
    if (letter == 'r' && (!mode.disposition || mode.disposition == Disposition::kOpenExisting)) {
      mode = {mode.access | reading, mode.share, Disposition::kOpenExisting};
    } else if (letter == 'R' && !truncates) {
      mode = {mode.access | reading, mode.share, Disposition::kOpenOrCreate};
    } else if (letter == 'w' && !truncates) {
      mode = {writing, mode.share, Disposition::kCreateNew};
    } else if (letter == 'W') {
      mode = {writing, mode.share, Disposition::kCreateOrTruncate};
    } else if (letter == 's') {
      mode.share = mode.share | reading;
    }
  }
  return mode;
}

bool FitsInterface(uint32_t offset, uint32_t count) {
  return uint64_t{offset} + count <= kSizeLimit || platform::Fail(platform::kFileTooLarge);
}

[[noreturn]] void ThrowLastError(std::string_view path) {
  if (path.empty()) Throw<KelExceptSys>(platform::LastError());
  Throw<KelExceptSys>(platform::LastError(), path);
}

}  // namespace

KelFile::KelFile(std::string_view path, char mode, bool throwOnError) { Open(path, mode, throwOnError); }

KelFile::KelFile(std::string_view path, std::string_view mode, bool createFolders, bool throwOnError) {
  Open(path, mode, createFolders, throwOnError);
}

bool KelFile::Open(std::string_view path, char mode, bool throwOnError) {
  path_ = path;
  const Access access = mode == 'w' ? Access::kReadWrite : Access::kRead;
  const Disposition disposition = mode == 'w' ? Disposition::kOpenOrCreate : Disposition::kOpenExisting;
  return ErrorCode(file_.Open(path_, access, disposition, access), throwOnError) == platform::kNoError;
}

bool KelFile::Open(std::string_view path, std::string_view mode, bool createFolders, bool throwOnError) {
  std::string target(path);  // The argument may be this object's own path, which closing clears.
  Close();
  const auto [access, share, disposition] = ParseMode(mode);
  if (createFolders && Includes(access, Access::kWrite)) DirCreatePath(PathDirectory(target), throwOnError);
  if (disposition ? file_.Open(target, access, *disposition, share) : platform::Fail(platform::kInvalidParameter)) {
    path_ = std::move(target);
    return true;
  }
  path_.clear();
  if (throwOnError) ThrowLastError(target);
  return false;
}

bool KelFile::Close(bool throwOnError) {
  if (!IsOpen()) return true;
  if (ErrorCode(file_.Close(), throwOnError) != platform::kNoError) return false;
  path_.clear();
  return true;
}

bool KelFile::Recreate() {
  return file_.Open(path_, Access::kReadWrite, Disposition::kCreateOrTruncate, Access::kReadWrite);
}

uint32_t KelFile::GetSize(bool throwOnError) const {
  if (!IsOpen()) return 0;
  const std::optional<uint64_t> size = file_.Size();
  const bool fits = size && (*size <= kSizeLimit || platform::Fail(platform::kFileTooLarge));
  return ErrorCode(fits, throwOnError) == platform::kNoError ? static_cast<uint32_t>(*size) : kInvalidSize;
}

uint32_t KelFile::ReadAt(void* buffer, uint32_t count, uint32_t offset) const {
  uint32_t bytesRead = 0;
  ReadAtChecked(buffer, count, offset, &bytesRead);
  return bytesRead;
}

uint32_t KelFile::ReadAtChecked(void* buffer, uint32_t count, uint32_t offset, uint32_t* bytesRead,
                                bool throwOnError) const {
  const std::optional<size_t> done =
      FitsInterface(offset, count) ? file_.ReadLocked(offset, buffer, count) : std::nullopt;
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(done.value_or(0));
  return ErrorCode(done.has_value(), throwOnError);
}

uint32_t KelFile::WriteAt(const void* buffer, uint32_t offset, uint32_t count, uint32_t* bytesWritten,
                          bool throwOnError) {
  const bool written = FitsInterface(offset, count) && file_.WriteLocked(offset, buffer, count);
  if (bytesWritten != nullptr) *bytesWritten = written ? count : 0;
  return ErrorCode(written, throwOnError);
}

uint32_t KelFile::Append(const void* buffer, uint32_t count, uint32_t* bytesWritten, bool throwOnError) {
  const bool written = file_.AppendLocked(buffer, count, kSizeLimit).has_value();
  if (bytesWritten != nullptr) *bytesWritten = written ? count : 0;
  return ErrorCode(written, throwOnError);
}

int32_t KelFile::AppendLocked(const void* buffer, uint32_t count) {
  const std::optional<uint64_t> offset = file_.AppendLocked(buffer, count, std::numeric_limits<int32_t>::max());
  return offset ? static_cast<int32_t>(*offset) : -1;
}

uint32_t KelFile::Flush(bool throwOnError) { return ErrorCode(!IsOpen() || file_.Sync(), throwOnError); }

int32_t KelFile::Rewind(bool throwOnError) {
  return IsOpen() && ErrorCode(file_.CanLockContent(), throwOnError) == platform::kNoError ? 0 : -1;
}

uint32_t KelFile::ErrorCode(bool succeeded, bool throwOnError) const {
  if (succeeded) return platform::kNoError;
  if (throwOnError) ThrowLastError(path_);
  return platform::LastError();
}

}  // namespace keldb
