#include "utils/file/SrvFile.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/file/FileOperations.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

using platform::Access;
using platform::Disposition;

constexpr uint64_t kSizeLimit = SrvFile::kAppendFailed;

}  // namespace

bool SrvFile::Open(std::string_view path, char mode) {
  file_.Close();
  name_ = path;
  if (mode != 'w') return file_.Open(name_, Access::kRead);
  return CreatePath(name_) == kOk && file_.Open(name_, Access::kReadWrite, Disposition::kOpenOrCreate);
}

bool SrvFile::Recreate() { return file_.Open(name_, Access::kReadWrite, Disposition::kCreateOrTruncate); }

int32_t SrvFile::Close() {
  if (!IsOpen()) return -1;
  file_.Close();
  return 0;
}

uint32_t SrvFile::GetSize() const { return static_cast<uint32_t>(std::min(file_.Size().value_or(0), kSizeLimit)); }

uint32_t SrvFile::Append(const void* buffer, uint32_t count) {
  return static_cast<uint32_t>(file_.AppendLocked(buffer, count, kSizeLimit).value_or(kAppendFailed));
}

ResultCode SrvFile::ReadAt(void* buffer, uint32_t count, uint32_t offset) const {
  if (!file_.LockRange(offset, count, Access::kRead)) return kLockError;
  const bool read = file_.ReadExactly(offset, buffer, count);
  file_.UnlockRange(offset, count);
  return read ? kOk : kFileReadError;
}

ResultCode SrvFile::WriteAt(const void* buffer, uint32_t count, uint32_t offset) {
  return uint64_t{offset} + count <= kSizeLimit && file_.WriteLocked(offset, buffer, count) ? kOk : kFileWriteError;
}

int32_t SrvFile::Rewind() const { return file_.CanLockContent() ? 0 : -1; }

void SrvFile::ListDirectory(std::string_view pattern, std::vector<std::string>& names) {
  std::deque<std::string> found;
  DirListNames(pattern, found);
  for (const std::string& name : found) {
    if (name != "." && name != "..") names.push_back(PathChangeExtension(name, ""));
  }
}

ResultCode SrvFile::CreatePath(std::string_view path) {
  const std::string_view folder = path.substr(0, path.find_last_of(platform::kSeparators) + 1);
  return folder.empty() || platform::CreateFolders(folder) ? kOk : kBadDirectory;
}

ResultCode SrvFile::Copy(std::string_view source, std::string_view target) {
  return !platform::Exists(target) && platform::CopyFile(source, target) ? kOk : kFileWriteError;
}

ResultCode SrvFile::Exists(std::string_view pattern) { return FileExists(pattern) ? kOk : kNotFound; }

ResultCode SrvFile::DeleteTree(std::string_view folder) {
  platform::RemoveTree(folder);
  return kOk;
}

}  // namespace keldb
