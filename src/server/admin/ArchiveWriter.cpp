#include "server/admin/ArchiveWriter.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/session/DatabasePaths.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

ArchiveIdentity Identify(const UserIdentity& user, uint32_t time) {
  return {time, FormatStr("[%s].[%s].[%s].[%i]", user.alias.c_str(), user.userName.c_str(), user.internalId.c_str(),
                          static_cast<int32_t>(time))};
}

}  // namespace

ArchiveWriter::ArchiveWriter(const AdminLock& lock, ArchiveFolder folder, uint32_t time, uint64_t volumeLimit)
    : lock_(lock),
      folder_(std::move(folder)),
      identity_(Identify(lock.user(), time)),
      volumeLimit_(volumeLimit),
      log_(folder_.LogPath()),
      buffer_(kArchiveBlockSize) {
  WriteArchiveLogHeader();
  OpenArchive();
}

void ArchiveWriter::WriteArchiveLogHeader() {
  const platform::CalendarTime at = platform::LocalTime(identity_.time);
  log_.Log(FormatStr("Archive created from %s\r\n\tin %s\r\n\tat %i.%02i.%02i %02i:%02i:%02i\r\n\r\n",
                     lock_.user().alias.c_str(), lock_.user().dbPath.c_str(), at.year, at.month, at.day, at.hour,
                     at.minute, at.second));
}

ArchiveWriter::~ArchiveWriter() {
  if (!finished_) folder_.DeleteVolumes();
}

void ArchiveWriter::WriteDatabase(const std::vector<std::string>& blobFiles) {
  for (const std::string& name : lock_.directory().Tablespaces()) WriteTablespace(name);
  WriteFilesByMask("*.dat", "   Writing file blobs...\r\n", "fileblobs");
  WriteFilesByMask("*.ctb", "   Writing char table\r\n", "rirer.ctb");
  WriteFilesByMask("*.kel", "   Writing compdata\r\n", "compdata");
  WriteCustomFileBlobs(blobFiles);
  log_.Log("   Writing log...\r\n");
}

void ArchiveWriter::Finish() {
  CloseVolume();
  folder_.Publish(closedSizes_);
  finished_ = true;
  log_.Log("\r\nArchive closed succesful.\r\n");
}

void ArchiveWriter::OpenArchive() {
  CloseVolume();
  volume_.emplace(folder_.DraftPath(closedSizes_.size()), identity_);
  log_.Log("Opening archive: " + ArchiveFolder::VolumeName(closedSizes_.size()) + "\r\n");
}

void ArchiveWriter::CloseVolume() {
  if (!volume_) return;
  volume_->Sync();
  closedSizes_.push_back(volume_->size());
  volume_.reset();
}

void ArchiveWriter::WriteTablespace(const std::string& name) {
  const DatabaseDirectory& directory = lock_.directory();
  log_.Log("   Writing tablespace: " + name + "\r\n");
  const DbStruct dictionary = directory.LoadDictionary(name);
  WriteOwnFile(name + ".dbd");
  if (platform::Exists(directory.PathOf(name + ".dbo"))) WriteOwnFile(name + ".dbo");
  for (const FileEntry& file : dictionary.GetFileTable()) {
    if (file.kind == FileKind::kKey) continue;  // A restore rebuilds the keys.
    if (platform::Exists(directory.PathOf(file.fileName()))) {
      WriteOwnFile(file.fileName());
    } else {
      log_.LogFileResult(file.fileName(), kNotFound);
    }
  }
}

void ArchiveWriter::WriteFilesByMask(std::string_view mask, std::string_view title, std::string_view label) {
  log_.Log(title);
  const std::vector<std::string> names = lock_.directory().Files(mask);
  if (names.empty()) log_.LogFileResult(label, kNotFound);
  for (const std::string& name : names) WriteOwnFile(name);
}

void ArchiveWriter::WriteCustomFileBlobs(const std::vector<std::string>& names) {
  log_.Log("   Writing custom file blobs...\r\n");
  if (names.empty()) log_.LogFileResult("Custom file blobs.", kNotFound);
  for (const std::string& name : names) {
    const std::string path = ExpandPathMacros(name, lock_.user().slot);
    WriteFile(path, name, path);
  }
}

void ArchiveWriter::WriteFile(const std::string& path, std::string_view member, std::string_view nameInLog) {
  if (!written_.insert(platform::CanonicalPath(path)).second) return;
  log_.LoggingFailure([&] { WriteBlocks(path, member); });
  log_.LogFileResult(nameInLog, kOk);
}

void ArchiveWriter::WriteBlocks(const std::string& path, std::string_view member) {
  // Blob files may grow meanwhile, but no row of the closed database refers to what is appended.
  platform::File source;
  const std::optional<uint64_t> size = source.Open(path, platform::Access::kRead) ? source.Size() : std::nullopt;
  if (!size) Throw(kFileReadError, path);

  const auto room = [this] {
    return volumeLimit_ - std::min(volumeLimit_, volume_->size() + VolumeWriter::kBlockHeaderSize);
  };
  uint64_t offset = 0;
  do {
    if (room() == 0) OpenArchive();
    const size_t chunk = std::min({buffer_.size(), *size - offset, std::max<uint64_t>(room(), 1)});
    const std::optional<size_t> count = source.ReadLocked(offset, buffer_.data(), chunk);
    if (!count && platform::LastError() == platform::kLockViolation) Throw(kLockError, path);
    if (count != chunk) Throw(kFileReadError, path);
    volume_->Append(member, {buffer_.data(), chunk});
    offset += chunk;
  } while (offset < *size);
}

}  // namespace keldb
