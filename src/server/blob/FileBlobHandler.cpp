/*
 * Keeps the registry of one database's blob files in memory, turns file ids into checked paths,
 * and reads and appends scrambled ranges of data files. Load builds a new directory through
 * OpenFiles and then swaps it in; before the first Load no registered file can be found.
 * Registered files are reached through BlobFilePath, while the reserved ones take their names from
 * a fixed table and need no registry. directoryMutex_ covers just the map and is let go before a
 * path is checked; appendMutex_ lets one append run at a time.
 */
#include "server/blob/FileBlobHandler.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "server/blob/BlobFilePlace.h"
#include "server/blob/DataAllowance.h"
#include "server/services/SysDb.h"
#include "server/session/Log.h"
#include "utils/error/KelExcept.h"
#include "utils/file/SrvFile.h"
#include "utils/text/Format.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// By kind, then by mode.
constexpr const char* kReservedNames[][2] = {
    {"kedata1.dat", "kedata0.dat"}, {nullptr, nullptr},
    {"kedata8.dat", "kedata8.dat"}, {"kedata3.dat", "kedata2.dat"},
    {"kedata7.dat", "kedata6.dat"}, {"kedata5.dat", "kedata4.dat"},
    {"kedata9.dat", "kedata9.dat"},
};

// Keeps the trailing separator: "a/b.dat" gives "a/". Without a separator, npos + 1 wraps to 0 and
// the folder is empty.
std::string_view FolderOf(std::string_view path) { return path.substr(0, path.find_last_of("\\/") + 1); }

// The file's name is on disk when it returns.
bool OpenOrCreate(platform::File& file, const std::string& path) {
  // A file that exists opens at the first try and costs no folder sync. The answer is also false
  // when the new file opened but its folder could not be synced.
  return file.Open(path, platform::Access::kReadWrite) ||
         (file.Open(path, platform::Access::kReadWrite, platform::Disposition::kOpenOrCreate) &&
          platform::SyncFolder(FolderOf(path)));
}

void CreateIfMissing(const std::string& path, SrvSlot slot) {
  if (platform::Exists(path)) return;
  platform::File file;
  if (SrvFile::CreatePath(path) != kOk || !OpenOrCreate(file, path)) {
    UserLog(slot, LogLevel::kError, FormatStr("Cannot create or open blob file %s\n", path.c_str()));
    Throw(kFileWriteError);
  }
  UserLog(slot, LogLevel::kMessage, FormatStr("Blob file %s not found, created.\n", path.c_str()));
}

}  // namespace

ResultCode FileBlobHandler::Load(SrvSlot slot) {
  // The exchange sets slot_ only while it is kNoSuchUser, so a later Load by another slot leaves
  // it alone. Lookup, which is given no slot, checks paths with it.
  SrvSlot none = kNoSuchUser;
  slot_.compare_exchange_strong(none, slot);

  // The old registry serves until the new one is whole.
  Directory directory;
  ResultCode result = kOk;
  try {
    // OpenFiles fills `directory` by reference, so the rows it took in before an exception are
    // still there to be moved in below.
    result = OpenFiles(slot, directory);
  } catch (const KelExceptBase& error) {
    result = error.GetCode();
    UserLog(slot, LogLevel::kWarning,
            FormatStr("Custom file blobs not supported. (Code: %i - %s)\n", result, error.what()));
  }
  const std::lock_guard lock(directoryMutex_);
  directory_ = std::move(directory);
  return result;
}

ResultCode FileBlobHandler::OpenFiles(SrvSlot slot, Directory& directory) {
  SysDb sysDb(slot, SysDb::Transaction::kJoin);
  DavTable files = sysDb.AllRows("fileblobs");
  ResultCode result = kOk;
  while (files.ListNext()) {
    const FileBlobEntry entry{files.FieldByName("fb_alias").AsString(), files.FieldByName("fb_filename").AsString()};
    // A file that may not be used is left out, so that neither a user nor an archive or restore can reach it.
    std::string path;
    if (const ResultCode refusal = CheckBlobFile(entry.fileName, slot, BlobFileCheck::kWithDictionaries, path);
        refusal != kOk) {
      result = refusal;
      continue;
    }
    directory[files.FieldByName("fb_id").AsLong()] = entry;
    try {
      CreateIfMissing(path, slot);
    } catch (const KelExceptBase& error) {
      UserLog(slot, LogLevel::kError,
              FormatStr("Cannot load blob file %s (%i - %s) \n", entry.alias.c_str(), error.GetCode(), error.what()));
      // Unlike a refused name, this ends the loop, and the rows after it are not read. The entry
      // itself stays registered, as it was added before the file was tried.
      return error.GetCode();
    }
  }
  return result;
}

void FileBlobHandler::Reset() {
  slot_ = kNoSuchUser;
  const std::lock_guard lock(directoryMutex_);
  directory_.clear();
}

ResultCode FileBlobHandler::Lookup(std::string_view alias, std::string& sizeText) const {
  int32_t id = 0;
  {
    // The block ends the lock before BlobFilePath takes the same mutex, which is not recursive. If
    // a Load or Reset removes the id in between, the answer is kDataFileUnavailable.
    const std::lock_guard lock(directoryMutex_);
    const auto entry =
        std::ranges::find_if(directory_, [alias](const auto& file) { return EqualsNoCase(file.second.alias, alias); });
    if (entry == directory_.end()) return kNotFound;
    id = entry->first;
  }
  std::string path;
  if (const ResultCode result = BlobFilePath(id, slot_, path); result != kOk) return result;
  const std::optional<platform::FileStatus> status = platform::GetStatus(path);
  if (!status || status->kind != platform::FileKind::kFile) return kFileReadError;
  sizeText = UInt64ToString(status->size);
  return kOk;
}

std::vector<std::string> FileBlobHandler::ListFiles() const {
  std::vector<std::string> names;
  const std::lock_guard lock(directoryMutex_);
  for (const auto& [id, entry] : directory_) names.push_back(entry.fileName);
  return names;
}

ResultCode FileBlobHandler::BlobFilePath(int32_t fileId, SrvSlot slot, std::string& path) const {
  std::unique_lock lock(directoryMutex_);
  const auto entry = directory_.find(fileId);
  if (entry == directory_.end()) return kDataFileUnavailable;
  // Copied, because a Load or Reset may destroy the entry once the lock is released.
  const std::string fileName = entry->second.fileName;
  lock.unlock();

  // The macros are expanded anew each time, and their folders may have moved since the file was registered.
  return CheckBlobFile(fileName, slot, BlobFileCheck::kName, path);
}

ResultCode FileBlobHandler::DataFilePath(DataFileId file, const UserIdentity& user, std::string& path) const {
  if (file.IsRegistered()) return BlobFilePath(static_cast<int32_t>(file.kind), user.slot, path);
  // Here mode is 0 or 1, so only kind needs a bound. Kind 0 gives kedata1.dat for mode 0 and
  // kedata0.dat for mode 1; kind 1, which has no names, and kinds from 7 up are
  // kDataFileUnavailable.
  const char* name = file.kind < std::size(kReservedNames) ? kReservedNames[file.kind][file.mode] : nullptr;
  if (name == nullptr) return kDataFileUnavailable;
  // No separator is added, so dbPath has to end with one.
  path = user.dbPath + name;
  return kOk;
}

ResultCode FileBlobHandler::FindData(const SrvUserRecord& user, DataFileId file, uint32_t offset, uint32_t size,
                                     MallocBuffer& data) {
  std::string path;
  if (const ResultCode result = DataFilePath(file, user, path); result != kOk) return result;

  // The size comes from a client, so nothing is allocated for a range that is not there.
  platform::File opened;
  if (!opened.Open(path, platform::Access::kRead)) return kFileReadError;
  // The sum is made in 64 bits: offset 4294967280 with size 32 gives 4294967312, which in 32 bits
  // would wrap to 16 and pass the test. A size that cannot be read counts as 0.
  if (opened.Size().value_or(0) < uint64_t{offset} + size) return kFileReadError;
  MallocBuffer bytes(size);
  if (opened.ReadLocked(offset, bytes.data(), size) != size) return kFileReadError;
  user.scrambler->Unscramble(size, bytes.data());
  data = std::move(bytes);
  return kOk;
}

ResultCode FileBlobHandler::WriteData(const SrvUserRecord& user, DataFileId file, std::span<uint8_t> data,
                                      uint32_t& offset) {
  std::string path;
  if (const ResultCode result = DataFilePath(file, user, path); result != kOk) return result;
  platform::File opened;
  if (SrvFile::CreatePath(path) != kOk) return kBadDirectory;
  if (!OpenOrCreate(opened, path)) return kFileReadError;
  // The bound comes after the write's own checks, so that it answers only for bytes that would be written.
  if (!file.IsRegistered() && !TakeDataAllowance(user, data.size())) return kFileWriteError;
  // The caller's buffer stays scrambled from here on, also when the append fails.
  user.scrambler->Scramble(data.size(), data.data());
  std::unique_lock lock(appendMutex_);
  // The limit keeps the position within the 32 bits of `offset`, so the cast below loses nothing.
  // The lock ends before Sync, so other appends need not wait for that.
  const auto position = opened.AppendLocked(data.data(), data.size(), std::numeric_limits<uint32_t>::max());
  lock.unlock();

  // The caller is about to store the offset in a record, which must not outlive the bytes.
  if (!position || !opened.Sync()) return kFileWriteError;
  offset = static_cast<uint32_t>(*position);
  return kOk;
}

}  // namespace keldb
